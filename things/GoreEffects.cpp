/*
 * Draws and moves halos, flying gibs and sprays of blood. A spawned clone is empty until its
 * starter method (Setup, Launch or Start) has loaded sprites and filled in its state; after that,
 * ticks move it and the draw methods show it. Halo looks up its target by id on each tick and
 * draw, and removes itself when the target is gone. Gibs throws chunks that bounce on the ground,
 * and each landing spawns a BloodyBits through the free function at the end. Colours 0 to 3 index
 * the parallel tables of models, splats and droplets.
 */
#include "things/GoreEffects.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <string>

#include "common/renderer/Renderer.h"
#include "models/Model.h"
#include "server/ServerFacade.h"
#include "things/Creature.h"
#include "things/EffectsCommon.h"
#include "things/StatusMarks.h"
#include "world/Brain.h"
#include "world/EffectTextures.h"
#include "world/GroundQuery.h"
#include "world/ThingMessage.h"
#include "world/World.h"

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kSplatHalfSize = 24.0f;
constexpr uint32_t kFullSizeKind = 0x1000;  // creatures
constexpr uint32_t kAllyMask = 2;           // the alliance that spares a unit
constexpr float kMarkSpacing = 5.0f;        // a mark's width

// This table and the two below share one index, the colour, so their rows must stay in the same
// order.
const char* const kChunkModels[4] = {"gibs\\greenchunk", "gibs\\bluechunk", "gibs\\redchunk",
                                     "gibs\\humanchunk"};
const char* const kSplats[4] = {"green_blood", "blue_blood", "red_blood", "scorch"};
const char* const kDroplets[4] = {"green_particles", "blue_particles", "red_particles", "white_particles"};

// The colour must already lie between 0 and 3; Gibs::Launch and BloodyBits::Start both clamp it
// before calling.
void LoadSplat(GroundSprite& splat, int32_t colour)
{
    char file[64];
    splat.Init(EffectTextureName(kSplats[colour], file, sizeof file), kSplatHalfSize, kSplatHalfSize, false);
}

}  // namespace

// ---- Halo

Halo::Halo()
{
    GameThing::s.SetFlagsWord(GameThing::s.GetFlagsWord() | kFlagBit);
}

// The spark pool and its sprite belong to unique pointers and are not copied. A clone has neither
// until Setup makes them, which is why Follow and Draw test mSparks.
Halo::Halo(const Halo& other)
    : SpecialFx(other),
      mRingSprite(other.mRingSprite),
      mOwner(other.mOwner),
      mStyle(other.mStyle),
      mbOwnStyle(other.mbOwnStyle),
      mTargetId(other.mTargetId),
      mRadius(other.mRadius)
{
}

GameThing* Halo::Clone() const
{
    return new (std::nothrow) Halo(*this);
}

// Needs the spark sprite and pool that Setup creates. Owner and radius are stored here so that
// Follow can tell when the look is out of date.
void Halo::Rebuild(int32_t owner, float radius, const Vector3& centre, const Vector3& viewer)
{
    mOwner = owner;
    mRadius = radius;
    // Owners 2, 3 and 4 have art of their own; any other value, 0 included, falls back to the
    // first army's names.
    const int army = owner >= 2 && owner <= 4 ? owner : 1;
    const std::string spark = "army" + std::to_string(army) + "_particle";
    const std::string ring = "army" + std::to_string(army) + "ring";
    char file[64];
    mSparkSprite->Load(EffectTextureName(spark.c_str(), file, sizeof file), 0.05f, 0.05f, false, 0, true);
    mSparkSprite->SetAnimation(0.35f, 1, 1);
    mRingSprite.Load(EffectTextureName(ring.c_str(), file, sizeof file), radius * 0.12f, radius * 0.12f,
                     false, 0, false);
    mRingSprite.SetAnimation(0.35f, 1, 1);
    // A new shape replaces the pool: a level-up that grows the unit leaves no stray sparks behind.
    mSparks->SetSprite(mSparkSprite.get());
    // The number of sparks follows the detail factor: 0.5 gives 5. They lie at 1.8 times the
    // radius, so a unit of radius 50 gets a sphere of 90.
    mSparks->SetShape(1, static_cast<int32_t>(effects::DetailFactor() * 10.0f), 1, nullptr, centre, viewer,
                      radius * 1.8f);
    mSparks->SetLifeTime(0.5f);
    mSparks->EmitAll();
    ++mRebuilds;
}

void Halo::Setup(int32_t owner, int32_t targetId, int32_t style)
{
    mOwner = owner;
    mTargetId = targetId;
    mStyle = style;
    // Remembers that style 2 was asked for, so that Follow does not overwrite it with the global
    // style.
    mbOwnStyle = style == 2;
    mSparks = std::make_unique<SpriteSphere>();
    mSparkSprite = std::make_unique<AnimatedSprite>();
    World* world = effects::CurrentWorld();
    GameThing* target = world ? world->FindThing(targetId) : nullptr;
    // GetViewer leaves its argument alone without a camera, so the halo's own position is the
    // fallback.
    Vector3 viewer = GetPosition();
    effects::GetViewer(viewer);
    float r = 10.0f;
    Vector3 centre = GetPosition();
    if (target)
    {
        // Things other than creatures get a tighter halo: a radius of 50 counts as 30. Follow uses
        // the same formula and must keep doing so, or it would rebuild on each tick.
        r = target->GetCollisionRadius() * (target->IsKind(kFullSizeKind) ? 1.0f : 0.6f);
        centre = target->GetPosition();
    }
    Rebuild(owner, r, centre, viewer);
}

void Halo::Follow(float dt)
{
    World* world = effects::CurrentWorld();
    GameThing* target = world ? world->FindThing(mTargetId) : nullptr;
    // A halo that has not been through Setup has no sparks to move; in the two status mark styles
    // it still goes away with its target.
    if (!mSparks)
    {
        if ((mStyle == 3 || mStyle == 4) && (!target || !target->IsActive()))
            RemoveObject(static_cast<uint32_t>(GetLocalPlayerIndex()),
                         static_cast<uint32_t>(GameThing::s.mId));
        return;
    }
    Vector3 viewer = GetPosition();
    if (effects::GetViewer(viewer))
        mSparks->SetFacing(viewer);
    // The halo ends itself when its target has gone or is inactive, so whoever holds its id has to
    // look it up again.
    if (!target || !target->IsActive())
    {
        RemoveObject(static_cast<uint32_t>(GetLocalPlayerIndex()), static_cast<uint32_t>(GameThing::s.mId));
        return;
    }
    if (mStyle == 1)
    {
        mSparks->MoveTo(target->GetPosition());
        mSparks->Update(dt);
    }
    SetPosition(target->GetPosition());
    UpdateCollisionCenter();
    const float r = target->GetCollisionRadius() * (target->IsKind(kFullSizeKind) ? 1.0f : 0.6f);
    // An exact comparison of floats works here because an unchanged unit yields the very same
    // value. A new owner or a new size rebuilds the sprites.
    if (target->GetPlayerId() != mOwner || r != mRadius)
        Rebuild(target->GetPlayerId(), r, target->GetPosition(), viewer);
    // Taken afresh on each tick, so a change of the setting reaches halos that already exist.
    if (!mbOwnStyle)
        mStyle = gSpecialFxStyle;
}

int32_t Halo::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    if (IsTick(id))
    {
        SpecialFx::HandleMessage(id, payload, extra);
        Follow(Seconds(payload));
        return 0;
    }
    return SpecialFx::HandleMessage(id, payload, extra);
}

void Halo::Draw()
{
    World* world = effects::CurrentWorld();
    GameThing* target = world ? world->FindThing(mTargetId) : nullptr;
    Vector3 viewer;
    if (!target || !effects::GetViewer(viewer))
        return;
    // A unit hidden from this player shows no mark of any style either.
    if (auto* seen = dynamic_cast<VObject*>(target); seen && !seen->IsVisibleToLocalPlayer())
        return;
    // Handled before the owner test below, because DrawStatusMarks checks the owner's range
    // itself.
    if (mStyle == 3 || mStyle == 4)
    {
        DrawStatusMarks(*target, viewer);
        return;
    }
    if (mOwner == 0)
        return;
    if (mStyle == 1 && mSparks)
        mSparks->RenderSprites();
    else if (mStyle == 2)
    {
        const Vector3 at = target->GetPosition();
        // Pushed 5 units away from the viewer along the line of sight, so the ring stands behind
        // the unit instead of cutting through it.
        const Vector3 behind = at + (at - viewer).Normalized() * 5.0f;
        mRingSprite.Draw(viewer - behind, behind, -1);
    }
}

// Chooses one mark by priority: lasting damage first, then the task at the front of the brain,
// then idle. It returns null for things that are no creature and for units neither owned by the
// local player nor allied, so their activity is not shown.
AnimatedSprite* Halo::ActivityMark(const GameThing& target, const StatusMarks& marks)
{
    const auto* creature = target.IsKind(ThingKind::Creature) ? dynamic_cast<const Creature*>(&target) : nullptr;
    if (!creature)
        return nullptr;
    const int32_t local = GetLocalPlayerIndex();
    const int32_t owner = target.GetPlayerId();
    if (owner != local && !ArePlayersAllied(local, owner, kAllyMask))
        return nullptr;
    if (creature->mDamageOverTimeTimer > 0.0f)
        return marks.StatusMark();
    const Brain* brain = creature->GetBrain();
    // A creature without a brain counts as task -1 and so gets the idle mark.
    if (const int32_t task = brain ? brain->FrontTaskType() : -1; task >= 0)
        return marks.TaskMark(task);
    return marks.IdleMark();
}

void Halo::DrawStatusMarks(const GameThing& target, const Vector3& viewer)
{
    const StatusMarks* marks = GetStatusMarks();
    const int32_t owner = target.GetPlayerId();
    if (!marks || owner < 1 || owner > 4)
        return;
    // The marks stand in a row over the unit's head (its body never hides them), a mark's width apart.
    Vector3 at = target.GetPosition();
    // Twice the height of the centre is about the top of the body.
    at.z += 2.0f * target.GetCollisionCenterHeight();
    const Vector3 place = at + (at - viewer).Normalized() * 5.0f;
    const Vector3 toViewer = viewer - place;
    // The cross product with the up axis gives a level direction square to the view, so the row
    // stays horizontal on the screen as the camera turns.
    const Vector3 across = toViewer.Cross(Vector3(0.0f, 0.0f, 1.0f)).Normalized() * kMarkSpacing;
    // Each mark has a fixed place: owner at -5, activity at 0, level at +5. A missing one leaves
    // its gap, as the middle does in style 3.
    AnimatedSprite* shown[3] = {marks->OwnerMark(owner), mStyle == 4 ? ActivityMark(target, *marks) : nullptr,
                                nullptr};
    if (const auto* seen = dynamic_cast<const VObject*>(&target))
        shown[2] = marks->LevelMark(LevelMarkIndex(seen->VObject::s.mCurHitPoints, seen->VObject::s.mTotalHitPoints));
    for (int i = 0; i < 3; ++i)
        if (shown[i])
            shown[i]->Draw(toViewer, place + across * static_cast<float>(i - 1), -1);
}

// ---- Gibs

Gibs::Gibs()
{
    GameThing::s.SetFlagsWord(GameThing::s.GetFlagsWord() | kFlagBit);
}

Gibs::Gibs(const Gibs& other) : SpecialFx(other), mColour(other.mColour), mScale(other.mScale) {}

GameThing* Gibs::Clone() const
{
    return new (std::nothrow) Gibs(*this);
}

// Prepares the chunks and throws them from the current position, so the thing must be placed
// first. A second call starts over, since all chunk slots are reset.
void Gibs::Launch(int32_t colour, int32_t count, float scale)
{
    // The colour comes from records (a scenery's death effect): held to the four rows of looks.
    mColour = std::clamp(colour, 0, 3);
    LoadSplat(mSplat, mColour);
    mModel = effects::LoadModel(kChunkModels[mColour]);
    // Extra gore overrides the caller's count. Low detail then takes one off, and the clamp keeps
    // at least one: a count of 5 becomes 4, and a count of 1 drops to 0 and comes back to 1.
    int32_t chunks = effects::HighGibs() ? kMaxChunks : count;
    if (effects::DetailFactor() < 0.5f)
        --chunks;
    chunks = std::clamp(chunks, 1, kMaxChunks);
    mChunkCount = chunks;
    // A random first heading turns the whole ring, so two bursts do not look alike.
    float angle = effects::Spread(0.0f, kPi);
    for (int32_t i = 0; i < kMaxChunks; ++i)
    {
        Chunk& chunk = mChunks[i];
        chunk = Chunk{};
        if (i >= chunks)
            continue;
        chunk.active = true;
        chunk.position = GetPosition();
        // Each chunk strays up to 20 degrees from its even share of the circle. The stray is not
        // added to angle, so it does not build up: five chunks stay about 72 degrees apart.
        const float a = angle + effects::Spread(0.0f, kPi / 9.0f);
        chunk.velocity = Vector3(70.0f * std::sin(a), 70.0f * std::cos(a), 140.0f);
        chunk.spinAxis =
            Vector3(effects::Spread(0.0f, 1.0f), effects::Spread(0.0f, 1.0f), effects::Spread(0.0f, 1.0f));
        angle += 2.0f * kPi / static_cast<float>(chunks);
    }
    SpawnExplosion(GetPosition(), mColour, scale * 0.02f);
    mScale = scale;
}

int32_t Gibs::ActiveChunks() const
{
    int32_t n = 0;
    for (const Chunk& chunk : mChunks)
        n += chunk.active ? 1 : 0;
    return n;
}

void Gibs::Step(float dt)
{
    const GroundQuery* ground = GetGroundQuery();
    // Each chunk counts its own bounces.
    const int32_t bounceLimit = effects::HighGibs() ? 16 : 8;
    for (Chunk& chunk : mChunks)
    {
        if (!chunk.active)
            continue;
        // The fall is 392.4 units per second squared, so a chunk thrown up at 140 climbs about 25
        // units in some 0.36 seconds. Speed is changed before position, so the new speed already
        // counts in this step.
        chunk.velocity.z -= 9.81f * 40.0f * dt;
        chunk.position = chunk.position + chunk.velocity * dt;
        const float height = ground ? ground->GetHeight(chunk.position.x, chunk.position.y) : 0.0f;
        if (height >= chunk.position.z)
        {
            // Put back on the surface before the blood is spawned, so that the blood does not
            // start below ground.
            chunk.position.z = height;
            if (SpawnBloodyBits(chunk.position, mColour, 1, 0.0f))
                ++mBloodSpawned;
            mbSplat = true;
            // Gives back 60 percent of the landing speed less 2.8. On level ground a fall at 140
            // rebounds at about 81.2, then 45.9, then 24.8, which is below the limit of 35 and
            // ends the flight.
            chunk.velocity.z = chunk.velocity.z * -0.6f - 140.0f * 0.02f;
            ++chunk.bounces;
            if (std::fabs(chunk.velocity.z) < 140.0f * 0.25f || chunk.bounces >= bounceLimit)
            {
                chunk.velocity = Vector3(0.0f, 0.0f, 0.0f);
                // An inactive chunk keeps its place and turn. Draw goes by mChunkCount and not by
                // this flag, so the chunk stays visible where it came to rest.
                chunk.active = false;
                continue;
            }
        }
        // The small turn is multiplied on the left of the current orientation, adding this step's
        // share of the spin about the chunk's own random axis.
        chunk.orientation = Quat(chunk.spinAxis, 10.0f * dt) * chunk.orientation;
    }
}

int32_t Gibs::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    if (IsTick(id))
    {
        SpecialFx::HandleMessage(id, payload, extra);
        Step(Seconds(payload));
        return 0;
    }
    return SpecialFx::HandleMessage(id, payload, extra);
}

void Gibs::Draw()
{
    if (!mModel)
        return;
    const float size = mScale * 0.001f;
    for (int32_t i = 0; i < mChunkCount; ++i)
    {
        const Vector3 scale(VObject::s.mScale.x * size, VObject::s.mScale.y * size,
                            VObject::s.mScale.z * size);
        mModel->DrawAt(mChunks[i].position, mChunks[i].orientation, scale, ModelDrawAll);
    }
}

void Gibs::DrawOverlay()
{
    // The splat lies at the position of the Gibs thing itself, where the burst began, not under
    // the chunks.
    mSplat.Draw(GetPosition(), VObject::s.mOrientation, 0.5f, 0.5f);
}

// ---- BloodyBits

BloodyBits::BloodyBits()
{
    mFountain.SetSprite(&mSprite);
}

BloodyBits::BloodyBits(const BloodyBits& other)
    : SpecialFx(other), mSprite(other.mSprite), mSplatFlag(other.mSplatFlag)
{
    // The fountain holds a pointer to a sprite, so a copy must point it at its own; otherwise it
    // would depend on the sprite of the thing it was cloned from.
    mFountain.SetSprite(&mSprite);
}

GameThing* BloodyBits::Clone() const
{
    return new (std::nothrow) BloodyBits(*this);
}

void BloodyBits::Start(int32_t colour, int32_t splat, float heightOffset)
{
    const int32_t c = std::clamp(colour, 0, 3);
    Vector3 at = GetPosition();
    at.z += heightOffset;
    // The raised point becomes the thing's own position, which DrawOverlay uses as well.
    SetPosition(at);
    char file[64];
    const char* name = c == 3 ? "white_particles.tga" : EffectTextureName(kDroplets[c], file, sizeof file);
    mSprite.Load(name, 0.05f, 0.05f, false, 0, true);
    mSprite.SetAnimation(0.35f, 1, 1);
    const float f = effects::DetailFactor();
    Transform place(VObject::s.mOrientation);
    mFountain.SetSprite(&mSprite);
    // Both numbers follow the detail factor and are cut to whole ones: 0.5 gives 6 and 5.
    mFountain.SetShape(0, static_cast<int32_t>(f * 12.0f), static_cast<int32_t>(f * 10.0f), &place, at,
                       Vector3(0.0f, 0.0f, 1.0f), 90.0f);
    mFountain.SetSpeed(50.0f, 10.0f);
    mFountain.SetLifeTime(1.0f);
    // A pull of 3531.6, nine times that on the gib chunks, so the drops fall back quickly within
    // their one second of life.
    mFountain.SetAcceleration(Vector3(0.0f, 0.0f, -9.81f * 360.0f));
    mFountain.EmitAll();
    // The splat sprite is loaded just when it is asked for; DrawOverlay tests this flag so as not
    // to draw an unloaded one.
    mSplatFlag = splat;
    if (splat)
        LoadSplat(mSplat, c);
}

int32_t BloodyBits::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    if (IsTick(id))
    {
        SpecialFx::HandleMessage(id, payload, extra);
        effects::UpdateFacingViewer(mFountain, Seconds(payload));
        return 0;
    }
    return SpecialFx::HandleMessage(id, payload, extra);
}

void BloodyBits::Draw()
{
    mFountain.RenderSprites();
}

void BloodyBits::DrawOverlay()
{
    if (mSplatFlag)
        mSplat.Draw(GetPosition(), VObject::s.mOrientation, 0.5f, 0.5f);
}

// Spawning only clones the template, so Start must follow to load the sprite and emit the drops.
// The result is null when the spawn fails, and Gibs::Step counts just the sprays that were made.
BloodyBits* SpawnBloodyBits(const Vector3& at, int32_t colour, int32_t splat, float heightOffset)
{
    auto* bits = dynamic_cast<BloodyBits*>(effects::SpawnLocal("BloodyBits", at));
    if (bits)
        bits->Start(colour, splat, heightOffset);
    return bits;
}
