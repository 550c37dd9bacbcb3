// A creature fighting one thing: it picks a ranged or a close attack, runs it, and picks again when
// that attack loses its way.
#pragma once

#include <memory>

#include "ai/Task.h"

class Creature;

class AttackObject : public Task
{
public:
    static constexpr uint32_t kTargetableFlag = 0x4000;

    AttackObject(AI* ai, int32_t ownerId, int32_t targetId, bool chase);
    explicit AttackObject(AI* ai) : AttackObject(ai, 0, 0, false) {}

    int32_t Run() override;
    void OnEvent(const EventMsg& event) override;
    void Abort() override;
    const char* GetName() const override { return "AttackObject"; }
    bool Start() override;
    bool End() override;
    void Suspend() override;
    bool GetTargetPosition(Vector3& out) const override;
    int32_t GetTargetId() const override { return mTargetId; }

    // Whether the attack on the target should be a ranged one.
    static bool ChooseRanged(const Creature& owner, const GameThing& target, bool chase);

    int32_t mTargetId = 0;
    int32_t mHomeId = 0;
    float mHomeRadius2 = 0.0f;
    std::unique_ptr<Task> mChild;
    uint8_t mChase = 0;
    uint8_t mTimed = 0;
    Timer mTimer;

protected:
    void SaveFields(ai::RecordWriter& out) const override;
    bool LoadFields(ai::RecordReader& in) override;

private:
    void ChooseChild();
    // Whether the child that just gave way is a stay-put shooter that would be chosen again as it is.
    bool KeepsStayPutShooter() const;
};

// The close attack (stay-put: it never moves its owner) and the ranged one.
std::unique_ptr<Task> MakeMeleeAttack(AI* ai, int32_t ownerId, int32_t targetId, bool stayPut);
std::unique_ptr<Task> MakeMissileAttack(AI* ai, int32_t ownerId, int32_t targetId, bool mayMove);
