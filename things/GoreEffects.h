// Marks and gore: the Halo of an owner's colour about a unit, the Gibs thrown up by a body that bounce
// and bleed, and BloodyBits, one burst of droplets with an optional splat on the ground.
#pragma once

#include <cstdint>
#include <memory>

#include "things/SpecialFx.h"
#include "world/GroundOverlays.h"

class Model;
class StatusMarks;

class Halo : public SpecialFx
{
public:
    static constexpr uint32_t kFlagBit = 0x40000000;
    Halo();
    Halo(const Halo& other);
    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    void Draw() override;

    void Setup(int32_t owner, int32_t targetId, int32_t style);
    // One tick: follow the target, rebuild on a new owner or size, leave when it is gone.
    void Follow(float dt);

    std::unique_ptr<SpriteSphere> mSparks;
    std::unique_ptr<AnimatedSprite> mSparkSprite;
    AnimatedSprite mRingSprite;
    int32_t mOwner = 0;
    int32_t mStyle = 0;
    bool mbOwnStyle = false;  // set up with a style of its own (the ring of the lords), kept
    int32_t mTargetId = 0;
    float mRadius = 0.0f;
    int32_t mRebuilds = 0;

    // What a unit of the local player or an ally is doing, as a mark: hurt over time, its task, or idle;
    // null for any other thing.
    static AnimatedSprite* ActivityMark(const GameThing& target, const StatusMarks& marks);

private:
    void Rebuild(int32_t owner, float radius, const Vector3& centre, const Vector3& viewer);
    // Styles 3 and 4: the interface's marks over the target.
    void DrawStatusMarks(const GameThing& target, const Vector3& viewer);
};

class Gibs : public SpecialFx
{
public:
    static constexpr int kMaxChunks = 7;
    static constexpr uint32_t kFlagBit = 0x100000;
    struct Chunk
    {
        bool active = false;
        Vector3 position{0.0f, 0.0f, 0.0f};
        Vector3 velocity{0.0f, 0.0f, 0.0f};
        Vector3 spinAxis{0.0f, 0.0f, 1.0f};
        Quat orientation;
        int32_t bounces = 0;
    };

    Gibs();
    Gibs(const Gibs& other);
    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    void Draw() override;
    void DrawOverlay() override;

    // Colour 0 green, 1 blue, 2 red, 3 human (others held to that range); count held to 1..7.
    void Launch(int32_t colour, int32_t count, float scale);
    void Step(float dt);
    int32_t ActiveChunks() const;

    int32_t mColour = 0;
    int32_t mChunkCount = 0;
    Chunk mChunks[kMaxChunks];
    Model* mModel = nullptr;
    GroundSprite mSplat;
    bool mbSplat = false;
    float mScale = 1.0f;
    int32_t mBloodSpawned = 0;
};

class BloodyBits : public SpecialFx
{
public:
    BloodyBits();
    BloodyBits(const BloodyBits& other);
    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    void Draw() override;
    void DrawOverlay() override;

    void Start(int32_t colour, int32_t splat, float heightOffset);

    AnimatedSprite mSprite;
    ConicalSpriteFountain mFountain;
    GroundSprite mSplat;
    int32_t mSplatFlag = 0;
};

// A "BloodyBits" spawned here and started; null without a template.
BloodyBits* SpawnBloodyBits(const Vector3& at, int32_t colour, int32_t splat, float heightOffset);
