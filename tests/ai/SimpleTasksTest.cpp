/*
 * Drives a creature's small tasks by hand and checks the state they leave behind. The healing test
 * calls Start and Run itself and moves the clock between runs, so the points healed can be worked
 * out exactly. The holding and guide tests go through the brain's Update instead, and set the
 * think timer and think flag first to decide whether that update makes a new decision.
 */
#include <gtest/gtest.h>

#include "ai/HumanAI.h"
#include "ai/SimpleTasks.h"
#include "tests/ai/AIFixture.h"
#include "world/CollisionDetector.h"
#include "world/ThingLimits.h"

using namespace aitest;

TEST_F(AITest, HealingGivesHitPointsByTheClockInStepsOfFourOrTheRest)
{
    struct Case
    {
        float rate;
        uint32_t ms;
        int32_t missing;
        int32_t amount;
    };
    // At 10 points a second, 399 ms are worth 3.99 points, short of a step of four, so nothing is
    // given; 400 ms give 4. With only 3 points missing, 300 ms are enough, because the rest of a
    // wound may be smaller than a step.
    for (const Case& c : {Case{10.0f, 399, 50, 0}, Case{10.0f, 400, 50, 4}, Case{10.0f, 1000, 50, 10},
                          Case{10.0f, 300, 3, 3}, Case{10.0f, 5000, 7, 7}, Case{0.0f, 5000, 7, 0},
                          // The fastest healer after the longest wait a saved timer can give: the rest.
                          Case{1.0e7f, 4000000000u, 2000, 2000}})
        EXPECT_EQ(Heal::StepAmount(c.rate, c.ms, c.missing), c.amount) << c.ms << " ms, missing " << c.missing;

    Creature* healer = Unit(1, {100.0f, 100.0f, 0.0f});
    Creature* patient = Unit(1, {105.0f, 100.0f, 0.0f});
    healer->mHealRate = 10.0f;
    std::fill(std::begin(patient->mRequiredAnima), std::end(patient->mRequiredAnima), 0.0f);
    patient->VObject::s.mTotalHitPoints = 100;
    patient->VObject::s.mCurHitPoints = 90;
    AI& brain = Brain(healer);
    Heal heal(&brain, healer->GetId(), patient->GetId());
    heal.Start();
    EXPECT_EQ(heal.Run(), TaskRunning);  // in reach: the clock starts
    AdvanceClock(399);
    EXPECT_EQ(heal.Run(), TaskRunning);
    EXPECT_EQ(patient->VObject::s.mCurHitPoints, 90);
    // The run at 399 ms must leave the clock alone. This last millisecond then completes 400 ms,
    // worth 4 points, and 90 becomes 94; a clock restarted by the earlier run would show only 1 ms
    // here.
    AdvanceClock(1);
    EXPECT_EQ(heal.Run(), TaskRunning);
    EXPECT_EQ(patient->VObject::s.mCurHitPoints, 94);

    // The fastest healer at the greatest wound heals a damage word's worth a step.
    healer->mHealRate = static_cast<float>(thinglimit::kHitPoints);
    patient->VObject::s.mTotalHitPoints = thinglimit::kHitPoints;
    patient->VObject::s.mCurHitPoints = 1;
    Heal mend(&brain, healer->GetId(), patient->GetId());
    mend.Start();
    EXPECT_EQ(mend.Run(), TaskRunning);
    // Five seconds at this rate would cover the whole wound, so the amount is held back by the cap
    // on one step and the task keeps running.
    AdvanceClock(5000);
    EXPECT_EQ(mend.Run(), TaskRunning);
    EXPECT_EQ(patient->VObject::s.mCurHitPoints, 1 + thinglimit::kDamageWordAmount);

    // An unfinished building is not healed.
    auto* site = Spawn<Building>("Barracks", 1, {110.0f, 100.0f, 0.0f});
    site->mBuildProgress = 0.5f;
    Heal repair(&brain, healer->GetId(), site->GetId());
    EXPECT_FALSE(repair.Start());
    EXPECT_EQ(repair.Run(), TaskFailed);
}

TEST_F(AITest, AHoldingUnitStaysStoppedAndScatteringRunsItsDistance)
{
    Creature* unit = Unit(1, {500.0f, 500.0f, 0.0f});
    AI& brain = Brain(unit);
    brain.ClearAll();
    brain.mThinkTimer = 1000.0f;
    brain.mThinkNow = 0;
    auto hold = std::make_unique<HoldPosition>(&brain, unit->GetId());
    HoldPosition& holding = *hold;
    brain.AddTask(std::move(hold));
    unit->DriveToExact({900.0f, 500.0f, 0.0f}, false);
    brain.Update(0.01f);
    EXPECT_EQ(unit->mDriveToActive, 0);
    EXPECT_EQ(holding.mActive, 0) << "started again every update";
    // Driving off a second time shows that the stop is repeated. The task is left inactive after
    // an update, so the next update starts it again and halts the creature.
    unit->DriveToExact({900.0f, 500.0f, 0.0f}, false);
    brain.Update(0.01f);
    EXPECT_EQ(unit->mDriveToActive, 0);

    // Nothing to run from: a random way, in any quadrant, as far as ten radii.
    brain.ClearAll();
    const float distance = 10.0f * unit->GetCollisionRadius();
    bool negative = false;
    // A random direction has about one chance in four of having no negative part, so forty such
    // directions in a row are practically impossible.
    for (int i = 0; i < 40; ++i)
    {
        Scatter scatter(&brain, unit->GetId(), distance);
        EXPECT_EQ(scatter.Run(), TaskRunning);
        ASSERT_NE(scatter.mChild, nullptr);
        const Vector3 away = scatter.mChild->mDestination - unit->GetPosition();
        EXPECT_NEAR(away.Length(), distance, 0.01f);
        negative = negative || away.x < 0.0f || away.y < 0.0f;
    }
    EXPECT_TRUE(negative);
}

TEST_F(AITest, AHumanNearAGuideDoesNotPileUpWalks)
{
    Creature* human = Unit(0, {500.0f, 500.0f, 0.0f});
    human->mName = "Human";
    human->MakeBrain();
    Unit(5, {505.0f, 505.0f, 0.0f});  // a guide, not a refuge
    AI& brain = Brain(human);
    for (int think = 0; think < 5; ++think)
    {
        mWorld.GetCollisionDetector()->ClearBuilt();
        // No time passes in these updates, so the flag is what makes the brain think each round. A
        // walk added per think would leave five tasks.
        brain.mThinkNow = 1;
        brain.Update(0.0f);
    }
    EXPECT_LE(brain.GetTasks().size(), 1u);
}
