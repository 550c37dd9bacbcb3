/*
 * Turns a GameSetup into a fixed block of 632 bytes and back, and fills one with starting values
 * for menus and campaign missions. Writing and reading share no table: the same literal offsets
 * stand in SerializeGameSetup, DeserializeGameSetup and DamageOf, so a field that moves must move
 * in all three. Reading checks the size, then the contents, and only then copies, which is why a
 * refused block leaves the caller's record as it was.
 */
#include "app/GameSetupBlock.h"

#include <cstring>
#include <string>

#include "core/ByteOrder.h"

namespace
{
// Size is deduced from the array, so the field lengths in GameSetup decide how many bytes go out,
// and a longer field would run over the next offset. The whole array is copied, bytes after its
// NUL included, and `out` must already be large enough.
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

// Any nonzero byte becomes 1, though DamageOf has by then let through only 0 and 1.
uint8_t GetFlag(std::string_view in, std::size_t offset)
{
    return in[offset] != 0 ? 1 : 0;
}

// A stored text ends inside its field and holds no control characters before its end.
bool IsText(std::string_view in, std::size_t offset, std::size_t size)
{
    // Scanning stops at the first NUL, so leftover bytes behind a text's end do not count against
    // it.
    for (std::size_t i = offset; i < offset + size; ++i)
    {
        // Unsigned, because where char is signed a byte from 0x80 up would be negative and be
        // refused as a control character.
        const auto c = static_cast<unsigned char>(in[i]);
        if (c == 0)
            return true;
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    // All `size` bytes were used without a NUL, so the text has no end inside its field.
    return false;
}

int32_t GetI32(std::string_view in, std::size_t offset)
{
    return static_cast<int32_t>(LoadU32(in, offset));
}

// What the writer can never have written, named for the log; empty when the block is sound.
std::string DamageOf(std::string_view in)
{
    // The scenario name alone must not be empty; the other three texts may be.
    if (!IsText(in, 0, 260) || in[0] == '\0')
        return "the scenario name";
    if (!IsText(in, 260, 32))
        return "the player name";
    if (!IsText(in, 292, 32))
        return "the game name";
    if (!IsText(in, 356, 260))
        return "the save file name";
    const int32_t type = GetI32(in, 336);
    // A range test is enough only while kGameTypeCampaign is the lowest game type and
    // kGameTypeSingle the highest.
    if (type < kGameTypeCampaign || type > kGameTypeSingle)
        return "the game type " + std::to_string(type);
    const int32_t victory = GetI32(in, 340);
    if (victory < 0 || victory > 3)
        return "the victory conditions " + std::to_string(victory);
    // -1 must pass here and for the time limit, since ResetGameSetup stores it in both; -2 is
    // refused.
    if (GetI32(in, 344) < -1)
        return "the campaign mission " + std::to_string(GetI32(in, 344));
    if (GetI32(in, 348) < -1)
        return "the time limit " + std::to_string(GetI32(in, 348));
    // These are the offsets at which SerializeGameSetup stores single-byte flags; a new flag has
    // to be added here to be checked.
    for (const std::size_t flag : {352, 353, 354, 355, 616, 628, 629})
        if (in[flag] != 0 && in[flag] != 1)
            return "the flag at " + std::to_string(flag);
    return {};
}
}  // namespace

// Leaves mPlayerName, mSaveFile and mbSetUp alone, so these keep their values across a reset.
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
    // TimeLimitMinutes turns -1 into 0, which means no limit.
    setup.mTimeLimit = -1;
    setup.mAnimaLevel = 0;
    setup.mArmies = 4;
    setup.mbLocalGame = 1;
}

void ResetGameSetupForCampaign(GameSetup& setup, int32_t mission)
{
    // Must come first: it sets the game type, campaign flag, victory conditions and mission that
    // the lines below replace.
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
    // Starting from zeros also settles the bytes no field covers, 617 to 619 and 630 to 631, so
    // equal set-ups give equal gaps.
    std::string out(kGameSetupSize, '\0');
    PutChars(out, 0, setup.mScenario);
    PutChars(out, 260, setup.mPlayerName);
    PutChars(out, 292, setup.mGameName);
    // 324: the host address, 12 bytes of zeros.
    StoreU32(out, 336, static_cast<uint32_t>(setup.mGameType));
    StoreU32(out, 340, static_cast<uint32_t>(setup.mVictoryConditions));
    // A mission of -1 is stored as 0xFFFFFFFF, and the cast back to int32_t on reading gives -1
    // again.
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

bool DeserializeGameSetup(std::string_view in, GameSetup& setup, std::string* why)
{
    // The exact size is tested before DamageOf, which reads fixed offsets up to 629 without
    // checking bounds.
    if (in.size() != kGameSetupSize)
    {
        if (why)
            *why = "the set-up block is " + std::to_string(in.size()) + " bytes long";
        return false;
    }
    if (const std::string damage = DamageOf(in); !damage.empty())
    {
        if (why)
            *why = "the set-up block is damaged (" + damage + ")";
        return false;
    }
    // From here on nothing can fail, so the record is never left half filled.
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
