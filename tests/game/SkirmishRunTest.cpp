// The skirmish scenario played headless as a campaign mission, with no input after the start: its script
// and the things' brains drive every army, wave after wave, and two runs leave the same world second by
// second. The game has no deadline: while the hives stand, nobody wins however long the play lasts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/ProgramRun.h"
#include "tests/support/TempDir.h"
#include "tools/writers/SkirmishScenario.h"

namespace
{
constexpr uint32_t kEnter = 28;
constexpr unsigned kFrameMs = 100;
// Four waves and 20 s more, with a few frames for the start and the briefing: the run ends there.
constexpr unsigned kPlayMs = tools::kSkirmishFirstWaveMs + 3 * tools::kSkirmishWaveMs + 20000;
constexpr unsigned kFrameLimit = kPlayMs / kFrameMs + 120;

struct DigestLine
{
    unsigned second = 0;
    unsigned things = 0;
    std::string hash;
};

// Campaign, New campaign, the briefing's start; then the battle at 100 ms a frame, nothing drawn, until
// the frame limit.
gametest::ProgramResult PlaySkirmish(const std::filesystem::path& folder, std::vector<DigestLine>& digest)
{
    std::string journal = "QuorrinJournal 1\n";
    for (uint32_t frame : {10u, 20u, 40u})
        journal += gametest::KeyPressLines(frame, kEnter);
    gametest::CopyDemoData(folder);
    std::filesystem::create_directories(folder / "campaign");
    std::filesystem::copy_file(folder / "scenarios" / "hollowmere.kst", folder / "campaign" / "first.kst");
    std::filesystem::copy_file(folder / "bitmaps" / "hollowmere.bmp", folder / "bitmaps" / "first.bmp");
    {
        std::ofstream(folder / "ZezaRAraruz.cam") << "1\nfirst\n";
        std::ofstream(folder / "play.journal") << journal;
    }
    gametest::UseHeadlessEnvironment(kFrameLimit, folder);
    setenv("QUORRIN_CLOCK", ("fixed:" + std::to_string(kFrameMs)).c_str(), 1);
    setenv("QUORRIN_DRAW_EVERY", "0", 1);
    setenv("QUORRIN_JOURNAL", ("replay:" + (folder / "play.journal").string()).c_str(), 1);
    setenv("QUORRIN_THING_DIGEST", (folder / "digest.txt").string().c_str(), 1);
    gametest::ProgramResult result = gametest::RunProgram(folder);
    for (const char* name : {"QUORRIN_THING_DIGEST", "QUORRIN_JOURNAL", "QUORRIN_DRAW_EVERY"})
        unsetenv(name);

    std::istringstream in(gametest::ReadText(folder / "digest.txt"));
    DigestLine line;
    while (in >> line.second >> line.things >> line.hash)
        digest.push_back(line);
    return result;
}

// The player the log names as the winner; -1 when nobody won.
int Winner(const std::string& log)
{
    const std::string mark = "The game is won by player ";
    const size_t at = log.find(mark);
    return at == std::string::npos ? -1 : std::atoi(log.c_str() + at + mark.size());
}
}  // namespace

TEST(SkirmishRun, TheBattleGoesOnPastFourWavesWithNoWinnerAndTheSameWorldEverySecondTwice)
{
    testsupport::TempDir first;
    testsupport::TempDir second;
    std::vector<DigestLine> one;
    std::vector<DigestLine> two;
    const gametest::ProgramResult a = PlaySkirmish(first.Path(), one);
    const gametest::ProgramResult b = PlaySkirmish(second.Path(), two);
    ASSERT_EQ(a.mExitCode, 0) << a.mErrors << a.mLog.substr(0, 4000);
    ASSERT_EQ(b.mExitCode, 0) << b.mErrors;
    for (const gametest::ProgramResult* run : {&a, &b})
    {
        EXPECT_TRUE(gametest::ContainsInOrder(run->mLog, {"Game state 6 -> 36\n", "Game state 36 -> 14\n"}))
            << run->mLog;
        EXPECT_EQ(Winner(run->mLog), -1) << "no deadline decides the game";
        EXPECT_EQ(run->mLog.find("Assertion Failed"), std::string::npos);
        EXPECT_EQ(run->mLog.find("not recognized"), std::string::npos) << "every class is made";
        EXPECT_EQ(run->mLog.find("Bad "), std::string::npos) << "every record reads";
        EXPECT_EQ(run->mLog.find("stopped after"), std::string::npos) << "no handler runs away";
        EXPECT_EQ(run->mLog.find("cannot find"), std::string::npos) << "the content has every file it names";
    }
    ASSERT_GE(one.size(), kPlayMs / 1000 - 5);
    ASSERT_EQ(one.size(), two.size());
    for (size_t i = 0; i < one.size(); ++i)
    {
        EXPECT_EQ(one[i].second, two[i].second);
        EXPECT_EQ(one[i].things, two[i].things) << "second " << one[i].second;
        EXPECT_EQ(one[i].hash, two[i].hash) << "second " << one[i].second;
    }
}
