// A rune power as the players ask for it and the machines carry it out: which power, where, on what,
// paid by which rune, and whose spawn point the fountain powers use.
#pragma once

#include <cstdint>

#include "common/math/Vector3.h"

class Buffer;
class GameThing;
class World;

struct PowerRecord
{
    static constexpr int kBytes = 28;
    static constexpr uint32_t kKindCount = 18;

    uint32_t kind = 0;  // rune family x 3 + level - 1
    Vector3 point{0.0f, 0.0f, 0.0f};
    uint32_t targetId = 0;
    uint32_t runeId = 0;
    uint32_t player = 0;

    // The 28 bytes of messages 38 and 90.
    void Write(Buffer& out) const;
    // False (the record unchanged) when fewer than 28 bytes are left.
    bool Read(Buffer& in);
};

// The units' side of powers and hive upgrades (things/RunePowers.cpp installs it at start-up):
// `apply` carries a power out on this machine's world (`decides` on the deciding machine only) and is
// false when it did not (no rune that pays it, a target that does not fit);
// `handOverHive` moves the old hive's runes and stored anima into its next stage.
struct RunePowerHooks
{
    bool (*apply)(World& world, const PowerRecord& power, bool decides) = nullptr;
    void (*handOverHive)(GameThing& from, GameThing& to) = nullptr;
};

void InstallRunePowerHooks(const RunePowerHooks& hooks);
const RunePowerHooks& GetRunePowerHooks();
