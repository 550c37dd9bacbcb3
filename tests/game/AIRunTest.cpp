// Units of the running demo game carrying out orders: walks round the lake on the demo map, a walk
// that cannot get there, a scenario script that orders a creature to a marker, a worker that eats a
// crystal and plants a fence at its motions' triggers, a floater that shoots, and a creature left in the
// lake that walks out, a strider whose blow lands at its trigger on a worker whose body falls before
// leaving its crystal, walks across buildings (round them) and across crystals and runes (over them),
// and a creature that a barracks builds walking out of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

#include "ai/AI.h"
#include "ai/MoveTasks.h"
#include "ai/WorkTasks.h"
#include "app/Game.h"
#include "app/GameServices.h"
#include "app/GameSetupBlock.h"
#include "app/SaveSlots.h"
#include "core/Settings.h"
#include "core/StringTable.h"
#include "models/MotionDatabase.h"
#include "platform/sys/Clock.h"
#include "server/ScenarioScript.h"
#include "server/ServerFacade.h"
#include "terrain/PathFinding.h"
#include "terrain/Terrain.h"
#include "tests/game/GameInFolder.h"
#include "tests/game/ProgramRun.h"
#include "tests/support/TempDir.h"
#include "things/Building.h"
#include "things/Creature.h"
#include "things/DyingThing.h"
#include "things/SceneryKinds.h"
#include "things/ThingClasses.h"
#include "tools/writers/DemoScenario.h"
#include "tools/writers/DemoUnits.h"
#include "tools/writers/ScriptSectionWriter.h"
#include "world/World.h"

namespace
{
constexpr float kSide = 4096.0f;
const Vector2 kLake(2252.8f, 1843.2f);

class AIRun : public gametest::GameInFolder
{
protected:
    static void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            TheGame().mClock.SetElapsedMs(TheGame().GetElapsedMs() + 33);
            UpdateServer(0.033f);
        }
    }
    // Starts the game and its play; false when the game did not load.
    static bool StartPlaying()
    {
        Game& game = TheGame();
        game.StartGame();
        if (!game.IsGameLoaded())
            return false;
        game.BeginPlay();
        return true;
    }
    // A walker of player 1 at a point of the map.
    static Creature* Walker(Vector3 at)
    {
        World* world = TheGame().mWorld;
        auto* unit = static_cast<Creature*>(SpawnObject(1, world->FindPrototype("AAA"), &at, 0));
        unit->Mover::s.mMaxSpeed = 200.0f;
        return unit;
    }
    // Frames until the unit's brain has nothing left to do (at most `limit`).
    static int WalkUntilIdle(Creature& unit, int limit)
    {
        int frames = 0;
        while (frames < limit && !(AsAI(unit.GetBrain())->IsIdle() && frames > 0))
        {
            Frames(1);
            ++frames;
        }
        return frames;
    }
    // Frames until `done` holds (at most `limit`).
    template <typename Done>
    static int FramesUntil(int limit, Done done)
    {
        int frames = 0;
        while (frames < limit && !done())
        {
            Frames(1);
            ++frames;
        }
        return frames;
    }
    static constexpr int32_t kWorkMotion = BuildObject::kBuildMotion;
    static constexpr int32_t kEatMotion = CollectCrystal::kEatMotion;
    static constexpr float kFrameSeconds = 0.033f;
    // Seconds from the start of the worker's motion to its first trigger, less the frame the motion's
    // position is rounded up by.
    static float TriggerSeconds(int32_t motion)
    {
        String file;
        int trigger1 = -1;
        int trigger2 = -1;
        if (!gMotionDatabase || !gMotionDatabase->GetMotionInfo("aaa", motion, file, trigger1, trigger2))
            return -1.0f;
        return static_cast<float>(trigger1 - 1) / 35.0f;
    }
    static bool IsPlaying(const Creature& unit, int32_t motion)
    {
        return unit.mbMotionPlaying && unit.mCurrentMotion == motion;
    }
    // A creature of `player` from a demo template, at a point of the map.
    static Creature* SpawnCreature(int32_t player, const char* name, Vector3 at)
    {
        return dynamic_cast<Creature*>(SpawnObject(player, TheGame().mWorld->FindPrototype(name), &at, 0));
    }
    // Player 1 orders `attacker` to attack the thing of `targetId`.
    static void OrderAttackOn(const Creature& attacker, int32_t targetId)
    {
        const uint32_t id = static_cast<uint32_t>(attacker.GetId());
        Order attack;
        attack.code = OrderAttack;
        attack.target = targetId;
        SetOrder(1, &id, 1, &attack);
    }
};
}  // namespace

TEST_F(AIRun, AWalkGoesRoundTheLakeAndOneIntoTheLakeGivesUp)
{
    Game& game = TheGame();
    ASSERT_TRUE(StartPlaying()) << game.mErrorText.CStr();
    Creature* unit = Walker({kLake.x, 1000.0f, 0.0f});
    const uint32_t id = static_cast<uint32_t>(unit->GetId());
    Order move;
    move.code = OrderMove;
    move.position = Vector3(kLake.x, 2700.0f, 0.0f);
    SetOrder(1, &id, 1, &move);
    Frames(2);
    ASSERT_NE(AsAI(unit->GetBrain())->FrontTask(), nullptr);
    const auto* walk = static_cast<const MoveToPosition*>(AsAI(unit->GetBrain())->FrontTask());
    EXPECT_GE(walk->mPath.GetPointCount(), 2) << "a bend round the lake";
    const float reach = walk->mReach;
    float nearestToLake = 1e9f;
    int frames = 0;
    while (frames < 3000 && !AsAI(unit->GetBrain())->IsIdle())
    {
        Frames(1);
        ++frames;
        const Vector3 at = unit->GetPosition();
        nearestToLake = std::min(nearestToLake, (Vector2(at.x, at.y) - kLake).Length());
        EXPECT_TRUE(IsPointWalkable(Vector2(at.x, at.y), 0.0f, false)) << at << " at frame " << frames;
        if (::testing::Test::HasFailure())
            break;
    }
    const Vector3 end = unit->GetPosition();
    EXPECT_LE((Vector2(end.x, end.y) - Vector2(kLake.x, 2700.0f)).Length(), reach) << end << " after " << frames;

    // Into the middle of the lake: the walk ends without getting there.
    move.position = Vector3(kLake.x, kLake.y, 0.0f);
    SetOrder(1, &id, 1, &move);
    frames = WalkUntilIdle(*unit, 3000);
    EXPECT_LT(frames, 3000) << "the walk gave up";
    const Vector3 stop = unit->GetPosition();
    EXPECT_TRUE(IsPointWalkable(Vector2(stop.x, stop.y), 0.0f, false)) << stop;
    EXPECT_GT((Vector2(stop.x, stop.y) - kLake).Length(), 20.0f) << stop;
    game.EndGame();
}

TEST_F(AIRun, AScenarioScriptOrdersACreatureToAMarker)
{
    using tools::ScriptOp;
    constexpr int32_t kUnitId = 5000;
    constexpr int32_t kMarkerId = 5001;
    const Vector3 from(1200.0f, 900.0f, 0.0f);
    const Vector3 to(1500.0f, 1100.0f, 0.0f);
    tools::KstScenario scenario = tools::BuildKestruneScenario();
    const auto templateIndex = [&scenario](const std::string& name)
    {
        for (size_t i = 0; i < scenario.templates.size(); ++i)
            if (scenario.templates[i].name == name)
                return static_cast<int32_t>(i);
        return int32_t{-1};
    };
    tools::KstLayer orders{"Orders", {}};
    // Instances store y flipped.
    orders.instances.push_back({templateIndex("AAA"), "Creature",
                                tools::DemoUnitInstanceRecord("AAA", kUnitId, 1, from.x, kSide - from.y)});
    orders.instances.push_back({templateIndex("KeyPoint"), "KeyPoint",
                                tools::DemoUnitInstanceRecord("KeyPoint", kMarkerId, 0, to.x, kSide - to.y)});
    scenario.layers.push_back(orders);
    tools::ScriptSectionSpec section;
    section.groups = {{tools::ScriptFunctionSpec{
        kScriptEventStart,
        {},
        {ScriptOp(kOpPushInt, kUnitId), ScriptOp(kOpPushInt, kMarkerId), ScriptOp(kOpCallBuiltin, 17)}}}};
    scenario.scriptSection = tools::ScriptSectionBytes(section);
    ASSERT_TRUE(tools::WriteKstFile((mDir.Path() / "scenarios" / std::string(tools::kDemoScenarioFile)).string(),
                                    scenario));

    Game& game = TheGame();
    game.StartGame();
    ASSERT_TRUE(game.IsGameLoaded()) << game.mErrorText.CStr();
    auto* unit = dynamic_cast<Creature*>(game.mWorld->FindThing(kUnitId));
    ASSERT_NE(unit, nullptr);
    const Vector3 start = unit->GetPosition();
    EXPECT_LT((Vector2(start.x, start.y) - Vector2(from.x, from.y)).Length(), 1.0f) << start;
    // Play begins: the things are placed (and get their brains), then the script's start handler runs.
    game.BeginPlay();
    ASSERT_NE(AsAI(unit->GetBrain()), nullptr);
    Frames(3);
    ASSERT_NE(AsAI(unit->GetBrain())->FrontTask(), nullptr);
    const float reach = static_cast<const MoveToPosition*>(AsAI(unit->GetBrain())->FrontTask())->mReach;
    Frames(900);
    const Vector3 end = unit->GetPosition();
    EXPECT_TRUE(AsAI(unit->GetBrain())->IsIdle());
    EXPECT_LE((Vector2(end.x, end.y) - Vector2(to.x, to.y)).Length(), reach) << end;
    game.EndGame();
}

TEST_F(AIRun, AWorkerEatsACrystalAndPlantsAFenceThatRisesWhereItsSeedLands)
{
    Game& game = TheGame();
    ASSERT_TRUE(StartPlaying()) << game.mErrorText.CStr();
    World* world = game.mWorld;
    Creature* unit = Walker({kLake.x, 1000.0f, 0.0f});
    ASSERT_TRUE(unit->mbCanWork);
    const uint32_t id = static_cast<uint32_t>(unit->GetId());
    Vector3 at(kLake.x + 80.0f, 1000.0f, 0.0f);
    auto* crystal = dynamic_cast<AnimaCrystal*>(SpawnObject(0, world->FindPrototype("GreenCrystal"), &at, 0));
    ASSERT_NE(crystal, nullptr);
    crystal->mAmount = 10;
    crystal->mColour = 0;
    float before = 0.0f;
    float capacity = 0.0f;
    GetPlayerAnima(1, &before, nullptr, nullptr);
    GetPlayerAnimaCapacity(1, &capacity, nullptr, nullptr);

    // The worker is animated: the bite and the seed wait for its eat and work motions' triggers.
    ASSERT_NE(unit->GetAnimatedModel(), nullptr);
    const float eatTrigger = TriggerSeconds(kEatMotion);
    const float workTrigger = TriggerSeconds(kWorkMotion);
    ASSERT_GT(eatTrigger, 0.1f);
    ASSERT_GT(workTrigger, 0.1f);

    Order collect;
    collect.code = OrderCollect;
    collect.target = crystal->GetId();
    SetOrder(1, &id, 1, &collect);
    const int toBite = FramesUntil(600, [&] { return IsPlaying(*unit, kEatMotion); });
    ASSERT_LT(toBite, 600) << "the worker starts eating";
    EXPECT_NE(world->FindThing(collect.target), nullptr) << "not eaten as the motion starts";
    const int eating = FramesUntil(100, [&] { return world->FindThing(collect.target) == nullptr; });
    // The motion may have begun in the frame before it was seen playing.
    EXPECT_GE((eating + 1) * kFrameSeconds, eatTrigger) << "eaten at the trigger, not before";
    EXPECT_LT(WalkUntilIdle(*unit, 600), 600);
    EXPECT_EQ(world->FindThing(collect.target), nullptr) << "eaten";
    float after = 0.0f;
    GetPlayerAnima(1, &after, nullptr, nullptr);
    EXPECT_GE(after, std::min(before + 10.0f, capacity));

    const Vector3 site(kLake.x, 1250.0f, 0.0f);
    Order build;
    build.code = OrderBuild;
    build.target = world->FindPrototypeIndex("Fence");
    build.position = site;
    SetOrder(1, &id, 1, &build);
    const auto seedFlying = [&]
    {
        for (GameThing* thing : world->GetThingTable())
            if (thing->IsActive() && thing->mName == String("BuildingProj"))
                return true;
        return false;
    };
    const int toWork = FramesUntil(900, [&] { return IsPlaying(*unit, kWorkMotion); });
    ASSERT_LT(toWork, 900) << "the worker starts its work motion";
    EXPECT_FALSE(seedFlying()) << "no seed as the motion starts";
    const int working = FramesUntil(100, seedFlying);
    EXPECT_GE((working + 1) * kFrameSeconds, workTrigger) << "the seed leaves at the trigger";
    EXPECT_LT(WalkUntilIdle(*unit, 900), 900);
    // The seed flies to the site, and the fence rises where it lands.
    const auto fenceAtSite = [&]() -> GameThing*
    {
        for (GameThing* thing : world->GetThingTable())
        {
            const Vector3 p = thing->GetPosition();
            if (thing->IsActive() && thing->mName == String("Fence") && thing->GetPlayerId() == 1 &&
                (Vector2(p.x, p.y) - Vector2(site.x, site.y)).Length() < 30.0f)
                return thing;
        }
        return nullptr;
    };
    for (int frame = 0; frame < 300 && !fenceAtSite(); ++frame)
        Frames(1);
    EXPECT_NE(fenceAtSite(), nullptr);
    game.EndGame();
}

TEST_F(AIRun, AFloaterOrderedToAttackFromAfarHitsWithItsShots)
{
    Game& game = TheGame();
    ASSERT_TRUE(StartPlaying()) << game.mErrorText.CStr();
    World* world = game.mWorld;
    Creature* shooter = SpawnCreature(1, "Floater1", {kLake.x, 1000.0f, 0.0f});
    Creature* target = SpawnCreature(2, "AAA", {kLake.x + 200.0f, 1000.0f, 0.0f});
    ASSERT_NE(shooter, nullptr);
    ASSERT_NE(target, nullptr);
    target->GameThing::s.mbTargetable = 1;  // the demo records leave every thing untargetable
    Frames(1);
    ASSERT_TRUE(shooter->HasProjectile());
    EXPECT_GT(shooter->mProjPerSecond, 0.0f);
    const int32_t targetId = target->GetId();
    const int32_t hitPoints = target->VObject::s.mCurHitPoints;
    OrderAttackOn(*shooter, targetId);
    bool shot = false;
    for (int frame = 0; frame < 600 && !shot; ++frame)
    {
        Frames(1);
        GameThing* still = world->FindThing(targetId);
        shot = !still || static_cast<Creature*>(still)->VObject::s.mCurHitPoints < hitPoints;
    }
    EXPECT_TRUE(shot) << "a fireball hit the target";
    game.EndGame();
}

TEST_F(AIRun, ACreatureLeftInTheLakeWalksOutAndDoesNotGoBackIn)
{
    Game& game = TheGame();
    ASSERT_TRUE(StartPlaying()) << game.mErrorText.CStr();
    // Idle, 400 units from the middle of the lake, whose walkable shore is about 500 from it here.
    constexpr float kLeftAt = 400.0f;
    Vector3 at(kLake.x, kLake.y - kLeftAt, 0.0f);
    auto* unit = static_cast<Creature*>(SpawnObject(1, game.mWorld->FindPrototype("AAA"), &at, 0));
    ASSERT_NE(unit, nullptr);
    const float radius = unit->GetCollisionRadius();
    const auto fromLake = [&]()
    {
        const Vector3 p = unit->GetPosition();
        return (Vector2(p.x, p.y) - kLake).Length();
    };
    const auto walkable = [&]()
    {
        const Vector3 p = unit->GetPosition();
        return IsPointWalkable(Vector2(p.x, p.y), radius, false);
    };
    ASSERT_FALSE(walkable());
    int frames = 0;
    while (frames < 600 && !walkable())
    {
        Frames(1);
        ++frames;
    }
    EXPECT_LT(frames, 600) << "out of the lake within 20 s, at " << unit->GetPosition();
    EXPECT_EQ(unit->mStuckRetries, 1);
    // Its brain walks it home to the shore now and then, but not back into the lake.
    float nearest = fromLake();
    for (int frame = 0; frame < 1800; ++frame)
    {
        Frames(1);
        nearest = std::min(nearest, fromLake());
    }
    EXPECT_GT(nearest, kLeftAt + 80.0f);
    game.EndGame();
}

TEST_F(AIRun, AStridersBlowLandsAtItsTriggerAndItsVictimsBodyFallsBeforeLeavingItsCrystal)
{
    Game& game = TheGame();
    ASSERT_TRUE(StartPlaying()) << game.mErrorText.CStr();
    World* world = game.mWorld;
    Creature* striker = SpawnCreature(1, "Strider1", {kLake.x, 1000.0f, 0.0f});
    Creature* victim = SpawnCreature(2, "AAA", {kLake.x + 40.0f, 1000.0f, 0.0f});
    ASSERT_NE(striker, nullptr);
    ASSERT_NE(victim, nullptr);
    ASSERT_NE(striker->GetAnimatedModel(), nullptr);
    ASSERT_NE(victim->GetAnimatedModel(), nullptr);
    victim->GameThing::s.mbTargetable = 1;
    const int32_t victimId = victim->GetId();
    const int32_t hitPoints = victim->VObject::s.mCurHitPoints;
    OrderAttackOn(*striker, victimId);
    const auto striking = [&] { return IsPlaying(*striker, 2) || IsPlaying(*striker, 3); };
    const int toStrike = FramesUntil(600, striking);
    ASSERT_LT(toStrike, 600) << "the strider swings";
    EXPECT_EQ(victim->VObject::s.mCurHitPoints, hitPoints) << "no damage as the swing starts";
    const int32_t motion = striker->mCurrentMotion;
    String file;
    int trigger = -1;
    int second = -1;
    ASSERT_TRUE(gMotionDatabase->GetMotionInfo("strider", motion, file, trigger, second));
    const int landing = FramesUntil(100, [&] { return victim->VObject::s.mCurHitPoints < hitPoints; });
    ASSERT_LT(landing, 100) << "the blow lands";
    EXPECT_GE((landing + 1) * kFrameSeconds, static_cast<float>(trigger - 1) / 35.0f) << "at the trigger";

    // Killed, the worker leaves a body that plays its death and only then its crystal (a strider, floater
    // or crawler leaves its crystal at once).
    const auto countNamed = [&](const char* name)
    {
        int count = 0;
        for (GameThing* thing : world->GetThingTable())
            count += thing->IsActive() && thing->mName == String(name) ? 1 : 0;
        return count;
    };
    const int crystalsBefore = countNamed("GreenCrystal");
    PostThingMessage(victim, ThingMsgDamage, Creature::kKillWord, 0);
    Frames(1);
    DyingThing* body = nullptr;
    for (GameThing* thing : world->GetThingTable())
        if (thing->IsActive() && thing->mName == String("DyingBody"))
            body = dynamic_cast<DyingThing*>(thing);
    ASSERT_NE(body, nullptr);
    EXPECT_NE(body->GetAnimatedModel(), nullptr) << "the body has the worker's model";
    EXPECT_TRUE(body->mbDyingMotion);
    EXPECT_EQ(countNamed("GreenCrystal"), crystalsBefore) << "no crystal while the body falls";
    EXPECT_LT(FramesUntil(200, [&] { return countNamed("GreenCrystal") > crystalsBefore; }), 200)
        << "the crystal once the death has played";
    game.EndGame();
}

TEST_F(AIRun, AWalkAcrossABuildingGoesRoundItAndOneAcrossACrystalOrARuneWalksOverIt)
{
    Game& game = TheGame();
    ASSERT_TRUE(StartPlaying()) << game.mErrorText.CStr();
    World* world = game.mWorld;
    // Open ground by the lake; the thing stands in the middle of a walk from one side to the other.
    const Vector2 middle(kLake.x, 1000.0f);
    struct Case
    {
        const char* name;
        bool inTheWay;
    };
    for (const Case& c : {Case{"HiveBld1", true}, Case{"Barracks", true}, Case{"GunTower1", true},
                          Case{"AnimaPlant", true}, Case{"GreenCrystal", false}, Case{"BattleRune", false}})
    {
        SCOPED_TRACE(c.name);
        const Vector3 place(middle.x, middle.y, game.mTerrain->GetHeight(middle.x, middle.y));
        // The army's own building moved here, finished as it is; a crystal or rune spawned here.
        GameThing* thing = nullptr;
        Vector3 home;
        for (GameThing* candidate : world->GetThingTable())
            if (candidate->IsActive() && candidate->mName == String(c.name) && candidate->GetPlayerId() == 1)
                thing = candidate;
        if (thing)
        {
            home = thing->GetPosition();
            thing->SetPosition(place);
        }
        else
            thing = SpawnObject(0, world->FindPrototype(c.name), &place, 0);
        ASSERT_NE(thing, nullptr);
        world->RebuildThingGrid();
        Creature* unit = Walker({middle.x - 300.0f, middle.y, 0.0f});
        const int32_t unitId = unit->GetId();
        const float radius = thing->GetCollisionRadius();
        const uint32_t id = static_cast<uint32_t>(unitId);
        Order move;
        move.code = OrderMove;
        move.position = Vector3(middle.x + 300.0f, middle.y, 0.0f);
        SetOrder(1, &id, 1, &move);
        float nearest = 1e9f;
        int frames = 0;
        for (; frames < 900 && !(frames > 0 && AsAI(unit->GetBrain())->IsIdle()); ++frames)
        {
            Frames(1);
            ASSERT_EQ(world->FindThing(unitId), unit);
            const Vector3 at = unit->GetPosition();
            nearest = std::min(nearest, (Vector2(at.x, at.y) - middle).Length());
        }
        const Vector3 end = unit->GetPosition();
        EXPECT_LT((Vector2(end.x, end.y) - Vector2(middle.x + 300.0f, middle.y)).Length(), 30.0f)
            << "the walk got there, after " << frames << " frames";
        if (c.inTheWay)
            EXPECT_GT(nearest, radius) << "round it, not through it";
        else
            EXPECT_LT(nearest, radius) << "straight over it";
        PostThingMessage(unit, ThingMsgDamage, Creature::kKillWord, 0);
        if (thing->GetPlayerId() == 1)
            thing->SetPosition(home);
        else
            RemoveObject(1, static_cast<uint32_t>(thing->GetId()));
        Frames(2);
    }
    game.EndGame();
}

TEST_F(AIRun, ACreatureThatABarracksBuildsWalksOutOfIt)
{
    Game& game = TheGame();
    ASSERT_TRUE(StartPlaying()) << game.mErrorText.CStr();
    World* world = game.mWorld;
    Building* barracks = nullptr;
    for (GameThing* thing : world->GetThingTable())
        if (thing->IsActive() && thing->mName == String("Barracks") && thing->GetPlayerId() == 1)
            barracks = dynamic_cast<Building*>(thing);
    ASSERT_NE(barracks, nullptr);
    ASSERT_TRUE(barracks->IsFinished());
    IncreasePlayerAnima(1, 100.0f, 0);  // enough to pay for the creature
    const uint32_t id = static_cast<uint32_t>(barracks->GetId());
    Order build;
    build.code = OrderBuild;
    build.target = world->FindPrototypeIndex("Strider1");
    SetOrder(1, &id, 1, &build);
    const auto newStrider = [&]() -> Creature*
    {
        for (GameThing* thing : world->GetThingTable())
            if (thing->IsActive() && thing->mName == String("Strider1") && thing->GetPlayerId() == 1 &&
                thing->GetId() > 0 && (thing->GetPosition() - barracks->GetPosition()).Length() < 20.0f)
                return dynamic_cast<Creature*>(thing);
        return nullptr;
    };
    Creature* made = nullptr;
    for (int frame = 0; frame < 1800 && !made; ++frame)
    {
        Frames(1);
        made = newStrider();
    }
    ASSERT_NE(made, nullptr) << "the barracks built a strider";
    const int32_t madeId = made->GetId();
    EXPECT_LT(WalkUntilIdle(*made, 900), 900);
    ASSERT_EQ(world->FindThing(madeId), made);
    const Vector3 at = made->GetPosition();
    const Vector3 door = barracks->GetPosition();
    // Its last leg ends at least 50 on from a point clear of the door, turned at most 45 degrees, and the
    // walk stops within its reach of that end.
    const float clear = barracks->GetCollisionRadius() + made->GetCollisionRadius();
    const float reach = MoveToPosition::kReachFactor * made->GetCollisionRadius();
    EXPECT_GT((Vector2(at.x, at.y) - Vector2(door.x, door.y)).Length(),
              clear + 50.0f * std::cos(0.25f * std::numbers::pi_v<float>) - reach)
        << "out of the door and a little further";
    game.EndGame();
}
