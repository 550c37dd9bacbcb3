// Writes the class-record parts of scenery, fountains, buildings, runes, creatures and scenario
// markers as a scenario file stores them (each after its base class's part).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "tools/writers/ThingRecordWriters.h"

namespace tools
{
struct SceneryRecord
{
    int32_t sprayParameter = 0;
    int32_t deathEffect = 0;
    std::string ambientSound;
    std::string selectSound;
    std::string deathSound;
};
// 104 bytes.
std::string SceneryRecordBytes(const SceneryRecord& record);

struct FountainRecord
{
    std::array<int32_t, 5> flags{};  // non-zero sets bits 0..4 (1 depletable, 3 moves, 4 cycling)
    int32_t colour = 0;
    float rate = 1.0f;
    float initialAnima = 100.0f;
    int32_t moveTime = 30;
    int32_t moveSpread = 0;
    int32_t flowTime = 60;
    int32_t flowSpread = 0;
    std::string eruptSound;
};
// 80 bytes.
std::string FountainRecordBytes(const FountainRecord& record);

struct BuildingRecord
{
    std::array<float, 3> requiredAnima{};
    std::array<float, 3> animaCapacity{};
    std::string displayKey;
    float buildMotionStart = 0.5f;
    float growThreshold = 0.5f;
    float startSize = 0.2f;
    float buildTime = 10.0f;
    std::array<std::string, 7> sounds;  // hit, placed, complete, death, select, build loop, built
    int32_t level = 0;
    int32_t zotsKind = 0;
    float range = 0.0f;
    float nightFactor = 1.0f;
};
// 328 bytes.
std::string BuildingRecordBytes(const BuildingRecord& record);

struct AnimaPlantRecord
{
    float collectRadius = 300.0f;
    float partScaleMin = 1.0f;
    float partScaleMax = 1.0f;
    std::string partName;
    std::string loopSound;
};
std::string AnimaPlantRecordBytes(const AnimaPlantRecord& record);

struct StorageRecord
{
    float maxFillScale = 2.0f;
    std::string partName;
};
std::string StorageRecordBytes(const StorageRecord& record);

struct GunTowerRecord
{
    float fireRate = 1.0f;
    std::string projectileName;
    float damageFactor = 1.0f;
    std::string turretBone;
};
std::string GunTowerRecordBytes(const GunTowerRecord& record);

struct MineRecord
{
    std::string leaveBehind;
    int32_t damage = 100;
    float blastRadius = 100.0f;
    int32_t mineType = 0;
    int32_t damageType = 0;
};
std::string MineRecordBytes(const MineRecord& record);

struct RuneRecord
{
    int32_t type = 0;
    int32_t charges = 3;
    std::array<float, 3> requiredAnima{};  // in colour order; written 1, 0, 2
    float buildTime = 20.0f;
};
std::string RuneRecordBytes(const RuneRecord& record);

struct CreatureRecord
{
    std::array<float, 3> requiredAnima{10.0f, 0.0f, 0.0f};
    // hurt, death, gib, attack 1, attack 2, select, acknowledge, victory, idle loop, move loop
    std::array<std::string, 10> sounds;
    int32_t canWork = 0;
    int32_t experience = 0;
    std::array<int32_t, 2> meleeMin{10, 10};
    std::array<int32_t, 2> meleeMax{20, 20};
    std::string projectileName;
    float rangedDamageFactor = 1.0f;
    float healRate = 0.0f;
    float engageRange = 400.0f;
    float buildTime = 10.0f;
    std::array<float, 2> meleeRate{1.0f, 1.0f};
    float fightBias = 1.0f;
    float woundBias = 1.0f;
    uint32_t value = 0;
    float runFactor = 1.0f;
    int32_t level = 0;
};
// 432 bytes.
std::string CreatureRecordBytes(const CreatureRecord& record);

// The whole record of a scenery-based class: GameThing, VObject and Scenery parts, then `own` (the
// class's further parts, already written).
std::string SceneryClassRecordBytes(const GameThingRecord& thing, const VObjectRecord& visual,
                                    const SceneryRecord& scenery, const std::string& own = std::string());
// The whole record of a creature: the actor parts, the creature part, then `own`.
std::string CreatureClassRecordBytes(const ActorClassRecord& actor, const CreatureRecord& creature,
                                     const std::string& own = std::string());
}  // namespace tools
