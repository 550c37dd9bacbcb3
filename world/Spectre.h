// The player's avatar and camera: a flying actor steered by the camera keys and the mouse in one of
// three control styles, or orbiting a thing it follows; kept inside the world rectangle, above the
// ground and water and below a ceiling, and lifted near the things of the avoidance list.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "common/math/Matrix4.h"
#include "common/math/Quat.h"
#include "common/math/Transform.h"
#include "common/math/Vector3.h"
#include "world/Actor.h"

class Spectre : public Actor
{
public:
    static constexpr uint32_t kKindBit = 0x10000000;
    static constexpr int kRecordBytes = 40;
    static constexpr int kBlockBytes = 40;

    // Key speeds, their growth while held and their limits.
    static constexpr float kForwardKeySpeed = 100.0f;
    static constexpr float kClimbKeySpeed = 100.0f * 0.5f;
    static constexpr float kStrafeKeySpeed = 100.0f * 0.3333f;
    static constexpr float kRamp = 200.0f;
    // No wait the game sets is longer than this beyond the automatic choices' interval: a hold further
    // ahead (read from another clock) is cut to it.
    static constexpr uint32_t kLongestHoldMs = 60000;
    // The longest step of one flight update: a longer time since the last one was a stop, not flight.
    static constexpr float kLongestFlightStep = 0.5f;
    static constexpr float kForwardLimit = 500.0f;
    static constexpr float kClimbLimit = 500.0f * 0.5f;
    static constexpr float kStrafeLimit = 500.0f * 0.3333f;
    // The orbit's zoom stops this far beyond the followed thing's collision radius.
    static constexpr float kMinOrbitDistance = 40.0f;
    // The farthest a jump to a thing puts the eye from it, unless the thing is too big to be seen whole
    // from there.
    static constexpr float kJumpDistance = 200.0f;

    // How far from a thing the eye sees it whole: well beyond its collision radius (for a thing that is
    // not a VObject, none).
    static float WholeViewDistance(const GameThing* thing);

    Spectre();
    Spectre(const Spectre& other);
    Spectre& operator=(const Spectre&) = delete;
    ~Spectre() override;

    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    // The local player's own avatar is the camera and is not drawn.
    void Draw() override;

    // Key entry points: presses and releases of the camera keys.
    void SwingLeft();
    void SwingRight();
    void MoveForward();
    void MoveBackward();
    void MoveUp();
    void MoveDown();
    void StrafeLeft();
    void StrafeRight();
    void PitchUp();
    void PitchDown();
    void StopForward();
    void StopVertical();
    void StopStrafe();
    void StopPitch();
    void StopSwing();
    void LevelView();
    bool ApplyMouseMotion(int32_t dx, int32_t dy);
    void TurnView(float yaw, float pitch);

    void Follow(int32_t thingId);
    void StopFollowing();
    void SetView(const Vector3& position, const Quat& orientation);
    void JumpToPosition(const Vector3& groundPoint);
    void JumpToObject(GameThing* thing);
    // The view transform of the avatar's eye (rows: the eye's axes as columns, then minus the eye).
    void GetViewFrame(Transform& frame) const;
    void GetViewFrame(Matrix4& frame, Vector3& eye) const;
    void SetHoldTime(uint32_t milliseconds);
    // The terrain's start view: the world rectangle as the float bits of min x, min y, max x, max y.
    void SetStartView(const uint32_t* words);

    // One step of the local avatar's flight by the tick count.
    void UpdateFlight();
    // Attract mode: picks one of its player's things to follow (a creature, else a building, else any)
    // and a random swing.
    void ChooseWhatToShow();

    // Record block (class record, network state, saved game).
    float mPitchRate = 0.0f;  // radians per second; also the orbit rate
    float mFollowDistance = 0.0f;
    uint8_t mFollowing = 0;
    int32_t mFollowId = 0;
    Vector3 mAnimaAmounts{0.0f, 0.0f, 0.0f};
    Vector3 mAnimaCapacities{0.0f, 0.0f, 0.0f};

    float mLastFlightTime = 0.0f;  // seconds of the tick count at the last flight update
    float mLift = 0.0f;            // how far the last flight update raised the avatar over things nearby
    Vector3 mFrameX{1.0f, 0.0f, 0.0f};
    Vector3 mFrameY{0.0f, 1.0f, 0.0f};  // the pitch axis
    Vector3 mFrameZ{0.0f, 0.0f, 1.0f};
    float mSwingRate = 0.0f;  // + = left
    float mForwardSpeed = 0.0f;
    float mStrafeSpeed = 0.0f;  // + = left
    float mPitchSpeed = 0.0f;
    float mClimbSpeed = 0.0f;
    float mStrafeDivisor = 0.3333f;
    uint8_t mAutoPilot = 1;   // attract mode; the game clears it when the player takes over
    uint32_t mHoldUntil = 0;  // game time (ms) until which the flight waits
    int32_t mAutoInterval = 2000;
    int32_t mAutoPlayer = -1;  // -1: the avatar's own player
    float mMinX = 0.0f;
    float mMinY = 0.0f;
    float mMinHeight = 15.0f;  // least height above ground or water
    float mMaxX = 6144.0f;
    float mMaxY = 6144.0f;
    float mMaxHeight = 700.0f;  // ceiling (absolute z)
    Vector3 mFollowDir;
    // The strafe and climb keys move at these shares of the forward key speed (the console tunes them).
    float mStrafeRate = 0.3333f;
    float mRiseRate = 0.5f;

private:
    void ResetFlight();
    void WriteBlock(Buffer& out) const;
    bool ReadBlock(Buffer& in);
    // Looking along the heading, 35 degrees down, within the pitch limits.
    void RebuildOrientation();
    void GetPitchLimits(float& lower, float& upper) const;
    // Limits the view direction's elevation; true when it had to.
    bool LimitPitch(Vector3& direction) const;
    // Ends follow mode when the followed thing is gone or hidden; the followed thing when it stays.
    GameThing* CheckFollowing();
    void LookAt(const Vector3& point);
    Vector3 ClampToBounds(const Vector3& p, float ground) const;
    float GroundUnder(const Vector3& p) const;
    Vector3 GetViewDirection() const;
    void StoreView(const Vector3& direction);
};

// The quake list: things that shake the ground near them (creatures while quaking, hives while rising,
// fountains while erupting) add and remove their own ids; the avatar shakes near them. The game that ends
// empties it.
void AddAvoidedThing(int32_t id);
void RemoveAvoidedThing(int32_t id);
const std::vector<int32_t>& GetAvoidedThings();
void ClearAvoidedThings();
