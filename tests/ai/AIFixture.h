// The things' test world with brains: a probe task whose run result the test sets, and helpers to
// tick brains and to read their task lists.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "ai/AI.h"
#include "tests/things/ThingsFixture.h"
#include "things/Building.h"
#include "things/Creature.h"
#include "tools/writers/DemoEffects.h"
#include "world/CollisionDetector.h"
#include "world/Record.h"

// Exact equality of points, for the tests' expectations.
inline bool operator==(const Vector3& a, const Vector3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

namespace aitest
{
// A task that answers what the test says; it can push a task in front of itself while it runs.
class ProbeTask : public Task
{
public:
    ProbeTask(AI* ai, int32_t owner, int32_t status = TaskRunning) : Task(ai, TaskFollow, owner), mStatus(status)
    {
    }
    int32_t Run() override
    {
        ++mRuns;
        if (mPushInFront)
        {
            mPushInFront = false;
            mAI->InterruptWithTask(std::make_unique<ProbeTask>(mAI, mOwnerId));
        }
        return mStatus;
    }
    bool End() override
    {
        ++*mEnds;
        return true;
    }
    void Abort() override
    {
        Task::Abort();
        ++*mAborts;
    }
    const char* GetName() const override { return "Probe"; }

    int32_t mStatus;
    int32_t mRuns = 0;
    bool mPushInFront = false;
    std::shared_ptr<int32_t> mEnds = std::make_shared<int32_t>(0);
    std::shared_ptr<int32_t> mAborts = std::make_shared<int32_t>(0);
};

class AITest : public thingstest::ThingsTest
{
protected:
    AITest()
    {
        InstallAIBrains();
        testsupport::TestServerContext().mClock.SetElapsedMs(1000);
    }

    Creature* Unit(int32_t player = 1, Vector3 at = {100.0f, 100.0f, 0.0f})
    {
        return Spawn<Creature>("AAA", player, at);
    }
    static AI& Brain(GameThing* thing)
    {
        AI* brain = GetThingAI(thing);
        EXPECT_NE(brain, nullptr);
        return *brain;
    }
    static std::unique_ptr<Order> MakeOrder(int32_t code, int32_t target = 0, Vector3 at = {0.0f, 0.0f, 0.0f})
    {
        auto order = std::make_unique<Order>();
        order->code = code;
        order->target = target;
        order->position = at;
        return order;
    }
    // The shots, effects and the building seed, beside the units.
    void LoadEffectTemplates()
    {
        std::istringstream in(tools::KstTemplatesBytes(tools::DemoEffectTemplates()), std::ios::binary);
        EXPECT_TRUE(mWorld.ReadTemplates(in));
    }
    // A brain that does not think: the test drives its task list.
    static AI& Still(GameThing* thing)
    {
        AI& brain = Brain(thing);
        brain.ClearAll();
        brain.mThinkNow = 0;
        brain.mThinkTimer = 1000.0f;
        return brain;
    }
    // Ticks the unit until its brain has no task; false when it still has one after `ticks`.
    bool TickUntilIdle(Creature& unit, int ticks = 400)
    {
        for (int i = 0; i < ticks; ++i)
        {
            if (Brain(&unit).GetTasks().empty())
                return true;
            mWorld.GetCollisionDetector()->ClearBuilt();
            Tick(unit, 0.05f);
        }
        return Brain(&unit).GetTasks().empty();
    }
    int CountNamed(const char* name) const
    {
        int n = 0;
        for (const GameThing* thing : mWorld.GetThingTable())
            n += thing->IsActive() && thing->mName == String(name) ? 1 : 0;
        return n;
    }
    static void AdvanceClock(uint32_t ms)
    {
        GameClock& clock = testsupport::TestServerContext().mClock;
        clock.SetElapsedMs(clock.GetElapsedMs() + ms);
    }
    static TaskType FrontType(const AI& brain)
    {
        return brain.FrontTask() ? brain.FrontTask()->GetType() : TaskTypeCount;
    }
    static std::string RecordOf(const AI& brain)
    {
        ai::RecordWriter out;
        brain.Save(out);
        return out.Bytes();
    }
    // The record of an idle brain (`empty`) with a queue of that many move orders, each with that many
    // waypoints, as one written before the queue's bounds may hold: the header, the order count and
    // orders, then the rest.
    static std::string WithQueue(const std::string& empty, size_t orders, size_t waypoints = 0)
    {
        constexpr size_t kCountAt = AI::kEmptyRecordBytes - 3;
        ai::RecordWriter queue;
        queue.PutU16(static_cast<uint16_t>(orders));
        for (size_t i = 0; i < orders; ++i)
        {
            std::unique_ptr<Order> order = MakeOrder(OrderMove, static_cast<int32_t>(i));
            order->waypoints.assign(waypoints, Vector3(1.0f, 2.0f, 0.0f));
            order->Save(queue);
        }
        return empty.substr(0, kCountAt) + queue.Bytes() + empty.substr(kCountAt + 2);
    }
};
}  // namespace aitest
