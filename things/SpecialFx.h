// The effect things: the base SpecialFx (no damage, an optional sound, one effect word), the one-sprite
// Explosion1, the anima plant's AnimaBurst ring, and the projectiles' impact explosions.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/String.h"
#include "things/AnimatedSprite.h"
#include "things/ParticleFountain.h"
#include "world/VObject.h"

class Buffer;

class SpecialFx : public VObject
{
public:
    static constexpr uint32_t kFlagBit = 0x20;  // drawn by the late pass

    SpecialFx();
    SpecialFx(const SpecialFx& other);
    ~SpecialFx() override;
    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    // The kind's part of the class record, after the base's; true when read.
    virtual bool ReadKindRecord(std::istream&) { return true; }
    void Draw() override {}

    String mSoundName;
    int32_t mEffectWord = 0;

protected:
    static float Seconds(const void* payload) { return payload ? *static_cast<const float*>(payload) : 0.0f; }
    static bool IsTick(uint32_t id) { return id == 65 || id == 135; }
};

SpecialFx* AsSpecialFx(GameThing* thing);

class Explosion1 : public SpecialFx
{
public:
    static constexpr uint32_t kViewBit = 0x40;
    Explosion1();
    Explosion1(const Explosion1& other);
    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    void Draw() override;

    void SetupFireBlast(float size) { Setup("explosion_anim", size); }
    void SetupGreenBlast(float size) { Setup("green_blast_anim", size); }
    void SetupBlueBlast(float size) { Setup("blue_blast_anim", size); }
    void SetupRedBlast(float size) { Setup("red_blast_anim", size); }
    void SetupYellowBlast(float size) { Setup("yellow_blast_anim", size); }
    void SetupSmoke(float size) { Setup("smoke_grey_anim", size); }
    // 0 green, 1 blue, 2 red, 3 fire; anything else keeps the look it has.
    void SetupByVariant(int32_t variant, float size);

    AnimatedSprite mSprite;
    String mTexture;  // the base name of the last set-up

private:
    void Setup(const char* base, float size);
};

// An "Explosion1" spawned here at the point and set up by variant; null when there is no template.
Explosion1* SpawnExplosion(const Vector3& at, int32_t variant, float size);

class AnimaBurst : public SpecialFx
{
public:
    static constexpr uint32_t kFlagBit = 0x800000;
    AnimaBurst();
    AnimaBurst(const AnimaBurst& other);
    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    void Draw() override;

    void Setup(int32_t colour);
    void SetColour(int32_t colour);
    void Burst(int32_t colour);
    void EmitAll() { mFountain.EmitAll(); }

    AnimatedSprite mSprite;
    RadialSpriteFountain mFountain;
    int32_t mColour = 0;
    int32_t mLoads = 0;  // textures loaded, for the look's tests
};

// The impact looks that projectiles leave: sprites and one sprite fountain, built on 19 and 128.
class ImpactExplosion : public SpecialFx
{
public:
    ImpactExplosion() = default;
    ImpactExplosion(const ImpactExplosion& other);
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    void Draw() override;
    bool IsBuilt() const { return mbBuilt; }
    const SpriteFountain& GetFountain() const { return mFountain; }

protected:
    virtual void Build() = 0;
    virtual void Animate(float) {}
    void LoadSprite(int i, const char* base, float size, float duration);

    static constexpr int kSprites = 3;
    AnimatedSprite mSprites[kSprites];
    int mSpriteCount = 0;
    SpriteFountain mFountain;
    bool mbBuilt = false;
};

class AcidExplosion : public ImpactExplosion
{
public:
    GameThing* Clone() const override;

protected:
    void Build() override;
};

class EnergyBallExplosion : public ImpactExplosion
{
public:
    GameThing* Clone() const override;
    float mAge = 0.0f;

protected:
    void Build() override;
    void Animate(float dt) override;
};

class Lightning2Explosion : public ImpactExplosion
{
public:
    GameThing* Clone() const override;

protected:
    void Build() override;
};
