#include "app/GameSetupBlock.h"

#include <cstring>

#include "core/ByteOrder.h"

namespace
{
template <std::size_t Size>
void PutChars(std::string& out, std::size_t offset, const char (&field)[Size])
{
    std::memcpy(out.data() + offset, field, Size);
}

// Copies a stored text field and makes sure it ends inside the field.
template <std::size_t Size>
void GetChars(std::string_view in, std::size_t offset, char (&field)[Size])
{
    std::memcpy(field, in.data() + offset, Size);
    field[Size - 1] = '\0';
}

uint8_t GetFlag(std::string_view in, std::size_t offset)
{
    return in[offset] != 0 ? 1 : 0;
}
}  // namespace

void ResetGameSetup(GameSetup& setup)
{
    SetSetupText(setup.mScenario, kDefaultScenario);
    SetSetupText(setup.mGameName, "");
    setup.mHostAddress = "";
    setup.mVictoryConditions = 3;
    setup.mGameType = kGameTypeSingle;
    setup.mbHosts = 1;
    setup.mbCampaign = 0;
    setup.mbStart = 0;
    setup.mbResume = 0;
    setup.mbDefaultObjects = 1;
    setup.mCampaignMission = -1;
    setup.mTimeLimit = -1;
    setup.mAnimaLevel = 0;
    setup.mArmies = 4;
    setup.mbLocalGame = 1;
}

void ResetGameSetupForCampaign(GameSetup& setup, int32_t mission)
{
    ResetGameSetup(setup);
    setup.mbSetUp = 1;
    setup.mGameType = kGameTypeCampaign;
    setup.mbHosts = 1;
    setup.mbCampaign = 1;
    setup.mVictoryConditions = 2;
    setup.mCampaignMission = mission;
}

std::string SerializeGameSetup(const GameSetup& setup)
{
    std::string out(kGameSetupSize, '\0');
    PutChars(out, 0, setup.mScenario);
    PutChars(out, 260, setup.mPlayerName);
    PutChars(out, 292, setup.mGameName);
    // 324: the host address, 12 bytes of zeros.
    StoreU32(out, 336, static_cast<uint32_t>(setup.mGameType));
    StoreU32(out, 340, static_cast<uint32_t>(setup.mVictoryConditions));
    StoreU32(out, 344, static_cast<uint32_t>(setup.mCampaignMission));
    StoreU32(out, 348, static_cast<uint32_t>(setup.mTimeLimit));
    out[352] = static_cast<char>(setup.mbStart);
    out[353] = static_cast<char>(setup.mbHosts);
    out[354] = static_cast<char>(setup.mbCampaign);
    out[355] = static_cast<char>(setup.mbResume);
    PutChars(out, 356, setup.mSaveFile);
    out[616] = static_cast<char>(setup.mbDefaultObjects);
    StoreU32(out, 620, static_cast<uint32_t>(setup.mAnimaLevel));
    StoreU32(out, 624, static_cast<uint32_t>(setup.mArmies));
    out[628] = static_cast<char>(setup.mbSetUp);
    out[629] = static_cast<char>(setup.mbLocalGame);
    return out;
}

bool DeserializeGameSetup(std::string_view in, GameSetup& setup)
{
    if (in.size() != kGameSetupSize)
        return false;
    GetChars(in, 0, setup.mScenario);
    GetChars(in, 260, setup.mPlayerName);
    GetChars(in, 292, setup.mGameName);
    setup.mGameType = static_cast<int32_t>(LoadU32(in, 336));
    setup.mVictoryConditions = static_cast<int32_t>(LoadU32(in, 340));
    setup.mCampaignMission = static_cast<int32_t>(LoadU32(in, 344));
    setup.mTimeLimit = static_cast<int32_t>(LoadU32(in, 348));
    setup.mbStart = GetFlag(in, 352);
    setup.mbHosts = GetFlag(in, 353);
    setup.mbCampaign = GetFlag(in, 354);
    setup.mbResume = GetFlag(in, 355);
    GetChars(in, 356, setup.mSaveFile);
    setup.mbDefaultObjects = GetFlag(in, 616);
    setup.mAnimaLevel = static_cast<int32_t>(LoadU32(in, 620));
    setup.mArmies = static_cast<int32_t>(LoadU32(in, 624));
    setup.mbSetUp = GetFlag(in, 628);
    setup.mbLocalGame = GetFlag(in, 629);
    return true;
}
