#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/QuitSignals.h"
#include "platform/sys/SingleInstance.h"
#include "tests/game/LoopbackPlay.h"
#include "tests/game/ProgramRun.h"

namespace
{
using gametest::ContainsInOrder;
using gametest::Machine;
using platform::QuitSignal;

class QuitSignalRun : public gametest::LoopbackPlay
{
};

// A headless copy told to end by TERM or INT ends as one whose player quits from its menu: with exit code 0,
// the game's end last in its log (a network host's network shut down with it), its instance guard's file
// gone. The copies run side by side; their frame limit only ends one that does not quit.
TEST_F(QuitSignalRun, TermAndIntEndAHeadlessCopyAsAQuitFromItsMenu)
{
    const struct
    {
        const char* name;
        QuitSignal signal;
        std::vector<std::string> arguments;
        const char* running;           // in the log once the copy runs
        std::vector<std::string> end;  // the log's last lines, in order
    } cases[] = {
        {"menu-term", QuitSignal::Terminate, {}, "Reading KST layers...\n",
         {"Game state 1 -> 3\n", "Game state 3 -> 5\n"}},
        {"menu-int", QuitSignal::Interrupt, {}, "Reading KST layers...\n",
         {"Game state 1 -> 3\n", "Game state 3 -> 5\n"}},
        {"host-term", QuitSignal::Terminate,
         {"kst=hollowmere.kst", "server", "cport=" + std::to_string(mConnectPort),
          "aport=" + std::to_string(mAnnouncePort)},
         "Game state 36 -> 22\n", {"Game state 22 -> 5\n", "gnet::shutdown, shutting down\n"}},
    };
    std::vector<std::unique_ptr<Machine>> machines;
    for (const auto& c : cases)
    {
        machines.push_back(std::make_unique<Machine>(c.name));
        machines.back()->Start(1500, c.arguments, "QUORRIN_NET_TRACE=1");
    }
    for (std::size_t i = 0; i < machines.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        Machine& machine = *machines[i];
        const std::string guardFile = platform::InstanceLockPath(machine.InstanceName());
        EXPECT_TRUE(machine.WaitForLog(cases[i].running)) << machine.Log() << machine.Errors();
        EXPECT_TRUE(std::filesystem::exists(guardFile));
        EXPECT_TRUE(machine.SendQuitSignal(cases[i].signal));

        EXPECT_EQ(machine.Wait(), 0) << machine.Errors();
        const std::string log = machine.Log();
        EXPECT_TRUE(ContainsInOrder(log, cases[i].end)) << log;
        EXPECT_TRUE(log.ends_with(cases[i].end.back())) << log;
        EXPECT_EQ(log.find("Frame limit"), std::string::npos) << log;
        EXPECT_FALSE(std::filesystem::exists(guardFile));
    }
}
}  // namespace
