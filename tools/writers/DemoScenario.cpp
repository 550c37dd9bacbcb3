#include "tools/writers/DemoScenario.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "tools/writers/DemoEffects.h"
#include "tools/writers/DemoUnits.h"
#include "tools/writers/QuadrantFileWriter.h"
#include "tools/writers/ThingRecordWriters.h"

namespace tools
{
namespace
{
// Where each army starts, as fractions of the map's side (world coordinates).
constexpr float kArmyStarts[kDemoArmies][2] = {
    {0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}};
// The avatar's view from a scenario's record looks down by 35 degrees.
constexpr float kAvatarLookDown = 35.0f * 3.14159265f / 180.0f;

// A stone house of that id, owner and place (the template's is 0, 0 and the origin).
ActorClassRecord StoneHouse(int32_t id, int32_t player, float x, float y)
{
    ActorClassRecord record;
    record.thing.id = id;
    record.thing.playerId = player;
    record.thing.position = {x, y, 0.0f};
    record.thing.collisionType = 0x2 | 0x8;  // an upright cylinder that takes part in collisions
    record.thing.collisionRadius = 40.0f;
    record.thing.collisionCenter = {0.0f, 0.0f, 20.0f};
    record.thing.rsrcType = 3;  // static model
    record.thing.rsrcName = "building";
    record.visual.scale = {5.0f, 5.0f, 5.0f};  // the model is 8 wide
    record.visual.totalHitPoints = 500;
    record.visual.numRsrc = 1;
    record.visual.overlayName = "footprint";  // a terrain decal under the house
    record.visual.overlayMode = 2;
    record.visual.overlayScale = 1.0f;
    record.visual.standOnGround = 1;
    record.visual.displayName = "Stone house";
    record.mover.maxSpeed = 0.0f;
    record.mover.acceleration = 0.0f;
    record.mover.mass = 1000.0f;
    record.actor.turnRate = 0.0f;
    return record;
}

std::string TextureName(std::string_view set, int entry)
{
    // Entries 0..3 are the variants, 4..11 the transitions of cases 1..8 (grass has none of its own).
    if (entry == 0)
        return std::string(set) + ".bmp";
    if (entry < 4)
        return std::string(set) + std::to_string(entry + 1) + ".bmp";
    if (set == kDemoTextureSets[0])
        return std::string(set) + ".bmp";
    return std::string(set) + "edge" + std::to_string(entry - 3) + ".bmp";
}
}  // namespace

std::array<float, 2> DrySpot(float x, float y, float radius, float angle, float side)
{
    for (int turn = 0; turn < 24; ++turn)
    {
        const float a = angle + 0.2617994f * static_cast<float>(turn);
        const float px = x + radius * std::cos(a);
        const float py = y + radius * std::sin(a);
        if (px < 64.0f || py < 64.0f || px > side - 64.0f || py > side - 64.0f)
            continue;
        if (DemoTerrainHeight(px, py, kDemoQuadrantsPerSide) > kDemoWaterLevel + 5.0f)
            return {px, py};
    }
    return {x, y};
}

SpectreClassRecord DemoAvatarOverHive(std::array<float, 2> hive, float toward, float side)
{
    // The avatar's view looks down this far as it opens, and Home keeps it so.
    constexpr float kLookDown = 35.0f * 3.14159265f / 180.0f;
    const auto groundOrWater = [](const std::array<float, 2>& at)
    { return std::max(DemoTerrainHeight(at[0], at[1], kDemoQuadrantsPerSide), kDemoWaterLevel); };
    const float distance = DemoHiveViewDistance();
    const float back = distance * std::cos(kLookDown);
    const std::array<float, 2> at = {hive[0] - back * std::cos(toward), hive[1] - back * std::sin(toward)};
    SpectreClassRecord avatar = DemoSpectreRecord();
    avatar.thing.position = {at[0], side - at[1], 0.0f};  // instances store y flipped
    avatar.visual.heading = toward;
    avatar.visual.heightOffset =
        groundOrWater(hive) + DemoHiveMiddle() + distance * std::sin(kLookDown) - groundOrWater(at);
    return avatar;
}

int DemoTextureSet(float x, float y)
{
    const float height = DemoTerrainHeight(x, y, kDemoQuadrantsPerSide);
    if (height < kDemoSandHeight)
        return 1;
    if (height > kDemoRockHeight)
        return 2;
    return 0;
}

KstScenario BuildKestruneScenario()
{
    KstScenario scenario = BuildDemoScenario(kDemoTerrainFile, kDemoQuadrantsPerSide);
    scenario.environmentName = "Kestrune";
    KstEnvironment& environment = scenario.environment;
    environment.dayPeriod = 600;
    environment.sunsetTime = 150;
    environment.startTime = 60;
    environment.skyTexture = std::string(kDemoSkyTexture);
    // Low enough that the fog's fade (ten times the fog's end) leaves the clouds high on a level view.
    environment.skyHeight = 300.0f;
    environment.skyScroll = {0.005f, 0.002f};
    // The sky's picture repeats every 1024 units of its sphere.
    environment.skyScale = 1.0f / 1024.0f;
    environment.waterSettings = {1, 0, 0};
    scenario.terrain.textureSets.clear();
    for (std::string_view name : kDemoTextureSets)
    {
        KstTextureSet set;
        set.name = std::string(name);
        for (std::size_t entry = 0; entry < set.textures.size(); ++entry)
            set.textures[entry] = TextureName(name, static_cast<int>(entry));
        scenario.terrain.textureSets.push_back(set);
    }
    // One byte per 32 x 32 units, row 0 the highest y: set k is byte k + 1.
    const int gridSide = kDemoQuadrantsPerSide * 64 * 16 / 32;
    scenario.terrain.textureIndexGrid.assign(static_cast<std::size_t>(gridSide) * gridSide, 1);
    for (int row = 0; row < gridSide; ++row)
    {
        for (int column = 0; column < gridSide; ++column)
        {
            const float x = 32.0f * static_cast<float>(column);
            const float y = 32.0f * static_cast<float>(gridSide - 1 - row);
            scenario.terrain.textureIndexGrid[static_cast<std::size_t>(row) * gridSide + column] =
                static_cast<uint8_t>(DemoTextureSet(x, y) + 1);
        }
    }

    const int32_t spectreTemplate = static_cast<int32_t>(scenario.templates.size());
    scenario.templates.push_back(DemoSpectreTemplate());
    const int32_t houseTemplate = static_cast<int32_t>(scenario.templates.size());
    scenario.templates.push_back(
        {"StoneHouse", "Actor", ActorClassRecordBytes(StoneHouse(0, 0, 0.0f, 0.0f))});
    // The console's marker (SpawnMarker): a plain thing with nothing to draw.
    std::string marker;
    AppendGameThingRecord(marker, GameThingRecord{});
    scenario.templates.push_back({"Waypoint", "GameThing", marker});

    int32_t nextId = 1;
    for (const KstLayer& layer : scenario.layers)
        nextId += static_cast<int32_t>(layer.instances.size());

    const float side = static_cast<float>(kDemoQuadrantsPerSide) * 1024.0f;
    KstLayer armies{"Armies", {}};
    KstLayer scenery{"Scenery", {}};
    std::vector<int32_t> avatarIds;
    std::vector<size_t> avatarInstances;
    std::vector<std::array<float, 2>> hives(kDemoArmies);
    for (int army = 0; army < kDemoArmies; ++army)
    {
        const float x = side * kArmyStarts[army][0];
        const float y = side * kArmyStarts[army][1];
        SpectreClassRecord avatar = DemoSpectreRecord();
        avatar.thing.id = nextId++;
        avatar.thing.playerId = army + 1;
        avatar.thing.position = {x, side - y, 0.0f};  // instances store y flipped
        avatarIds.push_back(avatar.thing.id);
        avatarInstances.push_back(armies.instances.size());
        armies.instances.push_back({spectreTemplate, "Spectre", SpectreClassRecordBytes(avatar)});

        // Two houses beside each start, on dry ground.
        for (const float offset : {180.0f, -220.0f})
        {
            const float hx = x + offset;
            const float hy = y + 0.5f * offset;
            if (DemoTerrainHeight(hx, hy, kDemoQuadrantsPerSide) <= kDemoWaterLevel + 5.0f)
                continue;
            // Instances store y flipped.
            scenery.instances.push_back(
                {houseTemplate, "Actor",
                 ActorClassRecordBytes(StoneHouse(nextId++, army + 1, hx, side - hy))});
        }
    }
    // One of every unit and building for each army beside its start, the scenery kinds beside them for
    // nobody, and the scenario markers.
    for (const DemoUnitTemplate& unit : DemoUnitTemplates())
        scenario.templates.push_back(unit.kst);
    // The effects, shots and bodies that units and buildings spawn while the game runs.
    for (const KstTemplate& effect : DemoEffectTemplates())
        scenario.templates.push_back(effect);
    const auto templateIndex = [&scenario](const std::string& name)
    {
        for (size_t i = 0; i < scenario.templates.size(); ++i)
            if (scenario.templates[i].name == name)
                return static_cast<int32_t>(i);
        return int32_t{-1};
    };
    KstLayer units{"Units", {}};
    const auto place = [&](const DemoUnitTemplate& unit, int32_t player, std::array<float, 2> at)
    {
        // Instances store y flipped.
        units.instances.push_back({templateIndex(unit.kst.name), unit.kst.className,
                                   DemoUnitInstanceRecord(unit.kst.name, nextId++, player, at[0], side - at[1])});
    };
    const std::vector<DemoUnitTemplate> kinds = DemoUnitTemplates();
    for (int army = 0; army < kDemoArmies; ++army)
    {
        const float x = side * kArmyStarts[army][0];
        const float y = side * kArmyStarts[army][1];
        float angle = 0.3f * static_cast<float>(army);
        std::array<float, 2> plant{x, y};
        for (const DemoUnitTemplate& unit : kinds)
        {
            if (unit.kst.name == "MotherShip" || (unit.marker && unit.kst.name != "SpawnPoint" &&
                                                  unit.kst.name != "ObserverPoint" && army != 0))
                continue;
            const bool building = unit.owned && unit.kst.className != "Creature" &&
                                  unit.kst.className != "Strider" && unit.kst.className != "Floater" &&
                                  unit.kst.className != "Crawler";
            const float radius = building ? 450.0f : (unit.owned ? 260.0f : 620.0f);
            const int32_t owner = unit.owned || unit.kst.name == "SpawnPoint" || unit.kst.name == "ObserverPoint"
                                      ? army + 1
                                      : 0;
            // The fountain flows beside the anima plant, within its reach.
            const std::array<float, 2> at = unit.kst.name == "GreenFountain"
                                                 ? DrySpot(plant[0], plant[1], 150.0f, angle, side)
                                                 : DrySpot(x, y, radius, angle, side);
            if (unit.kst.name == "AnimaPlant")
                plant = at;
            if (unit.kst.name == "HiveBld1")
                hives[static_cast<size_t>(army)] = at;
            place(unit, owner, at);
            angle += 0.55f;
        }
    }
    for (const DemoUnitTemplate& unit : kinds)
        if (unit.kst.name == "MotherShip")
            place(unit, 0, DrySpot(0.5f * side, 0.15f * side, 0.0f, 0.0f, side));
    // A statue far from the armies, whose model is a 3D Studio file: the game reads that form every time.
    const int32_t statueTemplate = static_cast<int32_t>(scenario.templates.size());
    scenario.templates.push_back({"Statue", "Scenery", DemoStatueRecord(GameThingRecord{})});
    {
        const std::array<float, 2> at = DrySpot(0.12f * side, 0.5f * side, 0.0f, 0.0f, side);
        GameThingRecord statue;
        statue.id = nextId++;
        statue.position = {at[0], side - at[1], 0.0f};  // instances store y flipped
        units.instances.push_back({statueTemplate, "Scenery", DemoStatueRecord(statue)});
    }
    // Each avatar opens on its army's hive: looking from beyond it back over the army's ground, at its
    // height above the ground and its look-down angle, with the hive in the middle of the view.
    for (int army = 0; army < kDemoArmies; ++army)
    {
        const std::array<float, 2> hive = hives[static_cast<size_t>(army)];
        const float x = side * kArmyStarts[army][0];
        const float y = side * kArmyStarts[army][1];
        float dx = x - hive[0];
        float dy = y - hive[1];
        const float length = std::sqrt(dx * dx + dy * dy);
        if (length < 1.0f)
            continue;
        dx /= length;
        dy /= length;
        const float back = DemoSpectreRecord().visual.heightOffset / std::tan(kAvatarLookDown);
        SpectreClassRecord avatar = DemoSpectreRecord();
        avatar.thing.id = avatarIds[static_cast<size_t>(army)];
        avatar.thing.playerId = army + 1;
        avatar.thing.position = {hive[0] - dx * back, side - (hive[1] - dy * back), 0.0f};
        avatar.visual.heading = std::atan2(dy, dx);
        armies.instances[avatarInstances[static_cast<size_t>(army)]].record = SpectreClassRecordBytes(avatar);
    }
    scenario.layers.push_back(armies);
    scenario.layers.push_back(scenery);
    scenario.layers.push_back(units);
    return scenario;
}
}  // namespace tools
