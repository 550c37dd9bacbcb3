/*
 * Sets up a game's description with defaults and turns it into a fixed 632-byte record and back.
 * Serialize and Deserialize each spell out the same byte offsets, so a field moved in one must
 * move in the other. Text travels as whole fixed-size fields and integers byte by byte, which
 * keeps the record independent of the struct's layout in memory.
 */
#include "app/GameBlock.h"

#include <algorithm>
#include <cstring>

namespace
{
void PutU32(std::string& out, std::size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t GetU32(std::string_view in, std::size_t offset)
{
    uint32_t value = 0;
    // The cast through unsigned char stops a byte of 0x80 or more from spreading its sign: FF 00
    // 00 00 reads as 255, not 0xFFFFFFFF.
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(in[offset + i])) << (8 * i);
    return value;
}

void PutChars(std::string& out, std::size_t offset, const char* field, std::size_t size)
{
    std::memcpy(out.data() + offset, field, size);
}

// Copies a stored text field and makes sure it ends inside the field.
void GetChars(std::string_view in, std::size_t offset, char* field, std::size_t size)
{
    std::memcpy(field, in.data() + offset, size);
    // A full field loses its last character here, but later string reads cannot run past it.
    field[size - 1] = '\0';
}
}  // namespace

void GameBlock::SetText(char* field, std::size_t size, std::string_view text)
{
    // One byte is kept for the terminator: a 40-character name in a 32-byte field keeps 31. A size
    // of 0 would wrap, so it must be at least 1.
    const std::size_t count = std::min(text.size(), size - 1);
    // Clearing the whole field also keeps the tail of a longer earlier text out of the record.
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), count);
}

void GameBlock::ResetToDefaults()
{
    SetScenario(kDefaultScenario);
    SetText(mGameName, kNameSize, "");
    mHostAddress = "";
    mVictoryConditions = 3;
    mGameType = GameTypeOther;
    mbHosts = true;
    mbCampaign = false;
    mbStartAtStartup = false;
    mbResume = false;
    mbDefaultObjects = true;
    mCampaignMission = -1;
    mTimeLimit = -1;
    mAnimaLevel = 0;
    mArmies = 4;
    mbLocalGame = true;
}

void GameBlock::ResetForCampaign(int32_t mission)
{
    // The defaults come first, as they would set the mission back to -1.
    ResetToDefaults();
    mbSetUp = true;
    mGameType = GameTypeLocal;
    mbHosts = true;
    mbCampaign = true;
    mVictoryConditions = 2;
    mCampaignMission = mission;
}

std::string GameBlock::Serialize() const
{
    // The zeros also fill the gaps at 617 to 619 and 630 to 631.
    std::string out(kSize, '\0');
    PutChars(out, 0, mScenario, kPathSize);
    PutChars(out, 260, mPlayerName, kNameSize);
    PutChars(out, 292, mGameName, kNameSize);
    // 324: the host address, 12 bytes of zeros.
    PutU32(out, 336, static_cast<uint32_t>(mGameType));
    PutU32(out, 340, static_cast<uint32_t>(mVictoryConditions));
    PutU32(out, 344, static_cast<uint32_t>(mCampaignMission));
    PutU32(out, 348, static_cast<uint32_t>(mTimeLimit));
    out[352] = mbStartAtStartup ? 1 : 0;
    out[353] = mbHosts ? 1 : 0;
    out[354] = mbCampaign ? 1 : 0;
    out[355] = mbResume ? 1 : 0;
    PutChars(out, 356, mSaveFile, kPathSize);
    out[616] = mbDefaultObjects ? 1 : 0;
    PutU32(out, 620, static_cast<uint32_t>(mAnimaLevel));
    PutU32(out, 624, static_cast<uint32_t>(mArmies));
    out[628] = mbSetUp ? 1 : 0;
    out[629] = mbLocalGame ? 1 : 0;
    return out;
}

bool GameBlock::Deserialize(std::string_view in)
{
    // Checked before any field is touched, so a refused record leaves the block unchanged.
    if (in.size() != kSize)
        return false;
    GetChars(in, 0, mScenario, kPathSize);
    GetChars(in, 260, mPlayerName, kNameSize);
    GetChars(in, 292, mGameName, kNameSize);
    mGameType = static_cast<int32_t>(GetU32(in, 336));
    mVictoryConditions = static_cast<int32_t>(GetU32(in, 340));
    mCampaignMission = static_cast<int32_t>(GetU32(in, 344));
    mTimeLimit = static_cast<int32_t>(GetU32(in, 348));
    mbStartAtStartup = in[352] != 0;
    mbHosts = in[353] != 0;
    mbCampaign = in[354] != 0;
    mbResume = in[355] != 0;
    GetChars(in, 356, mSaveFile, kPathSize);
    mbDefaultObjects = in[616] != 0;
    mAnimaLevel = static_cast<int32_t>(GetU32(in, 620));
    mArmies = static_cast<int32_t>(GetU32(in, 624));
    mbSetUp = in[628] != 0;
    mbLocalGame = in[629] != 0;
    return true;
}
