/*
 * Draws the selection into the panel and turns mouse clicks on it back into unit ids. Create works
 * out the portrait rectangles and fetches the bitmaps; Draw then clears the portrait ids and
 * refills them through DrawSingle or DrawGroup. The click handlers read those ids, so a click
 * answers to what the last Draw put in a slot. Things are remembered by id and looked up in the
 * world again at each use, since one may be gone between a draw and a click.
 */
#include "interface/UnitView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ai/AI.h"
#include "ai/Task.h"
#include "interface/InterfaceContext.h"
#include "common/renderer/BitmapFont.h"
#include "common/renderer/ClippedBlit.h"
#include "common/renderer/FontManager.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "core/Debugger.h"
#include "core/StringTable.h"
#include "interface/GameInterface.h"
#include "server/ServerFacade.h"
#include "things/Building.h"
#include "things/Creature.h"
#include "world/Actor.h"
#include "world/Fountain.h"
#include "world/Mover.h"
#include "world/Spectre.h"
#include "world/World.h"

namespace
{
// Packs to 0x00FFD200: 255 in bits 16 to 23, 210 in bits 8 to 15 and 0 in the low byte.
constexpr uint32_t kTextColour = 0 | (210 << 8) | (255 << 16);

// Indexed by task type, so the order must follow the task numbers. Entries 7 and 17 are also
// picked by kDamageOverTimeTask and kMoveTask, and several types share one picture.
constexpr const char* kTaskIcons[UnitView::kTaskTypes] = {
    "kMoveTo.bmp",        "kMoveTo.bmp",          "kHeal.bmp",        "kGetRune.bmp",     "kAttack.bmp",
    "kGetRune.bmp",       "kGetRune.bmp",         "kSuicide.bmp",     "kCollect.bmp",     "kAttack.bmp",
    "kMoveTo.bmp",        "kGuard.bmp",           "kAttack.bmp",      "kAttack.bmp",      "kCollect.bmp",
    "kGuard.bmp",         "kMoveTo.bmp",          "kMoveTo.bmp",      "kPatrol.bmp",      "kRuneDistraction.bmp",
    "kRuneFreeze.bmp",    "kRuneTraitor.bmp",     "kRuneTerrify.bmp", "kRuneTerrify.bmp", "kStop.bmp",
};

// Takes a length from a layout 640 wide to the screen's width. The added 0.5 rounds to the nearest
// pixel: 37 on a screen 1024 wide is 59.2, which becomes 59.
int ScaleX(int value)
{
    return static_cast<int>(static_cast<float>(TheInterfaceContext().GetScreenWidth()) * value / 640.0f + 0.5f);
}

// The same for a layout 480 high: 49 on a screen 768 high is 78.4, which becomes 78.
int ScaleY(int value)
{
    return static_cast<int>(static_cast<float>(TheInterfaceContext().GetScreenHeight()) * value / 480.0f + 0.5f);
}

// A null bitmap draws nothing, so callers pass on whatever a lookup gave them without testing it
// first.
void Blit(Surface* bitmap, Surface& surface, int x, int y)
{
    if (bitmap)
        BlitClipped(*bitmap, {0, 0, bitmap->mWidth, bitmap->mHeight}, surface, x, y);
}

// Null for id 0, for an id the world does not find, and while there is no world.
GameThing* FindThing(uint32_t id)
{
    const World* world = TheInterfaceContext().mWorld;
    return world && id ? world->FindThing(static_cast<int32_t>(id)) : nullptr;
}

}  // namespace

// The range check lets callers ask beyond the table: WorldSprites::Create asks for 26 types where
// there are 25 entries and gets null for the last.
const char* UnitView::TaskIconName(int taskType)
{
    return taskType >= 0 && taskType < kTaskTypes ? kTaskIcons[taskType] : nullptr;
}

int UnitView::HealthFrame(float amount, float maximum)
{
    // Keeps a zero maximum out of the division below and shows such a thing as empty.
    if (maximum <= 0.0f)
        return 15;
    // The fraction is cut off, not rounded: 50 of 100 gives 15 - 7 = 8, and 1 of 100 gives 15 - 0
    // = 15. The clamp then catches amounts below zero or above the maximum.
    const float frame = 15.0f - std::trunc(14.0f * amount / maximum);
    return static_cast<int>(std::clamp(frame, 1.0f, 15.0f));
}

// Sums damage spread times rate over the two melee entries, triples it and adds the ranged part.
// With a spread of 10 at rate 1, a second spread of 0, and 0.5 shots a second at 20 damage, that
// is 3 * 10 + 2 * 0.25 * 20 = 40.
int UnitView::GetAttackValue(const Creature& creature, int rangedDamage)
{
    const float melee = static_cast<float>(creature.mMeleeMaxDamage[0] - creature.mMeleeMinDamage[0]) *
                            creature.mMeleeRate[0] +
                        static_cast<float>(creature.mMeleeMaxDamage[1] - creature.mMeleeMinDamage[1]) *
                            creature.mMeleeRate[1];
    const float ranged = 2.0f * creature.mProjPerSecond * creature.mProjPerSecond *
                         static_cast<float>(rangedDamage);
    return static_cast<int>(3.0f * melee + ranged);
}

int UnitView::GetAttackValue(Creature& creature)
{
    return GetAttackValue(creature, creature.GetRangedDamage());
}

// The average over the damage types of one minus the stored factor, as a percentage; 0 for a thing
// that is not a VObject. A byte holds the factor in 255ths, so bytes of 51 (0.2) throughout give
// about 80.
int UnitView::GetArmorValue(const GameThing& thing)
{
    const auto* object = dynamic_cast<const VObject*>(&thing);
    if (!object)
        return 0;
    float sum = 0.0f;
    // The factor counts as 0.9 at most, so a damage type adds at least 0.1 and even bytes of 255
    // throughout come out near 10, not 0.
    for (uint8_t stored : object->s.mDamageFactors)
        sum += 1.0f - std::min(static_cast<float>(stored) / 255.0f, 0.9f);
    return static_cast<int>(100.0f * sum / static_cast<float>(VObject::kDamageTypes));
}

// The rectangles are worked out from the screen size of this moment, so after a change of
// resolution they are right again only once Create has run anew.
bool UnitView::Create(const Rect& rect)
{
    GIControl::Create(rect);
    SetKey("CTRL_UnitView");
    // Two rows of four portraits, in screen pixels.
    for (int i = 0; i < kPortraits; ++i)
    {
        const int column = i % 4;
        const int row = i / 4;
        // A slot's right and bottom edges use the same expression as the next slot's left and top,
        // so rounding leaves no gap or overlap. At 640 by 480, slot 5 (column 1, row 1) is {37,
        // 49, 74, 98}.
        mPortraits[i].rect = {ScaleX(37 * column), ScaleY(49 * row), ScaleX(37 * (column + 1)),
                              ScaleY(49 * (row + 1))};
        mPortraits[i].id = 0;
    }
    Renderer& renderer = TheRenderer();
    char name[32];
    for (int army = 0; army < kArmies; ++army)
    {
        std::snprintf(name, sizeof(name), "army%d.bmp", army);
        mArmies[army] = renderer.GetBitmap(name);
    }
    for (int type = 0; type < kTaskTypes; ++type)
        mTaskIcons[type] = renderer.GetBitmap(kTaskIcons[type]);
    return true;
}

// Right and bottom edges are left out, so a point on the border of two portraits belongs to just
// one of them.
int UnitView::PortraitAt(int x, int y) const
{
    for (int i = 0; i < kPortraits; ++i)
    {
        const Rect& r = mPortraits[i].rect;
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return i;
    }
    return -1;
}

// True for a point anywhere in the view, also where no portrait lies or nothing could be selected;
// false only outside it.
bool UnitView::OnLeftClick(int x, int y)
{
    if (!Contains(x, y))
        return false;
    // The portrait rectangles are relative to the view, so its corner is taken off the point
    // first.
    const int slot = PortraitAt(x - mRect.left, y - mRect.top);
    GameInterface* gi = TheInterfaceContext().mInterface;
    if (slot < 0 || !gi)
        return true;
    const uint32_t id = mPortraits[slot].id;
    // An empty slot's id 0 goes on to SelectUnit as it is. An id whose thing is gone is not
    // selected; the panel is marked dirty instead, as the portrait is out of date.
    if (!id || FindThing(id))
        gi->SelectUnit(id);
    else
    {
        gi->mbPanelDirty = true;
        gi->MarkDirty();
    }
    return true;
}

bool UnitView::OnDoubleClick(int x, int y)
{
    if (!Contains(x, y))
        return false;
    // The portraits are kept in screen pixels, so a double click tests them as a click does.
    const int slot = PortraitAt(x - mRect.left, y - mRect.top);
    GameInterface* gi = TheInterfaceContext().mInterface;
    if (slot < 0 || !gi)
        return true;
    const uint32_t id = mPortraits[slot].id;
    if (!id || FindThing(id))
    {
        // Needs both an avatar and a real id: an empty slot gives the camera nothing to follow.
        if (Spectre* spectre = TheInterfaceContext().mSpectre; spectre && id)
            spectre->Follow(static_cast<int32_t>(id));
    }
    else
    {
        gi->mbPanelDirty = true;
        gi->MarkDirty();
    }
    return true;
}

void UnitView::Draw(Surface& surface, int x, int y)
{
    const GameInterface* gi = TheInterfaceContext().mInterface;
    // Cleared before the early return, so that with nothing selected no slot keeps an id that a
    // click could still pick.
    for (Portrait& portrait : mPortraits)
        portrait.id = 0;
    if (!gi || gi->GetSelectionCount() == 0)
        return;
    if (gi->GetSelectionCount() == 1)
        DrawSingle(gi->GetSelection()[0], surface, x, y);
    else
        DrawGroup(surface, x, y);
}

// Fills the space between label and number with dots and puts the leftover pixels before the
// number, so numbers of different lengths end at the same right edge.
void UnitView::DrawStat(const char* label, Surface& surface, int x, int y, int width, int value)
{
    BitmapFont* font = SmallFont;
    if (!font)
        return;
    char number[16];
    std::snprintf(number, sizeof(number), "%d", value);
    // A dot's advance along the line: its width and the spacing after it.
    const int dot = std::max(font->GetStringWidth("..") - font->GetStringWidth("."), 1);
    // A label and number wider than `width` leave no room: there are no dots and the number
    // follows the label directly.
    const int room = std::max(width - font->GetStringWidth(label) - font->GetStringWidth(number), 0);
    const int dots = room / dot;
    char text[128];
    std::snprintf(text, sizeof(text), "%s", label);
    size_t length = std::char_traits<char>::length(text);
    // Stops one byte short of the buffer's end, which the closing zero needs.
    for (int i = 0; i < dots && length + 1 < sizeof(text); ++i)
        text[length++] = '.';
    text[length] = '\0';
    const int maxWidth = surface.mWidth - x;
    const int maxHeight = surface.mHeight - y;
    font->DrawString(text, x, y, maxWidth, maxHeight, &surface, kTextColour);
    // Adds the pixels too few for another dot: a room of 41 with dots of 4 takes 10 dots and
    // leaves 1.
    const int valueX = x + font->GetStringWidth(text) + room % dot + 1;
    font->DrawString(number, valueX, y, surface.mWidth - valueX, maxHeight, &surface, kTextColour);
}

// Draws nothing for a thing that is gone, inactive or not a VObject. The id is stored after that
// test, so slot 0 then keeps the 0 that Draw gave it.
void UnitView::DrawSingle(uint32_t id, Surface& surface, int x, int y)
{
    // The single view's places are the panel's own; only the name follows the view's left edge.
    (void)y;
    GameThing* thing = FindThing(id);
    auto* object = dynamic_cast<VObject*>(thing);
    GameInterface* gi = TheInterfaceContext().mInterface;
    if (!object || !thing->IsActive() || !gi)
        return;
    mPortraits[0].id = id;
    Blit(object->GetIconBitmap(), surface, ScaleX(24), ScaleY(28));
    const int owner = thing->GetPlayerId();
    if (owner >= 0 && owner < kArmies)
        Blit(mArmies[owner], surface, ScaleX(24), ScaleY(68));
    Blit(gi->GetHealthFrame(HealthFrame(static_cast<float>(object->s.mCurHitPoints),
                                        static_cast<float>(object->s.mTotalHitPoints))),
         surface, ScaleX(24), ScaleY(60));
    const auto* fountain = dynamic_cast<const Fountain*>(thing);
    // True only for a fountain with this bit set, so the code under `flowing` may use `fountain`
    // without a null test.
    const bool flowing = fountain && (fountain->mFountainFlags & 0x2);
    if (flowing)
        Blit(gi->GetHealthFrame(HealthFrame(fountain->mAnima, fountain->mInitialAnima)), surface, ScaleX(24),
             ScaleY(63));

    if (BitmapFont* font = SmallFont)
    {
        // `name` may point into this string, so it has to live until DrawString is done.
        String playerName;
        const char* name = object->GetDisplayName();
        int32_t index = 0;
        uint8_t open = 0;
        if (thing->IsKind(ThingKind::Spectre) && IsNetworkGame() &&
            GetPlayerInfo(thing->GetPlayerId(), &playerName, &index, &open))
            name = playerName.CStr();
        const int nameX = x + 5;
        const int nameY = ScaleY(13);
        font->DrawString(name ? name : "", nameX, nameY, surface.mWidth - nameX, surface.mHeight - nameY, &surface,
                         kTextColour);
    }

    const int statX = ScaleX(60);
    const int statWidth = ScaleX(71);
    int statY = ScaleY(28);
    // In screen pixels and not scaled: the lines stay 12 apart at any resolution, while their
    // starting point moves with it.
    const int step = 12;
    // Health of 10000 or more is not written, but its line stays blank because statY moves on
    // either way. The creature, speed and anima lines take up space only when they apply.
    if (object->s.mCurHitPoints < 10000)
        DrawStat(GetLocalizedString("HealthAbbreviation"), surface, statX, statY, statWidth,
                 object->s.mCurHitPoints);
    statY += step;
    auto* creature = dynamic_cast<Creature*>(thing);
    if (creature)
    {
        DrawStat(GetLocalizedString("LevelAbbreviation"), surface, statX, statY, statWidth, creature->mLevel);
        statY += step;
        DrawStat(GetLocalizedString("AttackAbbreviation"), surface, statX, statY, statWidth,
                 GetAttackValue(*creature));
        statY += step;
    }
    DrawStat(GetLocalizedString("ArmorAbbreviation"), surface, statX, statY, statWidth, GetArmorValue(*thing));
    statY += step;
    if (const auto* mover = dynamic_cast<const Mover*>(thing))
    {
        DrawStat(GetLocalizedString("SpeedAbbreviation"), surface, statX, statY, statWidth,
                 static_cast<int>(mover->GetMaxSpeed()));
        statY += step;
    }
    if (flowing)
        DrawStat(GetLocalizedString("AnimaAbbreviation"), surface, statX, statY, statWidth,
                 static_cast<int>(fountain->mAnima));

    const int taskX = ScaleX(137);
    const int taskY = ScaleY(28);
    // One icon is chosen by rank: damage over time hides the task, the front task comes next with
    // its target's icon below, and the move icon stands for a creature that moves without a task
    // to show. Whatever fails this test can still show the damage icon, if it is a building whose
    // decay timer runs.
    if (creature && gi->IsCommandable(*thing))
    {
        const AI* brain = AsAI(creature->GetBrain());
        const Task* task = brain ? brain->FrontTask() : nullptr;
        if (creature->mDamageOverTimeTimer > 0.0f)
            Blit(mTaskIcons[kDamageOverTimeTask], surface, taskX, taskY);
        else if (task && task->GetType() < kTaskTypes)
        {
            Blit(mTaskIcons[task->GetType()], surface, taskX, taskY);
            Blit(task->GetTargetIcon(), surface, taskX, ScaleY(68));
        }
        else if (creature->IsMoving())
            Blit(mTaskIcons[kMoveTask], surface, taskX, taskY);
    }
    else if (const auto* building = dynamic_cast<const Building*>(thing); building && building->mDecayTimer > 0.0f)
        Blit(mTaskIcons[kDamageOverTimeTask], surface, taskX, taskY);
}

// `slot` moves on only when a portrait is drawn, so things that are gone or have no icon leave no
// hole. With ten selected and the third gone, the eight portraits show numbers 1, 2 and 4 to 9.
void UnitView::DrawGroup(Surface& surface, int x, int y)
{
    GameInterface* gi = TheInterfaceContext().mInterface;
    if (!gi)
        return;
    int slot = 0;
    for (int i = 0; i < gi->GetSelectionCount() && slot < kPortraits; ++i)
    {
        const uint32_t id = gi->GetSelection()[i];
        const auto* object = dynamic_cast<const VObject*>(FindThing(id));
        Surface* icon = object ? object->GetIconBitmap() : nullptr;
        if (!icon)
            continue;
        const Rect& r = mPortraits[slot].rect;
        Blit(icon, surface, x + r.left, y + r.top);
        // Stored in the slot whose rectangle was just drawn, which is how PortraitAt leads a click
        // back to this unit.
        mPortraits[slot].id = id;
        Blit(gi->GetHealthFrame(HealthFrame(static_cast<float>(object->s.mCurHitPoints),
                                            static_cast<float>(object->s.mTotalHitPoints))),
             surface, x + r.left, y + r.top + ScaleY(33));
        ++slot;
    }
}
