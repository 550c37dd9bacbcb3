// Keeping guard: following a thing and fighting whoever attacks it or comes near it, or holding a
// point and fighting enemies that come within reach of it. Each fight runs on a leash.
#pragma once

#include <memory>

#include "ai/AttackObject.h"
#include "ai/MoveTasks.h"
#include "ai/Task.h"

// Whether the owner has strayed more than the leash from a point.
bool IsBeyondLeash(const Vector3& owner, const Vector3& point);

class GuardObject : public Task
{
public:
    static constexpr float kLeash2 = 250000.0f;
    static constexpr float kFollowFactor = 4.0f;

    GuardObject(AI* ai, int32_t ownerId, int32_t guardedId);
    explicit GuardObject(AI* ai) : GuardObject(ai, 0, 0) {}

    int32_t Run() override;
    void OnEvent(const EventMsg& event) override;
    void Abort() override;
    const char* GetName() const override { return "Guard"; }
    bool Start() override;
    bool End() override;
    bool GetTargetPosition(Vector3& out) const override;
    int32_t GetTargetId() const override { return mGuardedId; }

    int32_t mGuardedId = 0;
    float mFollowDistance = 0.0f;
    std::unique_ptr<MoveToObject> mFollow;
    std::unique_ptr<AttackObject> mAttack;

protected:
    void SaveFields(ai::RecordWriter& out) const override;
    bool LoadFields(ai::RecordReader& in) override;

private:
    // The fight is over or dropped: back to following, along a new path.
    void EndFight();
    void Fight(int32_t enemyId);
};

class GuardPosition : public Task
{
public:
    static constexpr float kRadiusFactor = 10.0f;

    GuardPosition(AI* ai, int32_t ownerId, const Vector3& point);
    explicit GuardPosition(AI* ai) : GuardPosition(ai, 0, Vector3(0.0f, 0.0f, 0.0f)) {}

    int32_t Run() override;
    void OnEvent(const EventMsg& event) override;
    void Abort() override;
    const char* GetName() const override { return "Guard"; }
    bool Start() override;
    bool GetTargetPosition(Vector3& out) const override
    {
        out = mPoint;
        return true;
    }

    float GuardRadius() const;

    Vector3 mPoint{0.0f, 0.0f, 0.0f};
    std::unique_ptr<MoveToPosition> mReturn;
    std::unique_ptr<AttackObject> mAttack;

protected:
    void SaveFields(ai::RecordWriter& out) const override;
    bool LoadFields(ai::RecordReader& in) override;

private:
    void Fight(int32_t enemyId);

    // Not saved: a guard found outside after a load plans its way back once.
    bool mWasInside = true;
};
