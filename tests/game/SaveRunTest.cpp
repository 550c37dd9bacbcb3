// Saving and loading through the game menu's pages, driven by the journal's keys: the game loaded
// again holds the things as they were saved, whatever the game and the slot's name.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/GameSetupBlock.h"
#include "app/SavedGame.h"
#include "tests/game/GoldenScreen.h"
#include "tests/game/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace
{
constexpr uint32_t kEscape = 1, kEnter = 28, kDown = 208, kSpace = 57, kA = 30;

// The text after `mark` on its line of the log; empty when the mark is not there.
std::string LineAfter(const std::string& log, const std::string& mark)
{
    const size_t at = log.find(mark);
    if (at == std::string::npos)
        return {};
    const size_t from = at + mark.size();
    return log.substr(from, log.find('\n', from) - from);
}

TEST(SaveRun, TheGameLoadedFromTheGameMenuIsTheGameSaved)
{
    const struct
    {
        const char* what;
        std::vector<std::string> arguments;
        std::vector<uint32_t> name;  // the keys typed as the slot's name
    } cases[] = {
        // The starting anima is in the saved things already; it is not handed out again.
        {"a skirmish with starting anima", {"kst=hollowmere.kst", "anima=1"}, {kA}},
        // The name shows as no text on the load page, but the slot holds the game.
        {"a slot named with blanks", {"kst=Kestrune.kst"}, {kSpace, kSpace}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // (frame, key): each key goes down at its frame and up at the next.
        std::vector<std::pair<uint32_t, uint32_t>> keys = {
            {30, kEscape}, {40, kDown}, {42, kDown}, {44, kEnter},  // the game menu: Save game
            {54, kEnter},                                           // slot 0: its name typed
        };
        uint32_t frame = 56;
        for (uint32_t key : c.name)
        {
            keys.emplace_back(frame, key);
            frame += 2;
        }
        keys.emplace_back(frame, kEnter);  // saved: back into play
        const std::vector<std::pair<uint32_t, uint32_t>> load = {
            {80, kEscape}, {90, kDown}, {92, kDown}, {94, kDown}, {96, kEnter},  // the game menu: Load game
            {106, kEnter},                                                       // slot 0 loads
            {130, kEnter},                                                       // the briefing's start
        };
        keys.insert(keys.end(), load.begin(), load.end());
        std::string journal = "QuorrinJournal 1\n";
        for (const auto& [at, key] : keys)
            journal += gametest::KeyPressLines(at, key);

        testsupport::TempDir dir;
        gametest::CopyDemoData(dir.Path());
        dir.Write("play.journal", journal);
        const gametest::ProgramResult result =
            gametest::RunWithJournal(dir.Path(), "play.journal", 150, "", c.arguments);
        ASSERT_EQ(result.mExitCode, 0) << result.mErrors;
        EXPECT_TRUE(
            gametest::ContainsInOrder(result.mLog, {"Game state 15 -> 13\n", "Game state 15 -> 11\n",
                                                    "Game state 11 -> 36\n", "Game state 36 -> 14\n"}))
            << result.mLog;
        const std::string saved = LineAfter(result.mLog, "Saved the game: ");
        EXPECT_NE(saved, "") << result.mLog;
        EXPECT_EQ(LineAfter(result.mLog, "Resuming a saved game: "), saved) << result.mLog;
    }
}

TEST(SaveRun, ASaveThatCannotBeWrittenKeepsTheSavePageUp)
{
    // (frame, key): each key goes down at its frame and up at the next.
    const std::vector<std::pair<uint32_t, uint32_t>> keys = {
        {30, kEscape}, {40, kDown}, {42, kDown},  {44, kEnter},  // the game menu: Save game
        {54, kEnter},  {56, kA},    {58, kEnter},                // slot 0 named and saved
        {80, kEscape},                                           // given up: the game menu
    };
    std::string journal = "QuorrinJournal 1\n";
    for (const auto& [frame, key] : keys)
        journal += gametest::KeyPressLines(frame, key);
    testsupport::TempDir dir;
    gametest::CopyDemoData(dir.Path());
    // The save folder's name is taken by a file: nothing can be written there.
    dir.Write("Save", "not a folder");
    dir.Write("play.journal", journal);
    const gametest::ProgramResult result =
        gametest::RunWithJournal(dir.Path(), "play.journal", 100, "", {"kst=Kestrune.kst"});
    ASSERT_EQ(result.mExitCode, 0) << result.mErrors;
    // The page stays until the player leaves it for the game menu, with no slot taken; play never resumes.
    EXPECT_TRUE(gametest::ContainsInOrder(
        result.mLog, {"Game state 15 -> 13\n", "SaveGame: cannot write", "Game state 13 -> 15\n"}))
        << result.mLog;
    EXPECT_EQ(result.mLog.find("Game state 15 -> 12\n"), std::string::npos) << result.mLog;
    EXPECT_EQ(result.mLog.find("Saved the game"), std::string::npos) << result.mLog;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "QR.svs"));
}

// The front of a saved game as the writer makes it: format number, set-up block and game time.
std::string SavedGameFront(const char* scenario = nullptr)
{
    GameSetup setup;
    ResetGameSetup(setup);
    if (scenario)
        SetSetupText(setup.mScenario, scenario);
    std::string bytes("\x01\0\0\0", 4);
    bytes += SerializeGameSetup(setup);
    bytes += std::string(4, '\0');
    return bytes;
}

// A save that cannot be read is refused on the load page of the game menu: the page stays as it listed
// the slot, the log says why, and the game in play goes on behind it, and on after the page is left.
TEST(SaveRun, ASaveThatCannotBeReadKeepsTheLoadPageAndTheGameInPlay)
{
    std::string damagedBlock = SavedGameFront();
    damagedBlock.replace(4, 260, 260, '\xFF');  // the scenario's name without its end
    damagedBlock += std::string(kPlayerTablesSize + 64, '\0');
    // Whole up to its parts, which are read against a scenario that is not there.
    const std::string noScenario = SavedGameFront("kestruxe.kst") + std::string(kPlayerTablesSize + 64, '\0');
    const struct
    {
        const char* what;
        std::string save;
        const char* why;
        const char* picture;  // the load page after the refusal; null for none
    } cases[] = {
        {"another version", "QRN? is not a saved game of this version", "it has format 1062097489",
         "load_refused"},
        {"a damaged set-up block", damagedBlock, "the set-up block is damaged (the scenario name)", nullptr},
        {"a scenario that is not there", noScenario, "its scenario kestruxe.kst cannot be read", nullptr},
    };
    const std::vector<std::pair<uint32_t, uint32_t>> keys = {
        {30, kEscape}, {40, kDown}, {42, kDown}, {44, kDown}, {46, kEnter},  // the game menu: Load game
        {56, kEnter},                                                        // slot 0: refused
        {70, kEscape},                                                       // the game menu
        {80, kEscape},                                                       // play
    };
    std::string journal = "QuorrinJournal 1\n";
    for (const auto& [frame, key] : keys)
        journal += gametest::KeyPressLines(frame, key);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        gametest::CopyDemoData(dir.Path());
        std::filesystem::create_directories(dir.Path() / "save");
        dir.Write("save/Save10.sav", c.save);
        dir.Write("QR.svs", gametest::SlotIndexNaming(0, "Broken"));
        dir.Write("play.journal", journal);
        // The slot's time is shown in local time: the picture's is the same wherever it is taken.
        setenv("TZ", "UTC0", 1);
        const gametest::ProgramResult result = gametest::RunWithJournal(
            dir.Path(), "play.journal", 90, c.picture ? "62" : "", {"kst=Kestrune.kst"});
        unsetenv("TZ");
        ASSERT_EQ(result.mExitCode, 0) << result.mErrors;
        EXPECT_TRUE(gametest::ContainsInOrder(
            result.mLog, {"Game state 15 -> 11\n",
                          std::string("Cannot load the saved game .\\Save\\Save10.sav: ") + c.why + "\n",
                          "Game state 11 -> 15\n", "Game state 15 -> 12\n"}))
            << result.mLog;
        EXPECT_EQ(result.mLog.find("Game state 11 -> 35"), std::string::npos) << result.mLog;
        EXPECT_EQ(result.mLog.find("Game state 11 -> 36"), std::string::npos) << result.mLog;
        // The game started once, by the command line, and was never ended for the save.
        const std::string start = "&&&&& STARTING GAME";
        EXPECT_EQ(result.mLog.find(start, result.mLog.find(start) + 1), std::string::npos) << result.mLog;
        if (c.picture)
        {
            EXPECT_EQ(gametest::CompareWithGolden(dir.Path() / gametest::DumpFileName(62), c.picture), "");
        }
    }
}
}  // namespace
