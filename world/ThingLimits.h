// The ranges the numbers of a class record or a stored state must lie in for the game's arithmetic to
// hold them: hit points, damage and anima stay far inside an int32 through every level, factor and
// power the game applies, and speeds, distances, rates, factors and timers stay finite with room to
// spare. A stored state may hold what play grows a record's numbers to. A reader checks what it read
// with a RangeCheck and refuses the record when one is outside.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/String.h"

namespace thinglimit
{
// What a class record may give.
// Total and current hit points, either sign (a negative current is a thing damage cannot touch).
inline constexpr int32_t kHitPoints = 10000000;
// One blow or shot, either sign (a negative one heals).
inline constexpr int32_t kDamage = 1000000;
// Attacks or shots a second.
inline constexpr float kRate = 1.0e6f;
// Multipliers and biases.
inline constexpr float kFactor = 1.0e6f;

// What play grows those to, which a stored state may hold: nine levels give 2.36 times the hit points
// and 1.55 times the blows, each enlargement 1.1 times the blows more, each frenzy 1.25 times the
// attack rates and speed. Powers cast again and again stop growing a number at its bound (Grown).
inline constexpr int32_t kStoredHitPoints = 100000000;
// The most a damage word ((amount << 8) | type) carries, either sign; a blow or shot is held to it.
inline constexpr int32_t kDamageWordAmount = 0x7FFFFF;
inline constexpr int32_t kStoredDamage = kDamageWordAmount;
inline constexpr float kStoredRate = 1.0e9f;
inline constexpr float kStoredFactor = 1.0e9f;

// What records and stored states alike may give.
// Anima of one colour a thing costs, holds or stores.
inline constexpr float kAnima = 1000000.0f;
// Speeds, and the parts of a velocity.
inline constexpr float kSpeed = 100000.0f;
// Ranges and radii.
inline constexpr float kDistance = 1000000.0f;
// Seconds a timer or a build may still run; timers that count down past zero go on below it freely.
inline constexpr float kSeconds = 1.0e7f;
// A timer counted down past zero: only finite.
inline constexpr float kPastZero = -3.0e38f;
// A thing's own level, which its owner's level sums (and raises to a power).
inline constexpr int32_t kLevel = 1000;
// Charges a rune may hold.
inline constexpr int32_t kCharges = 1000000;
// Strain a creature may carry, either sign.
inline constexpr int32_t kStrain = 1000000;

// A number grown by a factor, held at the bound either side, so that a state the game writes reads back.
inline float Grown(float value, float factor, float bound)
{
    return std::clamp(value * factor, -bound, bound);
}
}  // namespace thinglimit

// Checks the numbers read for one thing, in the order given; the first outside its range (a NaN or
// an infinity never lies inside) is named in the log: "<what> <thing>: <field> <value> out of range".
class RangeCheck
{
public:
    // `what` opens the log line as the readers' other lines do ("Bad class record of").
    RangeCheck(const char* what, const String& thing) : mWhat(what), mThing(thing) {}

    RangeCheck& Check(const char* field, float value, float lowest, float highest);
    RangeCheck& Check(const char* field, int32_t value, int32_t lowest, int32_t highest);
    // The same range for each of the values.
    template <typename T, std::size_t N>
    RangeCheck& Each(const char* field, const T (&values)[N], T lowest, T highest)
    {
        for (const T& value : values)
            Check(field, value, lowest, highest);
        return *this;
    }

    // True when every number lay inside its range.
    bool Passed() const { return mPassed; }

private:
    template <typename T>
    void Fail(const char* field, T value);

    const char* mWhat;
    const String& mThing;
    bool mPassed = true;
};
