/*
 * Searches one lower-cased line for known keys and writes what they say into the flags, settings
 * and game setup of the target. Keys are found as plain substrings anywhere in the line, not as
 * separate words. Values are cut out by GetCommandLineValue, and numbers are then converted and in
 * some cases clamped. The keys are applied in a fixed order, whatever their order on the line, and
 * later steps may overwrite earlier ones.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/Debugger.h"
#include "core/Settings.h"

namespace
{
constexpr std::size_t kValueLength = 255;

bool Has(const char* line, const char* key)
{
    return std::strstr(line, key) != nullptr;
}

// A blank is not in the set, so it ends a value. Neither is '-', so "lang=-1" has an empty value
// and is refused.
bool IsValueChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

// Decimal conversion that stops at the first non-digit and never overflows.
int ToInt(const char* text)
{
    errno = 0;
    const long value = std::strtol(text, nullptr, 10);
    // Where long is wider than int, the clamp keeps a huge number from wrapping in the cast.
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// The value of `key` as a number, or false when the key has no usable value.
bool NumberValue(const char* line, const char* key, int& out)
{
    char value[kValueLength + 1];
    if (!GetCommandLineValue(line, key, value, sizeof(value)))
        return false;
    // Text without leading digits converts to 0 and still counts as a value.
    out = ToInt(value);
    return true;
}

void CopyText(char* out, std::size_t size, const char* text)
{
    // `size` must be at least 1, since size - 1 would wrap at 0. Longer text is cut to leave room
    // for the terminator.
    const std::size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

void StartScenario(GameSetup& setup, const char* line, const char* scenario)
{
    // The player's name and the save file stay; everything else starts afresh.
    GameSetup fresh;
    std::memcpy(fresh.mPlayerName, setup.mPlayerName, sizeof(fresh.mPlayerName));
    std::memcpy(fresh.mSaveFile, setup.mSaveFile, sizeof(fresh.mSaveFile));
    setup = fresh;
    CopyText(setup.mScenario, sizeof(setup.mScenario), "Kestrune.kst");
    setup.mbSetUp = 1;
    CopyText(setup.mScenario, sizeof(setup.mScenario), scenario);
    setup.mbStart = 1;
    if (!Has(line, "campaign"))
        return;
    setup.mGameType = kGameTypeCampaign;
    setup.mbCampaign = 1;
    // The mission number starts at the eighth character ("mission03.kst"); a name without one there
    // (or too short to hold one) plays the first mission.
    constexpr std::size_t kNumberAt = 7;
    const bool hasNumber =
        std::strlen(scenario) > kNumberAt && scenario[kNumberAt] >= '0' && scenario[kNumberAt] <= '9';
    // "mission03.kst" gives 3 from "03", stored as index 2 because missions count from 0.
    setup.mCampaignMission = hasNumber ? ToInt(scenario + kNumberAt) - 1 : 0;
}
}  // namespace

bool GetCommandLineValue(const char* commandLine, const char* key, char* out, std::size_t maxLength)
{
    const char* found = std::strstr(commandLine, key);
    if (!found)
        return false;
    const char* from = found + std::strlen(key);
    std::size_t count = 0;
    // Stops one short of the buffer's size to leave room for the terminator.
    while (count + 1 < maxLength && IsValueChar(from[count]))
    {
        out[count] = from[count];
        ++count;
    }
    if (maxLength > 0)
        out[count] = '\0';
    // A copy that filled the buffer may have been cut, so it is refused too: a 256-byte buffer
    // accepts 254 characters at most. By then `out` already holds the partial text, so callers
    // must go by the result.
    if (count == 0 || count + 1 >= maxLength)
    {
        LogLine("ParseCommandLine has bad parameter!");
        return false;
    }
    return true;
}

int ParseCommandLine(CommandLineTarget& target, char* commandLine)
{
    // The keys below are written in lower case, so this has to come first. Values are lowered as
    // well, including file and game names.
    for (char* c = commandLine; *c; ++c)
    {
        if (*c >= 'A' && *c <= 'Z')
            *c = static_cast<char>(*c - 'A' + 'a');
    }
    const char* line = commandLine;
    uint32_t& flags = target.mFlags;
    GameSetup& setup = target.mSetup;
    Settings& settings = target.mSettings;
    target.mbNoHardware = true;

    if (Has(line, "window"))
        flags &= ~kFlagFullScreen;
    // If both words are present, "hardware" wins. With neither, the stored setting decides the
    // flag, so the two agree in every case.
    if (Has(line, "hardware"))
    {
        flags &= ~kFlagSoftware;
        settings.UseHardware = 1;
    }
    else if (Has(line, "software"))
    {
        flags |= kFlagSoftware;
        settings.UseHardware = 0;
    }
    else
        flags = settings.UseHardware ? flags & ~kFlagSoftware : flags | kFlagSoftware;
    if (Has(line, "suboptimal"))
    {
        target.mReducedDetail = 1;
        target.mForcedReducedDetail = 1;
    }
    if (Has(line, "movies"))
        flags &= ~kFlagSkipMovies;
    if (Has(line, "lowres"))
    {
        flags |= kFlagLowResolution;
        settings.Resolution = 1;
    }
    else if (Has(line, "hires"))
    {
        flags &= ~kFlagLowResolution;
        settings.Resolution = 0;
    }
    else
        flags = settings.Resolution ? flags | kFlagLowResolution : flags & ~kFlagLowResolution;

    int number = 0;
    char value[kValueLength + 1];
    if (NumberValue(line, "cport=", number))
        settings.ConnectPort = number;
    if (NumberValue(line, "aport=", number))
        settings.AnnouncePort = number;
    // Must run before the other game keys: it resets nearly the whole setup and would wipe out
    // what they had set.
    if (GetCommandLineValue(line, "kst=", value, sizeof(value)))
        StartScenario(setup, line, value);
    if (Has(line, "server"))
    {
        CopyText(setup.mGameName, sizeof(setup.mGameName), settings.GameName);
        setup.mbHosts = 1;
        setup.mGameType = kGameTypeNetwork;
    }
    // Comes after "server", so a line with both joins the given address and does not host.
    if (GetCommandLineValue(line, "addr=", value, sizeof(value)))
    {
        setup.mHostAddress = value;
        setup.mbStart = 1;
        setup.mbHosts = 0;
        setup.mGameType = kGameTypeNetwork;
    }
    if (NumberValue(line, "lang=", number))
        settings.Language = number;
    if (GetCommandLineValue(line, "gname=", value, sizeof(value)))
    {
        CopyText(setup.mGameName, sizeof(setup.mGameName), value);
        // A value cannot contain blanks, so '_' stands in for them: "gname=my_game" becomes "my
        // game".
        std::replace(setup.mGameName, setup.mGameName + sizeof(setup.mGameName), '_', ' ');
    }
    // Out-of-range counts are pulled in and not refused: 0 gives 1 army, 9 gives 4.
    if (NumberValue(line, "narmies=", number))
        setup.mArmies = std::clamp(number, 1, 4);
    if (NumberValue(line, "anima=", number))
        setup.mAnimaLevel = std::clamp(number, 0, 3);
    if (Has(line, "defobjsoff"))
        setup.mbDefaultObjects = 0;
    if (NumberValue(line, "vc=", number))
        setup.mVictoryConditions = std::clamp(number, 0, 3);
    if (NumberValue(line, "timelimit=", number))
        setup.mTimeLimit = number;
    return 0;
}

std::string JoinCommandLine(int argc, char** argv)
{
    std::string line;
    // Starts at 1 to leave out the program's own name. Arguments are not quoted, so a blank inside
    // one ends a value just as a blank between two does.
    for (int i = 1; i < argc; ++i)
    {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    return line;
}
