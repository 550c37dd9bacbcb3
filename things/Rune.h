// A small spinning thing holding charges of one kind of power: free on the ground, carried by a
// creature, or held in one of a hive's three slots, orbiting it.
#pragma once

#include <cstdint>

#include "terrain/GroundCell.h"
#include "world/Scenery.h"

class HiveBld;

class Rune : public Scenery
{
public:
    static constexpr uint32_t kKindBit = ThingKind::Rune;
    static constexpr int kStateBytes = 36;
    static constexpr float kOrbitRadius = 20.0f;
    static constexpr float kRestHeight = 5.0f;
    static constexpr float kSinkSpeed = 20.0f;

    Rune();
    Rune(const Rune& other);
    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    float GetRequiredAnima(int32_t colour) const override;
    float GetFactor() const override { return mBuildTime; }

    // Carried by the creature (its owner's), or free and neutral for null.
    void SetCarrier(GameThing* carrier);
    // Held by the hive (its owner's), or free and neutral for null.
    void SetHolder(GameThing* hive);
    // From the holding hive's runes of this type; false without a holder.
    bool SpendCharges(int32_t count);
    void UpdatePosition(float seconds);

    int32_t mType = 6;
    int32_t mCharges = 0;
    float mRequiredAnima[3] = {};
    uint32_t mHolderId = 0;
    uint32_t mCarrierId = 0;
    float mTemplateTimer = 1.1f;
    float mBuildTime = 0.0f;
    float mOrbitAngle = 0.0f;
    // The square of ground the free rune last rested over.
    GroundCell mGroundCell;

private:
    // Charges, costs and build time as a record or a stored state gives them; false, with a log line
    // opened by `what`, when one is out of range.
    bool NumbersInRange(const char* what, int32_t charges, const float (&required)[3], float buildTime) const;
};

Rune* AsRune(GameThing* thing);
