// Each brain against hand-made situations: what it sees, the odds, and the task it chooses.
#include <gtest/gtest.h>

#include "ai/AttackObject.h"
#include "ai/BuildingBrains.h"
#include "ai/CombatOdds.h"
#include "ai/HumanAI.h"
#include "ai/MoveTasks.h"
#include "ai/SlaveCreatureAI.h"
#include "tests/ai/AIFixture.h"
#include "things/BuildingKinds.h"
#include "things/Projectile.h"
#include "world/CollisionDetector.h"

using namespace aitest;

namespace
{
// The tests set up things with Fighter and Spawn, let one brain decide through Think, and read the
// decision from the front of its task list. Fighter's numbers are the baseline for the odds and
// thresholds expected below, so changing one of them can change the expected choices as well.
class BrainChoices : public AITest
{
protected:
    // A fighter of melee 10..20 at rate 1, fully exposed, seeing 500 units.
    Creature* Fighter(int32_t player, Vector3 at, int32_t hitPoints = 100, int32_t total = 100)
    {
        Creature* unit = Unit(player, at);
        for (int n = 0; n < 2; ++n)
        {
            unit->mMeleeMinDamage[n] = 10;
            unit->mMeleeMaxDamage[n] = 20;
            unit->mMeleeRate[n] = 1.0f;
        }
        std::fill(std::begin(unit->VObject::s.mDamageFactors), std::end(unit->VObject::s.mDamageFactors), 255);
        unit->VObject::s.mTotalHitPoints = total;
        unit->VObject::s.mCurHitPoints = hitPoints;
        unit->Actor::s.mSightRange = 500.0f;
        unit->mFightBias = 0.2f;
        unit->mWoundBias = 0.5f;
        unit->mProjectileName = "";
        // With no projectile the unit counts as one that does not shoot, so two such fighters meet
        // at ranged odds of 0.5. At full health that alone is enough for an attack.
        unit->mProjectile = nullptr;
        unit->GameThing::s.mbTargetable = 1;
        unit->GameThing::s.mCollisionRadius = 2.0f;
        return unit;
    }
    // One think of the unit's brain over what is in the world now.
    AI& Think(GameThing* unit)
    {
        // Tests spawn and move things directly between thinks, so whatever the detector built
        // earlier is dropped first; otherwise the brain could choose from outdated positions.
        mWorld.GetCollisionDetector()->ClearBuilt();
        AI& brain = Brain(unit);
        // The flag makes a think due at once and the zero step lets no time pass, so the result
        // doesn't depend on the think timer.
        brain.mThinkNow = 1;
        brain.Update(0.0f);
        return brain;
    }
};
}  // namespace

TEST_F(BrainChoices, TheCombatOddsOfTwoSides)
{
    FighterValues equal;
    for (int n = 0; n < 2; ++n)
    {
        equal.meleeMin[n] = 10;
        equal.meleeMax[n] = 20;
        equal.meleeRate[n] = 1.0f;
    }
    std::fill(std::begin(equal.factors), std::end(equal.factors), 255);
    FighterValues doubled = equal;
    // Doubling one of the two rates is enough to lift the melee odds from 0.5 to 1.0; the weak
    // fighter below has both cut.
    doubled.meleeRate[0] = 2.0f;
    FighterValues weak = equal;
    weak.meleeRate[0] = weak.meleeRate[1] = 0.25f;
    FighterValues immune = equal;
    // Only the first factor drops to 0, yet that cancels the blows altogether: the attacker's
    // melee odds fall to 0.0 against an immune defender and rise to 1.0 when the attacker is the
    // immune one.
    immune.factors[0] = 0;
    FighterValues shooter = equal;
    shooter.shoots = true;
    shooter.shotDamage = 30;
    FighterValues bigShooter = shooter;
    bigShooter.shotDamage = 60;
    struct Case
    {
        const char* what;
        FighterValues attacker, defender;
        // Both odds are seen from the attacker's side, with 0.5 for an even match, and they are
        // judged apart: a shot changes the ranged value and leaves melee at 0.5. Ranged odds are
        // not capped at 1, as the 1e10 for a lone shooter shows.
        float ranged, melee;
    };
    for (const Case& c : {Case{"equal", equal, equal, 0.5f, 0.5f}, Case{"double power", doubled, equal, 0.5f, 1.0f},
                          Case{"a quarter of the power", weak, equal, 0.5f, 0.0f},
                          Case{"a defender immune to blows", equal, immune, 0.5f, 0.0f},
                          Case{"an attacker immune to blows", immune, equal, 0.5f, 1.0f},
                          Case{"a shooter against none", shooter, equal, 1e10f, 0.5f},
                          Case{"none against a shooter", equal, shooter, 0.0f, 0.5f},
                          Case{"shots of double damage", bigShooter, shooter, 1.0f, 0.5f},
                          Case{"equal shots", shooter, shooter, 0.5f, 0.5f}})
    {
        const CombatOdds odds = ComputeCombatOdds(c.attacker, c.defender);
        EXPECT_FLOAT_EQ(odds.ranged, c.ranged) << c.what;
        EXPECT_FLOAT_EQ(odds.melee, c.melee) << c.what;
    }
    // A creature's shot is its projectile template's damage and type.
    Creature* unit = Fighter(1, {100.0f, 100.0f, 0.0f});
    Projectile bolt;
    bolt.mDamage = 30;
    bolt.mDamageType = 2;
    unit->mProjectile = &bolt;
    const FighterValues shooting = FighterValues::Of(*unit);
    EXPECT_TRUE(shooting.shoots);
    EXPECT_EQ(shooting.shotDamage, 30);
    EXPECT_EQ(shooting.shotType, 2);
    // The bolt is a local of this test while the world owns the creature, so the pointer is taken
    // back before the bolt goes out of scope.
    unit->mProjectile = nullptr;
    // A building as defender.
    float ranged = 0.0f, melee = 0.0f;
    // The unit has no projectile any more, yet both odds come out as 1: a building is not weighed
    // the way a creature is.
    ComputeCombatOdds(*unit, *Spawn("Barracks", 2), ranged, melee);
    EXPECT_EQ(ranged, 1.0f);
    EXPECT_EQ(melee, 1.0f);
}

TEST_F(BrainChoices, AnIdleCreatureFightsFleesOrWalksHome)
{
    Vector3 home(0.0f, 1000.0f, 0.0f);
    struct Case
    {
        const char* situation;
        int32_t hitPoints;       // of 100
        float enemyRate;         // 0: no enemy creature
        bool enemyBuilding;
        bool harmless;           // the unit has no melee and no projectile
        float fromHome;          // how far the unit stands from home when it thinks
        TaskType chosen;         // TaskTypeCount: nothing
    };
    // The limits named in these rows fit 0.5 minus half the nerve. Full health gives 0.5 - 0.2 / 2
    // = 0.4, and 80 hit points give 0.5 + 0.3 / 2 = 0.65. The last two rows show that exactly 10
    // units from home still counts as being there.
    for (const Case& c : {
             Case{"equal enemy, full health: ranged 0.5 > 0.4", 100, 1.0f, false, false, 0.0f, TaskAttackObject},
             Case{"equal enemy, hurt: 0.5 and 0.5 <= 0.65", 80, 1.0f, false, false, 0.0f, TaskMoveToPosition},
             Case{"weak enemy, hurt: melee 1.0 > 0.65", 80, 0.25f, false, false, 0.0f, TaskAttackObject},
             Case{"harmless unit attacks anyway", 80, 1.0f, false, true, 0.0f, TaskAttackObject},
             Case{"enemy building", 80, 0.0f, true, false, 0.0f, TaskAttackObject},
             Case{"nothing near, 10 from home", 100, 0.0f, false, false, 10.0f, TaskTypeCount},
             Case{"nothing near, 10.01 from home", 100, 0.0f, false, false, 10.01f, TaskMoveToPosition},
         })
    {
        home.x += 2000.0f;  // out of sight of the cases before
        Creature* unit = Fighter(1, home, c.hitPoints);
        if (c.harmless)
            unit->mMeleeMaxDamage[0] = unit->mMeleeMaxDamage[1] = 0;
        GameThing* enemy = nullptr;
        if (c.enemyRate > 0.0f)
        {
            Creature* foe = Fighter(2, home + Vector3(100.0f, 50.0f, 0.0f));
            foe->mMeleeRate[0] = foe->mMeleeRate[1] = c.enemyRate;
            enemy = foe;
        }
        if (c.enemyBuilding)
        {
            enemy = Spawn("Barracks", 2, home + Vector3(100.0f, 50.0f, 0.0f));
            enemy->s.mbTargetable = 1;
        }
        AI& brain = Think(unit);  // takes home
        // The enemy is already present at the first think, so that think may have picked a task.
        // Clearing it lets the second one decide from idle, while the brain keeps the home it
        // took.
        brain.ClearAll();
        unit->SetPosition(home + Vector3(c.fromHome, 0.0f, 0.0f));
        Think(unit);
        EXPECT_EQ(FrontType(brain), c.chosen) << c.situation;
        // The casts below are valid only for the expected task type, so a wrong choice ends the
        // case here.
        if (FrontType(brain) != c.chosen)
            continue;
        if (c.chosen == TaskMoveToPosition)
        {
            // Flight goes to the enemy's mirror image: a foe at +100, +50 from the unit sends it
            // to -100, -50.
            const Vector3 expected = enemy ? home - Vector3(100.0f, 50.0f, 0.0f) : home;
            EXPECT_EQ(static_cast<MoveToPosition*>(brain.FrontTask())->mDestination, expected) << c.situation;
        }
        if (c.chosen == TaskAttackObject)
        {
            EXPECT_EQ(static_cast<AttackObject*>(brain.FrontTask())->mTargetId, enemy->GetId()) << c.situation;
        }
    }
}

TEST_F(BrainChoices, NerveAndThresholdFollowTheWounds)
{
    Creature* unit = Fighter(1, {100.0f, 100.0f, 0.0f}, 80);
    // The whole wound bias is already taken off at 80 of 100 hit points: 0.2 - 0.5 = -0.3.
    EXPECT_FLOAT_EQ(SlaveCreatureAI::Nerve(*unit), -0.3f);
    EXPECT_EQ(SlaveCreatureAI::ChooseAgainstCreature(*unit, 0.66f, 0.0f), SlaveCreatureAI::Choice::Attack);
    // The comparison is strict, so odds equal to the threshold of 0.65 mean flight. The lines
    // around it show that either kind of odds is enough by itself when it lies above.
    EXPECT_EQ(SlaveCreatureAI::ChooseAgainstCreature(*unit, 0.65f, 0.65f), SlaveCreatureAI::Choice::Flee);
    EXPECT_EQ(SlaveCreatureAI::ChooseAgainstCreature(*unit, 0.65f, 0.66f), SlaveCreatureAI::Choice::Attack);
    unit->VObject::s.mCurHitPoints = 100;
    EXPECT_FLOAT_EQ(SlaveCreatureAI::Nerve(*unit), 0.2f);
}

TEST_F(BrainChoices, OrdersBecomeTasksOnePerThink)
{
    Creature* unit = Fighter(1, {100.0f, 100.0f, 0.0f});
    unit->mbCanWork = false;
    AI& brain = Think(unit);
    brain.ClearAll();
    brain.AppendOrder(MakeOrder(OrderMove, 0, {300.0f, 100.0f, 0.0f}));
    brain.AppendOrder(MakeOrder(OrderHeal, 1234));  // a unit that cannot work takes no heal order
    brain.AppendOrder(MakeOrder(OrderNone));
    Think(unit);
    ASSERT_EQ(FrontType(brain), TaskMoveToPosition);
    EXPECT_EQ(brain.GetOrders().size(), 2u);
    // These two thinks use up the heal order and the empty one. Neither adds a task, and the
    // running walk doesn't keep orders from being taken.
    Think(unit);
    Think(unit);
    EXPECT_TRUE(brain.GetOrders().empty());
    EXPECT_EQ(brain.GetTasks().size(), 1u);
    // Stop clears; with nothing running only the orders go.
    brain.SetOrder(MakeOrder(OrderStop));
    Think(unit);
    EXPECT_TRUE(brain.IsIdle());
}

TEST_F(BrainChoices, AGunTowerPrefersCreaturesAndLetsGoAtItsLeash)
{
    auto* tower = Spawn<GunTower>("GunTower1", 1, {1000.0f, 1000.0f, 0.0f});
    tower->mRange = 400.0f;
    tower->mBuildProgress = Building::kDone;
    auto* hut = Spawn<Building>("Barracks", 2, {1300.0f, 1000.0f, 0.0f});
    hut->GameThing::s.mbTargetable = 1;
    AI& brain = Think(tower);  // sees the building, orders itself
    brain.Update(0.01f);       // the order becomes the attack
    ASSERT_EQ(FrontType(brain), TaskGunTowerAttack);
    EXPECT_EQ(static_cast<GunTowerAI::Attack*>(brain.FrontTask())->mTargetId, hut->GetId());

    // The creature is 350 away and the building only 300, so the tower's choice goes by kind
    // before distance.
    Creature* foe = Fighter(2, {1000.0f, 1350.0f, 0.0f});
    Think(tower);
    brain.Update(0.01f);
    ASSERT_EQ(FrontType(brain), TaskGunTowerAttack);
    auto& attack = static_cast<GunTowerAI::Attack&>(*brain.FrontTask());
    EXPECT_EQ(attack.mTargetId, foe->GetId());
    // The leash is kept squared: 400 * 400 = 160000. At 401 units the square is 160801, so the
    // attack lets go, and it ends as done rather than failed.
    EXPECT_FLOAT_EQ(attack.mLeashRadius2, 160000.0f);
    foe->SetPosition({1401.0f, 1000.0f, 0.0f});
    EXPECT_EQ(attack.Run(), TaskDone);
}

TEST_F(BrainChoices, AMineGoesOffWhenAnEnemyIsWithinHalfItsRadius)
{
    for (const float distance : {50.0f, 50.01f})
    {
        auto* mine = Spawn<Mine>("Mine", 1, {2000.0f, 2000.0f, 0.0f});
        mine->mBlastRadius = 100.0f;
        // The foe is 30 higher than the mine, which shows that only the ground distance counts.
        // Measured in space, the first case would be about 58.3 away and outside the 50.
        Creature* foe = Fighter(2, {2000.0f + distance, 2000.0f, 30.0f});
        Think(mine);
        EXPECT_EQ(mine->mbExploded, distance <= 50.0f) << distance;
        RemoveObject(0, static_cast<uint32_t>(foe->GetId()));
        RemoveObject(0, static_cast<uint32_t>(mine->GetId()));
        // Both rounds use the same spot, so the things of the first must be gone before the
        // second. The mine's flag is read before this call, while the pointer is still good.
        mWorld.DeleteRemovedThings(false);
    }
}

TEST_F(BrainChoices, ABuildingBuildsOneOrderedCreatureAtATime)
{
    auto* barracks = Spawn<Building>("Barracks", 1, {3000.0f, 3000.0f, 0.0f});
    barracks->mBuildProgress = Building::kDone;
    barracks->SetFreeBuild(true);
    const int32_t prototype = mWorld.FindPrototypeIndex("AAA");
    AI& brain = Brain(barracks);
    brain.AppendOrder(MakeOrder(OrderBuild, prototype));
    brain.AppendOrder(MakeOrder(OrderBuild, prototype));
    brain.mThinkNow = 1;
    brain.Update(0.0f);
    // One think takes one order, so the second build order is still waiting here.
    ASSERT_EQ(brain.GetTasks().size(), 1u);
    EXPECT_EQ(barracks->mBuildPrototypeIndex, prototype);
    EXPECT_EQ(brain.FrontTask()->Run(), TaskRunning) << "busy building";
    // This step is long enough for the think timer to run out, so the second order is taken
    // without setting the flag. Its task joins the list although the first build is still going
    // on.
    brain.Update(2.01f);
    EXPECT_EQ(brain.GetTasks().size(), 2u) << "the second build at the next think";
    EXPECT_TRUE(brain.GetOrders().empty());
    // The event ends one build and leaves the other task in the list.
    brain.HandleEvent(EventMsg{BuildCompleteEvt, 0, {}});
    brain.Update(0.01f);
    EXPECT_EQ(brain.GetTasks().size(), 1u);
}

TEST_F(BrainChoices, HumansLeaveTheMapAndRunFromCreatures)
{
    Creature* human = Fighter(0, {500.0f, 500.0f, 0.0f});
    human->mName = "Human";
    // The brain is made anew after the renaming, so that it is made for the new name.
    human->MakeBrain();
    Creature* foe = Fighter(1, {530.0f, 540.0f, 0.0f});
    AI& brain = Think(human);
    ASSERT_EQ(FrontType(brain), TaskMoveToPosition);
    // The foe stands at +30, +40, so the human runs to -30, -40. A healthy slave creature would
    // attack in the same even match.
    EXPECT_EQ(static_cast<MoveToPosition*>(brain.FrontTask())->mDestination, Vector3(470.0f, 460.0f, 0.0f));

    RemoveObject(0, static_cast<uint32_t>(foe->GetId()));
    mWorld.DeleteRemovedThings(false);
    human->SetPosition({500.0f, -0.01f, 0.0f});
    // The id is taken before the think that removes the human. After the deletion the pointer and
    // the brain reference are dead, and only a lookup by id can show that it is gone.
    const int32_t id = human->GetId();
    Think(human);
    mWorld.DeleteRemovedThings(false);
    EXPECT_EQ(mWorld.FindThing(id), nullptr);
}
