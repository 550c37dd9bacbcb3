#include "tools/writers/DemoScenario.h"

#include <string>

#include "tools/writers/QuadrantFileWriter.h"
#include "tools/writers/ThingRecordWriters.h"

namespace tools
{
namespace
{
// Where each army starts, as fractions of the map's side (world coordinates).
constexpr float kArmyStarts[kDemoArmies][2] = {
    {0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}};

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
}  // namespace

KstScenario BuildKestruneScenario()
{
    KstScenario scenario = BuildDemoScenario(kDemoTerrainFile, kDemoQuadrantsPerSide);
    scenario.environmentName = "Kestrune";
    KstEnvironment& environment = scenario.environment;
    environment.dayPeriod = 600;
    environment.sunsetTime = 150;
    environment.startTime = 60;
    environment.skyTexture = std::string(kDemoSkyTexture);
    environment.skyHeight = 1500.0f;
    environment.skyScroll = {0.005f, 0.002f};
    environment.waterSettings = {4, 0, 0};
    for (KstTextureSet& set : scenario.terrain.textureSets)
        for (std::string& texture : set.textures)
            texture = std::string(kDemoGroundTexture) + ".bmp";
    // Every texture-index byte names the one ground set.
    for (uint8_t& index : scenario.terrain.textureIndexGrid)
        index = 1;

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
    for (int army = 0; army < kDemoArmies; ++army)
    {
        const float x = side * kArmyStarts[army][0];
        const float y = side * kArmyStarts[army][1];
        SpectreClassRecord avatar = DemoSpectreRecord();
        avatar.thing.id = nextId++;
        avatar.thing.playerId = army + 1;
        avatar.thing.position = {x, side - y, 0.0f};  // instances store y flipped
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
    scenario.layers.push_back(armies);
    scenario.layers.push_back(scenery);
    return scenario;
}
}  // namespace tools
