// The keys of a running game through the journal: the console line typed and run in play, and the
// error screen left for the main menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Game.h"
#include "app/GameServices.h"
#include "app/Program.h"
#include "frontend/StateHandlers.h"
#include "tests/game/FrontEndInFolder.h"
#include "tests/game/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace
{
class KeyRun : public gametest::FrontEndInFolder
{
protected:
    KeyRun() { gametest::UseHeadlessEnvironment(120, mDir.Path()); }

    void Replay(const std::vector<uint32_t>& keys, uint32_t firstFrame)
    {
        std::string journal = "QuorrinJournal 1\n";
        for (uint32_t key : keys)
        {
            journal += gametest::KeyPressLines(firstFrame, key);
            firstFrame += 2;
        }
        mDir.Write("keys.journal", journal);
        setenv("QUORRIN_JOURNAL", ("replay:" + (mDir.Path() / "keys.journal").string()).c_str(), 1);
    }
};

TEST_F(KeyRun, TheConsoleKeyOpensALineThatEnterRuns)
{
    // Grave opens the line, "horcul" is typed with a slip mended by Backspace, Enter runs it; then
    // "horcul" typed in play is no command at all.
    constexpr uint32_t kGrave = 41, kEnter = 28, kBackspace = 14;
    constexpr uint32_t H = 35, O = 24, R = 19, C = 46, U = 22, L = 38, X = 45;
    Replay({kGrave, H, O, R, X, kBackspace, C, U, L, kEnter, H, O, R, C, U, L, kEnter}, 20);
    testsupport::LogCapture capture;
    EXPECT_EQ(WinMain("kst=Kestrune.kst"), kExitOk);
    const std::string log = capture.Text();
    EXPECT_TRUE(gametest::ContainsInOrder(log, {"Game state 1 -> 12\n", "horizon culling set to"})) << log;
    EXPECT_EQ(log.find("horizon culling set to", log.find("horizon culling set to") + 1), std::string::npos)
        << "the console ran once: " << log;
}

TEST_F(KeyRun, AKeyOnTheErrorScreenGoesBackToTheMainMenuButEnterDoesNot)
{
    constexpr uint32_t kEnter = 28, kSpace = 57;
    const struct
    {
        std::vector<uint32_t> keys;
        bool back;
    } cases[] = {{{kEnter}, false}, {{kEnter, kSpace}, true}};
    for (const auto& c : cases)
    {
        Replay(c.keys, 20);
        testsupport::LogCapture capture;
        EXPECT_EQ(WinMain("kst=Nowhere.kst"), kExitOk);
        const std::string log = capture.Text();
        EXPECT_NE(log.find("Game state 12 -> 35\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("Game state 35 -> 3\n") != std::string::npos, c.back) << log;
    }
}
}  // namespace
