/*
 * Loads small sprites into fixed arrays and hands them out by index as plain pointers, which this
 * object goes on owning. Create has to run first; until then the lookups give null, as they do for
 * an index out of range or a sprite without a material.
 */
#include "interface/WorldSprites.h"

#include <cstdio>
#include <cstring>

#include "interface/UnitView.h"
#include "things/AnimatedSprite.h"

namespace
{
constexpr float kMarkSize = 0.1f;
constexpr float kDigitSize = 0.05f;
constexpr int kHoldPositionTask = 24;  // the idle unit shows the stop hand

// Load's outcome is not looked at here: the sprite is kept either way, and At decides at each
// lookup whether it has a material to draw with.
std::unique_ptr<AnimatedSprite> LoadSprite(const std::string& file, float size, int option)
{
    auto sprite = std::make_unique<AnimatedSprite>();
    sprite->Load(file.c_str(), size, size, false, option, true);
    sprite->SetAnimation(1.0f, 1, 1);
    return sprite;
}

// N comes from the array itself, so the bound fits whichever array is passed.
template <int N>
AnimatedSprite* At(const std::unique_ptr<AnimatedSprite> (&sprites)[N], int i)
{
    AnimatedSprite* sprite = i >= 0 && i < N ? sprites[i].get() : nullptr;
    return sprite && sprite->HasMaterial() ? sprite : nullptr;
}
}  // namespace

WorldSprites::WorldSprites() = default;

// Withdraws itself only if it is the registered set, so that no pointer to it stays behind and
// another set registered since is left alone.
WorldSprites::~WorldSprites()
{
    if (GetStatusMarks() == this)
        SetStatusMarks(nullptr);
}

// Goes by the last dot, so "a.b.bmp" gives "a.b8.bmp"; a name without a dot gets the "8" at its
// end.
std::string WorldSprites::EightBitName(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    return dot ? std::string(name, dot) + "8" + dot : std::string(name) + "8";
}

void WorldSprites::Create()
{
    char name[32];
    for (int i = 0; i < kArmies; ++i)
    {
        std::snprintf(name, sizeof(name), "army%d8.bmp", i);
        mArmies[i] = LoadSprite(name, kMarkSize, 0);
    }
    for (int i = 0; i < kHealthSteps; ++i)
    {
        // The 8 before the extension is part of the name, not of the number: step 3 is
        // "hb0038.bmp".
        std::snprintf(name, sizeof(name), "hb0%02d8.bmp", i);
        mHealth[i] = LoadSprite(name, kMarkSize, 1);
    }
    for (int i = 0; i < kDigits; ++i)
    {
        std::snprintf(name, sizeof(name), "hbnum0%d8.bmp", i);
        mDigits[i] = LoadSprite(name, kDigitSize, 1);
    }
    // The last index has no icon name, so its slot stays empty and At answers null for it.
    for (int i = 0; i < kTaskIcons; ++i)
        if (const char* icon = UnitView::TaskIconName(i))
            mTasks[i] = LoadSprite(EightBitName(icon), kMarkSize, 0);
}

AnimatedSprite* WorldSprites::OwnerMark(int32_t owner) const
{
    return At(mArmies, owner);
}

AnimatedSprite* WorldSprites::StatusMark() const
{
    return At(mTasks, UnitView::kDamageOverTimeTask);
}

AnimatedSprite* WorldSprites::TaskMark(int32_t taskType) const
{
    return At(mTasks, taskType);
}

AnimatedSprite* WorldSprites::IdleMark() const
{
    return At(mTasks, kHoldPositionTask);
}

AnimatedSprite* WorldSprites::LevelMark(int32_t index) const
{
    return At(mHealth, index);
}

AnimatedSprite* WorldSprites::Digit(int digit) const
{
    return At(mDigits, digit);
}
