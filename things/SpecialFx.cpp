/*
 * Loads, advances and draws the sprites and particle fountains of explosions and bursts. The kinds
 * with a look catch the tick themselves: they pass it to SpecialFx first, then move their own
 * sprites or fountain and return 0, while other messages travel on to SpecialFx and from there
 * mostly to VObject. Explosion1 and the impact kinds set up their look on arrival or spawning;
 * AnimaBurst waits for a call to Setup. A fountain draws with a sprite that lives in the same
 * object, so a copied effect must link its fountain again before use.
 */
#include "things/SpecialFx.h"

#include <istream>
#include <new>

#include "common/math/Quat.h"
#include "core/Buffer.h"
#include "things/EffectsCommon.h"
#include "world/ThingCursor.h"
#include "world/ThingMessage.h"

namespace
{
// The effect's own place and turn as a transform.
Transform PlaceOf(const VObject& thing)
{
    Transform t(thing.VObject::s.mOrientation);
    t.AddTranslation(thing.GetPosition());
    return t;
}
}  // namespace

// ---- SpecialFx

SpecialFx::SpecialFx()
{
    mViewFlags |= kFlagBit;
}

SpecialFx::SpecialFx(const SpecialFx& other)
    : VObject(other), mSoundName(other.mSoundName), mEffectWord(other.mEffectWord)
{
    // Set again here, so a copy has the bit whatever the VObject copy does with the view flags.
    mViewFlags |= kFlagBit;
}

SpecialFx::~SpecialFx() = default;

GameThing* SpecialFx::Clone() const
{
    // A failed allocation gives null instead of throwing, so callers of Clone must be ready for
    // null.
    return new (std::nothrow) SpecialFx(*this);
}

SpecialFx* AsSpecialFx(GameThing* thing)
{
    return dynamic_cast<SpecialFx*>(thing);
}

int32_t SpecialFx::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    switch (id)
    {
    case ThingMsgWriteState:
    case ThingMsgSave:
        if (payload)
        {
            // The layout is the effect word, one byte telling whether a name follows, then the
            // name if there is one. VObject's part comes after it, through the base call at the
            // end, and the load cases must read in this same order.
            Buffer& out = *static_cast<Buffer*>(payload);
            thingio::WriteI32(out, mEffectWord);
            out.WriteU8(mSoundName.IsEmpty() ? 0 : 1);
            if (!mSoundName.IsEmpty())
                thingio::WriteText(out, mSoundName);
        }
        break;
    case ThingMsgReadState:
    case ThingMsgLoad:
        if (payload)
        {
            Buffer& in = *static_cast<Buffer*>(payload);
            // A short buffer ends the load with 0 before VObject reads its part. The name goes
            // through a local, so a failed read leaves mSoundName as it was, though mEffectWord
            // may already have changed.
            uint8_t named = 0;
            String name;
            if (!thingio::ReadI32(in, mEffectWord) || !in.Read(1, &named) ||
                (named && !thingio::ReadText(in, name)))
                return 0;
            mSoundName = name;
        }
        break;
    case ThingMsgDamage: return 0;  // effects take no damage
    case ThingMsgReadRecord:
    {
        // The record is read front to back: VObject's part, the sound file, then what the kind
        // adds in ReadKindRecord. The chain stops at the first failure, and the message does not
        // go on to VObject, whose part is already consumed.
        std::istream* in = RecordAfter<VObject>(*this, payload, extra);
        return in && FindSoundFile(*in, mSoundName) && ReadKindRecord(*in) ? 1 : 0;
    }
    default: break;
    }
    return VObject::HandleMessage(id, payload, extra);
}

// ---- Explosion1

Explosion1::Explosion1()
{
    mViewFlags |= kViewBit;
}

Explosion1::Explosion1(const Explosion1& other)
    : SpecialFx(other), mSprite(other.mSprite), mTexture(other.mTexture)
{
    mViewFlags |= kViewBit;
}

GameThing* Explosion1::Clone() const
{
    return new (std::nothrow) Explosion1(*this);
}

void Explosion1::Setup(const char* base, float size)
{
    char file[64];
    mTexture = base;
    mSprite.Load(EffectTextureName(base, file, sizeof file), size, size, false, 0, true);
    mSprite.SetAnimation(0.35f, 3, 3);
}

void Explosion1::SetupByVariant(int32_t variant, float size)
{
    switch (variant)
    {
    case 0: SetupGreenBlast(size); break;
    case 1: SetupBlueBlast(size); break;
    case 2: SetupRedBlast(size); break;
    case 3: SetupFireBlast(size); break;
    default: break;
    }
}

int32_t Explosion1::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    // This is the default look. A set-up made after the spawn, as in SpawnExplosion, replaces it.
    if (id == ThingMsgArrived || id == ThingMsgSpawned)
        SetupFireBlast(0.8f);
    if (IsTick(id))
    {
        SpecialFx::HandleMessage(id, payload, extra);
        mSprite.Advance(Seconds(payload));
        return 0;
    }
    return SpecialFx::HandleMessage(id, payload, extra);
}

void Explosion1::Draw()
{
    Vector3 viewer;
    if (effects::GetViewer(viewer))
        mSprite.Draw(viewer - GetPosition(), GetPosition(), -1);
}

Explosion1* SpawnExplosion(const Vector3& at, int32_t variant, float size)
{
    // The cast gives null when nothing was spawned and also when the template is of another class.
    // The variant is applied after the spawn; outside 0..3 it leaves both look and size alone.
    auto* blast = dynamic_cast<Explosion1*>(effects::SpawnLocal("Explosion1", at));
    if (blast)
        blast->SetupByVariant(variant, size);
    return blast;
}

// ---- AnimaBurst

AnimaBurst::AnimaBurst()
{
    GameThing::s.SetFlagsWord(GameThing::s.GetFlagsWord() | kFlagBit);
    mFountain.SetSprite(&mSprite);
}

AnimaBurst::AnimaBurst(const AnimaBurst& other)
    : SpecialFx(other), mSprite(other.mSprite), mFountain(other.mFountain), mColour(other.mColour)
{
    // The copied fountain may still refer to the source's sprite, which can be destroyed before
    // this copy is. mLoads is not copied and counts from 0 again.
    mFountain.SetSprite(&mSprite);
}

GameThing* AnimaBurst::Clone() const
{
    return new (std::nothrow) AnimaBurst(*this);
}

void AnimaBurst::SetColour(int32_t colour)
{
    static const char* const kTextures[3] = {"green_particles", "blue_particles", "red_particles"};
    // A colour out of range changes nothing, so mColour keeps matching the texture that is loaded.
    if (colour < 0 || colour > 2)
        return;
    mColour = colour;
    char file[64];
    mSprite.Load(EffectTextureName(kTextures[colour], file, sizeof file), 0.05f, 0.05f, false, 0, true);
    mSprite.SetAnimation(0.35f, 1, 1);
    ++mLoads;
}

void AnimaBurst::Setup(int32_t colour)
{
    const Transform place = PlaceOf(*this);
    SetColour(colour);
    mFountain.SetSprite(&mSprite);
    // The particle count follows the detail factor with the fraction cut off: 0.5 gives 35.
    mFountain.SetRadialShape(1, static_cast<int32_t>(effects::DetailFactor() * 70.0f), 0, &place,
                             Vector3(0.0f, 0.0f, 10.0f), 10.0f, Vector3(0.0f, 0.0f, 1.0f),
                             Vector3(0.0f, 0.0f, -30.0f));
    mFountain.SetSpeed(20.0f, 5.0f);
    mFountain.SetLifeTime(0.5f);
    mFountain.EmitAll();
}

// Setup must have run before, since it loads the first texture and shapes the fountain that is
// refilled here. The texture is loaded again only for a new colour; a colour outside 0..2 bursts
// in the old one.
void AnimaBurst::Burst(int32_t colour)
{
    if (colour != mColour)
        SetColour(colour);
    mFountain.Refill();
}

int32_t AnimaBurst::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    if (IsTick(id))
    {
        SpecialFx::HandleMessage(id, payload, extra);
        effects::UpdateFacingViewer(mFountain, Seconds(payload));
        return 0;
    }
    // The fountain is shut down first, then the base classes still get the message.
    if (id == ThingMsgRemoved)
        mFountain.Deactivate();
    return SpecialFx::HandleMessage(id, payload, extra);
}

void AnimaBurst::Draw()
{
    mFountain.RenderSprites();
}

// ---- Impact explosions

ImpactExplosion::ImpactExplosion(const ImpactExplosion& other)
    : SpecialFx(other), mSpriteCount(other.mSpriteCount), mFountain(other.mFountain), mbBuilt(false)
{
    // Build links the fountain to one of this object's own sprites. Until then it has none, rather
    // than one belonging to the source, and mbBuilt starts false for the same reason.
    mFountain.SetSprite(nullptr);
    for (int i = 0; i < kSprites; ++i)
        mSprites[i] = other.mSprites[i];
}

void ImpactExplosion::LoadSprite(int i, const char* base, float size, float duration)
{
    char file[64];
    mSprites[i].Load(EffectTextureName(base, file, sizeof file), size, size, false, 0, true);
    mSprites[i].SetAnimation(duration, 3, 3);
    // Holds the highest loaded slot plus one: slots 0, 1 and 2 give 3, and building again does not
    // raise it. The slot must be 0 to 2, the extent of mSprites.
    mSpriteCount = i + 1 > mSpriteCount ? i + 1 : mSpriteCount;
}

int32_t ImpactExplosion::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    if (id == ThingMsgArrived || id == ThingMsgSpawned)
    {
        Build();
        mbBuilt = true;
    }
    if (IsTick(id))
    {
        SpecialFx::HandleMessage(id, payload, extra);
        const float dt = Seconds(payload);
        for (int i = 0; i < mSpriteCount; ++i)
            mSprites[i].Advance(dt);
        // Animate runs before the fountain's update, so an acceleration it sets already counts in
        // this step.
        Animate(dt);
        effects::UpdateFacingViewer(mFountain, dt);
        return 0;
    }
    return SpecialFx::HandleMessage(id, payload, extra);
}

void ImpactExplosion::Draw()
{
    Vector3 viewer;
    if (!effects::GetViewer(viewer))
        return;
    for (int i = 0; i < mSpriteCount; ++i)
        mSprites[i].Draw(viewer - GetPosition(), GetPosition(), -1);
    mFountain.RenderSprites();
}

GameThing* AcidExplosion::Clone() const
{
    return new (std::nothrow) AcidExplosion(*this);
}

void AcidExplosion::Build()
{
    LoadSprite(0, "acid_blob_anim", 0.4f, 0.35f);
    LoadSprite(1, "ring_blast_anim", 0.8f, 0.15f);
    LoadSprite(2, "smoke_grey_anim", 0.25f, 0.35f);
    const Transform place = PlaceOf(*this);
    // Slot 0 serves twice: Draw shows it once at the centre, and the fountain uses it for its
    // particles.
    mFountain.SetSprite(&mSprites[0]);
    mFountain.SetShape(1, 10, 1, &place, GetPosition(), 5.0f);
    mFountain.SetAcceleration(Vector3(0.0f, 0.0f, 9810.0f));
    mFountain.SetSpeed(0.0f, 0.0f);
    mFountain.SetLifeTime(0.35f);
    mFountain.EmitAll();
}

GameThing* EnergyBallExplosion::Clone() const
{
    return new (std::nothrow) EnergyBallExplosion(*this);
}

void EnergyBallExplosion::Build()
{
    LoadSprite(0, "ring_blast_anim", 0.25f, 0.15f);
    LoadSprite(1, "blip_anim", 0.0625f, 0.1f);
    const Transform place = PlaceOf(*this);
    mFountain.SetSprite(&mSprites[1]);
    mFountain.SetShape(1, 15, 5, &place, GetPosition(), 25.0f);
    mFountain.SetSpeed(0.0f, 0.0f);
    mFountain.SetLifeTime(2.0f);
    mFountain.EmitAll();
    // A second Build, or a copy of an aged effect, starts the pull from zero again.
    mAge = 0.0f;
}

void EnergyBallExplosion::Animate(float dt)
{
    mAge += dt;
    // The downward pull grows with age: -4.905 after half a second, -19.62 after two seconds.
    mFountain.SetAcceleration(Vector3(0.0f, 0.0f, -9.81f * mAge));
}

GameThing* Lightning2Explosion::Clone() const
{
    return new (std::nothrow) Lightning2Explosion(*this);
}

void Lightning2Explosion::Build()
{
    LoadSprite(0, "light_ball_b", 0.0625f, 0.25f);
    const Transform place = PlaceOf(*this);
    mFountain.SetSprite(&mSprites[0]);
    mFountain.SetShape(1, 10, 10, &place, GetPosition(), 5.0f);
    // Set once, since this kind has no Animate of its own to change it later.
    mFountain.SetAcceleration(Vector3(0.0f, 0.0f, -19620.0f));
    mFountain.SetSpeed(200.0f, 10.0f);
    mFountain.SetLifeTime(5.0f);
    mFountain.EmitAll();
}
