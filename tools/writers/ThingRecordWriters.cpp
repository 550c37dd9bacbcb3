/*
 * Packs the class records of drawn, moving and steering things, and of the avatar, into byte
 * strings. Each part has its own writer that appends fields in file order, and the class-level
 * writers join the parts from base to derived. The records carry no field names or tags, so order
 * and width alone tell a reader what a value is. The demo functions at the end fill such a record
 * and wrap it as a template.
 */
#include "tools/writers/ThingRecordWriters.h"

namespace tools
{
// The fields add up to 296 bytes, five 32-byte names among them. Adding, dropping or reordering
// one moves the values behind it and the start of the next part.
std::string VObjectRecordBytes(const VObjectRecord& record)
{
    std::string out;
    AppendF32(out, record.heading);
    AppendF32s(out, record.scale);
    AppendF32s(out, record.bboxScale);
    AppendI32(out, record.curHitPoints);
    AppendI32(out, record.totalHitPoints);
    AppendI32(out, record.numRsrc);
    AppendF32(out, record.heightOffset);
    AppendI32(out, record.standOnGround);
    AppendI32(out, record.orientToGround);
    AppendI32(out, record.stayAboveWater);
    AppendName32(out, record.overlayName);
    AppendF32(out, record.overlayScale);
    AppendI32(out, record.textureMode);
    AppendI32(out, record.overlayMode);
    AppendName32(out, record.iconName);
    AppendI32(out, record.killKind);
    AppendName32(out, record.displayName);
    AppendName32(out, record.deathSpawnName);
    AppendName32(out, record.motionModelName);
    AppendU32(out, record.value);
    AppendF32s(out, record.lodDistances);
    for (int32_t resistance : record.resistances)
        AppendI32(out, resistance);
    AppendI32(out, record.flag);
    return out;
}

std::string VisualRecordBytes(const GameThingRecord& thing, const VObjectRecord& visual)
{
    std::string out;
    AppendGameThingRecord(out, thing);
    return out + VObjectRecordBytes(visual);
}

std::string MoverRecordBytes(const MoverRecord& record)
{
    std::string out;
    AppendF32(out, record.maxSpeed);
    AppendF32(out, record.acceleration);
    AppendF32(out, record.mass);
    AppendF32(out, record.fallGravityFactor);
    AppendF32(out, record.maxSlopeDegrees);
    AppendF32(out, record.lateralBrakingFactor);
    return out;
}

std::string ActorRecordBytes(const ActorRecord& record)
{
    std::string out;
    AppendF32s(out, record.collisionBox);
    AppendF32(out, record.turnRate);
    AppendF32(out, record.sightRange);
    AppendF32(out, record.timeOfDayFactor);
    return out;
}

std::string SpectreRecordBytes(const SpectreRecord& record)
{
    std::string out;
    AppendF32(out, record.pitchRateDegrees);
    AppendF32(out, record.followDistance);
    AppendI32(out, record.following);
    AppendI32(out, record.followId);
    AppendF32s(out, record.animaAmounts);
    AppendF32s(out, record.animaCapacities);
    return out;
}

std::string ActorClassRecordBytes(const ActorClassRecord& record)
{
    return VisualRecordBytes(record.thing, record.visual) + MoverRecordBytes(record.mover) +
           ActorRecordBytes(record.actor);
}

std::string SpectreClassRecordBytes(const SpectreClassRecord& record)
{
    // The derived record passes as its ActorClassRecord base, so the actor writer emits the shared
    // parts and the avatar's 40 bytes land last. Behind the GameThing part that makes 296 + 24 +
    // 24 + 40 = 384 bytes.
    return ActorClassRecordBytes(record) + SpectreRecordBytes(record.spectre);
}

SpectreClassRecord DemoSpectreRecord()
{
    // Fields not set here keep their struct defaults and are still written. The animaAmounts, for
    // instance, stay at zero although the capacities are 500.
    SpectreClassRecord record;
    record.thing.collisionRadius = 10.0f;
    record.thing.rsrcType = 3;  // static model
    record.thing.rsrcName = "avatar";
    record.visual.scale = {4.0f, 4.0f, 4.0f};
    record.visual.totalHitPoints = 1;
    record.visual.numRsrc = 1;
    record.visual.heightOffset = 100.0f;  // the start view sees the ground near it clear of the fog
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
    // The template receives finished bytes, so later changes to a record need a new call to
    // SpectreClassRecordBytes.
    return KstTemplate{"Spectre", "Spectre", SpectreClassRecordBytes(DemoSpectreRecord())};
}
}  // namespace tools
