// The interface's sprites in the world: the army colour, health bar and group number over each selected
// unit, and the icons of a unit's tasks and queued orders where they will take it.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "ai/AI.h"
#include "ai/Patrol.h"
#include "ai/Task.h"
#include "interface/InterfaceContext.h"
#include "common/renderer/RenderStateCache.h"
#include "common/renderer/Renderer.h"
#include "core/Debugger.h"
#include "interface/GameInterface.h"
#include "interface/UnitView.h"
#include "things/AnimatedSprite.h"
#include "things/Creature.h"
#include "world/GroundQuery.h"
#include "world/Order.h"
#include "world/VObject.h"
#include "world/World.h"
#include "world/WorldDraw.h"

namespace
{
constexpr float kSpriteSize = 0.1f;
constexpr float kDigitSize = 0.05f;
// An icon stands this far from its point toward the eye, this high above the ground there.
constexpr float kIconTowardEye = 5.0f;
constexpr float kIconAboveGround = 5.0f;
// Over a unit: the row's height above the top of its box, and the spacing of the row's sprites.
constexpr float kOverUnitLift = 4.0f;
constexpr float kOverUnitSpacing = 5.0f;

// The 8-bit form of a bitmap name: "kMoveTo.bmp" gives "kMoveTo8.bmp".
void EightBitName(const char* name, char* out, int size)
{
    // The "8" goes in before the last dot. A name without a dot gets "8.bmp" appended, and a
    // result longer than the buffer is cut to fit, with its terminating zero.
    const char* dot = std::strrchr(name, '.');
    const int stem = dot ? static_cast<int>(dot - name) : static_cast<int>(std::strlen(name));
    std::snprintf(out, static_cast<size_t>(size), "%.*s8%s", stem, name, dot ? dot : ".bmp");
}

// A failed load is only logged and the sprite is still returned, so a filled slot does not prove
// there is a picture. Mark() therefore checks HasMaterial() as well as the pointer.
std::unique_ptr<AnimatedSprite> MakeSprite(const char* name, float size, int option)
{
    auto sprite = std::make_unique<AnimatedSprite>();
    if (!sprite->Load(name, size, size, false, option, true))
        LogLine("GameInterface: no world sprite ", name);
    return sprite;
}

// The first argument to Draw is the direction from the sprite to the eye, which turns it to face
// the view. A null sprite draws nothing.
void DrawSprite(AnimatedSprite* sprite, const Vector3& eye, const Vector3& at)
{
    if (sprite)
        sprite->Draw(eye - at, at, -1);
}
}  // namespace

void GameInterface::CreateWorldSprites()
{
    char name[40];
    for (int army = 0; army < kArmySprites; ++army)
    {
        // The 8 after %d is literal, part of the name: army 3 loads "army38.bmp".
        std::snprintf(name, sizeof(name), "army%d8.bmp", army);
        mArmySprites[army] = MakeSprite(name, kSpriteSize, 0);
    }
    for (int step = 0; step < kHealthSprites; ++step)
    {
        // Two digits for the step, then the literal 8: step 4 loads "hb0048.bmp", step 14
        // "hb0148.bmp".
        std::snprintf(name, sizeof(name), "hb0%02d8.bmp", step);
        mHealthSprites[step] = MakeSprite(name, kSpriteSize, 1);
    }
    for (int digit = 0; digit < kDigitSprites; ++digit)
    {
        std::snprintf(name, sizeof(name), "hbnum0%d8.bmp", digit);
        mDigitSprites[digit] = MakeSprite(name, kDigitSize, 1);
    }
    for (int type = 0; type < kTaskSprites; ++type)
    {
        const char* icon = UnitView::TaskIconName(type);
        // A task type without an icon name leaves its slot null, which Mark() and DrawWorldIcon()
        // both accept.
        if (!icon)
            continue;
        EightBitName(icon, name, sizeof(name));
        mTaskSprites[type] = MakeSprite(name, kSpriteSize, 0);
    }
    // Registered last, so the halos find the slots already filled.
    SetStatusMarks(this);
}

void GameInterface::DestroyWorldSprites()
{
    // Withdrawn before the sprites are freed, because the halos get raw pointers into these
    // arrays. If another object has registered since, its registration stays.
    if (GetStatusMarks() == this)
        SetStatusMarks(nullptr);
    for (auto& sprite : mArmySprites)
        sprite.reset();
    for (auto& sprite : mHealthSprites)
        sprite.reset();
    for (auto& sprite : mDigitSprites)
        sprite.reset();
    for (auto& sprite : mTaskSprites)
        sprite.reset();
}

namespace
{
// N is deduced from the array, so the range check follows each array's own size. An index outside
// it, such as -1, gives null, as does an empty slot or a sprite without material.
template <int N>
AnimatedSprite* Mark(const std::unique_ptr<AnimatedSprite> (&sprites)[N], int32_t i)
{
    AnimatedSprite* sprite = i >= 0 && i < N ? sprites[i].get() : nullptr;
    return sprite && sprite->HasMaterial() ? sprite : nullptr;
}
}  // namespace

AnimatedSprite* GameInterface::OwnerMark(int32_t owner) const
{
    return Mark(mArmySprites, owner);
}

AnimatedSprite* GameInterface::StatusMark() const
{
    // The damage-over-time icon has no array of its own; it sits among the task icons under its
    // own type number.
    return Mark(mTaskSprites, UnitView::kDamageOverTimeTask);
}

AnimatedSprite* GameInterface::TaskMark(int32_t taskType) const
{
    return Mark(mTaskSprites, taskType);
}

AnimatedSprite* GameInterface::IdleMark() const
{
    return Mark(mTaskSprites, TaskHoldPosition);
}

AnimatedSprite* GameInterface::LevelMark(int32_t index) const
{
    // The index counts from 0 (full) to 14, one less than the panel's frame number.
    return Mark(mHealthSprites, index);
}

// The result goes straight to DrawWorldIcon(), which draws nothing for -1, so an order code not
// listed here simply shows no icon.
int GameInterface::QueuedOrderTask(int32_t code)
{
    switch (code)
    {
    case OrderAttack: return TaskAttackObject;
    case OrderGetRune: return TaskAcquireRune;
    case OrderBuild: return TaskBuildObject;
    case OrderCollect: return TaskCollectCrystal;
    case OrderGuardPosition: return TaskGuardPosition;
    case OrderGuardObject: return TaskGuardObject;
    case OrderHeal: return TaskHeal;
    case OrderMove:
    case OrderScatter: return TaskMoveToPosition;
    case OrderPatrol: return TaskPatrol;
    case OrderHoldPosition: return TaskHoldPosition;
    default: return -1;
    }
}

Vector3 GameInterface::WorldIconPoint(const Vector3& point, const Vector3& eye, const GroundQuery* ground)
{
    Vector3 toward = eye - point;
    const float length = toward.Length();
    // With the point at the origin and the eye at (30, 0, 40), the distance is 50 and the icon
    // moves to (3, 0, 4). An eye exactly on the point would divide by zero, so the point is kept.
    Vector3 at = length > 0.0f ? point + toward * (kIconTowardEye / length) : point;
    if (ground)
        at.z = ground->GetHeight(at.x, at.y) + kIconAboveGround;
    return at;
}

void GameInterface::OverUnitPoints(const VObject& thing, const Vector3& eye, Vector3& army, Vector3& health,
                                   Vector3& digit)
{
    const Vector3 position = thing.GetPosition();
    const float top = thing.mModelBounds.GetMax().z;
    health = position + Vector3(0.0f, 0.0f, top + kOverUnitLift);
    // Level and across the view, to the eye's left: the army colour there, the number on the right.
    Vector3 across(eye.y - health.y, health.x - eye.x, 0.0f);
    // The offset is the level eye direction turned by 90 degrees: for an eye 100 units toward -y,
    // across becomes (-5, 0, 0). An eye straight above leaves no level direction, so the x axis is
    // used.
    const float length = std::sqrt(across.x * across.x + across.y * across.y);
    across = length > 0.0f ? across * (kOverUnitSpacing / length) : Vector3(kOverUnitSpacing, 0.0f, 0.0f);
    army = health + across;
    digit = health - across;
}

void GameInterface::DrawWorldIcon(int taskType, const Vector3& point)
{
    if (taskType < 0 || taskType >= kTaskSprites || !mTaskSprites[taskType])
        return;
    const Vector3& eye = GetDrawEye();
    DrawSprite(mTaskSprites[taskType].get(), eye, WorldIconPoint(point, eye, GetGroundQuery()));
}

void GameInterface::DrawQueueIcons(const Creature& creature)
{
    // Nothing is drawn for a creature whose brain is not an AI, or while its damage-over-time
    // timer runs.
    const AI* brain = AsAI(creature.GetBrain());
    if (!brain || creature.mDamageOverTimeTimer > 0.0f)
        return;
    // Shared by all tasks, and read only after GetTargetPosition() has returned true.
    Vector3 point;
    for (const auto& task : brain->GetTasks())
    {
        if (const auto* patrol = dynamic_cast<const Patrol*>(task.get()))
        {
            // A patrol shows one icon at each of its waypoints.
            for (const auto& leg : patrol->mRoute)
                if (leg && leg->GetTargetPosition(point))
                    DrawWorldIcon(patrol->GetType(), point);
        }
        else if (task && task->GetTargetPosition(point))
            DrawWorldIcon(task->GetType(), point);
    }
    // A queued order is not a task yet, so its code is translated to the matching task type and
    // its stored position is used.
    for (const auto& order : brain->GetOrders())
        if (order)
            DrawWorldIcon(QueuedOrderTask(order->code), order->position);
}

void GameInterface::DrawUnitSprites()
{
    const World* world = TheInterfaceContext().mWorld;
    if (!world || mSelection.empty())
        return;
    const Vector3& eye = GetDrawEye();
    RenderStateCache& states = TheRenderer().mRenderStateCache;
    // The color key state is saved here and put back after the loop. The early return comes before
    // the change, so no path leaves it altered.
    const RenderStateColorKey colorKey = states.mColorKey;
    states.SetColorKey(RenderStateColorKeyOn);
    for (uint32_t id : mSelection)
    {
        // The selection holds ids, so each is looked up again on every draw; one that finds no
        // VObject, or an inactive one, is skipped.
        const auto* thing = dynamic_cast<const VObject*>(world->FindThing(static_cast<int32_t>(id)));
        if (!thing || !thing->IsActive())
            continue;
        Vector3 army;
        Vector3 health;
        Vector3 digit;
        OverUnitPoints(*thing, eye, army, health, digit);
        const int owner = thing->GetPlayerId();
        if (owner >= 0 && owner < kArmySprites)
            DrawSprite(mArmySprites[owner].get(), eye, army);
        if (thing->s.mTotalHitPoints > 0)
        {
            const int frame = UnitView::HealthFrame(static_cast<float>(thing->s.mCurHitPoints),
                                                    static_cast<float>(thing->s.mTotalHitPoints));
            // Frames run from 1 (full) to 15 (empty) and the array from 0, so a full bar uses slot
            // 0.
            DrawSprite(mHealthSprites[frame - 1].get(), eye, health);
        }
        // Group 0 means no group here and shows no number.
        if (thing->mGroup >= 1 && thing->mGroup < kDigitSprites)
            DrawSprite(mDigitSprites[thing->mGroup].get(), eye, digit);
    }
    states.SetColorKey(colorKey);
}
