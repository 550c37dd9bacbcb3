#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/ProgramRun.h"
#include "tests/support/TempDir.h"
#include "tools/writers/DemoUnits.h"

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

std::map<std::string, unsigned> ReadCensus(const std::filesystem::path& path)
{
    std::map<std::string, unsigned> census;
    std::istringstream in(gametest::ReadText(path));
    std::string name;
    unsigned count = 0;
    while (in >> name >> count)
        census[name] = count;
    return census;
}

// Minutes of the default scenario behind the main menu, in steps of 100 ms, recording the things
// once a second of game time. The world and the server run every frame; one frame in 60 is drawn (a
// drawn frame also seats things on the ground as drawn, so the drawn frames are part of the story).
gametest::ProgramResult RunMinutes(const std::filesystem::path& folder, unsigned minutes)
{
    gametest::CopyDemoData(folder);
    gametest::UseHeadlessEnvironment(minutes * 600 + 60, folder);
    setenv("QUORRIN_CLOCK", "fixed:100", 1);
    setenv("QUORRIN_DRAW_EVERY", "60", 1);
    setenv("QUORRIN_THING_DIGEST", (folder / "digest.txt").string().c_str(), 1);
    setenv("QUORRIN_THING_CENSUS", (folder / "census.txt").string().c_str(), 1);
    gametest::ProgramResult result = gametest::RunProgram(folder);
    for (const char* name : {"QUORRIN_DRAW_EVERY", "QUORRIN_THING_DIGEST", "QUORRIN_THING_CENSUS"})
        unsetenv(name);
    return result;
}
}  // namespace

// Two minutes in the test command; ten in the long form (scripts/long-runs.sh).
TEST(ThingsRun, TheDefaultScenarioRunsMinutesTheSameWayTwice)
{
    const unsigned minutes = gametest::IsLongForm() ? 10 : 2;
    testsupport::TempDir first;
    testsupport::TempDir second;
    const gametest::ProgramResult a = RunMinutes(first.Path(), minutes);
    const gametest::ProgramResult b = RunMinutes(second.Path(), minutes);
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
    ASSERT_GE(one.size(), minutes * 60u);
    ASSERT_EQ(one.size(), two.size());
    for (size_t i = 0; i < one.size(); ++i)
    {
        EXPECT_EQ(one[i].second, two[i].second);
        EXPECT_EQ(one[i].things, two[i].things) << "second " << one[i].second;
        EXPECT_EQ(one[i].hash, two[i].hash) << "second " << one[i].second;
    }
    // Units, buildings, scenery and markers of four armies are in play all along, and at the end every
    // kind the scenario placed is still there.
    EXPECT_GT(one.front().things, 100u);
    EXPECT_GT(one.back().things, 100u);
    const std::map<std::string, unsigned> census = ReadCensus(first.Path() / "census.txt");
    EXPECT_EQ(census, ReadCensus(second.Path() / "census.txt"));
    for (const tools::DemoUnitTemplate& unit : tools::DemoUnitTemplates())
        EXPECT_GT(census.count(unit.kst.name), 0u) << unit.kst.name;
}
