// Every menu page that exists, walked with the keys through the journal and compared with its stored
// picture: each page is drawn on a clean screen, whatever page came before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/window/EventJournal.h"
#include "platform/window/WindowMessage.h"
#include "tests/game/GoldenScreen.h"
#include "tests/game/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace
{
constexpr uint32_t kEscape = 1, kEnter = 28, kDown = 208, kLeft = 203, kRight = 205;

// Runs the program in `dir` (which holds the demo's data) through the walk's keys, dumping its pages.
gametest::ProgramResult RunWalk(const testsupport::TempDir& dir, const gametest::PageWalk& walk,
                                const std::vector<std::string>& arguments = {}, uint32_t framesAfter = 2)
{
    dir.Write("walk.journal", walk.journal);
    return gametest::RunWithJournal(dir.Path(), "walk.journal", walk.end + framesAfter, walk.dumpFrames,
                                    arguments);
}

TEST(MenuPagesRun, EveryPageIsDrawnAloneOnTheScreen)
{
    const gametest::PageWalk walk = gametest::WalkPages({
        {{}, "main_menu"},
        {{kDown, kDown, kEnter}, "options"},
        {{kEnter}, "audio_options"},
        {{kEscape, kDown, kEnter}, "graphics_options"},
        {{kEscape, kDown, kDown, kEnter}, "keys"},
        {{kEscape, kDown, kDown, kDown, kEnter}, "more_keys"},
        {{kEscape, kEscape}, "main_menu_again"},  // the world behind has moved on
        {{kDown, kDown, kDown, kEnter}, "credits"},
        {{kEnter, kEnter, kEnter}, "credits_page3"},
        {{kEnter, kEnter, kEnter, kEnter, kEnter, kEnter}, "main_menu_after_credits"},
        {{kDown, kDown, kDown, kDown, kEnter}, "quit_confirm"},
        // No, then options, graphics, the detail level stepped down to custom and chosen.
        {{kDown, kEnter, kDown, kDown, kEnter, kDown, kEnter, kLeft, kLeft, kLeft, kLeft, kLeft, kLeft, kLeft,
          kLeft, kLeft, kLeft, kEnter},
         "custom_graphics"},
        // Back on the graphics page, the software renderer accepted: the restart is asked for.
        {{kEscape, kDown, kDown, kDown, kDown, kRight, kDown, kDown, kDown, kEnter},
         "graphics_restart_confirm"},
    });

    testsupport::TempDir dir;
    gametest::CopyDemoData(dir.Path());
    const gametest::ProgramResult result = RunWalk(dir, walk);
    ASSERT_EQ(result.mExitCode, 0) << result.mErrors;
    EXPECT_TRUE(gametest::ContainsInOrder(result.mLog, {"Game state 3 -> 9\n", "Game state 9 -> 27\n",
                                                        "Game state 27 -> 9\n", "Game state 9 -> 30\n",
                                                        "Game state 9 -> 28\n", "Game state 28 -> 9\n",
                                                        "Game state 9 -> 29\n", "Game state 29 -> 9\n",
                                                        "Game state 9 -> 3\n", "Game state 3 -> 4\n",
                                                        "Game state 4 -> 3\n", "Game state 3 -> 17\n",
                                                        "Game state 17 -> 3\n", "Game state 9 -> 30\n",
                                                        "Game state 30 -> 31\n", "Game state 31 -> 30\n",
                                                        "Game state 30 -> 42\n"}))
        << result.mLog;
    gametest::ExpectDumpsMatchGolden(dir.Path(), walk.dumps);
}

// At 320 x 240 the menu's bar, fringe and marker, the loading screen's progress bar, start button and
// briefing picture and the error window come at half size: the main menu, the first mission's briefing,
// and the error screen of a campaign without its file.
TEST(MenuPagesRun, AtLowResolutionTheMenuTheBriefingAndTheErrorScreenHaveTheirSmallPictures)
{
    const gametest::PageWalk walk = gametest::WalkPages({
        {{}, "main_menu_low"},
        {{kEnter, kEnter}, "campaign_briefing_low"},
    });

    testsupport::TempDir dir;
    gametest::CopyDemoData(dir.Path());
    const std::filesystem::path data = QUORRIN_DATA_DIR;
    std::filesystem::copy(data / "campaign", dir.Path() / "campaign",
                          std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(data / "ZezaRAraruz.cam", dir.Path() / "ZezaRAraruz.cam");
    const gametest::ProgramResult result = RunWalk(dir, walk, {"lowres"});
    ASSERT_EQ(result.mExitCode, 0) << result.mErrors;
    ASSERT_TRUE(gametest::ContainsInOrder(result.mLog, {"Game state 3 -> 6\n", "Game state 6 -> 36\n"}))
        << result.mLog;
    gametest::ExpectDumpsMatchGolden(dir.Path(), walk.dumps);

    const gametest::PageWalk error = gametest::WalkPages({{{kEnter, kEnter}, "error_window_low"}});
    std::filesystem::remove(dir.Path() / "ZezaRAraruz.cam");
    const gametest::ProgramResult failed = RunWalk(dir, error, {"lowres"});
    ASSERT_EQ(failed.mExitCode, 0) << failed.mErrors;
    ASSERT_TRUE(gametest::ContainsInOrder(failed.mLog, {"Game state 6 -> 35\n"})) << failed.mLog;
    gametest::ExpectDumpsMatchGolden(dir.Path(), error.dumps);
}

// At 320 x 240 the game's cursor is the half-size picture with its tip on the mouse: against the same
// frame with the mouse elsewhere, everything that differs around the mouse lies within 11 x 11 pixels of it.
TEST(MenuPagesRun, AtLowResolutionTheCursorIsHalfSize)
{
    constexpr int kMouseX = 100, kMouseY = 200, kHalfSide = 11, kAround = 20;
    const auto runWithMouseAt = [](int x, int y, gametest::ScreenPicture& picture)
    {
        platform::WindowMessage move;
        move.mType = platform::WindowMessageType::MouseMove;
        move.mX = x;
        move.mY = y;
        testsupport::TempDir dir;
        gametest::CopyDemoData(dir.Path());
        dir.Write("mouse.journal", "QuorrinJournal 1\n" + platform::EventJournal::FormatLine(10, move, false));
        const gametest::ProgramResult result =
            gametest::RunWithJournal(dir.Path(), "mouse.journal", 24, "20", {"lowres"});
        EXPECT_EQ(result.mExitCode, 0) << result.mErrors;
        EXPECT_TRUE(gametest::ReadScreenDump(dir.Path() / gametest::DumpFileName(20), picture));
        const std::filesystem::path crop = dir.Path() / "cursor.bmp";
        if (x == kMouseX)
        {
            EXPECT_TRUE(gametest::WriteCrop(picture, kMouseX - 4, kMouseY - 4, 24, 24, crop));
            EXPECT_EQ(gametest::CompareWithGolden(crop, "cursor_low"), "");
        }
    };
    gametest::ScreenPicture picture;
    gametest::ScreenPicture away;
    runWithMouseAt(kMouseX, kMouseY, picture);
    runWithMouseAt(300, 10, away);
    ASSERT_EQ(picture.width, 320);
    ASSERT_EQ(away.width, 320);
    int left = picture.width, top = picture.height, right = -1, bottom = -1;
    for (int y = kMouseY - kAround; y < kMouseY + kAround; ++y)
        for (int x = kMouseX - kAround; x < kMouseX + kAround; ++x)
        {
            const size_t at = (static_cast<size_t>(y) * picture.width + x) * 3;
            if (std::equal(picture.bytes.begin() + at, picture.bytes.begin() + at + 3, away.bytes.begin() + at))
                continue;
            left = std::min(left, x), top = std::min(top, y);
            right = std::max(right, x), bottom = std::max(bottom, y);
        }
    EXPECT_GE(left, kMouseX);
    EXPECT_GE(top, kMouseY);
    EXPECT_LT(right, kMouseX + kHalfSide);
    EXPECT_LT(bottom, kMouseY + kHalfSide);
}

// Loading a slot the page lists as empty does nothing, whatever file lies under its name; a listed slot
// whose save cannot be read is refused with a line in the log, and the load page stays over the menu's world.
TEST(MenuPagesRun, AnEmptySlotIsNotLoadedAndABadSaveIsRefusedOnTheLoadPage)
{
    const struct
    {
        const char* what;
        const char* save;  // the first slot's file, null for none
        bool listed;       // the index names the first slot
        bool reported;
    } cases[] = {
        {"no file", nullptr, false, false},
        {"a file the page lists as empty", "QRN? is not a saved game of this version", false, false},
        {"a listed file of another version", "QRN? is not a saved game of this version", true, true},
    };
    const gametest::PageWalk walk = gametest::WalkPages({
        {{kEnter, kDown, kEnter}, nullptr},  // Campaign, Load game
        {{kEnter}, nullptr},                 // the first slot
    });
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        gametest::CopyDemoData(dir.Path());
        std::filesystem::create_directories(dir.Path() / "save");
        if (c.save)
            dir.Write("save/Save10.sav", c.save);
        if (c.listed)
            dir.Write("QR.svs", gametest::SlotIndexNaming(0, "Broken"));
        const gametest::ProgramResult result = RunWalk(dir, walk, {}, 4);
        ASSERT_EQ(result.mExitCode, 0) << result.mErrors;
        // The load page stays until the run ends; the menu's game is never let go.
        EXPECT_TRUE(gametest::ContainsInOrder(result.mLog, {"Game state 6 -> 11\n", "Game state 11 -> 5\n"}))
            << result.mLog;
        EXPECT_EQ(result.mLog.find("Game state 11 -> 35"), std::string::npos) << result.mLog;
        EXPECT_EQ(result.mLog.find("Game state 11 -> 36"), std::string::npos) << result.mLog;
        EXPECT_EQ(result.mLog.find("Cannot load the saved game .\\Save\\Save10.sav: it has format ") !=
                      std::string::npos,
                  c.reported)
            << result.mLog;
    }
}

// Rows of the picture from `top` to `bottom` (exclusive) that hold a pixel other than black.
int LitRows(const gametest::ScreenPicture& picture, int top, int bottom)
{
    int lit = 0;
    for (int y = top; y < bottom; ++y)
    {
        const uint8_t* row = picture.bytes.data() + static_cast<size_t>(y) * picture.width * 3;
        bool any = false;
        for (int i = 0; i < picture.width * 3 && !any; ++i)
            any = row[i] != 0;
        lit += any ? 1 : 0;
    }
    return lit;
}

// The restart that a renderer change asks for skips the movies; the main menu then shows its world in
// the same view as on a first start: the world over the whole screen, the panel's rows of play too.
TEST(MenuPagesRun, TheMainMenuAfterAGraphicsRestartKeepsItsMenuView)
{
    const gametest::PageWalk walk = gametest::WalkPages({
        {{}, "first"},
        // Options, graphics, alpha effects off, accept, restart.
        {{kDown, kDown, kEnter, kDown, kEnter, kDown, kDown, kDown, kDown, kDown, kRight, kDown, kDown,
          kEnter, kEnter},
         "restarted"},
    });

    testsupport::TempDir dir;
    gametest::CopyDemoData(dir.Path());
    const gametest::ProgramResult result = RunWalk(dir, walk);
    ASSERT_EQ(result.mExitCode, 0) << result.mErrors;
    ASSERT_TRUE(gametest::ContainsInOrder(result.mLog, {"Game state 30 -> 42\n", "Game state 42 -> 5\n",
                                                        "use emulation", "Game state 1 -> 3\n"}))
        << result.mLog;
    EXPECT_NE(gametest::ReadText(dir.Path() / "Quorrin.ini").find("UseAlpha=0"), std::string::npos);

    for (const auto& [frame, name] : walk.dumps)
    {
        gametest::ScreenPicture picture;
        ASSERT_TRUE(gametest::ReadScreenDump(dir.Path() / gametest::DumpFileName(frame), picture)) << name;
        ASSERT_EQ(picture.height, 480) << name;
        EXPECT_EQ(LitRows(picture, 0, picture.height), picture.height) << name;
    }
}
}  // namespace
