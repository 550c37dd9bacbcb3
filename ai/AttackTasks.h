// One attack of a unit on one thing: closing in and striking, or shooting from a firing position that
// it changes when its shots do not land; and the same shooting aimed at a fountain until it sinks.
#pragma once

#include <functional>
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

class Creature;

class MissileAttack : public Task
{
public:
    enum State : int32_t
    {
        Firing = 0,
        Repositioning = 1,
    };
    // Misses before the shooter looks for a new firing position.
    static constexpr int32_t kMissesBeforeMove = 6;
    static constexpr float kDefaultLineReach = 1000.0f;

    MissileAttack(AI* ai, int32_t ownerId, int32_t targetId, bool mayMove);
    explicit MissileAttack(AI* ai) : MissileAttack(ai, 0, 0, true) {}

    int32_t Run() override;
    void OnEvent(const EventMsg& event) override;
    const char* GetName() const override { return "MissileAttack"; }
    bool Start() override;
    void Suspend() override;
    int32_t GetTargetId() const override { return mTargetId; }

    // Aims and fires in the firing state.
    virtual int32_t Fire(Creature& owner, GameThing& target);

    // The miss counter restarts; leaving the repositioning state stops the walk.
    void SetState(int32_t state);
    // Whether the attacker can shoot at the target from where it stands: by range alone, as for towers.
    static bool IsLineOfFireClear(GameThing& attacker, const GameThing& target);
    using TravelCost = std::function<float(const Vector3& from, const Vector3& to)>;
    // Where to shoot from: closer when out of range, else beside the target at half the distance on a
    // side that is not much longer to walk to, else a little nearer along the line.
    static Vector3 ChooseFiringPosition(const Vector3& owner, const Vector3& target, float range, bool leftSide,
                                        const TravelCost& travel);

    int32_t mState = Firing;
    int32_t mTargetId = 0;
    float mRange = 0.0f;
    std::unique_ptr<MoveToPosition> mMove;
    int32_t mMisses = 0;
    uint8_t mMayMove = 1;
    bool mbRepositioning = false;

protected:
    MissileAttack(AI* ai, TaskType type, int32_t ownerId, int32_t targetId, bool mayMove);
    void SaveFields(ai::RecordWriter& out) const override;
    bool LoadFields(ai::RecordReader& in) override;
    void HandleShotEvent(const EventMsg& event, bool hitsCount);
    // Hands a new firing position to the walk.
    void MoveToFiringPosition(const GameThing& owner, const GameThing& target);
    int32_t RepositionStep();
    int32_t AimStep(Creature& owner, const GameThing& target, const Vector3& at);
};

// Shooting at a fountain until it sinks, or until six shots have not drained it.
class SuckFountain : public MissileAttack
{
public:
    SuckFountain(AI* ai, int32_t ownerId, int32_t fountainId, bool mayMove);
    explicit SuckFountain(AI* ai) : SuckFountain(ai, 0, 0, true) {}

    void OnEvent(const EventMsg& event) override;
    const char* GetName() const override { return "SuckFountain"; }
    int32_t Fire(Creature& owner, GameThing& target) override;
};
