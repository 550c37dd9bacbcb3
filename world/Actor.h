// A mover that steers itself: drives to a point (one waypoint of a path, or exactly onto it), turns
// on the spot to face a point, and on other machines follows the movement it is told of.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "common/math/Vector2.h"
#include "common/math/Vector3.h"
#include "world/Mover.h"

class Actor : public Mover
{
public:
    static constexpr uint32_t kKindBit = 0x2;
    static constexpr int kRecordBytes = 24;
    // Bytes of the saved drive and turn state that follow the record block in a saved game.
    static constexpr int kSavedDriveBytes = 48;
    static constexpr float kStoppedDriveTime = 1000.0f;
    // A locally steered actor of a network game tells the others where it is at least this often.
    static constexpr float kMoveUpdateSeconds = 5.0f;
    static constexpr float kCatchUpSeconds = 2.0f;
    // Type, id, position and velocity.
    static constexpr uint16_t kMoveUpdateBytes = 29;

    struct State
    {
        Vector3 mCollisionBox{0.0f, 0.0f, 0.0f};
        float mTurnRate = 0.0f;  // radians per second
        float mSightRange = 0.0f;
        float mTimeOfDayFactor = 0.0f;
    };

    Actor();
    Actor(const Actor& other);
    Actor& operator=(const Actor&) = delete;
    ~Actor() override;

    GameThing* Clone() const override;

    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    // Two hooks for the creature kinds; nothing here.
    virtual void Hook25(intptr_t /*argument*/) {}
    virtual void Hook26(intptr_t /*argument*/) {}

    // A waypoint drive toward target, approached along direction (ignored while status timer 3 runs).
    void DriveTo(const Vector3& target, const Vector2& direction);
    // A drive that ends on the point; turnFirst stops and turns on the spot while facing away.
    void DriveToExact(const Vector3& target, bool turnFirst);
    void StopDriveTo();
    void TurnToward(const Vector3& point, float tolerance);
    bool IsMoving() const;
    // The speed the drive asks for: 0 without a drive, less near the end of an exact drive.
    float GetDriveSpeed() const;

    // Where this actor is and how fast it goes, to the other machines.
    void SendMoveUpdate();
    // The fields of a movement update (message 80).
    struct MoveUpdate
    {
        uint32_t id = 0;
        Vector3 position{0.0f, 0.0f, 0.0f};
        Vector3 velocity{0.0f, 0.0f, 0.0f};
    };
    // Writes message 80 (kMoveUpdateBytes): the one writer of a movement, an actor's own and one the
    // host passes on.
    static void WriteMoveUpdate(Buffer& out, const MoveUpdate& update);
    // Reads message 80's fields from its start; false for a short or non-finite update.
    static bool ReadMoveUpdate(Buffer& message, MoveUpdate& update);
    // A movement update from the machine that steers it: the actor heads for where that machine
    // will have it in two seconds. False for a short or non-finite update.
    bool ApplyMoveUpdate(Buffer& message);
    void ApplyMoveUpdate(const MoveUpdate& update);
    // The tolerances of the DeadReckon setting.
    static float DeadReckonPositionTolerance();
    static float DeadReckonHeadingTolerance();

    float mLastSentHeading = 0.0f;
    float mCatchUpTime = 0.0f;
    Vector3 mRefPosition{0.0f, 0.0f, 0.0f};
    Vector3 mRefVelocity{0.0f, 0.0f, 0.0f};
    float mRefAge = 0.0f;
    float mRemoteHeading = 0.0f;
    Vector3 mTurnToPosition{0.0f, 0.0f, 0.0f};
    float mTurnToTolerance = 0.0f;
    State s;
    // What every tick reads, last: beside the fields a derived class's tick reads, in as few cache lines as
    // they fit.
    uint8_t mDriveToActive = 0;
    uint8_t mDriveToExact = 0;
    uint8_t mTurnToActive = 0;
    uint8_t mDriveToTurnFirst = 1;
    uint8_t mControlledLocally = 1;  // false: the thing follows movement it is told of
    float mDriveToTime = kStoppedDriveTime;  // seconds since the drive began
    float mTurnSpeed = 0.0f;                 // heading change of the last tick per second
    Vector3 mDriveToPosition{0.0f, 0.0f, 0.0f};
    Vector3 mDriveToDirection{0.0f, 0.0f, 0.0f};

protected:
    bool ReadRecord(std::istream& in);
    void WriteRecordBlock(Buffer& out) const;
    bool ReadRecordBlock(Buffer& in);
    void WriteDriveState(Buffer& out) const;
    bool ReadDriveState(Buffer& in);
    void Dump(Debugger& log) const;
    void LocalUpdate(float seconds);
    void RelayHeading();
    void RemoteUpdate(float seconds);
    void Arrive();
    void SteerToward(const Vector3& point, float seconds);
    void TurnInPlace(float seconds);
    // The speed within plus or minus the top speed.
    float ClampSpeed(float speed) const;
    float ClampedDriveSpeed() const;
};
