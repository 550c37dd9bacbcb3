// The things near a unit, sorted by kind and side at each think, with a summary mask.
#pragma once

#include <cstdint>
#include <vector>

#include "common/math/Vector3.h"

class GameThing;
class World;

class ContactInfo
{
public:
    enum Flag : uint32_t
    {
        VisibleEnemyCreatures = 0x2,
        EnemyBuildings = 0x4,
        AnyCreature = 0x8,
        AnyBuilding = 0x10,
        HostileTargets = 0x20,
        Friends = 0x40,
    };
    static constexpr uint32_t kCrystalKind = 0x4000000;
    static constexpr uint32_t kTargetableFlag = 0x4000;

    void SetOwner(World* world, int32_t ownerId)
    {
        mWorld = world;
        mOwnerId = ownerId;
    }
    // Rebuilds every list from the things whose buckets overlap the circle.
    void Refresh(const Vector3& centre, float radius);
    void Clear();
    // The id in the list nearest to the point (3D), skipping vanished things and `exclude`; ties keep the
    // earlier entry; 0 when nothing qualifies.
    int32_t Nearest(const std::vector<int32_t>& list, const Vector3& point, int32_t exclude = 0) const;
    bool Has(uint32_t flag) const { return (mFlags & flag) != 0; }
    // Whether `other` is an enemy of a thing of player `player`.
    static bool IsEnemy(int32_t player, const GameThing& other);

    int32_t NearestHostileTarget(const Vector3& point) const
    {
        return Has(HostileTargets) ? Nearest(mHostileTargets, point) : 0;
    }

    uint32_t mFlags = 0;
    std::vector<int32_t> mCreatures;
    std::vector<int32_t> mBuildings;
    std::vector<int32_t> mFountains;
    std::vector<int32_t> mPlayer5;
    std::vector<int32_t> mVisibleEnemyCreatures;
    std::vector<int32_t> mEnemyBuildings;
    std::vector<int32_t> mHostileTargets;
    std::vector<int32_t> mFriends;
    std::vector<int32_t> mCrystals;

private:
    World* mWorld = nullptr;
    int32_t mOwnerId = 0;
};
