// Writes the class-record parts of the visual, moving, steering and avatar things as a scenario file
// stores them (each part follows its base class's part), and the whole record of an avatar template.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/ByteOrder.h"
#include "tools/writers/KstWriter.h"

namespace tools
{
// The field writers of the class records' parts (and of the markers' and scenery kinds' own parts).
using ::AppendF32;
using ::AppendF32s;
using ::AppendI32;
using ::AppendU32;
// A char[32] name field.
inline void AppendName32(std::string& out, const std::string& text)
{
    AppendFixedText(out, text, 32);
}

struct VObjectRecord
{
    float heading = 0.0f;
    std::array<float, 3> scale{1.0f, 1.0f, 1.0f};
    std::array<float, 3> bboxScale{1.0f, 1.0f, 1.0f};
    int32_t curHitPoints = 0;
    int32_t totalHitPoints = 100;
    int32_t numRsrc = 1;
    float heightOffset = 0.0f;
    int32_t standOnGround = 0;
    int32_t orientToGround = 0;
    int32_t stayAboveWater = 0;
    std::string overlayName;
    float overlayScale = 1.0f;
    int32_t textureMode = 0;
    int32_t overlayMode = 0;
    std::string iconName;
    int32_t killKind = 0;
    std::string displayName;
    std::string deathSpawnName;
    std::string motionModelName;
    uint32_t value = 0;
    std::array<float, 3> lodDistances{100.0f, 200.0f, 400.0f};
    std::array<int32_t, 11> resistances{};  // percent; 100 = immune
    int32_t flag = 0;
};
// 296 bytes.
std::string VObjectRecordBytes(const VObjectRecord& record);
// The parts every drawn thing's record starts with: GameThing's, then VObject's.
std::string VisualRecordBytes(const GameThingRecord& thing, const VObjectRecord& visual);

struct MoverRecord
{
    float maxSpeed = 100.0f;
    float acceleration = 50.0f;
    float mass = 1.0f;
    float fallGravityFactor = 1.0f;
    float maxSlopeDegrees = 45.0f;
    float lateralBrakingFactor = 1.0f;
};
// 24 bytes.
std::string MoverRecordBytes(const MoverRecord& record);

struct ActorRecord
{
    std::array<float, 3> collisionBox{10.0f, 10.0f, 10.0f};
    float turnRate = 1.0f;  // radians per second
    float sightRange = 300.0f;
    float timeOfDayFactor = 1.0f;
};
// 24 bytes.
std::string ActorRecordBytes(const ActorRecord& record);

struct SpectreRecord
{
    float pitchRateDegrees = 45.0f;
    float followDistance = 200.0f;
    int32_t following = 0;
    int32_t followId = 0;
    std::array<float, 3> animaAmounts{};
    std::array<float, 3> animaCapacities{};
};
// 40 bytes.
std::string SpectreRecordBytes(const SpectreRecord& record);

// A whole class record of a plain actor: the parts from GameThing down.
struct ActorClassRecord
{
    GameThingRecord thing;
    VObjectRecord visual;
    MoverRecord mover;
    ActorRecord actor;
};
std::string ActorClassRecordBytes(const ActorClassRecord& record);

// A whole avatar class record: a plain actor's parts, then the avatar's.
struct SpectreClassRecord : ActorClassRecord
{
    SpectreRecord spectre;
};
std::string SpectreClassRecordBytes(const SpectreClassRecord& record);

// The demo's avatar: nothing to draw, spawned 200 above the ground, turning 1.5 radians and pitching
// 60 degrees per second, holding 500 of each anima.
SpectreClassRecord DemoSpectreRecord();
// The avatar template a scenario needs ("Spectre", class "Spectre") of that record.
KstTemplate DemoSpectreTemplate();
}  // namespace tools
