/*
 * Packs the parts that scenery, fountains, buildings, runes and creatures add to their base
 * records. Each part writer returns only its own bytes, without the base data. The two class-level
 * writers at the end put the base parts in front and append whatever further part the caller has
 * already packed. As in the base records, position is the only key to a field, so the write order
 * matters more than the order in the structs.
 */
#include "tools/writers/UnitRecordWriters.h"

namespace tools
{
std::string SceneryRecordBytes(const SceneryRecord& record)
{
    std::string out;
    AppendI32(out, record.sprayParameter);
    AppendI32(out, record.deathEffect);
    AppendName32(out, record.ambientSound);
    AppendName32(out, record.selectSound);
    AppendName32(out, record.deathSound);
    return out;
}

std::string FountainRecordBytes(const FountainRecord& record)
{
    std::string out;
    // Each flag takes a full 32-bit integer here; the five are not packed into one word.
    for (int32_t flag : record.flags)
        AppendI32(out, flag);
    AppendI32(out, record.colour);
    AppendF32(out, record.rate);
    AppendF32(out, record.initialAnima);
    AppendI32(out, record.moveTime);
    AppendI32(out, record.moveSpread);
    AppendI32(out, record.flowTime);
    AppendI32(out, record.flowSpread);
    AppendName32(out, record.eruptSound);
    return out;
}

std::string BuildingRecordBytes(const BuildingRecord& record)
{
    std::string out;
    AppendF32s(out, record.requiredAnima);
    AppendF32s(out, record.animaCapacity);
    // These three floats, and the integer after displayKey, are fixed zeros with no field in
    // BuildingRecord. Without them the later fields would move and the part would fall short of
    // 328 bytes.
    for (int i = 0; i < 3; ++i)
        AppendF32(out, 0.0f);
    AppendName32(out, record.displayKey);
    AppendI32(out, 0);
    AppendF32(out, record.buildMotionStart);
    AppendF32(out, record.growThreshold);
    AppendF32(out, record.startSize);
    AppendF32(out, record.buildTime);
    for (const std::string& sound : record.sounds)
        AppendName32(out, sound);
    AppendI32(out, record.level);
    AppendI32(out, record.zotsKind);
    AppendF32(out, record.range);
    AppendF32(out, record.nightFactor);
    return out;
}

std::string AnimaPlantRecordBytes(const AnimaPlantRecord& record)
{
    std::string out;
    AppendF32(out, record.collectRadius);
    AppendF32(out, record.partScaleMin);
    AppendF32(out, record.partScaleMax);
    AppendName32(out, record.partName);
    AppendName32(out, record.loopSound);
    return out;
}

std::string StorageRecordBytes(const StorageRecord& record)
{
    std::string out;
    AppendF32(out, record.maxFillScale);
    AppendName32(out, record.partName);
    return out;
}

std::string GunTowerRecordBytes(const GunTowerRecord& record)
{
    std::string out;
    AppendF32(out, record.fireRate);
    AppendName32(out, record.projectileName);
    AppendF32(out, record.damageFactor);
    AppendName32(out, record.turretBone);
    return out;
}

std::string MineRecordBytes(const MineRecord& record)
{
    std::string out;
    AppendName32(out, record.leaveBehind);
    AppendI32(out, record.damage);
    AppendF32(out, record.blastRadius);
    // A constant zero holds this slot between the radius and the mine type, giving a part of 52
    // bytes.
    AppendI32(out, 0);
    AppendI32(out, record.mineType);
    AppendI32(out, record.damageType);
    return out;
}

std::string RuneRecordBytes(const RuneRecord& record)
{
    std::string out;
    AppendI32(out, record.type);
    AppendI32(out, record.charges);
    // The first two amounts swap places: {10, 20, 30} is written as 20, 10, 30. Buildings and
    // creatures write theirs in plain index order, so a shared helper would not fit here.
    AppendF32(out, record.requiredAnima[1]);
    AppendF32(out, record.requiredAnima[0]);
    AppendF32(out, record.requiredAnima[2]);
    AppendF32(out, record.buildTime);
    return out;
}

std::string CreatureRecordBytes(const CreatureRecord& record)
{
    std::string out;
    AppendF32s(out, record.requiredAnima);
    for (const std::string& sound : record.sounds)
        AppendName32(out, sound);
    AppendI32(out, record.canWork);
    AppendI32(out, record.experience);
    // Both minimums come before both maximums, so the defaults go out as 10, 10, 20, 20 and not as
    // two min-max pairs.
    AppendI32(out, record.meleeMin[0]);
    AppendI32(out, record.meleeMin[1]);
    AppendI32(out, record.meleeMax[0]);
    AppendI32(out, record.meleeMax[1]);
    AppendName32(out, record.projectileName);
    AppendF32(out, record.rangedDamageFactor);
    AppendF32(out, record.healRate);
    AppendF32(out, record.engageRange);
    AppendF32(out, record.buildTime);
    AppendF32(out, record.meleeRate[0]);
    AppendF32(out, record.meleeRate[1]);
    AppendF32(out, record.fightBias);
    AppendF32(out, record.woundBias);
    // The cast keeps all 32 bits, so values above the signed range still give the same four bytes.
    AppendI32(out, static_cast<int32_t>(record.value));
    AppendF32(out, record.runFactor);
    AppendI32(out, record.level);
    return out;
}

std::string SceneryClassRecordBytes(const GameThingRecord& thing, const VObjectRecord& visual,
                                    const SceneryRecord& scenery, const std::string& own)
{
    // The own bytes are appended as they come, with no length check. A caller with several further
    // parts must join them in base-to-derived order first.
    return VisualRecordBytes(thing, visual) + SceneryRecordBytes(scenery) + own;
}

std::string CreatureClassRecordBytes(const ActorClassRecord& actor, const CreatureRecord& creature,
                                     const std::string& own)
{
    // With own left empty, the record ends after the creature part, 296 + 24 + 24 + 432 = 776
    // bytes behind the GameThing part.
    return ActorClassRecordBytes(actor) + CreatureRecordBytes(creature) + own;
}
}  // namespace tools
