// The brain of the "Human" and "HumanLord" things: they flee from creatures, wander, follow guides
// to the things that take them in, and vanish there; lords walk to a "MindLord".
#pragma once

#include "ai/AI.h"

class HumanAI : public AI
{
public:
    static constexpr float kScanRadius = 500.0f;
    static constexpr uint32_t kRefugeKinds = 0x21004800;
    static constexpr uint32_t kGoalCheckMs = 5000;

    HumanAI(World* world, GameThing* owner, float interval);

    AIKind GetKind() const override { return AIKind::Human; }
    void Think() override;
    bool AcceptsOrder(const Order& order) const override
    {
        return order.code == OrderAttack || (order.code >= OrderFrozen && order.code <= OrderHoldPosition);
    }

    uint8_t mWander = 1;
    uint8_t mLord = 0;
    uint8_t mLordNear = 0;
    Vector3 mHome{0.0f, 0.0f, 0.0f};
    int32_t mGoalId = 0;
    uint32_t mGoalCheckTime = 0;

protected:
    void SaveFields(ai::RecordWriter& out) const override;
    bool LoadFields(ai::RecordReader& in) override;

private:
    void Flee(const GameThing& owner, const GameThing& threat);
    void Wander(const GameThing& owner);
    int32_t FindGoal();
    bool HasMoveTo(int32_t targetId) const;
};
