// The marks a halo shows over a unit in styles 3 and 4 (its owner's colour, what it is doing, how hurt it
// is): sprites that the in-game interface holds while a game runs and lends to the halos here.
#pragma once

#include <cstdint>

class AnimatedSprite;

class StatusMarks
{
public:
    static constexpr int32_t kLevels = 15;
    virtual ~StatusMarks() = default;
    // Each is null when the interface has no such mark.
    virtual AnimatedSprite* OwnerMark(int32_t owner) const = 0;
    // While a unit's damage over time runs.
    virtual AnimatedSprite* StatusMark() const = 0;
    virtual AnimatedSprite* TaskMark(int32_t taskType) const = 0;
    // A unit with nothing to do.
    virtual AnimatedSprite* IdleMark() const = 0;
    // 0 (unhurt) .. 14 (all but dead).
    virtual AnimatedSprite* LevelMark(int32_t index) const = 0;
};

// The marks of the running game's interface; null before one exists and after it is gone.
const StatusMarks* GetStatusMarks();
void SetStatusMarks(const StatusMarks* marks);

// The level mark of a thing with these hit points: 0 at full health, 14 at none (held to that range).
int32_t LevelMarkIndex(int32_t hitPoints, int32_t maximum);
