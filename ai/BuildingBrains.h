// The brains of buildings: one that builds creatures on order, the gun tower's, and the mine's.
#pragma once

#include "ai/AI.h"

// A brain that starts nothing by itself: its tasks come from build orders popped in Think.
class BuildingAI : public AI
{
public:
    // Asks the owner to build one creature and waits for the completion event.
    class BuildCreature : public Task
    {
    public:
        BuildCreature(AI* ai, int32_t ownerId, int32_t prototype);
        explicit BuildCreature(AI* ai) : BuildCreature(ai, 0, 0) {}

        int32_t Run() override;
        void OnEvent(const EventMsg& event) override;
        const char* GetName() const override { return "BuildCreature"; }

        int32_t mPrototype = 0;
        // Set by BuildCompleteEvt and saved with the task, so a finished build is not requested
        // again after loading.
        uint8_t mDone = 0;

    protected:
        void SaveFields(ai::RecordWriter& out) const override;
        bool LoadFields(ai::RecordReader& in) override;
    };

    BuildingAI(World* world, GameThing* owner, float interval) : AI(world, owner, interval) {}

    AIKind GetKind() const override { return AIKind::Building; }
    void Think() override;
    bool AcceptsOrder(const Order& order) const override
    {
        return order.code == OrderStop || order.code == OrderBuild;
    }

protected:
    // One byte in the record; SaveFields and LoadFields must keep the same layout.
    void SaveFields(ai::RecordWriter& out) const override { out.PutU8(mBuildingSpare); }
    bool LoadFields(ai::RecordReader& in) override { return in.GetU8(mBuildingSpare); }

    uint8_t mBuildingSpare = 0;
};

class GunTowerAI : public AI
{
public:
    // Fires at one target for as long as it stays within a circle around the leash thing.
    class Attack : public Task
    {
    public:
        Attack(AI* ai, int32_t targetId, int32_t towerId, int32_t leashId, float leashRadius2);
        explicit Attack(AI* ai) : Attack(ai, 0, 0, 0, 0.0f) {}

        int32_t Run() override;
        const char* GetName() const override { return "GunTowerAI::Attack"; }
        bool GetTargetPosition(Vector3& out) const override;
        int32_t GetTargetId() const override { return mTargetId; }

        int32_t mTargetId = 0;
        int32_t mTowerId = 0;
        // The thing at the centre of that circle. GunTowerAI::Think passes the tower itself, and a
        // leash that no longer exists ends the attack.
        int32_t mLeashId = 0;
        // Already squared, so it is compared with squared distances without taking a root.
        float mLeashRadius2 = 0.0f;

    protected:
        void SaveFields(ai::RecordWriter& out) const override;
        bool LoadFields(ai::RecordReader& in) override;
    };

    GunTowerAI(World* world, GameThing* owner, float interval) : AI(world, owner, interval) {}

    AIKind GetKind() const override { return AIKind::GunTower; }
    void Think() override;
    // The second test accepts a span of codes, so it depends on the order of the enumerators from
    // OrderAbortTask to OrderHoldPosition.
    bool AcceptsOrder(const Order& order) const override
    {
        return order.code == OrderAttack || (order.code >= OrderAbortTask && order.code <= OrderHoldPosition);
    }
    void ScanContacts() override;
};

// Refuses all orders; its contacts alone decide when the mine explodes.
class MinePlantAI : public AI
{
public:
    MinePlantAI(World* world, GameThing* owner, float interval) : AI(world, owner, interval) {}

    AIKind GetKind() const override { return AIKind::MinePlant; }
    void Think() override;
    bool AcceptsOrder(const Order&) const override { return false; }
    void ScanContacts() override;
};
