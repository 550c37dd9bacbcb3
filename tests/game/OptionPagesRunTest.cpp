// The option pages as a player meets them: settings files edited by hand, a language whose texts are
// missing, and the screen size, each played through the program and its journal.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/game/GoldenScreen.h"
#include "tests/game/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace
{
constexpr uint32_t kEnter = 28, kUp = 200, kDown = 208, kLeft = 203;

// The demo's data with a settings file of these lines.
void PrepareFolder(const testsupport::TempDir& dir, const std::string& settingsLines)
{
    gametest::CopyDemoData(dir.Path());
    dir.Write("Quorrin.ini", "[Quorrin]\n" + settingsLines);
}

gametest::ProgramResult RunWalk(const testsupport::TempDir& dir, const gametest::PageWalk& walk,
                                const std::vector<std::string>& arguments = {})
{
    dir.Write("walk.journal", walk.journal);
    return gametest::RunWithJournal(dir.Path(), "walk.journal", walk.end + 2, walk.dumpFrames, arguments);
}

// A value written out of the range its page offers is read as the nearest one the page shows, so that
// accepting the page without touching it keeps what the game was using.
TEST(OptionPagesRun, AValueEditedOutOfRangeIsShownAndAcceptedAsTheGameUsesIt)
{
    const std::vector<uint32_t> options = {kDown, kDown, kEnter};
    const struct
    {
        const char* lines;                 // the settings file
        std::vector<uint32_t> acceptKeys;  // from the options page to the accepted page
        const char* accepted;              // the state change of the accepted page's way back
        const char* written;               // the line the accepted page saves
    } cases[] = {
        // The audio page's Accept is its fourth choice.
        {"SoundVolume=50\n", {kEnter, kDown, kDown, kDown, kEnter}, "27 -> 9", "SoundVolume=10\n"},
        {"SoundVolume=-4\n", {kEnter, kDown, kDown, kDown, kEnter}, "27 -> 9", "SoundVolume=0\n"},
        // The graphics page's Accept is its last choice.
        {"ScreenSize=40\n", {kDown, kEnter, kUp, kEnter}, "30 -> 9", "ScreenSize=10\n"},
        // The custom detail page (the detail level shows Custom) and its Accept, its last choice.
        {"DetailLevel=-1\nModelLOD=5\n", {kDown, kEnter, kEnter, kUp, kEnter}, "31 -> 30", "ModelLOD=2\n"},
        {"DetailLevel=-1\nSpecialFX=42\n",
         {kDown, kEnter, kEnter, kUp, kEnter},
         "31 -> 30",
         "SpecialFX=10\n"},
        {"DetailLevel=-1\nTerrainLOD=-3\n",
         {kDown, kEnter, kEnter, kUp, kEnter},
         "31 -> 30",
         "TerrainLOD=0\n"},
    };
    for (const auto& c : cases)
    {
        testsupport::TempDir dir;
        PrepareFolder(dir, c.lines);
        std::vector<uint32_t> keys = options;
        keys.insert(keys.end(), c.acceptKeys.begin(), c.acceptKeys.end());
        const gametest::ProgramResult result = RunWalk(dir, gametest::WalkPages({{keys, nullptr}}));
        ASSERT_EQ(result.mExitCode, 0) << c.lines << result.mErrors;
        ASSERT_TRUE(gametest::ContainsInOrder(
            result.mLog, {"Game state 3 -> 9\n", std::string("Game state ") + c.accepted}))
            << c.lines << result.mLog;
        const std::string settings = gametest::ReadText(dir.Path() / "Quorrin.ini");
        EXPECT_NE(settings.find(c.written), std::string::npos) << c.lines << settings;
    }
}

// A language whose string table is missing gets the first language's texts rather than blank screens:
// the main menu's third entry leads to the options.
TEST(OptionPagesRun, ALanguageWithoutItsTextsShowsTheFirstLanguage)
{
    const struct
    {
        const char* lines;
        std::vector<std::string> arguments;
    } cases[] = {
        {"Language=7\n", {}},
        {"", {"lang=5"}},
    };
    for (const auto& c : cases)
    {
        testsupport::TempDir dir;
        PrepareFolder(dir, c.lines);
        const gametest::ProgramResult result =
            RunWalk(dir, gametest::WalkPages({{{kDown, kDown, kEnter}, nullptr}}), c.arguments);
        ASSERT_EQ(result.mExitCode, 0) << c.lines << result.mErrors;
        EXPECT_TRUE(gametest::ContainsInOrder(
            result.mLog, {"Using the string table Quorrin.0 instead\n", "Game state 3 -> 9\n"}))
            << c.lines << result.mLog;
    }
}

// Lit pixels in the columns left of `right` between the rows `top` and `bottom` (exclusive).
int LitPixels(const gametest::ScreenPicture& picture, int right, int top, int bottom)
{
    int lit = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < right; ++x)
        {
            const uint8_t* pixel = picture.bytes.data() + (static_cast<size_t>(y) * picture.width + x) * 3;
            lit += (pixel[0] | pixel[1] | pixel[2]) != 0 ? 1 : 0;
        }
    return lit;
}

// The screen size scales the view of play about its centre, from the start when the settings file holds
// it; the menus keep the world over the whole screen, also right after the graphics page changed the
// size. At 5 (three quarters) play's view leaves a black border of 80 columns on the left.
TEST(OptionPagesRun, TheScreenSizeScalesTheViewOfPlayAndTheMenusKeepTheWholeScreen)
{
    // Options, graphics, the screen size (the second choice) five steps down, accept (the last choice).
    const std::vector<uint32_t> chosen = {kDown, kDown, kEnter, kDown, kEnter, kDown, kLeft,
                                          kLeft, kLeft, kLeft,  kLeft, kUp,    kUp,   kEnter};
    const struct
    {
        const char* lines;
        std::vector<uint32_t> keys;
        std::vector<std::string> arguments;
        bool scaled;
    } cases[] = {
        {"", {}, {}, false},
        {"", chosen, {}, false},
        {"ScreenSize=5\n", {}, {}, false},
        {"ScreenSize=5\n", {}, {"kst=Kestrune.kst"}, true},
        {"", {}, {"kst=Kestrune.kst"}, false},
    };
    constexpr int kBorder = 80, kTop = 60, kBottom = 280;
    for (const auto& c : cases)
    {
        testsupport::TempDir dir;
        PrepareFolder(dir, c.lines);
        const gametest::PageWalk walk = gametest::WalkPages({{c.keys, "scaled_view"}});
        const gametest::ProgramResult result = RunWalk(dir, walk, c.arguments);
        ASSERT_EQ(result.mExitCode, 0) << c.lines << result.mErrors;
        gametest::ScreenPicture picture;
        ASSERT_TRUE(
            gametest::ReadScreenDump(dir.Path() / gametest::DumpFileName(walk.dumps[0].first), picture));
        const int lit = LitPixels(picture, kBorder, kTop, kBottom);
        if (c.scaled)
            EXPECT_EQ(lit, 0) << c.lines << c.keys.size();
        else
            EXPECT_EQ(lit, kBorder * (kBottom - kTop)) << c.lines << c.keys.size() << c.arguments.size();
        if (!c.keys.empty())
        {
            const std::string settings = gametest::ReadText(dir.Path() / "Quorrin.ini");
            EXPECT_NE(settings.find("ScreenSize=5"), std::string::npos) << settings;
        }
    }
}
}  // namespace
