/*
 * Sets up and runs the particle effects of fountains, chimneys and building work. A set-up call
 * (Start, Prepare or Setup) loads the sprites, reads the thing's position and orientation at that
 * moment, scales particle counts by the detail factor and starts the fountains; a thing that moves
 * afterwards needs the call again. Ticks then advance the fountains even when the detail factor is
 * too low for Draw to show them. Zots runs its Setup itself on arrival, from the building kind it
 * saved or copied, while the other two wait for their callers. Fountains use sprites held in the
 * same object, so constructors and copies link them.
 */
#include "things/SprayEffects.h"

#include <algorithm>
#include <new>

#include "common/math/Quat.h"
#include "core/Buffer.h"
#include "server/ServerFacade.h"
#include "things/EffectsCommon.h"
#include "world/ThingCursor.h"
#include "world/ThingMessage.h"
#include "world/World.h"

namespace
{
Transform PlaceOf(const VObject& thing)
{
    Transform t(thing.VObject::s.mOrientation);
    t.AddTranslation(thing.GetPosition());
    return t;
}

void LoadParticles(AnimatedSprite& sprite, int32_t colour)
{
    static const char* const kNames[4] = {"green_particles", "blue_particles", "red_particles",
                                          "napalm_head"};
    char file[64];
    // Held to the four names, so an odd colour takes the nearest end: -1 loads green and 7 the
    // napalm head.
    const int32_t c = std::clamp(colour, 0, 3);
    // The napalm head has only its alpha texture.
    const char* name = c == 3 ? "napalm_head.tga" : EffectTextureName(kNames[c], file, sizeof file);
    sprite.Load(name, 0.05f, 0.05f, false, 0, true);
    sprite.SetAnimation(0.35f, 1, 1);
}

// One smoke column: where it starts in the thing's own frame, and the radius and half angle handed
// to the fountain's shape. Kind n is row n - 1, so kind 4 uses the offset (-1.5, -5.5, 42).
struct SmokeKind
{
    Vector3 offset;
    float radius;
    float halfAngle;
};
constexpr SmokeKind kSmokeKinds[6] = {
    {{-19.8f, 35.1f, 49.5f}, 2.0f, 20.0f}, {{-18.0f, 27.0f, 75.0f}, 2.0f, 20.0f},
    {{-19.5f, 34.5f, 99.0f}, 2.0f, 20.0f}, {{-1.5f, -5.5f, 42.0f}, 1.0f, 10.0f},
    {{0.0f, 0.0f, 50.0f}, 5.0f, 35.0f},    {{5.6f, -5.0f, 50.0f}, 1.0f, 10.0f},
};

// Zots by building kind: colours, stream speed and the points in the building's frame (fitted to the demo
// buildings: corners and rims of their bodies), the last point the blast.
struct ZotsKind
{
    int32_t mainColour;
    int32_t streamColour;
    // The number of cones. The blast is stored right after them at index points, so a row can have
    // at most 7 cones in the 8 places of the array, as the third row does.
    int32_t points;
    float streamSpeed;
    Vector3 at[8];
};
const ZotsKind kZotsKinds[6] = {
    {0,
     3,
     4,
     150.0f,
     {{30.4f, -50.54f, 38.0f},
      {30.4f, 50.54f, 38.0f},
      {-30.4f, 50.54f, 38.0f},
      {-30.4f, -50.54f, 38.0f},
      {0.0f, 0.0f, 70.0f}}},
    {0,
     3,
     6,
     150.0f,
     {{11.4f, -19.0f, 66.5f},
      {22.0f, 0.0f, 60.0f},
      {11.4f, 19.0f, 66.5f},
      {-11.4f, 19.0f, 66.5f},
      {-22.0f, 0.0f, 60.0f},
      {-11.4f, -19.0f, 66.5f},
      {0.0f, 0.0f, 90.0f}}},
    {0,
     3,
     7,
     150.0f,
     {{40.0f, 0.0f, 45.0f},
      {25.0f, 31.0f, 45.0f},
      {-9.0f, 39.0f, 45.0f},
      {-36.0f, 17.0f, 45.0f},
      {-36.0f, -17.0f, 45.0f},
      {-9.0f, -39.0f, 45.0f},
      {25.0f, -31.0f, 45.0f},
      {0.0f, 0.0f, 80.0f}}},
    {0, 0, 2, 30.0f, {{15.0f, 0.0f, 20.0f}, {-15.0f, 0.0f, 20.0f}, {0.0f, 0.0f, 30.0f}}},
    {1, 1, 2, 30.0f, {{15.0f, 0.0f, 20.0f}, {-15.0f, 0.0f, 20.0f}, {0.0f, 0.0f, 30.0f}}},
    {2, 2, 2, 30.0f, {{15.0f, 0.0f, 20.0f}, {-15.0f, 0.0f, 20.0f}, {0.0f, 0.0f, 30.0f}}},
};
}  // namespace

// ---- FountainSpray

FountainSpray::FountainSpray()
{
    mFountain.SetSprite(&mSprite);
}

// mPartnerId is left out on purpose of ownership: the second column belongs to the source, and a
// copy holding its id would remove it when the copy itself is removed.
FountainSpray::FountainSpray(const FountainSpray& other)
    : SpecialFx(other),
      mSprite(other.mSprite),
      mFountain(other.mFountain),
      mColour(other.mColour),
      mSmokeKind(other.mSmokeKind)
{
    mFountain.SetSprite(&mSprite);
}

GameThing* FountainSpray::Clone() const
{
    return new (std::nothrow) FountainSpray(*this);
}

void FountainSpray::Start(int32_t colour)
{
    mColour = colour;
    // Colours other than 0 and 1 become 2 here, so LoadParticles never gets the 3 that would
    // choose the napalm head. mColour keeps the number as it was given.
    LoadParticles(mSprite, colour == 0 || colour == 1 ? colour : 2);
    const float f = effects::DetailFactor();
    // The column runs from 10 to 25 above the thing's position.
    const Vector3 start = GetPosition() + Vector3(0.0f, 0.0f, 10.0f);
    const Vector3 end = start + Vector3(0.0f, 0.0f, 15.0f);
    const Transform place = PlaceOf(*this);
    mFountain.SetSprite(&mSprite);
    mFountain.SetShape(1, static_cast<int32_t>(f * 150.0f), 1, &place, start, end, 10.0f, 40.0f);
    mFountain.SetSpeed(10.0f, 8.0f);
    // Detail shortens the life as well as the count: a factor of 0.5 gives 75 particles that live
    // 2.5 seconds.
    mFountain.SetLifeTime(f * 5.0f);
    mFountain.EmitAll();
}

void FountainSpray::Prepare(int32_t smokeKind)
{
    char file[64];
    mSprite.Load(EffectTextureName("smoke_grey_anim", file, sizeof file), 0.07f, 0.07f, false, 0, true);
    mSprite.SetAnimation(5.0f, 3, 3);
    mSmokeKind = smokeKind;
    // A kind outside 1..6 smokes like kind 1, though mSmokeKind keeps the number given.
    const SmokeKind& kind = kSmokeKinds[smokeKind >= 1 && smokeKind <= 6 ? smokeKind - 1 : 0];
    // The offset turns with the thing, so the smoke stays at its chimney whatever way the building
    // faces. The column itself is not turned and rises 5 straight up.
    const Vector3 start = GetPosition() + VObject::s.mOrientation.Rotate(kind.offset);
    const Vector3 end = start + Vector3(0.0f, 0.0f, 5.0f);
    const float f = effects::DetailFactor();
    const Transform place = PlaceOf(*this);
    mFountain.SetSprite(&mSprite);
    mFountain.SetShape(1, static_cast<int32_t>(f * 80.0f), 1, &place, start, end, kind.radius,
                       kind.halfAngle);
    mFountain.SetSpeed(5.0f, 2.0f);
    mFountain.SetLifeTime(f * 6.0f);
    mFountain.EmitAll();
    // The partner is made once: a second call with kind 4 finds mPartnerId set and spawns no more.
    // If the world, the prototype or the spawn is lacking, the id stays 0 and this column smokes
    // alone.
    if (smokeKind == 4 && mPartnerId == 0)
    {
        World* world = effects::CurrentWorld();
        const GameThing* prototype = world ? world->FindPrototype("FountainSpray") : nullptr;
        auto* partner =
            prototype ? dynamic_cast<FountainSpray*>(world->Spawn(prototype, GetPosition())) : nullptr;
        if (partner)
        {
            // The partner's turn must be in place before its Prepare, which rotates the offset by
            // it. Kind 6 asks for no partner, so the calls end there.
            partner->SetHeading(VObject::s.mHeading);
            partner->VObject::s.mOrientation = VObject::s.mOrientation;
            partner->Prepare(6);
            mPartnerId = partner->GetId();
        }
    }
}

int32_t FountainSpray::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    if (IsTick(id))
    {
        SpecialFx::HandleMessage(id, payload, extra);
        effects::UpdateFacingViewer(mFountain, Seconds(payload));
        return 0;
    }
    if (id == ThingMsgRemoved)
    {
        mFountain.Deactivate();
        // The second column is a thing of its own and would stay behind, so its removal is
        // requested here. Clearing the id afterwards keeps a repeated removal message from asking
        // twice.
        if (mSmokeKind == 4 && mPartnerId != 0)
            RemoveObject(static_cast<uint32_t>(GetLocalPlayerIndex()), static_cast<uint32_t>(mPartnerId));
        mPartnerId = 0;
    }
    return SpecialFx::HandleMessage(id, payload, extra);
}

void FountainSpray::Draw()
{
    if (effects::DetailFactor() > 0.1f)
        mFountain.RenderSprites();
}

// ---- Debris

Debris::Debris()
{
    mViewFlags |= kViewBit;
    mFountain.SetSprite(&mSprite);
}

Debris::Debris(const Debris& other) : SpecialFx(other), mSprite(other.mSprite), mFountain(other.mFountain)
{
    mViewFlags |= kViewBit;
    mFountain.SetSprite(&mSprite);
}

GameThing* Debris::Clone() const
{
    return new (std::nothrow) Debris(*this);
}

void Debris::Start()
{
    char file[64];
    mSprite.Load(EffectTextureName("smoke_grey_anim", file, sizeof file), 0.2f, 0.2f, false, 0, true);
    // With so long a duration the picture hardly changes during the 3 seconds that a puff lives.
    mSprite.SetAnimation(1000.0f, 3, 3);
    const float f = effects::DetailFactor();
    const Transform place = PlaceOf(*this);
    mFountain.SetSprite(&mSprite);
    // Both numbers are cut to whole ones: a detail factor of 0.5 gives 50 and 1, and 0.3 gives 30
    // and 0.
    mFountain.SetShape(1, static_cast<int32_t>(f * 100.0f), static_cast<int32_t>(f * 3.0f), &place,
                       GetPosition(), Vector3(0.0f, 0.0f, 1.0f), 90.0f);
    mFountain.SetSpeed(10.0f, 5.0f);
    mFountain.SetLifeTime(3.0f);
    // Upward acceleration makes the smoke rise faster as it ages.
    mFountain.SetAcceleration(Vector3(0.0f, 0.0f, 490.5f));
    mFountain.EmitAll();
}

int32_t Debris::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    if (IsTick(id))
    {
        SpecialFx::HandleMessage(id, payload, extra);
        effects::UpdateFacingViewer(mFountain, Seconds(payload));
        mSprite.Advance(Seconds(payload));
        return 0;
    }
    return SpecialFx::HandleMessage(id, payload, extra);
}

void Debris::Draw()
{
    if (effects::DetailFactor() > 0.2f)
        mFountain.RenderSprites();
}

// ---- Zots

Zots::Zots()
{
    GameThing::s.SetFlagsWord(GameThing::s.GetFlagsWord() | 0x1000000u);
    Relink();
}

// Cones, stream, cone count and points are not copied. A copy therefore has no cones until Setup
// builds them from the copied building kind, which happens on arrival.
Zots::Zots(const Zots& other)
    : SpecialFx(other),
      mConeSprite(other.mConeSprite),
      mRingSprite(other.mRingSprite),
      mBlastSprite(other.mBlastSprite),
      mStreamSprite(other.mStreamSprite),
      mMainColour(other.mMainColour),
      mStreamColour(other.mStreamColour),
      mStreamSpeed(other.mStreamSpeed),
      mBuildingKind(other.mBuildingKind)
{
    Relink();
}

// Points the stream and the cones at this object's own sprites. All ten cones are linked, not just
// those in use, so a later kind with more points finds them ready.
void Zots::Relink()
{
    mStream.SetSprite(&mStreamSprite);
    for (auto& cone : mCones)
        cone.SetSprite(&mConeSprite);
}

GameThing* Zots::Clone() const
{
    return new (std::nothrow) Zots(*this);
}

void Zots::Setup(int32_t buildingKind)
{
    mBuildingKind = buildingKind;
    // Kind n is row n - 1, and the default kind 0 falls back to the first row.
    const ZotsKind& kind = kZotsKinds[buildingKind >= 1 && buildingKind <= 6 ? buildingKind - 1 : 0];
    mMainColour = kind.mainColour;
    mStreamColour = kind.streamColour;
    mConeCount = std::min(kind.points, kMaxCones);
    mStreamSpeed = kind.streamSpeed;
    const Transform place = PlaceOf(*this);
    // The points are turned and moved into the world once, here. For kind 2 the six cones take
    // entries 0 to 5 and the blast entry 6, which is 90 above the position when the building is
    // upright.
    for (int32_t i = 0; i < mConeCount; ++i)
        mConePoints[i] = place.TransformPoint(kind.at[i]);
    mBlastPoint = place.TransformPoint(kind.at[mConeCount]);

    static const char* const kRings[4] = {"green_ring_anim", "blue_ring_anim", "red_ring_anim",
                                          "ring_blast_anim"};
    static const char* const kBlasts[4] = {"green_blast_anim", "blue_blast_anim", "red_blast_anim",
                                           "ring_blast_anim"};
    char file[64];
    const int32_t main = std::clamp(mMainColour, 0, 3);
    mRingSprite.Load(EffectTextureName(kRings[main], file, sizeof file), 0.4f, 0.4f, false, 0, true);
    mRingSprite.SetAnimation(0.35f, 4, 2);
    mBlastSprite.Load(EffectTextureName(kBlasts[main], file, sizeof file), 0.4f, 0.4f, false, 0, true);
    mBlastSprite.SetAnimation(0.35f, 3, 3);
    LoadParticles(mConeSprite, mMainColour);
    LoadParticles(mStreamSprite, mStreamColour);
    Relink();

    const float f = effects::DetailFactor();
    for (int32_t i = 0; i < mConeCount; ++i)
    {
        // The cones need their world points from above. A detail factor of 0.5 gives 25 and 2
        // here, the 2.5 being cut, and 75 and 5 for the stream.
        mCones[i].SetShape(1, static_cast<int32_t>(f * 50.0f), static_cast<int32_t>(f * 5.0f), &place,
                           mConePoints[i], Vector3(0.0f, 0.0f, 1.0f), 150.0f);
        mCones[i].SetSpeed(20.0f, 5.0f);
        mCones[i].SetLifeTime(1.0f);
        mCones[i].EmitAll();
    }
    // The stream gets the same points as the cones, in table order, so that order decides the path
    // it is given.
    mStream.SetShape(1, static_cast<int32_t>(f * 150.0f), static_cast<int32_t>(f * 10.0f), &place, mConeCount,
                     mConePoints, mStreamSpeed);
    mStream.SetLifeTime(6.0f);
    mStream.EmitAll();
}

int32_t Zots::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    using namespace thingio;
    switch (id)
    {
    case ThingMsgWriteState:
    case ThingMsgSave:
        // Only the building kind is saved, ahead of the SpecialFx part; reading must keep that
        // order. Colours, points and fountains are not stored, since Setup derives them from the
        // kind when the thing arrives.
        if (payload)
            WriteI32(*static_cast<Buffer*>(payload), mBuildingKind);
        break;
    case ThingMsgReadState:
    case ThingMsgLoad:
        if (payload && !ReadI32(*static_cast<Buffer*>(payload), mBuildingKind))
            return 0;
        break;
    case ThingMsgArrived: Setup(mBuildingKind); break;
    default:
        if (IsTick(id))
        {
            SpecialFx::HandleMessage(id, payload, extra);
            const float dt = Seconds(payload);
            Vector3 viewer;
            // Without a viewer the fountains still move on and keep the last viewer they were
            // given.
            const bool seen = effects::GetViewer(viewer);
            if (seen)
                mStream.SetViewer(viewer);
            mStream.Update(dt);
            for (int32_t i = 0; i < mConeCount; ++i)
            {
                if (seen)
                    mCones[i].SetViewer(viewer);
                mCones[i].Update(dt);
            }
            // One ring sprite is drawn at all the cone points, so it advances once a tick and the
            // rings stay in step.
            mRingSprite.Advance(dt);
            mBlastSprite.Advance(dt);
            return 0;
        }
        break;
    }
    return SpecialFx::HandleMessage(id, payload, extra);
}

void Zots::Draw()
{
    Vector3 viewer;
    const float f = effects::DetailFactor();
    // Parts drop out as detail falls: 0.6 shows everything, 0.4 loses the blast, 0.2 leaves only
    // cones and rings, and 0.1 or less draws nothing.
    if (!effects::GetViewer(viewer) || f <= 0.1f)
        return;
    if (f > 0.25f)
        mStream.RenderSprites();
    for (int32_t i = 0; i < mConeCount; ++i)
    {
        mCones[i].RenderSprites();
        mRingSprite.Draw(viewer - mConePoints[i], mConePoints[i], -1);
    }
    if (f > 0.5f)
        mBlastSprite.Draw(viewer - mBlastPoint, mBlastPoint, -1);
}
