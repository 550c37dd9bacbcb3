// The building and fountain effects: the coloured spray over an anima fountain or a chimney's smoke
// (FountainSpray), the rising smoke of building work (Debris), and the sparks that run along a building
// being built (Zots). Their counts follow the detail factor; below set factors they tick but draw nothing.
#pragma once

#include <cstdint>

#include "things/SpecialFx.h"

class FountainSpray : public SpecialFx
{
public:
    FountainSpray();
    FountainSpray(const FountainSpray& other);
    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    void Draw() override;

    // The spray of an anima fountain: 0 green, 1 blue, anything else red.
    void Start(int32_t colour);
    // A chimney's smoke column by kind 1..6; kind 4 brings a second column (kind 6) of its own.
    void Prepare(int32_t smokeKind);

    AnimatedSprite mSprite;
    CylindricalSpriteFountain mFountain;
    int32_t mColour = 0;
    int32_t mPartnerId = 0;
    int32_t mSmokeKind = 0;
};

class Debris : public SpecialFx
{
public:
    static constexpr uint32_t kViewBit = 0x400000;
    Debris();
    Debris(const Debris& other);
    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    void Draw() override;

    void Start();
    // No new smoke; what there is fades over its life.
    void Stop() { mFountain.Stop(); }

    AnimatedSprite mSprite;
    ConicalSpriteFountain mFountain;
};

class Zots : public SpecialFx
{
public:
    static constexpr int kMaxCones = 10;
    Zots();
    Zots(const Zots& other);
    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    void Draw() override;

    // Colours, points and stream for the building kind (1..6; others as 1). May run again: the pools are
    // made anew.
    void Setup(int32_t buildingKind);

    AnimatedSprite mConeSprite;
    AnimatedSprite mRingSprite;
    AnimatedSprite mBlastSprite;
    AnimatedSprite mStreamSprite;
    SpriteStream mStream;
    ConicalSpriteFountain mCones[kMaxCones];
    int32_t mMainColour = 0;
    int32_t mStreamColour = 3;
    int32_t mConeCount = 0;
    Vector3 mConePoints[kMaxCones];
    Vector3 mBlastPoint{0.0f, 0.0f, 0.0f};
    float mStreamSpeed = 150.0f;
    int32_t mBuildingKind = 0;

private:
    void Relink();
};
