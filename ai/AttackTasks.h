// One attack of a unit on one thing: closing in and striking.
#pragma once

#include <memory>

#include "ai/MoveTasks.h"
#include "ai/Task.h"

class MeleeAttack : public Task
{
public:
    MeleeAttack(AI* ai, int32_t ownerId, int32_t targetId, bool stayPut);
    explicit MeleeAttack(AI* ai) : MeleeAttack(ai, 0, 0, false) {}

    int32_t Run() override;
    void OnEvent(const EventMsg& event) override;
    const char* GetName() const override { return "MeleeAttack"; }
    bool Start() override;
    void Suspend() override;
    int32_t GetTargetId() const override { return mTargetId; }

    // Four units inside the melee reach.
    float ApproachDistance() const;

    int32_t mTargetId = 0;
    std::unique_ptr<MoveToObject> mMove;
    uint8_t mClosingIn = 0;
    uint8_t mMayMove = 1;

protected:
    void SaveFields(ai::RecordWriter& out) const override;
    bool LoadFields(ai::RecordReader& in) override;
};
