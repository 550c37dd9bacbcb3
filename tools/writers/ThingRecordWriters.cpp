#include "tools/writers/ThingRecordWriters.h"

#include <bit>
#include <cstring>

namespace tools
{
namespace
{
void PutU32(std::string& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void PutI32(std::string& out, int32_t value)
{
    PutU32(out, static_cast<uint32_t>(value));
}

void PutF32(std::string& out, float value)
{
    PutU32(out, std::bit_cast<uint32_t>(value));
}

void PutFloats(std::string& out, const std::array<float, 3>& values)
{
    for (float value : values)
        PutF32(out, value);
}

// A char[32] field: at most 31 characters, NUL padded.
void PutName(std::string& out, const std::string& text)
{
    char field[32] = {};
    std::strncpy(field, text.c_str(), sizeof(field) - 1);
    out.append(field, sizeof(field));
}
}  // namespace

std::string VObjectRecordBytes(const VObjectRecord& record)
{
    std::string out;
    PutF32(out, record.heading);
    PutFloats(out, record.scale);
    PutFloats(out, record.bboxScale);
    PutI32(out, record.curHitPoints);
    PutI32(out, record.totalHitPoints);
    PutI32(out, record.numRsrc);
    PutF32(out, record.heightOffset);
    PutI32(out, record.standOnGround);
    PutI32(out, record.orientToGround);
    PutI32(out, record.stayAboveWater);
    PutName(out, record.overlayName);
    PutF32(out, record.overlayScale);
    PutI32(out, record.textureMode);
    PutI32(out, record.overlayMode);
    PutName(out, record.iconName);
    PutI32(out, record.killKind);
    PutName(out, record.displayName);
    PutName(out, record.deathSpawnName);
    PutName(out, record.motionModelName);
    PutU32(out, record.value);
    PutFloats(out, record.lodDistances);
    for (int32_t resistance : record.resistances)
        PutI32(out, resistance);
    PutI32(out, record.flag);
    return out;
}

std::string MoverRecordBytes(const MoverRecord& record)
{
    std::string out;
    PutF32(out, record.maxSpeed);
    PutF32(out, record.acceleration);
    PutF32(out, record.mass);
    PutF32(out, record.fallGravityFactor);
    PutF32(out, record.maxSlopeDegrees);
    PutF32(out, record.lateralBrakingFactor);
    return out;
}

std::string ActorRecordBytes(const ActorRecord& record)
{
    std::string out;
    PutFloats(out, record.collisionBox);
    PutF32(out, record.turnRate);
    PutF32(out, record.sightRange);
    PutF32(out, record.timeOfDayFactor);
    return out;
}

std::string SpectreRecordBytes(const SpectreRecord& record)
{
    std::string out;
    PutF32(out, record.pitchRateDegrees);
    PutF32(out, record.followDistance);
    PutI32(out, record.following);
    PutI32(out, record.followId);
    PutFloats(out, record.animaAmounts);
    PutFloats(out, record.animaCapacities);
    return out;
}

std::string ActorClassRecordBytes(const ActorClassRecord& record)
{
    std::string out;
    AppendGameThingRecord(out, record.thing);
    return out + VObjectRecordBytes(record.visual) + MoverRecordBytes(record.mover) +
           ActorRecordBytes(record.actor);
}

std::string SpectreClassRecordBytes(const SpectreClassRecord& record)
{
    std::string out;
    AppendGameThingRecord(out, record.thing);
    return out + VObjectRecordBytes(record.visual) + MoverRecordBytes(record.mover) +
           ActorRecordBytes(record.actor) + SpectreRecordBytes(record.spectre);
}

SpectreClassRecord DemoSpectreRecord()
{
    SpectreClassRecord record;
    record.thing.collisionRadius = 10.0f;
    record.thing.rsrcType = 3;  // static model
    record.thing.rsrcName = "avatar";
    record.visual.scale = {4.0f, 4.0f, 4.0f};
    record.visual.totalHitPoints = 1;
    record.visual.numRsrc = 1;
    record.visual.heightOffset = 200.0f;
    record.mover.maxSpeed = 500.0f;
    record.mover.acceleration = 100.0f;
    record.actor.turnRate = 1.5f;
    record.actor.sightRange = 500.0f;
    record.spectre.pitchRateDegrees = 60.0f;
    record.spectre.followDistance = 200.0f;
    record.spectre.animaCapacities = {500.0f, 500.0f, 500.0f};
    return record;
}

KstTemplate DemoSpectreTemplate()
{
    return KstTemplate{"Spectre", "Spectre", SpectreClassRecordBytes(DemoSpectreRecord())};
}
}  // namespace tools
