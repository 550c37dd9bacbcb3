// The demo content's units, buildings, scenery kinds and scenario markers: one template of every class,
// the model each draws, and where the default scenario places them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/writers/KstWriter.h"

namespace tools
{
// One demo model: a box body under a pointed top in one colour, with its own texture; sizes in world
// units.
struct DemoModel
{
    const char* name;  // "models\\<name>.sob", texture "<name>.bmp"
    float width;
    float depth;
    float height;
    float top;  // height of the point above the body
    std::array<uint8_t, 3> colour;
};

// Every demo model of the units and buildings, in a fixed order.
const std::vector<DemoModel>& DemoUnitModels();

// The demo hive in play: its collision radius is half its model's box's diagonal (the model's box, not
// the record's radius), its middle (where the view looks at it) stands half its height above its foot, and
// Home and following put the eye its collision radius and 200 from that middle.
float DemoHiveCollisionRadius();
float DemoHiveMiddle();
float DemoHiveViewDistance();

// One template of every class that units, buildings, scenery kinds and markers have, with the class
// name the factory knows; `owned` marks the ones each army gets one of.
struct DemoUnitTemplate
{
    KstTemplate kst;
    bool owned = false;
    bool marker = false;
};
std::vector<DemoUnitTemplate> DemoUnitTemplates();

// The record of a demo kind (a template name above) with the given GameThing part: templates of further
// names (a hive's later stages) and their script groups. Empty for an unknown kind.
std::string DemoUnitRecord(const std::string& kindName, const GameThingRecord& at);
// A later stage of the hive: its template, costing that anima to raise, grown in buildSeconds.
std::string DemoHiveStageRecord(const GameThingRecord& at, std::array<float, 3> cost, float buildSeconds);
// The skirmish's radar (class "RadarBuilding"): a tall lookout whose sight reaches past the base over
// the ground around it, three times a gun tower's.
inline constexpr float kDemoRadarSight = 1200.0f;
std::string DemoRadarRecord(const GameThingRecord& at);
// A rune of one family (0 battle .. 5 prosperity) with its charges.
// A statue of the scenery, drawn from the 3D Studio model "creature.3ds" (tools/programs/make_models).
std::string DemoStatueRecord(const GameThingRecord& at);
std::string DemoRuneRecord(int32_t type, int32_t charges, const char* displayName, const GameThingRecord& at);

// The instance record of a template's class at a place, for an owner and with an id.
std::string DemoUnitInstanceRecord(const std::string& templateName, int32_t id, int32_t player, float x,
                                   float y);
}  // namespace tools
