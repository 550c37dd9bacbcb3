// A key bound on the key page survives a restart: the first run binds "J" to strafing left and saves
// the page; the second run's key page shows it, and so does "Quorrin.ini".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/GoldenScreen.h"
#include "tests/game/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace
{
constexpr uint32_t kEnter = 28, kDown = 208, kUp = 200, kJ = 36;

// The keys pressed in turn from frame 10, two frames each; the frame after the last plus a few.
uint32_t WriteJournal(const testsupport::TempDir& dir, const char* name, const std::vector<uint32_t>& keys)
{
    std::string journal = "QuorrinJournal 1\n";
    uint32_t frame = 10;
    for (uint32_t key : keys)
    {
        journal += gametest::KeyPressLines(frame, key);
        frame += 2;
    }
    dir.Write(name, journal);
    return frame + 4;
}

TEST(KeyPagesRun, AKeyBoundAndSavedIsStillBoundAfterARestart)
{
    testsupport::TempDir dir;
    gametest::CopyDemoData(dir.Path());
    // Options, the first key page, strafe left (the third choice) waits for its key and takes J; then up
    // past the first choice round to the save entry.
    const uint32_t bindEnd = WriteJournal(dir, "bind.journal",
                                          {kDown, kDown, kEnter, kDown, kDown, kEnter, kDown, kDown, kEnter, kJ, kUp,
                                           kUp, kUp, kUp, kEnter});
    const gametest::ProgramResult bound = gametest::RunWithJournal(dir.Path(), "bind.journal", bindEnd);
    ASSERT_EQ(bound.mExitCode, 0) << bound.mErrors;
    EXPECT_TRUE(gametest::ContainsInOrder(bound.mLog, {"Game state 3 -> 9\n", "Game state 9 -> 28\n",
                                                       "Game state 28 -> 9\n"}))
        << bound.mLog;
    const std::string settings = gametest::ReadText(dir.Path() / "Quorrin.ini");
    EXPECT_NE(settings.find("CameraStrafeLeft=36"), std::string::npos) << settings;

    const uint32_t showEnd = WriteJournal(dir, "show.journal", {kDown, kDown, kEnter, kDown, kDown, kEnter});
    const gametest::ProgramResult shown =
        gametest::RunWithJournal(dir.Path(), "show.journal", showEnd + 2, std::to_string(showEnd));
    ASSERT_EQ(shown.mExitCode, 0) << shown.mErrors;
    EXPECT_EQ(gametest::CompareWithGolden(dir.Path() / gametest::DumpFileName(showEnd), "keys_after_restart"),
              "");
}

TEST(KeyPagesRun, AKeyPressedWithShiftOrControlIsBoundWithItsModifier)
{
    constexpr uint32_t kShift = 42, kControl = 29;
    const struct
    {
        uint32_t modifier;
        const char* binding;  // the settings line the save writes: J with the modifier's bit
    } cases[] = {
        {kShift, "CameraStrafeLeft=548"},
        {kControl, "CameraStrafeLeft=292"},
    };
    for (const auto& c : cases)
    {
        testsupport::TempDir dir;
        gametest::CopyDemoData(dir.Path());
        // Options, the first key page, strafe left waits for its key, which comes with the modifier held;
        // then up past the first choice round to the save entry.
        std::string journal = "QuorrinJournal 1\n";
        uint32_t frame = 10;
        for (uint32_t key : {kDown, kDown, kEnter, kDown, kDown, kEnter, kDown, kDown, kEnter})
        {
            journal += gametest::KeyPressLines(frame, key);
            frame += 2;
        }
        journal += gametest::ModifiedPressLines(frame, c.modifier, kJ);
        frame += 2;
        for (uint32_t key : {kUp, kUp, kUp, kUp, kEnter})
        {
            journal += gametest::KeyPressLines(frame, key);
            frame += 2;
        }
        dir.Write("bind.journal", journal);
        const gametest::ProgramResult bound = gametest::RunWithJournal(dir.Path(), "bind.journal", frame + 4);
        ASSERT_EQ(bound.mExitCode, 0) << bound.mErrors;
        EXPECT_TRUE(gametest::ContainsInOrder(bound.mLog, {"Game state 9 -> 28\n", "Game state 28 -> 9\n"}))
            << c.binding << "\n"
            << bound.mLog;
        const std::string settings = gametest::ReadText(dir.Path() / "Quorrin.ini");
        EXPECT_NE(settings.find(std::string(c.binding) + "\n"), std::string::npos) << c.binding << "\n"
                                                                                   << settings;
    }
}
}  // namespace
