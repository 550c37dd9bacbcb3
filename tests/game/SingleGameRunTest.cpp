// A single-player game through the menus, driven by the keys of the journal: a new campaign from
// its first mission, the briefing, play, the in-game menu, a save, leaving for the main menu and
// loading that save again, which holds the game as it was saved; and the same save damaged, which
// the load page refuses, or, damaged where the page cannot check it, the error screen reports before it
// leads back to the main menu. Escape in the in-game menu leads back into
// play, which stays there and goes on with its game time. On the 320 x 240 screen the panel is the
// 640 x 480 one at half its size.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/window/EventJournal.h"
#include "tests/game/GoldenScreen.h"
#include "tests/game/ProgramRun.h"
#include "tests/support/TempDir.h"
#include "tools/writers/HuffmanWriter.h"

namespace
{
using platform::WindowMessage;
using platform::WindowMessageType;

constexpr uint32_t kEscape = 1, kEnter = 28, kDown = 208, kX = 45;

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The quadrant file replaced by its compressed form ("tgz"), which the terrain expands into the temporary
// folder when it loads.
void KeepOnlyCompressed(const std::filesystem::path& map)
{
    std::filesystem::create_directories(map.parent_path().parent_path() / "temp");
    const std::string bytes = ReadFile(map);
    std::filesystem::path compressed = map;
    compressed.replace_extension("tgz");
    std::ofstream(compressed, std::ios::binary) << tools::HuffmanCompress(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    std::filesystem::remove(map);
}

TEST(SingleGameRun, ACampaignGameIsSavedLeftAndLoadedAgain)
{
    // (frame, key): each key goes down at its frame and up at the next.
    const std::vector<std::pair<uint32_t, uint32_t>> keys = {
        {10, kEnter},                                   // main menu: Campaign
        {20, kEnter},                                   // New campaign: the first mission loads
        {40, kEnter},                                   // the briefing's start
        {60, kEscape},                                  // play: the in-game menu
        {70, kDown},  {72, kDown},   {74, kEnter},      // Save game
        {84, kEnter}, {86, kX},      {88, kEnter},      // slot 0 named and saved: back into play
        {100, kEscape}, {110, kDown}, {112, kEnter},    // the in-game menu: Leave game
        {122, kEnter},                                  // Yes: the main menu
        {140, kEnter}, {150, kDown},  {152, kEnter},    // Campaign: Load game
        {162, kEnter},                                  // slot 0 loads
        {180, kEnter},                                  // the briefing's start
    };
    std::string journal = "QuorrinJournal 1\n";
    for (const auto& [frame, key] : keys)
        journal += gametest::KeyPressLines(frame, key);

    testsupport::TempDir dir;
    gametest::CopyDemoData(dir.Path());
    std::filesystem::create_directories(dir.Path() / "campaign");
    std::filesystem::create_directories(dir.Path() / "save");
    std::filesystem::copy_file(dir.Path() / "scenarios" / "kestrune.kst", dir.Path() / "campaign" / "first.kst");
    dir.Write("ZezaRAraruz.cam", "1\nfirst\n");
    dir.Write("play.journal", journal);
    gametest::UseHeadlessEnvironment(200, dir.Path());
    setenv("QUORRIN_JOURNAL", ("replay:" + (dir.Path() / "play.journal").string()).c_str(), 1);
    const gametest::ProgramResult result = gametest::RunProgram(dir.Path());
    unsetenv("QUORRIN_JOURNAL");
    ASSERT_EQ(result.mExitCode, 0) << result.mErrors;
    EXPECT_TRUE(gametest::ContainsInOrder(
        result.mLog, {"Game state 3 -> 6\n", "Game state 6 -> 36\n", "Game state 36 -> 14\n", "Game state 14 -> 15\n",
                      "Game state 15 -> 13\n", "Game state 13 -> 15\n", "Game state 15 -> 14\n",
                      "Game state 14 -> 15\n", "Game state 15 -> 40\n", "Game state 40 -> 3\n",
                      "Game state 3 -> 6\n", "Game state 6 -> 11\n", "Game state 11 -> 36\n",
                      "Game state 36 -> 14\n"}))
        << result.mLog;
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "save" / "Save10.sav"));
    // The game resumed holds the things that were saved, each in the state it was saved in.
    const auto stateAfter = [&result](const std::string& mark)
    {
        const size_t at = result.mLog.find(mark);
        return at == std::string::npos ? std::string() : result.mLog.substr(at + mark.size(), result.mLog.find('\n', at) - at - mark.size());
    };
    const std::string saved = stateAfter("Saved the game: ");
    EXPECT_NE(saved, "") << result.mLog;
    EXPECT_EQ(stateAfter("Resuming a saved game: "), saved) << result.mLog;

    // The same save cut short is refused on the load page, which stays with the menu's game behind it.
    // Only where the page cannot check the cut part (the interface's, over a map kept compressed, whose
    // side the page does not expand) does the load find the game cannot be read from it: the error
    // screen says so, and a click leads back to the main menu.
    const std::filesystem::path save = dir.Path() / "save" / "Save10.sav";
    std::string damaged = "QuorrinJournal 1\n";
    const auto add = [&damaged](uint32_t frame, WindowMessageType type, uint32_t code)
    {
        WindowMessage message;
        message.mType = type;
        message.mCode = code;
        message.mX = 4;
        message.mY = 4;
        damaged += platform::EventJournal::FormatLine(frame, message, false);
    };
    for (const auto& [frame, key] : std::vector<std::pair<uint32_t, uint32_t>>{
             {10, kEnter}, {20, kDown}, {22, kEnter}, {32, kEnter}})  // Campaign, Load game, slot 0
    {
        add(frame, WindowMessageType::KeyDown, key);
        add(frame + 1, WindowMessageType::KeyUp, key);
    }
    add(60, WindowMessageType::LeftDown, 0);
    add(61, WindowMessageType::LeftUp, 0);
    dir.Write("damaged.journal", damaged);
    struct Damage
    {
        const char* what;
        std::uintmax_t size;
        std::vector<std::string> log;
        bool refused;  // on the load page, before the menu's game is let go
        bool compressedMap = false;
    };
    const std::vector<Damage> damages = {
        {"cut near its end", std::filesystem::file_size(save) - 8,
         {"Game state 6 -> 11\n",
          "Cannot load the saved game .\\Save\\Save10.sav: its interface state cannot be read\n"},
         true},
        {"cut within the player tables", 4 + 632 + 4 + 16,
         {"Game state 6 -> 11\n", "Cannot load the saved game .\\Save\\Save10.sav: it ends within the player tables\n"},
         true},
        {"cut within the set-up record", 100,
         {"Game state 6 -> 11\n", "Cannot load the saved game .\\Save\\Save10.sav: it ends within the set-up block\n"},
         true},
        {"cut near its end, over a map kept compressed", std::filesystem::file_size(save) - 8,
         {"Game state 6 -> 11\n", "Game state 11 -> 36\n", "Game state 36 -> 35\n",
          "Error screen: The saved game could not be read.", "Game state 35 -> 3\n"},
         false, true},
    };
    const std::string whole = ReadFile(save);
    for (const Damage& damage : damages)
    {
        if (damage.compressedMap)
            KeepOnlyCompressed(dir.Path() / "terrain" / "kestrune.tgf");
        dir.Write("save/Save10.sav", whole.substr(0, damage.size));
        gametest::UseHeadlessEnvironment(80, dir.Path());
        setenv("QUORRIN_JOURNAL", ("replay:" + (dir.Path() / "damaged.journal").string()).c_str(), 1);
        setenv("QUORRIN_DUMP_FRAMES", "50", 1);
        const gametest::ProgramResult failed = gametest::RunProgram(dir.Path());
        unsetenv("QUORRIN_JOURNAL");
        unsetenv("QUORRIN_DUMP_FRAMES");
        ASSERT_EQ(failed.mExitCode, 0) << damage.what << failed.mErrors;
        EXPECT_TRUE(gametest::ContainsInOrder(failed.mLog, damage.log)) << damage.what << failed.mLog;
        if (!damage.refused)
        {
            EXPECT_EQ(gametest::CompareWithGolden(dir.Path() / "frame00050.bmp", "saved_game_error"), "")
                << damage.what;
            continue;
        }
        EXPECT_EQ(failed.mLog.find("Game state 11 -> 3"), std::string::npos) << damage.what << failed.mLog;
        EXPECT_TRUE(gametest::ContainsInOrder(failed.mLog, {"Game state 11 -> 5\n"})) << damage.what << failed.mLog;
    }
}

TEST(SingleGameRun, EscapeLeavesTheInGameMenuAndPlayGoesOnWithItsTime)
{
    // Play, the in-game menu on Escape, and Escape again back into play.
    const std::string journal =
        "QuorrinJournal 1\n" + gametest::KeyPressLines(70, kEscape) + gametest::KeyPressLines(80, kEscape);
    testsupport::TempDir dir;
    gametest::CopyDemoData(dir.Path());
    dir.Write("play.journal", journal);
    setenv("QUORRIN_THING_DIGEST", (dir.Path() / "digest.txt").string().c_str(), 1);
    const gametest::ProgramResult result =
        gametest::RunWithJournal(dir.Path(), "play.journal", 160, "", {"kst=Kestrune.kst"});
    unsetenv("QUORRIN_THING_DIGEST");
    ASSERT_EQ(result.mExitCode, 0) << result.mErrors;
    // The release of the Escape that closed the menu does not open it again.
    ASSERT_TRUE(gametest::ContainsInOrder(
        result.mLog, {"Game state 12 -> 15\n", "Game state 15 -> 12\n", "Game state 12 -> 5\n"}))
        << result.mLog;
    EXPECT_EQ(result.mLog.find("Game state 12 -> 15\n"), result.mLog.rfind("Game state 12 -> 15\n"))
        << result.mLog;
    // The digest has a line for each second of game time as it is reached: the seconds only grow, up to
    // the five seconds that the run's frames make.
    std::istringstream digest(gametest::ReadText(dir.Path() / "digest.txt"));
    std::string line;
    std::vector<int> seconds;
    while (std::getline(digest, line))
        seconds.push_back(std::stoi(line));
    ASSERT_FALSE(seconds.empty());
    for (size_t i = 1; i < seconds.size(); ++i)
        EXPECT_GT(seconds[i], seconds[i - 1]) << "after line " << i;
    EXPECT_GE(seconds.back(), 4);
}

TEST(SingleGameRun, OnTheLowResolutionScreenThePanelIsHalfSize)
{
    // Ctrl+A: every creature of the army, their portraits and their commands.
    constexpr uint32_t kControl = 29, kA = 30;
    testsupport::TempDir dir;
    gametest::CopyDemoData(dir.Path());
    dir.Write("play.journal", "QuorrinJournal 1\n" + gametest::ModifiedPressLines(20, kControl, kA));
    const gametest::ProgramResult result =
        gametest::RunWithJournal(dir.Path(), "play.journal", 40, "35", {"lowres", "kst=Kestrune.kst"});
    ASSERT_EQ(result.mExitCode, 0) << result.mErrors;
    EXPECT_EQ(gametest::CompareWithGolden(dir.Path() / "frame00035.bmp", "interface_low"), "");
}
}  // namespace
