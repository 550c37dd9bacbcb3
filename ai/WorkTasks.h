// The work of creatures that can work: eating an anima crystal, fetching a rune to the hive, and
// planting the seed of a building.
#pragma once

#include <deque>
#include <memory>

#include "ai/MoveTasks.h"
#include "ai/Task.h"

class Creature;
class World;

// Sub-tasks run one after the other, each ended and dropped when it is done.
class SubTaskQueue : public Task
{
public:
    int32_t Run() override;
    void OnEvent(const EventMsg& event) override;
    void Abort() override;
    void Suspend() override;
    bool GetTargetPosition(Vector3& out) const override;
    int32_t GetTargetId() const override;

    std::deque<std::unique_ptr<Task>> mQueue;

protected:
    SubTaskQueue(AI* ai, TaskType type, int32_t ownerId) : Task(ai, type, ownerId) {}
    // Called for a sub-task that is done, before it is ended and dropped.
    virtual void OnSubTaskDone(const Task&) {}
    // The count, then each record; a record of a type the queue does not take fails the load.
    void SaveQueue(ai::RecordWriter& out) const;
    bool LoadQueue(ai::RecordReader& in, TaskType first, TaskType second, TaskType third);

private:
    Task* mCurrent = nullptr;
};

class CollectCrystal : public SubTaskQueue
{
public:
    static constexpr float kSearchRadius = 200.0f;
    static constexpr uint32_t kCrystalKind = 0x4000000;
    static constexpr int32_t kEatMotion = 12;

    // A crystal, or a fountain near which the nearest crystal is taken.
    CollectCrystal(AI* ai, int32_t ownerId, int32_t thingId);
    // The nearest crystal near a point.
    CollectCrystal(AI* ai, int32_t ownerId, const Vector3& near);
    explicit CollectCrystal(AI* ai) : SubTaskQueue(ai, TaskCollectCrystal, 0) {}

    const char* GetName() const override { return "CollectCrystal"; }

    // The crystal nearest the point within the radius; 0 for none.
    static int32_t NearestCrystal(World& world, const Vector3& at, float radius);

    class PickupObject : public Task
    {
    public:
        PickupObject(AI* ai, int32_t ownerId, int32_t crystalId);
        explicit PickupObject(AI* ai) : PickupObject(ai, 0, 0) {}

        int32_t Run() override;
        void OnEvent(const EventMsg& event) override;
        const char* GetName() const override { return "CollectCrystals::PickupObject"; }
        bool Start() override;
        int32_t GetTargetId() const override { return mCrystalId; }

        int32_t mCrystalId = 0;
        bool mbEaten = false;
        bool mbMotionDone = false;

    protected:
        void SaveFields(ai::RecordWriter& out) const override;
        bool LoadFields(ai::RecordReader& in) override;

    private:
        void Eat();
        // Starts the eating motion; a creature without one eats at once.
        void StartMotion(Creature& creature);
    };

protected:
    void SaveFields(ai::RecordWriter& out) const override;
    bool LoadFields(ai::RecordReader& in) override;

private:
    void QueueFor(int32_t crystalId);
};

class AcquireRuneTask : public SubTaskQueue
{
public:
    static constexpr uint32_t kRuneKind = 0x800000;

    AcquireRuneTask(AI* ai, int32_t ownerId, const Vector3& at, int32_t runeId);
    explicit AcquireRuneTask(AI* ai) : SubTaskQueue(ai, TaskAcquireRune, 0) {}

    const char* GetName() const override { return "AcquireRune"; }
    int32_t GetTargetId() const override { return mRuneId; }

    class PickupRune : public Task
    {
    public:
        PickupRune(AI* ai, int32_t ownerId, int32_t runeId) : Task(ai, TaskPickupRune, ownerId), mRuneId(runeId) {}
        explicit PickupRune(AI* ai) : PickupRune(ai, 0, 0) {}

        int32_t Run() override;
        const char* GetName() const override { return "AcquireRune::PickupRune"; }
        int32_t GetTargetId() const override { return mRuneId; }

        int32_t mRuneId = 0;

    protected:
        void SaveFields(ai::RecordWriter& out) const override;
        bool LoadFields(ai::RecordReader& in) override;
    };

    class DeliverRune : public Task
    {
    public:
        DeliverRune(AI* ai, int32_t ownerId, int32_t runeId) : Task(ai, TaskDeliverRune, ownerId), mRuneId(runeId) {}
        explicit DeliverRune(AI* ai) : DeliverRune(ai, 0, 0) {}

        int32_t Run() override;
        void OnEvent(const EventMsg& event) override;
        void Abort() override;
        const char* GetName() const override { return "AcquireRune::DeliverRune"; }
        bool Start() override;
        void Suspend() override;
        bool GetTargetPosition(Vector3& out) const override { return mMove && mMove->GetTargetPosition(out); }
        int32_t GetTargetId() const override { return mRuneId; }

        int32_t mRuneId = 0;
        std::unique_ptr<MoveToObject> mMove;

    protected:
        void SaveFields(ai::RecordWriter& out) const override;
        bool LoadFields(ai::RecordReader& in) override;
    };

    int32_t mRuneId = 0;

protected:
    void OnSubTaskDone(const Task& done) override;
    void SaveFields(ai::RecordWriter& out) const override;
    bool LoadFields(ai::RecordReader& in) override;
};

class BuildObject : public Task
{
public:
    static constexpr int32_t kBuildMotion = 11;

    BuildObject(AI* ai, int32_t ownerId, int32_t templateIndex, const Vector3& site);
    explicit BuildObject(AI* ai) : BuildObject(ai, 0, 0, Vector3(0.0f, 0.0f, 0.0f)) {}

    int32_t Run() override;
    void OnEvent(const EventMsg& event) override;
    void Abort() override;
    const char* GetName() const override { return "BuildObject"; }
    bool Start() override;
    void Suspend() override;
    bool GetTargetPosition(Vector3& out) const override
    {
        out = mSite;
        return true;
    }

    bool mbStarted = false;
    bool mbMotionDone = false;
    bool mbSeedLaunched = false;
    int32_t mTemplateIndex = 0;
    Vector3 mSite{0.0f, 0.0f, 0.0f};
    std::unique_ptr<MoveToPosition> mMoveTask;

protected:
    void SaveFields(ai::RecordWriter& out) const override;
    bool LoadFields(ai::RecordReader& in) override;

private:
    // The seed that raises the building where it lands, from the creature's muzzle.
    void LaunchSeed();
};
