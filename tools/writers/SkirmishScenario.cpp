#include "tools/writers/SkirmishScenario.h"

#include <array>
#include <cmath>
#include <string>

#include "tools/writers/DemoScenario.h"
#include "tools/writers/DemoUnits.h"
#include "tools/writers/ScriptSectionWriter.h"
#include "tools/writers/ThingRecordWriters.h"

namespace tools
{
namespace
{
// Far enough in that each base lies inside the area the maps show (the map less its outer quadrants).
constexpr float kStarts[kSkirmishArmies][2] = {{0.35f, 0.35f}, {0.65f, 0.35f}, {0.65f, 0.65f}, {0.35f, 0.65f}};

struct RuneFamily
{
    const char* name;
    const char* displayName;
};
constexpr RuneFamily kRuneFamilies[6] = {
    {"BattleRune", "Battle rune"},       {"TransformRune", "Transform rune"}, {"WillRune", "Will rune"},
    {"TransportRune", "Transport rune"}, {"MayhemRune", "Mayhem rune"},       {"ProsperityRune", "Prosperity rune"},
};

// The hive's later stages tell the script their new ids through this group's spawned handler.
constexpr int32_t kHiveStageGroup = 1;
// Globals: 1..4 each army's hive id, 5 the waves so far, 6 and 7 set once the fall of the player's hive and
// the last hive standing have been told.
constexpr int32_t kWaveGlobal = 5;
constexpr int32_t kPlayerFallenGlobal = 6;
constexpr int32_t kLastHiveGlobal = 7;
constexpr int32_t kGlobalCount = 8;

enum Op : uint32_t
{
    PushInt = 1,
    PushString = 3,
    PushLocal = 4,
    PushGlobal = 7,
    Pop = 10,
    JumpIfFalse = 12,
    CallBuiltin = 13,
    Add = 14,
    StoreLocal = 18,
    StoreGlobal = 20,
    StoreGlobalIndexed = 21,
    Not = 24,
    Equal = 25,
};

enum Builtin : int32_t
{
    PlayerWins = 1,
    PlayerLoses = 2,
    StartTimer = 3,
    ThingExists = 5,
    ShowMessage = 7,
    OrderBuildCreature = 9,
    OrderAttack = 11,
    OrderGetRune = 12,
    OrderBuildAt = 13,
    OrderGuardPosition = 14,
    OrderGuardObject = 15,
    OrderMove = 17,
    OrderPatrol = 18,
    JoinStrings = 30,
    IntToString = 31,
    UpgradeHiveThing = 35,
    SetRelation1 = 37,
    AddObjective = 40,
};

using Code = std::vector<ScriptInstructionSpec>;

void Call(Code& code, Builtin builtin)
{
    code.push_back(ScriptOp(CallBuiltin, builtin));
}

void Ints(Code& code, std::initializer_list<int32_t> values)
{
    for (int32_t value : values)
        code.push_back(ScriptOp(PushInt, value));
}

ScriptFunctionSpec StartHandler(const std::vector<SkirmishArmy>& armies)
{
    ScriptFunctionSpec start;
    start.kind = 0;
    Code& code = start.code;
    for (const SkirmishArmy& army : armies)
    {
        Ints(code, {army.hive});
        code.push_back(ScriptOp(StoreGlobal, army.player));
        code.push_back(ScriptOp(Pop));
    }
    code.push_back(ScriptPushString("Destroy the hives of the other armies"));
    Call(code, AddObjective);
    code.push_back(ScriptOp(Pop));
    code.push_back(ScriptPushString("Four armies meet at Hollowmere"));
    Call(code, ShowMessage);
    for (size_t a = 0; a < armies.size(); ++a)
        for (size_t b = a + 1; b < armies.size(); ++b)
        {
            Ints(code, {armies[a].player, armies[b].player});
            Call(code, SetRelation1);
        }
    for (const SkirmishArmy& army : armies)
    {
        const std::vector<int32_t>& c = army.creatures;
        Ints(code, {army.hive});
        code.push_back(ScriptPushString("AAA"));
        Call(code, OrderBuildCreature);
        Ints(code, {army.barracks});
        code.push_back(ScriptPushString("Strider1"));
        Call(code, OrderBuildCreature);
        Ints(code, {c[0], army.runes[0]});
        Call(code, OrderGetRune);
        Ints(code, {c[1]});
        code.push_back(ScriptPushString("GunTower1"));
        Ints(code, {army.spawnPoint});
        Call(code, OrderBuildAt);
        Ints(code, {c[2], army.path});
        Call(code, OrderPatrol);
        Ints(code, {c[3], army.path});
        Call(code, OrderPatrol);
        Ints(code, {c[4], army.path});
        Call(code, OrderPatrol);
        Ints(code, {c[5], army.hive});
        Call(code, OrderGuardObject);
        Ints(code, {c[6], army.hive});
        Call(code, OrderGuardObject);
        Ints(code, {c[7], army.fountain});
        Call(code, OrderGuardPosition);
        Ints(code, {c[8], army.fountain});
        Call(code, OrderPatrol);
    }
    // The hives grow before the first wave: a wave's targets are the hives as they stand then.
    for (const SkirmishArmy& army : armies)
    {
        Ints(code, {army.hive});
        Call(code, UpgradeHiveThing);
    }
    Ints(code, {kSkirmishFirstWaveMs});
    Call(code, StartTimer);
    code.push_back(ScriptOp(Pop));
    return start;
}

// Every army's creatures march on the next army's hive, and the player is told why theirs leave.
ScriptFunctionSpec TimerHandler(const std::vector<SkirmishArmy>& armies)
{
    ScriptFunctionSpec timer;
    timer.kind = 2;
    timer.localTypes = {1};  // the timer
    Code& code = timer.code;
    code.push_back(ScriptOp(PushGlobal, kWaveGlobal));
    Ints(code, {1});
    code.push_back(ScriptOp(Add));
    code.push_back(ScriptOp(StoreGlobal, kWaveGlobal));
    code.push_back(ScriptOp(Pop));
    for (size_t a = 0; a < armies.size(); ++a)
    {
        const SkirmishArmy& enemy = armies[(a + 1) % armies.size()];
        for (int32_t creature : armies[a].creatures)
        {
            Ints(code, {creature});
            code.push_back(ScriptOp(PushGlobal, enemy.player));
            Call(code, OrderAttack);
        }
    }
    code.push_back(ScriptPushString(std::string(kSkirmishWaveText)));
    Call(code, ShowMessage);
    Ints(code, {kSkirmishWaveMs});
    Call(code, StartTimer);
    code.push_back(ScriptOp(Pop));
    return timer;
}

// Jumps past what follows when the global is set, and sets it: what follows runs once. The jump's index
// is returned for its target to be filled in.
size_t SkipWhenTold(Code& code, int32_t global)
{
    code.push_back(ScriptOp(PushGlobal, global));
    code.push_back(ScriptOp(Not));
    const size_t skip = code.size();
    code.push_back(ScriptOp(JumpIfFalse, 0));
    Ints(code, {1});
    code.push_back(ScriptOp(StoreGlobal, global));
    code.push_back(ScriptOp(Pop));
    return skip;
}

// Every 3 seconds: the player whose hive has fallen loses, and the army whose hive is the last one standing
// wins. Both act only where the script decides the game; elsewhere (a network game decided by the host's
// victory check) the texts say what happened to the hives and nobody is named the winner.
ScriptFunctionSpec PeriodicHandler(const std::vector<SkirmishArmy>& armies)
{
    ScriptFunctionSpec periodic;
    periodic.kind = 1;
    periodic.localTypes = {1, 1, 1, 1};  // the two parameters, the hives standing, the last one seen
    Code& code = periodic.code;
    Ints(code, {0});
    code.push_back(ScriptOp(StoreLocal, 2));
    code.push_back(ScriptOp(Pop));
    for (const SkirmishArmy& army : armies)
    {
        code.push_back(ScriptOp(PushGlobal, army.player));
        Call(code, ThingExists);
        const size_t skip = code.size();
        code.push_back(ScriptOp(JumpIfFalse, 0));
        code.push_back(ScriptOp(PushLocal, 2));
        Ints(code, {1});
        code.push_back(ScriptOp(Add));
        code.push_back(ScriptOp(StoreLocal, 2));
        code.push_back(ScriptOp(Pop));
        Ints(code, {army.player});
        code.push_back(ScriptOp(StoreLocal, 3));
        code.push_back(ScriptOp(Pop));
        code[skip].operand = static_cast<int32_t>(code.size());
    }

    // The player's hive has fallen: the game is lost for the player (the last message is the caption of
    // the end screens).
    const int32_t player = armies.front().player;
    code.push_back(ScriptOp(PushGlobal, player));
    Call(code, ThingExists);
    code.push_back(ScriptOp(Not));
    const size_t playerStands = code.size();
    code.push_back(ScriptOp(JumpIfFalse, 0));
    const size_t fallenTold = SkipWhenTold(code, kPlayerFallenGlobal);
    code.push_back(ScriptPushString("The hive of army " + std::to_string(player) + " has fallen"));
    Call(code, ShowMessage);
    Ints(code, {player});
    Call(code, PlayerLoses);
    code[playerStands].operand = static_cast<int32_t>(code.size());
    code[fallenTold].operand = static_cast<int32_t>(code.size());

    // One hive stands: its army wins.
    code.push_back(ScriptOp(PushLocal, 2));
    Ints(code, {1});
    code.push_back(ScriptOp(Equal));
    const size_t one = code.size();
    code.push_back(ScriptOp(JumpIfFalse, 0));
    const size_t lastTold = SkipWhenTold(code, kLastHiveGlobal);
    code.push_back(ScriptPushString("The hive of army "));
    code.push_back(ScriptOp(PushLocal, 3));
    Call(code, IntToString);
    Call(code, JoinStrings);
    code.push_back(ScriptPushString(" is the last one standing"));
    Call(code, JoinStrings);
    Call(code, ShowMessage);
    code.push_back(ScriptOp(PushLocal, 3));
    Call(code, PlayerWins);
    code[one].operand = static_cast<int32_t>(code.size());
    code[lastTold].operand = static_cast<int32_t>(code.size());
    return periodic;
}

// A later hive stage stores its id as its army's hive.
ScriptFunctionSpec HiveSpawnedHandler()
{
    ScriptFunctionSpec spawned;
    spawned.kind = 3;
    spawned.localTypes = {1, 1};  // thing id, player
    spawned.code = {ScriptOp(PushLocal, 1), ScriptOp(PushLocal, 0), ScriptOp(StoreGlobalIndexed, 0),
                    ScriptOp(Pop)};
    return spawned;
}

int32_t TemplateIndex(const KstScenario& scenario, const std::string& name)
{
    for (size_t i = 0; i < scenario.templates.size(); ++i)
        if (scenario.templates[i].name == name)
            return static_cast<int32_t>(i);
    return -1;
}
}  // namespace

SkirmishScenario BuildHollowmereScenario(int armyScale)
{
    SkirmishScenario skirmish;
    // The default scenario's map, sky, templates and markers; its armies are placed afresh.
    KstScenario& scenario = skirmish.kst;
    scenario = BuildKestruneScenario();
    scenario.environmentName = "Hollowmere";
    while (!scenario.layers.empty() &&
           (scenario.layers.back().name == "Units" || scenario.layers.back().name == "Scenery" ||
            scenario.layers.back().name == "Armies"))
        scenario.layers.pop_back();

    // The hive's later stages and the rune families beyond battle, and a blue fountain.
    for (const char* stage : {"HiveBld2", "HiveBld3"})
    {
        GameThingRecord at;
        at.scriptIndex = kHiveStageGroup;
        scenario.templates.push_back({stage, "HiveBld", DemoUnitRecord("HiveBld1", at)});
    }
    for (int32_t family = 1; family < 6; ++family)
        scenario.templates.push_back({kRuneFamilies[family].name, "Rune",
                                      DemoRuneRecord(family, 6, kRuneFamilies[family].displayName, {})});
    scenario.templates.push_back({"BlueFountain", "Fountain", DemoUnitRecord("GreenFountain", {})});
    scenario.templates.push_back({"Radar", "RadarBuilding", DemoRadarRecord({})});

    int32_t nextId = 1;
    for (const KstLayer& layer : scenario.layers)
        nextId += static_cast<int32_t>(layer.instances.size());

    const float side = static_cast<float>(kDemoQuadrantsPerSide) * 1024.0f;
    const int32_t spectreTemplate = TemplateIndex(scenario, "Spectre");
    KstLayer armiesLayer{"Armies", {}};
    KstLayer units{"Units", {}};
    // Instances store y flipped.
    const auto place = [&](const std::string& name, const std::string& className, int32_t owner,
                           std::array<float, 2> at, int32_t runeFamily = -1)
    {
        const int32_t id = nextId++;
        std::string record;
        if (runeFamily >= 0)
        {
            GameThingRecord where;
            where.id = id;
            where.position = {at[0], side - at[1], 0.0f};
            record = DemoRuneRecord(runeFamily, 6, kRuneFamilies[runeFamily].displayName, where);
        }
        else if (name == "Radar")
        {
            GameThingRecord where;
            where.id = id;
            where.playerId = owner;
            where.position = {at[0], side - at[1], 0.0f};
            record = DemoRadarRecord(where);
        }
        else
            record = DemoUnitInstanceRecord(name, id, owner, at[0], side - at[1]);
        units.instances.push_back({TemplateIndex(scenario, name), className, record});
        return id;
    };

    for (int a = 0; a < kSkirmishArmies; ++a)
    {
        SkirmishArmy army;
        army.player = a + 1;
        const float x = side * kStarts[a][0];
        const float y = side * kStarts[a][1];
        // Facing the middle of the map.
        const float inward = std::atan2(0.5f * side - y, 0.5f * side - x);

        // Behind the hive, looking down at it and on to the middle of the map.
        const std::array<float, 2> hive = DrySpot(x, y, 0.0f, 0.0f, side);
        SpectreClassRecord avatar = DemoAvatarOverHive(hive, inward, side);
        avatar.thing.id = nextId++;
        avatar.thing.playerId = army.player;
        armiesLayer.instances.push_back({spectreTemplate, "Spectre", SpectreClassRecordBytes(avatar)});

        army.hive = place("HiveBld1", "HiveBld", army.player, hive);
        army.barracks = place("Barracks", "Building", army.player, DrySpot(x, y, 260.0f, inward + 2.4f, side));
        const std::array<float, 2> plant = DrySpot(x, y, 300.0f, inward - 2.2f, side);
        place("AnimaPlant", "AnimaPlant", army.player, plant);
        army.fountain = place("GreenFountain", "Fountain", 0, DrySpot(plant[0], plant[1], 150.0f, inward, side));
        place("GreenStorage", "StorageBldg", army.player, DrySpot(x, y, 250.0f, inward + 3.4f, side));
        place("GunTower1", "GunTower", army.player, DrySpot(x, y, 330.0f, inward + 0.5f, side));
        place("GunTower1", "GunTower", army.player, DrySpot(x, y, 330.0f, inward - 0.5f, side));
        place("Fence", "Fence", army.player, DrySpot(x, y, 380.0f, inward + 1.0f, side));
        place("Mine", "Mine", army.player, DrySpot(x, y, 560.0f, inward + 0.8f, side));
        army.radar =
            place("Radar", "RadarBuilding", army.player, DrySpot(x, y, 360.0f, inward - 1.45f, side));
        army.spawnPoint = place("SpawnPoint", "SpawnPoint", army.player, DrySpot(x, y, 420.0f, inward - 1.0f, side));
        place("ObserverPoint", "ObserverPoint", army.player, DrySpot(x, y, 200.0f, inward + 3.1f, side));
        army.path = place("KeyPath", "KeyPath", army.player, DrySpot(x, y, 450.0f, inward, side));

        const char* kinds[][2] = {{"AAA", "Creature"},       {"AAA", "Creature"},       {"AAA", "Creature"},
                                  {"Strider1", "Strider"},   {"Strider1", "Strider"},   {"Floater1", "Floater"},
                                  {"Floater1", "Floater"},   {"Crawler1", "Crawler"},   {"Crawler1", "Crawler"}};
        for (int set = 0; set < armyScale; ++set)
        {
            // The first set on its ring 180 from the hive; the others in rings of three sets each, 40 apart
            // and turned so that their creatures stand between those of the ring before.
            const int ring = set == 0 ? 0 : 1 + (set - 1) / 3;
            const float radius = 180.0f + 40.0f * static_cast<float>(ring);
            float angle = inward - 0.9f + 0.1f * static_cast<float>(ring % 2);
            if (set > 0)
                angle += 2.0f * static_cast<float>((set - 1) % 3) + 0.2f;
            for (const auto& kind : kinds)
            {
                army.creatures.push_back(place(kind[0], kind[1], army.player, DrySpot(x, y, radius, angle, side)));
                angle += 0.2f;
            }
        }
        for (int32_t family = 0; family < 6; ++family)
            army.runes.push_back(place(kRuneFamilies[family].name, "Rune", 0,
                                       DrySpot(x, y, 120.0f, inward + 1.05f * static_cast<float>(family), side),
                                       family));
        for (int c = 0; c < 3; ++c)
            army.crystals.push_back(place("GreenCrystal", "AnimaCrystal", 0,
                                          DrySpot(x, y, 500.0f, inward + 0.4f * static_cast<float>(c - 1), side)));
        skirmish.armies.push_back(army);
    }
    // The middle of the valley: an area to watch and a few rocks to fight around.
    place("KeyRect", "KeyRect", 0, DrySpot(0.5f * side - 150.0f, 0.5f * side - 150.0f, 0.0f, 0.0f, side));
    place("KeyRadius", "KeyRadius", 0, DrySpot(0.5f * side, 0.5f * side, 0.0f, 0.0f, side));
    for (int r = 0; r < 4; ++r)
        place("Rock", "Scenery", 0, DrySpot(0.5f * side, 0.5f * side, 300.0f, 1.57f * static_cast<float>(r), side));
    scenario.layers.push_back(armiesLayer);
    scenario.layers.push_back(units);

    ScriptSectionSpec script;
    script.globalTypes.assign(kGlobalCount, 1);
    script.groups = {{StartHandler(skirmish.armies), PeriodicHandler(skirmish.armies),
                      TimerHandler(skirmish.armies)},
                     {HiveSpawnedHandler()}};
    scenario.scriptValue = 0;
    scenario.scriptSection = ScriptSectionBytes(script);
    return skirmish;
}
}  // namespace tools
