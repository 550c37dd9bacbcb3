// The panel's view of what is selected: one thing's picture, owner colour, health, name, stats and
// task, or up to eight small portraits with health bars. A click on a portrait selects that unit
// alone; a double click makes the avatar's camera follow it.
#pragma once

#include <cstdint>

#include "interface/GIControl.h"

class Creature;
class GameThing;
class Surface;

class UnitView : public GIControl
{
public:
    static constexpr int kPortraits = 8;
    static constexpr int kTaskTypes = 25;
    static constexpr int kArmies = 6;
    static constexpr int kDamageOverTimeTask = 7;
    static constexpr int kMoveTask = 17;

    struct Portrait
    {
        Rect rect;  // relative to the view, in screen pixels
        uint32_t id = 0;
    };

    // `rect` is on the panel.
    bool Create(const Rect& rect) override;
    bool OnLeftClick(int x, int y) override;
    bool OnDoubleClick(int x, int y) override;
    void Draw(Surface& surface, int x, int y) override;

    void DrawSingle(uint32_t id, Surface& surface, int x, int y);
    void DrawGroup(Surface& surface, int x, int y);
    // The label, dots up to `width` and the value, in the small font.
    static void DrawStat(const char* label, Surface& surface, int x, int y, int width, int value);

    // Melee spread by rate and shots by their rate squared; the shots' damage from its projectile.
    static int GetAttackValue(Creature& creature);
    // The same with the damage of one shot given.
    static int GetAttackValue(const Creature& creature, int rangedDamage);
    static int GetArmorValue(const GameThing& thing);
    // The health bar's frame number: 1 full .. 15 empty, 15 without a maximum; kept within 1..15.
    static int HealthFrame(float amount, float maximum);
    // The task icon's bitmap name by task type.
    static const char* TaskIconName(int taskType);

    const Portrait& GetPortrait(int i) const { return mPortraits[i]; }
    // The army colour of an owner 0..5, or null.
    Surface* GetArmyBitmap(int owner) const { return owner >= 0 && owner < kArmies ? mArmies[owner] : nullptr; }

private:
    // The portrait under a point relative to the view, or -1.
    int PortraitAt(int x, int y) const;

    Surface* mTaskIcons[kTaskTypes] = {};
    Portrait mPortraits[kPortraits];
    Surface* mArmies[kArmies] = {};
};
