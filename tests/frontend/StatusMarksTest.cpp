// The halo's status marks (styles 3 and 4): which of the interface's marks a unit shows, the health
// step of its level mark, and the key that cycles the halos' style through the five looks.
#include <gtest/gtest.h>

#include <memory>

#include "ai/AI.h"
#include "ai/Task.h"
#include "app/Game.h"
#include "frontend/InGameKeys.h"
#include "tests/support/TestContext.h"
#include "tests/things/EffectsFixture.h"
#include "things/AnimatedSprite.h"
#include "things/Creature.h"
#include "things/GoreEffects.h"
#include "things/StatusMarks.h"
#include "world/EffectTextures.h"

namespace
{
// The things' test world with the program's brains, and the application object as the record of the
// running game, as the keys reach it.
class EffectsTest : private testsupport::RecordFirst<TheGame>, public effectstest::EffectsTest
{
protected:
    EffectsTest() { InstallAIBrains(); }
};

// Marks told apart by their addresses; the idle mark can be taken away.
class MarksDouble : public StatusMarks
{
public:
    AnimatedSprite* OwnerMark(int32_t owner) const override
    {
        return owner >= 0 && owner < 5 ? &mOwners[owner] : nullptr;
    }
    AnimatedSprite* StatusMark() const override { return &mStatus; }
    AnimatedSprite* TaskMark(int32_t type) const override
    {
        return type >= 0 && type < 26 ? &mTasks[type] : nullptr;
    }
    AnimatedSprite* IdleMark() const override { return mbIdle ? &mIdle : nullptr; }
    AnimatedSprite* LevelMark(int32_t index) const override
    {
        return index >= 0 && index < 15 ? &mLevels[index] : nullptr;
    }

    mutable AnimatedSprite mOwners[5];
    mutable AnimatedSprite mStatus;
    mutable AnimatedSprite mTasks[26];
    mutable AnimatedSprite mIdle;
    mutable AnimatedSprite mLevels[15];
    bool mbIdle = true;
};

TEST(StatusMarks, TheLevelMarkFollowsTheHitPointsLeftFromFullToNone)
{
    const struct
    {
        int32_t hitPoints;
        int32_t maximum;
        int32_t index;
    } cases[] = {{100, 100, 0},  {99, 100, 1},  {50, 100, 7}, {1, 100, 14}, {0, 100, 14},
                 {-20, 100, 14}, {300, 100, 0}, {10, 0, 14},  {10, -5, 14}};
    for (const auto& c : cases)
        EXPECT_EQ(LevelMarkIndex(c.hitPoints, c.maximum), c.index) << c.hitPoints << " of " << c.maximum;
}

// A unit of the local player or an ally shows what it does: hurt over time first, then its task, else the
// idle mark; an enemy's unit and a building show none.
TEST_F(EffectsTest, AUnitsActivityMarkIsItsHurtItsTaskOrIdleForItsOwnSideOnly)
{
    enum Side
    {
        Own,
        Ally,
        Enemy
    };
    ASSERT_TRUE(mServer->JoinLocalPlayer(1, "Here"));
    const int32_t players[3] = {1, 2, 3};
    SetPlayerAlliance(players[Own], players[Ally], 0x2);
    SetPlayerAlliance(players[Ally], players[Own], 0x2);
    MarksDouble marks;
    const struct
    {
        const char* what;
        const char* name;
        Side side;
        bool hurt;
        int task;  // -1 none
        bool idleMark;
        int expected;  // -1 none, -2 status, -3 idle, else the task mark
    } cases[] = {
        {"own, idle", "AAA", Own, false, -1, true, -3},
        {"own, moving", "AAA", Own, false, TaskMoveToPosition, true, TaskMoveToPosition},
        {"own, hurt while moving", "AAA", Own, true, TaskMoveToPosition, true, -2},
        {"ally, following", "AAA", Ally, false, TaskFollow, true, TaskFollow},
        {"enemy, moving", "AAA", Enemy, false, TaskMoveToPosition, true, -1},
        {"own, idle, no idle mark", "AAA", Own, false, -1, false, -1},
        {"own building", "Barracks", Own, false, -1, true, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameThing* thing = Spawn(c.name, players[c.side]);
        ASSERT_NE(thing, nullptr);
        if (auto* unit = dynamic_cast<Creature*>(thing))
        {
            unit->mDamageOverTimeTimer = c.hurt ? 0.5f : 0.0f;
            AI* brain = AsAI(unit->GetBrain());
            ASSERT_NE(brain, nullptr);
            brain->ClearTasks();
            if (c.task >= 0)
            {
                std::unique_ptr<Task> task = Task::Make(brain, static_cast<TaskType>(c.task));
                ASSERT_NE(task, nullptr);
                brain->AddTask(std::move(task));
            }
        }
        marks.mbIdle = c.idleMark;
        const AnimatedSprite* expected = c.expected == -1   ? nullptr
                                         : c.expected == -2 ? &marks.mStatus
                                         : c.expected == -3 ? &marks.mIdle
                                                            : &marks.mTasks[c.expected];
        EXPECT_EQ(Halo::ActivityMark(*thing, marks), expected);
    }
}

// The interface's key cycles the style 0 .. 4 and round again; a halo takes the style at its next tick,
// unless it was given a ring of its own.
TEST_F(EffectsTest, TheStyleKeyCyclesTheLookThatHalosFollow)
{
    SetSpecialFxStyle(0);
    auto* unit = Spawn<Creature>("AAA", 1, {600.0f, 600.0f, 0.0f});
    ASSERT_NE(unit, nullptr);
    auto* halo = SpawnLocal<Halo>("Halo");
    auto* lord = SpawnLocal<Halo>("Halo");
    halo->Setup(1, unit->GetId(), gSpecialFxStyle);
    lord->Setup(1, unit->GetId(), 2);
    for (int32_t expected : {1, 2, 3, 4, 0, 1})
    {
        HotkeyAction(94);
        EXPECT_EQ(gSpecialFxStyle, expected);
        Tick(*halo, 0.05f);
        Tick(*lord, 0.05f);
        EXPECT_EQ(halo->mStyle, expected);
        EXPECT_EQ(lord->mStyle, 2);
    }
    SetSpecialFxStyle(0);
}
}  // namespace
