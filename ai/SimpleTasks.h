// Small creature tasks: running from the nearest creature, healing a unit or building, holding a
// position, and following a thing.
#pragma once

#include <memory>

#include "ai/AttackObject.h"
#include "ai/MoveTasks.h"
#include "ai/Task.h"

// Declares four tasks that share the Task life cycle of Start, Run until an ending status, and a
// saved record. SlaveCreatureAI queues Scatter, Heal and HoldPosition from orders, while
// Task::Make builds blank ones for Task::Load to fill. Those three each own a child task for
// moving or attacking, which dies with its parent; Follow holds only the id of its target.
class Scatter : public Task
{
public:
    Scatter(AI* ai, int32_t ownerId, float distance);
    explicit Scatter(AI* ai);

    int32_t Run() override;
    void Abort() override;
    const char* GetName() const override { return "Scatter"; }
    // Until a child exists there is no position to report, so `out` is left untouched and the
    // result is false.
    bool GetTargetPosition(Vector3& out) const override { return mChild && mChild->GetTargetPosition(out); }

    float mDistance = 100.0f;
    std::unique_ptr<MoveToPosition> mChild;

protected:
    void SaveFields(ai::RecordWriter& out) const override;
    bool LoadFields(ai::RecordReader& in) override;
};

class Heal : public Task
{
public:
    static constexpr int32_t kMinStep = 4;

    Heal(AI* ai, int32_t ownerId, int32_t patientId);
    // Leaves both ids 0, which Task::Find turns into null, so a task made this way has no owner
    // until Task::Load reads one.
    explicit Heal(AI* ai) : Heal(ai, 0, 0) {}

    int32_t Run() override;
    void OnEvent(const EventMsg& event) override;
    void Abort() override;
    const char* GetName() const override { return "Heal"; }
    bool Start() override;
    bool GetTargetPosition(Vector3& out) const override;
    // Task::GetTargetIcon looks this id up to find the patient's icon; an id of 0 gives none.
    int32_t GetTargetId() const override { return mPatientId; }

    // The hit points to give after `ms` of healing at `rate` a second, or 0 while they are held back.
    static int32_t StepAmount(float rate, uint32_t ms, int32_t missing);

    std::unique_ptr<MoveToObject> mChild;
    int32_t mPatientId = 0;
    Timer mTimer;
    uint8_t mInRange = 0;
    uint8_t mStopWhenPoor = 0;

protected:
    void SaveFields(ai::RecordWriter& out) const override;
    bool LoadFields(ai::RecordReader& in) override;

private:
    float HealReach() const;
};

class HoldPosition : public Task
{
public:
    static constexpr float kSwitchMargin2 = 2500.0f;

    HoldPosition(AI* ai, int32_t ownerId);
    explicit HoldPosition(AI* ai) : HoldPosition(ai, 0) {}

    int32_t Run() override;
    void OnEvent(const EventMsg& event) override;
    // The name the unit view shows.
    const char* GetName() const override { return "Heal"; }
    bool Start() override;

    std::unique_ptr<AttackObject> mChild;

protected:
    void SaveFields(ai::RecordWriter& out) const override;
    bool LoadFields(ai::RecordReader& in) override;
};

class Follow : public Task
{
public:
    Follow(AI* ai, int32_t ownerId, int32_t targetId);
    explicit Follow(AI* ai) : Follow(ai, 0, 0) {}

    int32_t Run() override;
    const char* GetName() const override { return "Follow"; }
    int32_t GetTargetId() const override { return mTargetId; }

    // Kept as an id and looked up through Find, so a thing that has gone shows as null.
    int32_t mTargetId = 0;

protected:
    void SaveFields(ai::RecordWriter& out) const override;
    bool LoadFields(ai::RecordReader& in) override;
};
