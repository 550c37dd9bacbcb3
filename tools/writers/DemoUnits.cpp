/*
 * Turns a table of kinds into the byte records that scenario templates and instances hold. Each
 * kind has a maker that takes a bare thing record: with a default one it yields the template, with
 * an id, player and position it yields a placed instance, so both share one layout. The makers
 * fill in a thing and a visual through small helpers, then serialise them with the bytes of the
 * class's own part at the end. A separate list gives the shapes of the models that the records
 * name, and the hive's shape also decides how far away a view of it stands.
 */
#include "tools/writers/DemoUnits.h"

#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "tools/writers/UnitRecordWriters.h"

namespace tools
{
namespace
{
// Underfoot and CreatureRecordOf add further bits to these two.
constexpr uint32_t kCylinderCollidable = 0x2 | 0x8;

// A drawn thing: static model of that name, standing on the ground, hit points and radius.
GameThingRecord Drawn(const GameThingRecord& at, const char* model, float radius, float centreHeight)
{
    // Starts from the caller's record so that id, player and position survive; the collision and
    // resource fields below are overwritten whatever the caller put there.
    GameThingRecord thing = at;
    thing.collisionType = kCylinderCollidable;
    thing.collisionRadius = radius;
    thing.collisionCenter = {0.0f, 0.0f, centreHeight};
    // Type 3 is a static model. Building and CreatureRecordOf switch to type 4 afterwards for
    // animated ones, and must then replace the name as well.
    thing.rsrcType = 3;
    thing.rsrcName = model;
    // Every demo kind is enabled: the build menus offer it.
    thing.preload = 1;
    return thing;
}

// Units and buildings may be attacked; the brains pass over things without the flag.
GameThingRecord Attackable(GameThingRecord thing)
{
    thing.targetable = 1;
    return thing;
}

// Crystals and runes lie on the ground to be picked up: creatures walk over them and shots fly past.
GameThingRecord Underfoot(GameThingRecord thing)
{
    // Added to the bits Drawn has set, 0xA becoming 0x10A, so this has to wrap Drawn and not the
    // other way round.
    thing.collisionType |= 0x100;
    return thing;
}

// Map symbols (the records' kill kind): buildings count as kills of kind 1.
constexpr int32_t kMarkBuilding = 1;
constexpr int32_t kMarkCreature = 2;
constexpr int32_t kMarkScenery = 3;
constexpr int32_t kMarkCrystal = 4;
constexpr int32_t kMarkFountain = 5;
constexpr int32_t kMarkRune = 6;

// The common ground of everything drawn here. Callers change single fields afterwards: creatures
// clear stayAboveWater, runes clear standOnGround, and most kinds set their own map symbol.
VObjectRecord Visual(int32_t hitPoints, const char* displayName)
{
    VObjectRecord visual;
    visual.totalHitPoints = hitPoints;
    visual.numRsrc = 1;
    visual.standOnGround = 1;
    visual.stayAboveWater = 1;
    visual.displayName = displayName;
    visual.flag = 1;  // selectable
    return visual;
}

// A building of that static model, or of the animated model "<model>\\<model>" of tools/writers/DemoCreatures
// (whose bones the game scales or turns).
std::string Building(const GameThingRecord& at, const char* model, float radius, int32_t hitPoints,
                     const char* displayName, std::array<float, 3> cost, float buildTime,
                     const std::string& own, bool animated = false, float sight = 400.0f)
{
    // The building part comes first and `own`, the bytes of the derived class, directly after it;
    // plain buildings such as the fence pass an empty `own`.
    BuildingRecord building;
    building.requiredAnima = cost;
    building.animaCapacity = {0.0f, 0.0f, 0.0f};
    building.buildTime = buildTime;
    building.range = sight;
    building.nightFactor = 0.75f;
    VObjectRecord visual = Visual(hitPoints, displayName);
    visual.iconName = std::string("i") + model + ".bmp";
    visual.killKind = kMarkBuilding;
    // The collision centre sits at half the radius, so the hive's radius of 60 puts it 30 up.
    // Creatures use their full radius instead.
    GameThingRecord thing = Attackable(Drawn(at, model, radius, radius * 0.5f));
    if (animated)
    {
        // Replaces what Drawn wrote, so it must come after it: "storage" becomes
        // "storage\storage", with the bare name kept as the motion model.
        thing.rsrcType = 4;
        thing.rsrcName = std::string(model) + "\\" + model;
        visual.motionModelName = model;
    }
    return SceneryClassRecordBytes(thing, visual, SceneryRecord{}, BuildingRecordBytes(building) + own);
}

// `own` holds what a derived creature class adds at the end of its record; of the kinds below only
// the crawler has any. The other arguments set what tells the kinds apart, while speed, mass,
// turning and cost are the same for all of them.
std::string CreatureRecordOf(const GameThingRecord& at, const char* model, float radius, int32_t hitPoints,
                             int32_t meleeMin, int32_t meleeMax, const std::string& own,
                             const char* projectile = "", bool engineer = false)
{
    ActorClassRecord actor;
    actor.thing = Attackable(Drawn(at, model, radius, radius));
    // Pushable, and looking for contacts itself: creatures stand off buildings, scenery and each other.
    actor.thing.collisionType = kCylinderCollidable | 0x20 | 0x40;
    actor.visual = Visual(hitPoints, "");
    actor.visual.iconName = std::string("i") + model + ".bmp";
    actor.visual.killKind = kMarkCreature;
    // Visual switches this on for everything else.
    actor.visual.stayAboveWater = 0;
    actor.mover.maxSpeed = 60.0f;
    actor.mover.acceleration = 120.0f;
    actor.mover.mass = 2.0f;
    actor.actor.turnRate = 2.0f;
    CreatureRecord creature;
    creature.requiredAnima = {20.0f, 0.0f, 0.0f};
    // Both entries of each pair get the same value, so the first kind has {10, 10} and {20, 20}.
    // Callers keep the minimum below the maximum.
    creature.meleeMin = {meleeMin, meleeMin};
    creature.meleeMax = {meleeMax, meleeMax};
    creature.canWork = engineer ? 1 : 0;
    creature.projectileName = projectile;
    // Every creature is animated ("strider\strider" and so on, of tools/writers/DemoCreatures): blows land,
    // and the worker plants and eats, at its motions' triggers.
    actor.thing.rsrcType = 4;
    // Drawn has already stored the bare model name, so this has to follow it.
    actor.thing.rsrcName = std::string(model) + "\\" + model;
    actor.visual.motionModelName = model;
    // A dead creature leaves its body, which leaves a crystal (tools/writers/DemoEffects.cpp).
    actor.visual.deathSpawnName = "DyingBody";
    return CreatureClassRecordBytes(actor, creature, own);
}

using RecordMaker = std::function<std::string(const GameThingRecord&)>;

// One row of the table. className has to fit the layout that `record` writes. `owned` makes the
// scenario give the thing to an army and place it nearer the start, and `marker` keeps most
// scenario markers to the first army. `record` runs for the template and again for each instance,
// so it should depend on nothing but its argument.
struct Kind
{
    const char* templateName;
    const char* className;
    bool owned;
    bool marker;
    RecordMaker record;
};

// Markers have no visual or scenery part: the bare thing is the whole base, and a kind's extra
// fields are appended straight after it.
std::string MarkerBase(const GameThingRecord& at)
{
    std::string out;
    AppendGameThingRecord(out, at);
    return out;
}

// Built once, on the first call. The order matters to BuildKestruneScenario: it turns a fixed
// angle further for each kind it places, so a new row shifts the ones after it. AnimaPlant must
// stay ahead of GreenFountain, because the fountain is placed around the spot the plant was given;
// the other way round it would land around the army's start.
const std::vector<Kind>& Kinds()
{
    static const std::vector<Kind> kinds = {
        // Creatures.
        {"AAA", "Creature", true, false,
         [](const GameThingRecord& at) { return CreatureRecordOf(at, "aaa", 12.0f, 200, 10, 20, "", "", true); }},
        {"Strider1", "Strider", true, false,
         [](const GameThingRecord& at) { return CreatureRecordOf(at, "strider", 18.0f, 300, 15, 25, ""); }},
        {"Floater1", "Floater", true, false,
         [](const GameThingRecord& at)
         { return CreatureRecordOf(at, "floater", 14.0f, 150, 8, 12, "", "Fireball"); }},
        {"Crawler1", "Crawler", true, false,
         [](const GameThingRecord& at)
         {
             // The crawler's own part is a single name, that of the turret model, which has its
             // own entry in DemoUnitModels.
             std::string turret;
             AppendName32(turret, "crawlerturret");
             return CreatureRecordOf(at, "crawler", 16.0f, 250, 12, 18, turret);
         }},
        // Buildings.
        {"HiveBld1", "HiveBld", true, false,
         [](const GameThingRecord& at) {
             return Building(at, "hive", 60.0f, 2000, "Hive", {0.0f, 0.0f, 0.0f}, 30.0f, "");
         }},
        {"AnimaPlant", "AnimaPlant", true, false,
         [](const GameThingRecord& at)
         {
             AnimaPlantRecord plant;
             // The demo scenario puts the fountain at most 150 units from the plant, well inside
             // this radius.
             plant.collectRadius = 400.0f;
             // The dish and spire grow from a quarter of their size while the plant is built.
             plant.partName = "part";
             plant.partScaleMin = 0.25f;
             return Building(at, "animaplant", 30.0f, 600, "Anima plant", {30.0f, 0.0f, 0.0f}, 20.0f,
                             AnimaPlantRecordBytes(plant), true);
         }},
        {"GreenStorage", "StorageBldg", true, false,
         [](const GameThingRecord& at)
         {
             StorageRecord storage;
             storage.partName = "fill";
             return Building(at, "storage", 30.0f, 600, "Storage", {20.0f, 0.0f, 0.0f}, 20.0f,
                             StorageRecordBytes(storage), true);
         }},
        {"Fence", "Fence", true, false,
         [](const GameThingRecord& at) {
             return Building(at, "fence", 20.0f, 300, "Fence", {5.0f, 0.0f, 0.0f}, 5.0f, "");
         }},
        {"GunTower1", "GunTower", true, false,
         [](const GameThingRecord& at)
         {
             // The tower must be built as animated, since turretBone names a bone and a static
             // model has none to turn.
             GunTowerRecord tower;
             tower.projectileName = "LaserBolt";
             tower.turretBone = "turret";
             return Building(at, "guntower", 25.0f, 800, "Gun tower", {40.0f, 0.0f, 0.0f}, 25.0f,
                             GunTowerRecordBytes(tower), true);
         }},
        {"Mine", "Mine", true, false,
         [](const GameThingRecord& at)
         {
             MineRecord mine;
             mine.damage = 200;
             // Eight times the mine's collision radius of 10, so the blast reaches well beyond the
             // body itself.
             mine.blastRadius = 80.0f;
             return Building(at, "mine", 10.0f, 50, "Mine", {10.0f, 0.0f, 0.0f}, 5.0f, MineRecordBytes(mine));
         }},
        {"Barracks", "Building", true, false,
         [](const GameThingRecord& at) {
             return Building(at, "barracks", 40.0f, 1000, "Barracks", {25.0f, 0.0f, 0.0f}, 20.0f, "");
         }},
        // Scenery.
        {"GreenFountain", "Fountain", false, false,
         [](const GameThingRecord& at)
         {
             FountainRecord fountain;
             fountain.rate = 2.0f;
             fountain.initialAnima = 1000.0f;
             VObjectRecord visual = Visual(-57, "Fountain");
             visual.curHitPoints = 0;
             visual.totalHitPoints = 1000;
             visual.killKind = kMarkFountain;
             // Not passed through Attackable, like the rest of the scenery, so the brains pass
             // over it.
             return SceneryClassRecordBytes(Drawn(at, "fountain", 25.0f, 10.0f), visual, SceneryRecord{},
                                            FountainRecordBytes(fountain));
         }},
        {"BattleRune", "Rune", false, false,
         [](const GameThingRecord& at)
         {
             RuneRecord rune;
             rune.requiredAnima = {15.0f, 0.0f, 0.0f};
             VObjectRecord visual = Visual(100, "Battle rune");
             visual.standOnGround = 0;
             visual.killKind = kMarkRune;
             return SceneryClassRecordBytes(Underfoot(Drawn(at, "rune", 6.0f, 3.0f)), visual, SceneryRecord{},
                                            RuneRecordBytes(rune));
         }},
        {"Tree", "Foliage", false, false,
         [](const GameThingRecord& at) {
             return SceneryClassRecordBytes(Drawn(at, "tree", 10.0f, 15.0f), Visual(100, "Tree"),
                                            SceneryRecord{});
         }},
        {"Relic", "MarkerRelic", false, false,
         [](const GameThingRecord& at)
         {
             // The class's own part is just this one name.
             std::string sound;
             AppendName32(sound, "click");
             VObjectRecord visual = Visual(500, "Relic");
             visual.killKind = kMarkScenery;
             return SceneryClassRecordBytes(Drawn(at, "relic", 10.0f, 8.0f), visual, SceneryRecord{}, sound);
         }},
        {"GreenCrystal", "AnimaCrystal", false, false,
         [](const GameThingRecord& at)
         {
             // Written by hand rather than from a record struct, so the order and width of these
             // calls are the layout itself. The same goes for the mother ship and the markers
             // below.
             std::string crystal;
             AppendI32(crystal, 50);
             AppendI32(crystal, 0);
             VObjectRecord visual = Visual(50, "Anima crystal");
             visual.killKind = kMarkCrystal;
             return SceneryClassRecordBytes(Underfoot(Drawn(at, "crystal", 6.0f, 4.0f)), visual,
                                            SceneryRecord{}, crystal);
         }},
        {"MotherShip", "MotherShip", false, false,
         [](const GameThingRecord& at)
         {
             // Three empty names still take their places ahead of the two floats; leaving one out
             // would shift everything after it. The scenario places this kind once for the whole
             // map, not once for each army.
             std::string ship;
             AppendName32(ship, "");
             AppendName32(ship, "");
             AppendName32(ship, "");
             AppendF32(ship, 0.25f);
             AppendF32(ship, 5.0f);
             return SceneryClassRecordBytes(Drawn(at, "mothership", 80.0f, 40.0f),
                                            Visual(5000, "Mother ship"), SceneryRecord{}, ship);
         }},
        {"Rock", "Scenery", false, false,
         [](const GameThingRecord& at) {
             return SceneryClassRecordBytes(Drawn(at, "boulder", 15.0f, 6.0f), Visual(1000, "Rock"),
                                            SceneryRecord{});
         }},
        // Scenario markers.
        {"KeyPoint", "KeyPoint", false, true, [](const GameThingRecord& at) { return MarkerBase(at); }},
        {"ObserverPoint", "ObserverPoint", false, true,
         [](const GameThingRecord& at)
         {
             std::string out = MarkerBase(at);
             AppendF32(out, 0.5f);
             return out;
         }},
        {"SpawnPoint", "SpawnPoint", false, true, [](const GameThingRecord& at) { return MarkerBase(at); }},
        {"KeyRadius", "KeyRadius", false, true,
         [](const GameThingRecord& at)
         {
             // The radius is stored as a second point on the circle, not as a length: a marker at
             // (1000, 500) writes (1200, 500), 200 away. It is worked out from the position, so it
             // moves with the marker.
             std::string out = MarkerBase(at);
             AppendF32(out, at.position[0] + 200.0f);
             AppendF32(out, at.position[1]);
             return out;
         }},
        {"KeyRect", "KeyRect", false, true,
         [](const GameThingRecord& at)
         {
             // The second point is the opposite corner. As y is stored flipped, adding 300 moves
             // it towards lower world y: on a map 4096 wide, world y 1024 is stored as 3072 and
             // the corner's 3372 means world y 724.
             std::string out = MarkerBase(at);
             AppendF32(out, at.position[0] + 300.0f);
             AppendF32(out, at.position[1] + 300.0f);  // stored flipped, like the position
             return out;
         }},
        {"KeyPath", "KeyPath", false, true,
         [](const GameThingRecord& at)
         {
             // Five points in a straight line along x, 0 to 400 from the position. Their number is
             // written after them, so it must change together with the loop's bound.
             std::string out = MarkerBase(at);
             for (int i = 0; i < 5; ++i)
             {
                 AppendF32(out, at.position[0] + 100.0f * static_cast<float>(i));
                 AppendF32(out, at.position[1]);
             }
             AppendI32(out, 5);
             return out;
         }},
        {"RandomSound", "RandomSound", false, true,
         [](const GameThingRecord& at)
         {
             // The radius has to be set on the copy before MarkerBase turns it into bytes.
             GameThingRecord sound = at;
             sound.collisionRadius = 200.0f;
             std::string out = MarkerBase(sound);
             AppendName32(out, "click$50$800");
             AppendF32(out, 20.0f);
             return out;
         }},
    };
    return kinds;
}
}  // namespace

// The records above refer to these shapes by name, so renaming one means changing its maker too.
// The list is built once and lives until the program ends, so references into it stay valid.
const std::vector<DemoModel>& DemoUnitModels()
{
    static const std::vector<DemoModel> models = {
        {"aaa", 24.0f, 14.0f, 20.0f, 10.0f, {170, 60, 40}},
        {"strider", 18.0f, 18.0f, 45.0f, 8.0f, {90, 90, 170}},
        {"floater", 26.0f, 26.0f, 14.0f, 14.0f, {80, 170, 170}},
        {"crawler", 32.0f, 22.0f, 12.0f, 4.0f, {120, 120, 60}},
        {"crawlerturret", 9.0f, 9.0f, 6.0f, 10.0f, {60, 60, 40}},
        // Small enough to be seen whole from where the view jumps to it (Home, following it).
        {"hive", 50.0f, 50.0f, 28.0f, 30.0f, {160, 120, 40}},
        {"animaplant", 50.0f, 50.0f, 55.0f, 35.0f, {40, 170, 70}},
        {"storage", 55.0f, 55.0f, 40.0f, 15.0f, {70, 130, 70}},
        {"fence", 40.0f, 8.0f, 16.0f, 2.0f, {130, 100, 70}},
        {"guntower", 35.0f, 35.0f, 80.0f, 20.0f, {110, 110, 120}},
        {"mine", 18.0f, 18.0f, 5.0f, 5.0f, {60, 60, 60}},
        {"barracks", 75.0f, 60.0f, 45.0f, 35.0f, {150, 90, 60}},
        {"radar", 22.0f, 22.0f, 70.0f, 30.0f, {90, 140, 160}},
        {"fountain", 45.0f, 45.0f, 12.0f, 40.0f, {60, 200, 90}},
        {"rune", 10.0f, 10.0f, 10.0f, 10.0f, {220, 200, 60}},
        {"tree", 14.0f, 14.0f, 25.0f, 45.0f, {40, 110, 40}},
        {"relic", 16.0f, 16.0f, 30.0f, 8.0f, {150, 150, 180}},
        {"crystal", 10.0f, 10.0f, 14.0f, 14.0f, {60, 220, 110}},
        {"mothership", 240.0f, 160.0f, 60.0f, 60.0f, {90, 90, 110}},
        {"boulder", 28.0f, 22.0f, 15.0f, 8.0f, {120, 115, 110}},
    };
    return models;
}

namespace
{
// Without an entry called "hive" this falls back to the first model without any sign of it, and
// the three measures below would then describe that one.
const DemoModel& HiveModel()
{
    for (const DemoModel& model : DemoUnitModels())
        if (std::string(model.name) == "hive")
            return model;
    return DemoUnitModels().front();
}
}  // namespace

// Half the diagonal of the model's box, the radius of a sphere around it: for 50 x 50 x 58 that is
// half of about 91.5, or 45.7. It is not the radius of 60 that the hive's record collides with.
float DemoHiveCollisionRadius()
{
    const DemoModel& hive = HiveModel();
    const float height = hive.height + hive.top;
    return 0.5f * std::sqrt(hive.width * hive.width + hive.depth * hive.depth + height * height);
}

// Half the full height including the top, 29 for the hive; DemoAvatarOverHive aims the view at
// this height.
float DemoHiveMiddle()
{
    const DemoModel& hive = HiveModel();
    return 0.5f * (hive.height + hive.top);
}

// About 245.7 for the present hive. DemoAvatarOverHive splits it by the look-down angle of 35
// degrees into some 201 back and 141 up, so a larger hive moves the eye away by itself.
float DemoHiveViewDistance()
{
    return DemoHiveCollisionRadius() + 200.0f;
}

// Runs every maker anew on each call and returns the caller's own copy, in the order of the table.
std::vector<DemoUnitTemplate> DemoUnitTemplates()
{
    std::vector<DemoUnitTemplate> templates;
    for (const Kind& kind : Kinds())
    {
        DemoUnitTemplate entry;
        entry.kst = {kind.templateName, kind.className, kind.record(GameThingRecord{})};
        entry.owned = kind.owned;
        entry.marker = kind.marker;
        templates.push_back(entry);
    }
    return templates;
}

// Names must match exactly, case included; an unknown one gives an empty string, which callers
// have to tell from a record.
std::string DemoUnitRecord(const std::string& kindName, const GameThingRecord& at)
{
    for (const Kind& kind : Kinds())
        if (kindName == kind.templateName)
            return kind.record(at);
    return std::string();
}

// The same model, size and hit points as HiveBld1, which costs nothing and takes 30 seconds; only
// cost and time are the caller's.
std::string DemoHiveStageRecord(const GameThingRecord& at, std::array<float, 3> cost, float buildSeconds)
{
    return Building(at, "hive", 60.0f, 2000, "Hive", cost, buildSeconds, "");
}

// Not a row of the table, so neither DemoUnitTemplates nor the lookups by name know it. It spells
// out `animated` as false only to reach the sight argument after it.
std::string DemoRadarRecord(const GameThingRecord& at)
{
    return Building(at, "radar", 20.0f, 500, "Radar", {30.0f, 0.0f, 0.0f}, 20.0f, "", false, kDemoRadarSight);
}

std::string DemoStatueRecord(const GameThingRecord& at)
{
    // At a scale of 40 the statue is about 40 units long, which the collision radius of 20 covers
    // from its middle.
    VObjectRecord visual = Visual(1000, "Statue");
    // The model is about one unit long.
    visual.scale = {40.0f, 40.0f, 40.0f};
    return SceneryClassRecordBytes(Drawn(at, "creature.3ds", 20.0f, 10.0f), visual, SceneryRecord{});
}

// Shaped and priced like the BattleRune of the table, but with type, charges and name from the
// caller.
std::string DemoRuneRecord(int32_t type, int32_t charges, const char* displayName, const GameThingRecord& at)
{
    RuneRecord rune;
    rune.type = type;
    rune.charges = charges;
    rune.requiredAnima = {15.0f, 0.0f, 0.0f};
    VObjectRecord visual = Visual(100, displayName);
    visual.standOnGround = 0;
    return SceneryClassRecordBytes(Underfoot(Drawn(at, "rune", 6.0f, 3.0f)), visual, SceneryRecord{},
                                   RuneRecordBytes(rune));
}

// `y` goes into the record as it is, so the caller flips it first, as the scenario does with side
// - y. An unknown template name gives an empty string.
std::string DemoUnitInstanceRecord(const std::string& templateName, int32_t id, int32_t player, float x,
                                   float y)
{
    for (const Kind& kind : Kinds())
    {
        if (templateName != kind.templateName)
            continue;
        GameThingRecord at;
        at.id = id;
        at.playerId = player;
        at.position = {x, y, 0.0f};
        return kind.record(at);
    }
    return std::string();
}
}  // namespace tools
