#include "tools/writers/KstWriter.h"

#include <bit>

#include "platform/sys/FileSystem.h"

namespace tools
{
void AppendFixedText(std::string& out, std::string_view text, std::size_t size)
{
    if (size == 0)
        return;
    const std::size_t length = text.size() < size - 1 ? text.size() : size - 1;
    out.append(text.data(), length);
    out.append(size - length, '\0');
}

std::string KstEnvironmentBytes(const KstEnvironment& environment)
{
    std::string out;
    AppendU32(out, environment.startTime);
    AppendU32(out, environment.dayPeriod);
    AppendU32(out, environment.sunsetTime);
    for (const auto& pair : environment.intensity)
    {
        AppendF32(out, pair[0]);
        AppendF32(out, pair[1]);
    }
    for (const auto& color : environment.lightColors)
        for (int32_t channel : color)
            AppendI32(out, channel);
    for (const auto& color : environment.backgroundColors)
        for (int32_t channel : color)
            AppendI32(out, channel);
    AppendFixedText(out, environment.skyTexture, 32);
    AppendF32(out, environment.skyFurther);
    AppendF32(out, environment.skyScale);
    AppendF32(out, environment.skyOffset[0]);
    AppendF32(out, environment.skyOffset[1]);
    AppendF32(out, environment.skyHeight);
    AppendF32(out, environment.skyScroll[0]);
    AppendF32(out, environment.skyScroll[1]);
    for (const std::string& name : environment.waterMaterials)
        AppendFixedText(out, name, 32);
    for (float value : environment.waterLayerFirst)
        AppendF32(out, value);
    for (float value : environment.waterLayerSecond)
        AppendF32(out, value);
    for (int32_t value : environment.waterSettings)
        AppendI32(out, value);
    for (uint32_t value : environment.ambientSound)
        AppendU32(out, value);
    return out;
}

std::string KstTerrainBytes(const KstTerrain& terrain)
{
    std::string out;
    AppendFixedText(out, terrain.quadrantFile, 256);
    AppendI32(out, terrain.gridA);
    AppendI32(out, terrain.gridB);
    if (terrain.quadrantFile.empty())
        return out;
    AppendI32(out, static_cast<int32_t>(terrain.textureSets.size()));
    for (const KstTextureSet& set : terrain.textureSets)
    {
        AppendFixedText(out, set.name, 32);
        AppendI32(out, set.unused);
        for (const std::string& texture : set.textures)
            AppendFixedText(out, texture, 32);
    }
    AppendI32(out, 0);
    out.append(reinterpret_cast<const char*>(terrain.textureIndexGrid.data()),
               terrain.textureIndexGrid.size());
    out.append(kKstSignature);
    return out;
}

void AppendGameThingRecord(std::string& out, const GameThingRecord& record)
{
    AppendI32(out, record.id);
    AppendI32(out, record.playerId);
    AppendI32(out, record.scriptIndex);
    for (float value : record.position)
        AppendF32(out, value);
    AppendU32(out, record.collisionType);
    AppendF32(out, record.collisionRadius);
    for (float value : record.collisionCenter)
        AppendF32(out, value);
    AppendI32(out, record.rsrcType);
    AppendFixedText(out, record.rsrcName, 32);
    AppendF32(out, record.duration);
    AppendI32(out, record.targetable);
    AppendI32(out, record.preload);
}

std::string KstTemplatesBytes(const std::vector<KstTemplate>& templates)
{
    std::string out;
    AppendI32(out, static_cast<int32_t>(templates.size()));
    for (const KstTemplate& entry : templates)
    {
        AppendFixedText(out, entry.name, 32);
        AppendFixedText(out, entry.className, 32);
        out += entry.record;
    }
    return out;
}

std::string KstInstancesBytes(const std::vector<KstInstance>& instances)
{
    std::string out;
    AppendI32(out, static_cast<int32_t>(instances.size()));
    for (const KstInstance& instance : instances)
    {
        AppendI32(out, instance.templateIndex);
        AppendFixedText(out, instance.className, 32);
        out += instance.record;
    }
    return out;
}

std::string KstFileBytes(const KstScenario& scenario)
{
    std::string out;
    out.append(kKstSignature);
    AppendI32(out, scenario.version);
    AppendFixedText(out, scenario.environmentName, 32);
    AppendI32(out, scenario.scriptValue);
    out += KstEnvironmentBytes(scenario.environment);
    AppendI32(out, scenario.victoryCondition);
    out.append(kKstSignature);
    out += KstTerrainBytes(scenario.terrain);
    out += KstTemplatesBytes(scenario.templates);
    out.append(kKstSignature);
    out += scenario.scriptSection;
    if (!scenario.writeLayers)
        return out;
    AppendI32(out, static_cast<int32_t>(scenario.layers.size()));
    for (const KstLayer& layer : scenario.layers)
    {
        AppendFixedText(out, layer.name, 256);
        out += KstInstancesBytes(layer.instances);
        out.append(kKstSignature);
    }
    return out;
}

bool WriteKstFile(std::string_view dosPath, const KstScenario& scenario)
{
    return platform::WriteFileAtomically(dosPath, KstFileBytes(scenario));
}

KstScenario BuildDemoScenario(std::string_view quadrantFile, int quadrantsPerSide)
{
    KstScenario scenario;
    scenario.environmentName = "Demo";
    scenario.victoryCondition = 0;
    scenario.terrain.quadrantFile = std::string(quadrantFile);
    scenario.terrain.gridA = quadrantsPerSide * 64;
    scenario.terrain.gridB = quadrantsPerSide * 64;
    KstTextureSet set;
    set.name = "ground";
    for (std::size_t i = 0; i < set.textures.size(); ++i)
        set.textures[i] = "ground" + std::to_string(i);
    scenario.terrain.textureSets.push_back(set);
    scenario.terrain.textureIndexGrid.assign(static_cast<std::size_t>(scenario.terrain.gridA) *
                                                 static_cast<std::size_t>(scenario.terrain.gridB) / 4,
                                             0);

    // Markers: named points that the script and the servers look for; nothing to draw.
    const char* markerNames[] = {"StartMarker", "Waypoint"};
    for (const char* name : markerNames)
    {
        KstTemplate entry{name, "GameThing", {}};
        AppendGameThingRecord(entry.record, GameThingRecord{});
        scenario.templates.push_back(entry);
    }

    const float side = static_cast<float>(quadrantsPerSide) * 1024.0f;
    KstLayer markers{"Markers", {}};
    int32_t nextId = 1;
    for (int player = 1; player <= 4; ++player)
    {
        GameThingRecord record;
        record.id = nextId++;
        record.playerId = player;
        const float corner = (player == 1 || player == 4) ? 0.25f : 0.75f;
        const float across = (player <= 2) ? 0.25f : 0.75f;
        record.position = {side * corner, side * across, 0.0f};
        KstInstance instance{0, "GameThing", {}};
        AppendGameThingRecord(instance.record, record);
        markers.instances.push_back(instance);
    }
    KstLayer path{"Path", {}};
    for (int i = 0; i < 3; ++i)
    {
        GameThingRecord record;
        record.id = nextId++;
        record.position = {side * (0.3f + 0.2f * static_cast<float>(i)), side * 0.5f, 0.0f};
        KstInstance instance{1, "GameThing", {}};
        AppendGameThingRecord(instance.record, record);
        path.instances.push_back(instance);
    }
    scenario.layers = {markers, path};
    return scenario;
}
}  // namespace tools
