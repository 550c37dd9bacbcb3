/*
 * Tests a byte buffer asked for more room or more bytes than it has, then the server calls made
 * while gServer is null. A refused buffer call returns false and changes nothing, while the server
 * calls fall back to a local answer, except a broadcast, which ends the process.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/Buffer.h"
#include "server/ServerFacade.h"

namespace
{
TEST(Buffer, WritesFieldsLittleEndianWithinItsCapacity)
{
    Buffer buffer(5);
    EXPECT_TRUE(buffer.WriteU8(92));
    EXPECT_TRUE(buffer.WriteF32(1.5f));
    // 1.5f is 0x3FC00000, so its lowest byte comes first, after 92 as 0x5C.
    EXPECT_EQ(std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetLength()),
              (std::vector<uint8_t>{0x5C, 0x00, 0x00, 0xC0, 0x3F}));
    EXPECT_FALSE(buffer.WriteU8(1));
    EXPECT_EQ(buffer.GetLength(), 5);
}

TEST(Buffer, ReadsBackAndStopsAtTheEnd)
{
    Buffer buffer(3);
    const uint8_t bytes[3] = {1, 2, 3};
    ASSERT_TRUE(buffer.Write(3, bytes));
    buffer.Rewind();
    uint8_t first = 0;
    uint8_t rest[4] = {};
    EXPECT_TRUE(buffer.Read(1, &first));
    EXPECT_EQ(first, 1);
    EXPECT_FALSE(buffer.Read(3, rest));
    // Two bytes are left after the first, so this passes only if the refused read of three did not
    // move the position.
    EXPECT_TRUE(buffer.Read(2, rest));
    EXPECT_EQ(rest[1], 3);
    EXPECT_FALSE(buffer.Write(1, nullptr));
}

TEST(ServerFacade, WithoutAServerThisMachineDecidesAndNothingRuns)
{
    ASSERT_EQ(gServer, nullptr);
    EXPECT_TRUE(IsServer());
    EXPECT_FALSE(IsNetworkGame());
    EXPECT_TRUE(AreAllPlayersReady(nullptr, nullptr));
    UpdateServer(0.033f);
    DestroyServer();
    EXPECT_EQ(gServer, nullptr);
}

TEST(ServerFacadeDeathTest, BroadcastWithoutAServerIsFatal)
{
    EXPECT_EXIT(BroadcastBuffer(new Buffer(2)), testing::ExitedWithCode(3), "GServer Connection Invalid");
}
}  // namespace
