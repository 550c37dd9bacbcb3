// Message 104 between two worlds in one process: the deciding machine's task-list changes rebuilt on
// the owner's machine from the message alone.
#include <gtest/gtest.h>

#include <cstring>

#include "ai/MoveTasks.h"
#include "core/Buffer.h"
#include "tests/ai/AIFixture.h"

using namespace aitest;

namespace
{
// Adds a second world to the fixture's own. The inherited world plays the deciding machine and
// mOwnersWorld the receiving one, and a task passes between them only as encoded bytes.
class TaskReplicationTest : public AITest
{
protected:
    // The same unit in the owner's world, with a brain of that world.
    Creature* Mirror(const Creature& unit)
    {
        auto* copy = static_cast<Creature*>(mWorld.FindPrototype("AAA")->Clone());
        GameThing& base = *copy;
        // The id has to match the original's, because a message names its creature by id alone.
        base.s.mId = unit.GetId();
        base.s.mPlayerId = unit.GetPlayerId();
        base.s.mPosition = unit.GetPosition();
        mOwnersWorld.AddThing(copy);
        copy->SetBrain(CreateAI(&mOwnersWorld, copy));
        return copy;
    }
    bool Apply(const std::string& bytes)
    {
        Buffer message(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint16_t>(bytes.size()));
        return AI::ApplyTaskMessage(mOwnersWorld, message);
    }

    World mOwnersWorld;
};
}  // namespace

TEST_F(TaskReplicationTest, OnlyTheDecidingMachineCopiesTasksOfAnotherMachinesUnits)
{
    int sending = 0;
    // The four low bits of the counter cover all 16 combinations. Only 7 sends: network, server
    // and exists are set (1 + 2 + 4) and local is not.
    for (int bits = 0; bits < 16; ++bits)
    {
        const bool network = bits & 1, server = bits & 2, exists = bits & 4, local = bits & 8;
        const bool sends = AI::ShouldReplicate(network, server, exists, local);
        sending += sends ? 1 : 0;
        EXPECT_EQ(sends, network && server && exists && !local) << bits;
    }
    EXPECT_EQ(sending, 1);
    const std::string removal = AI::EncodeTaskMessage(0x12345678, AI::TaskMessageRemove, nullptr, 7);
    // 0x68 is message 104. The id follows with its low byte first, then sub-code 2 and the serial
    // 7 in four bytes. The length is given because the zero bytes would otherwise end the string
    // early. A clear carries no serial and stops after six bytes.
    EXPECT_EQ(removal, std::string("\x68\x78\x56\x34\x12\x02\x07\x00\x00\x00", 10));
    EXPECT_EQ(AI::EncodeTaskMessage(5, AI::TaskMessageClear, nullptr, 0), std::string("\x68\x05\x00\x00\x00\x03", 6));
}

TEST_F(TaskReplicationTest, AStartedMoveIsRebuiltOnTheOwnersMachineAndTheListFollows)
{
    Creature* unit = Unit(2, {100.0f, 100.0f, 0.0f});
    AI& brain = Brain(unit);
    brain.ClearAll();
    Creature* mirror = Mirror(*unit);
    AI& remote = Brain(mirror);
    remote.ClearAll();

    auto move = std::make_unique<MoveToPosition>(&brain, unit->GetId(), Vector3(600.0f, 400.0f, 0.0f), true);
    move->Start();
    // The reference stays good after the task is moved into the brain's list, since only the
    // owning pointer changes hands.
    const MoveToPosition& sent = *move;
    ASSERT_TRUE(Apply(AI::EncodeTaskMessage(unit->GetId(), AI::TaskMessageAdd, &sent, 0)));
    const uint32_t serial = sent.GetSerial();
    brain.AddTask(std::move(move));
    ASSERT_EQ(remote.GetTasks().size(), 1u);
    EXPECT_EQ(remote.FrontTask()->mActive, 1);
    auto first = std::make_unique<MoveToPosition>(&brain, unit->GetId(), Vector3(50.0f, 50.0f, 0.0f), false);
    // An interrupt goes in front, so the new walk becomes task 0 and the earlier one moves to
    // index 1.
    ASSERT_TRUE(Apply(AI::EncodeTaskMessage(unit->GetId(), AI::TaskMessageInterrupt, first.get(), 0)));

    ASSERT_EQ(remote.GetTasks().size(), 2u);
    const auto& copy = static_cast<const MoveToPosition&>(*remote.GetTasks()[1]);
    EXPECT_EQ(copy.GetSerial(), serial);
    EXPECT_EQ(copy.GetOwnerId(), unit->GetId());
    EXPECT_EQ(copy.mDestination, Vector3(600.0f, 400.0f, 0.0f));
    EXPECT_EQ(copy.mActive, 0) << "suspended by the task put in front of it";
    EXPECT_EQ(copy.mPath.GetPointCount(), sent.mPath.GetPointCount());
    EXPECT_EQ(static_cast<const MoveToPosition&>(*remote.GetTasks()[0]).mExact, 0);

    // A serial the owner's machine does not hold changes nothing; a known one goes.
    ASSERT_TRUE(Apply(AI::EncodeTaskMessage(unit->GetId(), AI::TaskMessageRemove, nullptr, 0xFFFFFFF0u)));
    EXPECT_EQ(remote.GetTasks().size(), 2u);
    ASSERT_TRUE(Apply(AI::EncodeTaskMessage(unit->GetId(), AI::TaskMessageRemove, nullptr, serial)));
    ASSERT_EQ(remote.GetTasks().size(), 1u);
    ASSERT_TRUE(Apply(AI::EncodeTaskMessage(unit->GetId(), AI::TaskMessageClear, nullptr, 0)));
    EXPECT_TRUE(remote.GetTasks().empty());
}

// Apply's result tells two cases apart: true for a message that was read but had nothing to act
// on, false for a damaged task record. The task list must stay empty in both.
TEST_F(TaskReplicationTest, MessagesForOtherThingsUnknownCodesAndDamagedRecordsChangeNothing)
{
    Creature* unit = Unit(2);
    AI& brain = Brain(unit);
    Creature* mirror = Mirror(*unit);
    AI& remote = Brain(mirror);
    remote.ClearAll();
    MoveToPosition move(&brain, unit->GetId(), Vector3(600.0f, 400.0f, 0.0f), true);
    move.Start();
    const std::string add = AI::EncodeTaskMessage(unit->GetId(), AI::TaskMessageAdd, &move, 0);

    // Sub-code 4 is nobody's.
    std::string unknown = add;
    // Byte 5 is the sub-code, after one byte of message number and four of id.
    unknown[5] = 4;
    EXPECT_TRUE(Apply(unknown));
    // A thing that is neither creature nor building.
    auto* rock = mWorld.FindPrototype("Rock")->Clone();
    GameThing& rockBase = *rock;
    rockBase.s.mId = 4321;
    mOwnersWorld.AddThing(rock);
    std::string forRock = add;
    const uint32_t rockId = 4321;
    std::memcpy(&forRock[1], &rockId, 4);
    EXPECT_TRUE(Apply(forRock));
    EXPECT_TRUE(remote.GetTasks().empty());

    // Every cut of the task record is refused without a change.
    for (size_t length = 6; length < add.size(); ++length)
        EXPECT_FALSE(Apply(add.substr(0, length))) << length;
    std::string badType = add;
    // Byte 6 is the first of the task record and belongs to its type, so the record keeps its
    // length and is refused for the type alone.
    badType[6] = 40;
    EXPECT_FALSE(Apply(badType));
    EXPECT_TRUE(remote.GetTasks().empty());
}

TEST_F(TaskReplicationTest, ATaskTooLongForOneMessageIsNotSent)
{
    Creature* unit = Unit(2);
    AI& brain = Brain(unit);
    MoveToPosition move(&brain, unit->GetId(), Vector3(600.0f, 400.0f, 0.0f), true);
    for (int i = 0; i < 122; ++i)
        move.mPath.Append(Vector2(static_cast<float>(i), 1.0f));
    // An empty string is how the encoder declines; it does not send a shortened path.
    EXPECT_TRUE(AI::EncodeTaskMessage(unit->GetId(), AI::TaskMessageAdd, &move, 0).empty());
    // The same task with 100 points fits, which shows that the length was the reason.
    move.mPath.SetPointCount(100);
    EXPECT_FALSE(AI::EncodeTaskMessage(unit->GetId(), AI::TaskMessageAdd, &move, 0).empty());
}
