#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace
{
struct DigestLine
{
    unsigned second = 0;
    unsigned things = 0;
    std::string hash;
};

std::vector<DigestLine> ReadDigest(const std::filesystem::path& path)
{
    std::vector<DigestLine> lines;
    std::istringstream in(gametest::ReadText(path));
    DigestLine line;
    while (in >> line.second >> line.things >> line.hash)
        lines.push_back(line);
    return lines;
}

// Ten minutes of the default scenario behind the main menu, in steps of 100 ms, recording the things
// once a second of game time.
gametest::ProgramResult RunTwoMinutes(const std::filesystem::path& folder)
{
    gametest::CopyDemoData(folder);
    // Two minutes of game time at 100 ms a frame: the whole frame is drawn each time, so longer runs
    // cost the suite more than they find.
    gametest::UseHeadlessEnvironment(1240, folder);
    setenv("QUORRIN_CLOCK", "fixed:100", 1);
    setenv("QUORRIN_THING_DIGEST", (folder / "digest.txt").string().c_str(), 1);
    gametest::ProgramResult result = gametest::RunProgram(folder);
    unsetenv("QUORRIN_THING_DIGEST");
    return result;
}
}  // namespace

TEST(ThingsRun, TheDefaultScenarioRunsTwoMinutesTheSameWayTwice)
{
    testsupport::TempDir first;
    testsupport::TempDir second;
    const gametest::ProgramResult a = RunTwoMinutes(first.Path());
    const gametest::ProgramResult b = RunTwoMinutes(second.Path());
    ASSERT_EQ(a.mExitCode, 0) << a.mErrors << a.mLog.substr(0, 4000);
    ASSERT_EQ(b.mExitCode, 0) << b.mErrors;
    for (const gametest::ProgramResult* run : {&a, &b})
    {
        EXPECT_EQ(run->mLog.find("Assertion Failed"), std::string::npos);
        EXPECT_EQ(run->mLog.find("not recognized"), std::string::npos) << "every class is made";
        EXPECT_EQ(run->mLog.find("Bad "), std::string::npos) << "every record reads";
    }

    const std::vector<DigestLine> one = ReadDigest(first.Path() / "digest.txt");
    const std::vector<DigestLine> two = ReadDigest(second.Path() / "digest.txt");
    ASSERT_GE(one.size(), 120u);
    ASSERT_EQ(one.size(), two.size());
    for (size_t i = 0; i < one.size(); ++i)
    {
        EXPECT_EQ(one[i].second, two[i].second);
        EXPECT_EQ(one[i].things, two[i].things) << "second " << one[i].second;
        EXPECT_EQ(one[i].hash, two[i].hash) << "second " << one[i].second;
    }
    // Units, buildings, scenery and markers of four armies are in play all along.
    EXPECT_GT(one.front().things, 100u);
    EXPECT_GT(one.back().things, 100u);
}
