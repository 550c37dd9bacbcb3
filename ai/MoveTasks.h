// Walking: to a point along a planned path, getting past units in the way; and after a moving thing,
// keeping a walk aimed at it.
#pragma once

#include <memory>

#include "ai/Task.h"
#include "terrain/GroundCell.h"
#include "terrain/Polyline2.h"

class Actor;

class MoveToPosition : public Task
{
public:
    static constexpr float kReachFactor = 1.15f;
    static constexpr uint32_t kBlockedMs = 2000;
    static constexpr float kForgetBlockerDistance2 = 25.0f;
    static constexpr size_t kMaxTasksForDetour = 30;

    MoveToPosition(AI* ai, int32_t ownerId, const Vector3& destination, bool exact);
    explicit MoveToPosition(AI* ai) : MoveToPosition(ai, 0, Vector3(0.0f, 0.0f, 0.0f), true) {}

    // Aims the walk at a point: with `plan` along a new path, else straight at it.
    void SetDestination(const Vector3& point, bool plan);

    int32_t Run() override;
    void OnEvent(const EventMsg& event) override;
    void Abort() override;
    const char* GetName() const override { return "MoveToPosition"; }
    bool Start() override;
    void Suspend() override;
    bool GetTargetPosition(Vector3& out) const override
    {
        out = mDestination;
        return true;
    }
    // No path to the destination was found at the last plan.
    bool HasNoPath() const { return mbNoPath; }

    uint32_t mLastContactTime = 0;
    Vector3 mBlockedPosition{0.0f, 0.0f, 0.0f};
    uint32_t mBlockedSince = 0;
    int32_t mBlockerId = 0;
    uint8_t mExact = 1;
    Vector3 mDestination{0.0f, 0.0f, 0.0f};
    float mReach = 1.0f;
    Polyline2 mPath;
    int32_t mWaypoint = 0;
    uint8_t mWaypointReached = 0;

protected:
    void SaveFields(ai::RecordWriter& out) const override;
    bool LoadFields(ai::RecordReader& in) override;

private:
    void DriveToPoint(Actor& owner, int32_t index, const Vector2& previous);
    int32_t Advance();
    void CheckBlocked(GameThing& owner);
    void Unstick(GameThing& owner);

    // Kept apart from the aborted flag, so that a later plan that finds a path revives the walk.
    bool mbNoPath = false;
    // Held up by the thing that stands on the destination: as near as the walk can get.
    bool mbAtBlocker = false;
};

class MoveToObject : public Task
{
public:
    MoveToObject(AI* ai, int32_t ownerId, int32_t targetId);
    explicit MoveToObject(AI* ai) : MoveToObject(ai, 0, 0) {}

    // 0 keep the walk, 1 plan again, 2 drive straight at the target.
    static int32_t ReplanRule(float targetGround, float waterLevel, float moved2, float distance2);

    int32_t Run() override;
    void OnEvent(const EventMsg& event) override;
    void Abort() override;
    const char* GetName() const override { return "MoveToObject"; }
    bool Start() override;
    void Suspend() override;
    bool GetTargetPosition(Vector3& out) const override;
    int32_t GetTargetId() const override { return mTargetId; }

    int32_t mTargetId = 0;
    float mReach = 1.0f;
    std::unique_ptr<MoveToPosition> mChild;
    Vector3 mPlannedFor{0.0f, 0.0f, 0.0f};
    // The square of ground the target last stood in.
    GroundCell mAimCell;

protected:
    void SaveFields(ai::RecordWriter& out) const override;
    bool LoadFields(ai::RecordReader& in) override;
};

// The actor a thing is, or null.
Actor* AsActorThing(GameThing* thing);
// The actor's sight factor inside the day/night cycle's night window, else 1.
float ActorTimeOfDayFactor(const Actor& actor);
float DistanceSquaredXY(const Vector3& a, const Vector3& b);
