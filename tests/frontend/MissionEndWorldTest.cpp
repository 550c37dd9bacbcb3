// The world at a mission's end: every unit's brain drops its task, whoever owns the unit.
#include <gtest/gtest.h>

#include "app/Game.h"
#include "frontend/EndGameScreens.h"
#include "tests/ai/AIFixture.h"
#include "tests/support/TestContext.h"

namespace
{
// The application object is the record of the running game, as the end screens read it.
class AITest : private testsupport::RecordFirst<TheGame>, public aitest::AITest
{
};
using aitest::ProbeTask;

TEST_F(AITest, TheMissionEndStopsTheTasksOfEverySide)
{
    for (const bool victory : {true, false})
    {
        Creature* own = Unit(1);
        Creature* enemy = Unit(2, {300.0f, 100.0f, 0.0f});
        std::shared_ptr<int32_t> aborts[2];
        int side = 0;
        for (GameThing* unit : {static_cast<GameThing*>(own), static_cast<GameThing*>(enemy)})
        {
            AI& brain = Brain(unit);
            brain.ClearAll();
            auto probe = std::make_unique<ProbeTask>(&brain, unit->GetId());
            aborts[side++] = probe->mAborts;
            brain.AddTask(std::move(probe));
            brain.AppendOrder(MakeOrder(OrderMove, 0, {500.0f, 500.0f, 0.0f}));
        }
        endgame::HaltTheWorld(TheGame(), victory);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(*aborts[i], 1) << "victory " << victory << " unit " << i;
        EXPECT_TRUE(Brain(own).IsIdle());
        EXPECT_TRUE(Brain(enemy).IsIdle());
    }
}
}  // namespace
