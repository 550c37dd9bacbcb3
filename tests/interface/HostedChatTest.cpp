// A host whose on-screen messages are the interface's, with a peer of the test's own joined as player 2
// that talks as fast as its socket takes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/GameStateMachine.h"
#include "interface/GameInterface.h"
#include "interface/ScreenMessageList.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Memory.h"
#include "server/NetGlue.h"
#include "tests/interface/InterfaceTestContext.h"
#include "tests/support/GameMessageBytes.h"
#include "tests/support/LiveServer.h"
#include "tests/support/LoopbackHosting.h"
#include "tests/support/NetTestSupport.h"
#include "world/World.h"

namespace
{
class HostedChat : private testsupport::RecordFirst<interfacetest::TestInterface>, public testing::Test
{
protected:
    HostedChat()
    {
        mInterface.CreateMapGrid("demo.bmp", 4096);
        interfacetest::TestInterface().mInterface = &mInterface;
    }
    ~HostedChat() override
    {
        interfacetest::TestInterface().mInterface = nullptr;
        platform::UseRealClock();
    }
    void SetUp() override { ASSERT_TRUE(testsupport::HostWithOneJoiner(mMachine, mServer.Get(), mPeer)); }
    void TearDown() override { testsupport::EndHosting(mPeer); }

    GameInterface mInterface;
    World mWorld;
    testsupport::LiveServer mServer{mWorld};
    GameStateMachine mMachine;
    nettest::GamePeer mPeer;
};
}  // namespace

// A minute of the program's clock with a hundred lines each quarter second: the host shows what someone
// typing could send, and its heap ends where it began.
TEST_F(HostedChat, AChatFloodLeavesTheHostsHeapFlat)
{
    platform::UseFixedClock(250, 1000);
    const nettest::Bytes line = nettest::ForAll(nettest::Chat(2, std::string(200, 'x')));
    for (int i = 0; i < 20; ++i)
        mPeer.Send(3002, line);
    nettest::PumpFor(5, [] { gnet::update(); });
    const ScreenMessageList& messages = *mInterface.GetMessages();
    const uint64_t shownBefore = messages.GetAddedCount();
    const uint64_t before = platform::HeapBytesInUse();
    uint64_t most = before;
    constexpr int kQuarters = 240;
    for (int quarter = 0; quarter < kQuarters; ++quarter)
    {
        platform::AdvanceFrame();
        for (int i = 0; i < 100; ++i)
            mPeer.Send(3002, line);
        nettest::PumpFor(3, [] { gnet::update(); });
        most = std::max(most, platform::HeapBytesInUse());
    }
    EXPECT_EQ(mServer->GetRecord(2)->connection, 1u);
    EXPECT_LE(messages.GetAddedCount() - shownBefore, static_cast<uint64_t>(kQuarters));
    EXPECT_GE(messages.GetAddedCount() - shownBefore, static_cast<uint64_t>(kQuarters - 1));
    EXPECT_LT(most - before, uint64_t{256} * 1024);
}
