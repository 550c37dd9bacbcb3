// The interface's small sprites drawn in the world, each from one 8-bit bitmap: the army colours, the
// health-bar steps, the task icons and the digits. The halos draw them over units as status marks.
#pragma once

#include <memory>
#include <string>

#include "things/StatusMarks.h"

class AnimatedSprite;

class WorldSprites : public StatusMarks
{
public:
    static constexpr int kArmies = 5;
    static constexpr int kHealthSteps = 15;
    static constexpr int kTaskIcons = 26;  // by task type; the last is spare
    static constexpr int kDigits = 10;

    WorldSprites();
    ~WorldSprites() override;
    WorldSprites(const WorldSprites&) = delete;
    WorldSprites& operator=(const WorldSprites&) = delete;

    // Loads every sprite; one whose bitmap is missing draws nothing.
    void Create();

    AnimatedSprite* OwnerMark(int32_t owner) const override;
    AnimatedSprite* StatusMark() const override;
    AnimatedSprite* TaskMark(int32_t taskType) const override;
    AnimatedSprite* IdleMark() const override;
    AnimatedSprite* LevelMark(int32_t index) const override;
    AnimatedSprite* Digit(int digit) const;

    // The 8-bit form of a bitmap name: "8" before the extension ("kMoveTo.bmp" gives "kMoveTo8.bmp").
    static std::string EightBitName(const char* name);

private:
    std::unique_ptr<AnimatedSprite> mArmies[kArmies];
    std::unique_ptr<AnimatedSprite> mHealth[kHealthSteps];
    std::unique_ptr<AnimatedSprite> mTasks[kTaskIcons];
    std::unique_ptr<AnimatedSprite> mDigits[kDigits];
};
