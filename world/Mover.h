// A thing with a velocity of its own: speed limits, mass, the per-tick movement of a ground mover
// (velocity in the frame of the ground, tilting to the terrain, snapping to ground or water) and the
// ballistic fall off a steep drop with its landing damage.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "common/math/Vector3.h"
#include "terrain/FileNormalCell.h"
#include "terrain/GroundCell.h"
#include "world/VObject.h"

class Mover : public VObject
{
public:
    static constexpr uint32_t kKindBit = 0x4;
    static constexpr int kRecordBytes = 24;
    static constexpr int kStateBytes = 88;
    static constexpr float kSpeedCap = 600.0f;

    struct State
    {
        float mMaxSpeed = 0.0f;
        float mCurSpeed = 0.0f;  // the forward speed the mover accelerates or brakes toward
        Vector3 mVelocity{0.0f, 0.0f, 0.0f};
    };

    Mover();
    Mover(const Mover& other);
    Mover& operator=(const Mover&) = delete;
    ~Mover() override;

    GameThing* Clone() const override;

    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    const Vector3& GetVelocity() const override { return s.mVelocity; }
    float GetMass() const override { return mMass; }
    void SetVelocity(const Vector3& velocity) override { s.mVelocity = velocity; }
    virtual Vector3 GetMoveVector() const { return mGroundNormal; }
    virtual float GetMaxSpeed() const { return s.mMaxSpeed; }
    virtual float GetMoveValue() const { return mMaxSlope; }

    // The steps of one tick, in the order the tick runs them.
    bool ShouldStartFalling(float seconds) const;
    void BeginMove();
    void UpdateVelocity(float seconds);
    void UpdateGroundNormal(float seconds);
    void SnapToGround();

    // What every tick reads and writes comes first, the memo of the standing frame right after it.
    State s;
    float mAcceleration = 0.0f;  // forward rate, braking rate and downhill pull
    float mLateralBrakingFactor = 0.0f;
    uint8_t mbFalling = 0;
    Vector3 mGroundNormal{0.0f, 0.0f, 1.0f};

protected:
    // The factors of the identity, as Quat().GetRotationFactors gives them.
    static constexpr RotationFactors kIdentityFactors{0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f,
                                                      0.0f, 0.0f, 0.0f, 1.0f};
    // What the last ticks worked out from where the mover stood on which ground, used again while the
    // same bits go in: the same bits come out. What a mover standing or walking on one face reads is first.
    struct StandingMemo
    {
        const void* frameGround = nullptr;
        uint32_t frameKey[3] = {};  // x, y, heading
        // The frame's inverse and the downhill pull in it, for this acceleration.
        bool pullKept = false;
        uint32_t pullKey[1] = {};
        RotationFactors frameFactors = kIdentityFactors;
        RotationFactors inverseFactors = kIdentityFactors;
        Vector3 pull{0.0f, 0.0f, 0.0f};
        uint32_t faceKey[4] = {};  // heading, the ground's normal
        Quat frame;
        Quat inverse;
        // The frame's tilt from up to the ground's normal, for this normal.
        bool tiltKept = false;
        uint32_t tiltKey[3] = {};
        Quat tilt;
        const void* sampleGround = nullptr;
        uint32_t sampleKey[7] = {};  // x, y, orientation, the samples' distance
        Vector3 sample{0.0f, 0.0f, 1.0f};
    };
    // The square of ground the mover last stood in.
    GroundCell mGroundCell;
    StandingMemo mStanding;
    // The square of the quadrant file whose normal the mover's frame last took.
    FileNormalCell mFileNormalCell;

public:
    float mMass = 0.0f;
    float mFallGravityFactor = 0.0f;
    float mMaxSlope = 0.0f;  // radians
    float mFallTime = 0.0f;
    Vector3 mFallStartPosition{0.0f, 0.0f, 0.0f};
    Vector3 mFallStartVelocity{0.0f, 0.0f, 0.0f};
    uint8_t mSavedGroundBit = 0;
    uint8_t mSavedOrientBit = 0;

protected:
    bool ReadRecord(std::istream& in);
    void WriteState(Buffer& out) const;
    bool ReadState(Buffer& in);
    void Dump(Debugger& log) const;
    // The landing damage, through the server so that every machine hears of it.
    void PostDamageToSelf(int32_t damage);
    void Tick(float seconds);
    void FallStep(float seconds);
};
