// The brain of a unit or building: it thinks at a fixed interval, turns queued orders into tasks, runs
// the front task of its list, hears what happens to its owner, keeps the units that guard its owner,
// and copies its task list to the owner's machine when that is another one.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ai/ContactInfo.h"
#include "ai/Task.h"
#include "world/Brain.h"
#include "world/Events.h"
#include "world/Order.h"

class Buffer;
class GameThing;
class World;

enum class AIKind : uint8_t
{
    SlaveCreature,
    Human,
    GunTower,
    MinePlant,
    Building,
};

class AI : public Brain
{
public:
    static constexpr float kThinkInterval = 2.0f;
    // The base record without tasks and orders.
    static constexpr int kEmptyRecordBytes = 19;
    // Game message 104 and its sub-codes.
    static constexpr uint8_t kTaskMessage = kBrainTaskMessage;
    enum TaskMessageCode : uint8_t
    {
        TaskMessageInterrupt = 0,
        TaskMessageAdd = 1,
        TaskMessageRemove = 2,
        TaskMessageClear = 3,
    };
    // The longest game message the stream framing carries whole.
    static constexpr size_t kMaxTaskMessageBytes = 1017;

    AI(World* world, GameThing* owner, float interval);
    ~AI() override;
    AI(const AI&) = delete;
    AI& operator=(const AI&) = delete;

    virtual AIKind GetKind() const = 0;
    virtual void Think() = 0;
    virtual bool AcceptsOrder(const Order& order) const = 0;
    virtual void SetGuard(int32_t id, bool add);
    void HandleEvent(const EventMsg& event) override;
    virtual void ScanContacts() {}

    void Update(float dt) override;
    // The queue counts the orders waiting and the tasks the brain holds (the builds a building has taken
    // up wait there), as the command bar counts them.
    bool IsOrderQueueFull() const override { return mOrders.size() + mTasks.size() >= kMaxQueuedOrders; }
    bool HasQueueRoomFor(const Order& order) const override;

    // Each takes the order over.
    void SetOrder(std::unique_ptr<Order> order) override;
    void QueueOrder(std::unique_ptr<Order> order) override;
    void AppendOrder(std::unique_ptr<Order> order) override;
    void CancelOrder(std::unique_ptr<Order> order) override;

    // The task-list operations, each copied to the owner's machine when that is another one.
    void AddTask(std::unique_ptr<Task> task);
    void InterruptWithTask(std::unique_ptr<Task> task);
    void RemoveTask(uint32_t serial);
    void ClearTasks();
    // Orders and tasks go; the units guarding the owner stay registered.
    void ClearAll();

    // The record of saved games and network state; the kinds add their own fields.
    void Save(ai::RecordWriter& out) const;
    bool Load(ai::RecordReader& in);
    // The record into a thing's state message, whole: without its tasks when they do not fit (its orders,
    // in their bounds, always do beside the largest state of a thing).
    void Save(Buffer& out) const override;
    bool Load(Buffer& in) override;

    // Message 104 on the joining machine: the task-list operation it names, applied to the thing's
    // brain. False for a malformed message.
    static bool ApplyTaskMessage(World& world, Buffer& message);
    // The bytes of message 104 (empty when too long to send).
    static std::string EncodeTaskMessage(int32_t ownerId, uint8_t subCode, const Task* task, uint32_t serial);
    static bool ShouldReplicate(bool networkGame, bool server, bool ownerExists, bool ownerIsLocal);

    GameThing* GetOwner() const;
    // The player of the owner in this world (0 while it is not there): the lines about the records read
    // into this brain go through the log of that player's machine.
    int32_t GetOwnerPlayer() const;
    GameThing* Find(int32_t id) const;
    World* GetWorld() const { return mWorld; }
    int32_t GetOwnerId() const { return mOwnerId; }
    void SetOwnerId(int32_t id) override { mOwnerId = id; }
    bool IsIdle() const { return mTasks.empty() && mOrders.empty(); }
    Task* FrontTask() const { return mTasks.empty() ? nullptr : mTasks.front().get(); }
    bool HasTasks() const override { return !mTasks.empty(); }
    void SetIdleFlag(bool* idle) override { mIdleFlag = idle; }
    int32_t FrontTaskType() const override;
    std::span<const int32_t> VisibleEnemyCreatures() const override
    {
        if (!mContacts.Has(ContactInfo::VisibleEnemyCreatures))
            return {};
        return mContacts.mVisibleEnemyCreatures;
    }
    void InterruptWithMove(int32_t thingId, const Vector3& point) override;
    const std::deque<std::unique_ptr<Task>>& GetTasks() const { return mTasks; }
    const std::deque<std::unique_ptr<Order>>& GetOrders() const { return mOrders; }
    const std::vector<int32_t>& GetGuards() const { return mGuards; }
    const ContactInfo& GetContacts() const { return mContacts; }
    ContactInfo& GetContacts() { return mContacts; }
    // Removes every non-front task that matches, without copying the change (old detours).
    template <typename Pred>
    void DropTasksBehindFront(Pred pred)
    {
        for (size_t i = 1; i < mTasks.size();)
        {
            if (pred(*mTasks[i]))
                mTasks.erase(mTasks.begin() + static_cast<std::ptrdiff_t>(i));
            else
                ++i;
        }
    }

private:
    // The list's front task, beside the brain's first fields: an event or a step reaches it without reading
    // the list. Set wherever the list changes.
    Task* mFront = nullptr;
    // The task a step runs, and the running task once taken out of the list, kept alive until its run is over.
    Task* mRunning = nullptr;
    std::unique_ptr<Task> mRunningDiscarded;

public:
    float mThinkTimer = kThinkInterval;
    uint8_t mThinkNow = 1;
    int32_t mOwnerId = 0;
    float mThinkInterval = kThinkInterval;
    uint8_t mEnabled = 1;
    uint8_t mSpare = 0;
    int32_t mDetourCount = 0;

protected:
    virtual void SaveFields(ai::RecordWriter&) const {}
    virtual bool LoadFields(ai::RecordReader& in) { return in.Ok(); }
    void SaveRecord(ai::RecordWriter& out, bool withTasks, bool withOrders) const;
    void Replicate(uint8_t subCode, const Task* task, uint32_t serial) const;
    std::unique_ptr<Order> PopOrder();
    // The order joins the back of the queue unless the queue has no room for it.
    void Enqueue(std::unique_ptr<Order> order);
    // The waypoints of the queued orders together.
    size_t QueuedWaypoints() const;

    World* mWorld = nullptr;
    std::vector<int32_t> mGuards;
    ContactInfo mContacts;
    std::deque<std::unique_ptr<Order>> mOrders;
    std::deque<std::unique_ptr<Task>> mTasks;

private:
    // Takes a task out of the list; the running one is kept alive until its run is over.
    void Discard(std::deque<std::unique_ptr<Task>>::iterator it);
    // mFront set again from the list.
    void NoteFront();
    // The think, when due, and a step of the front task.
    void Step(float dt);

    bool mLoading = false;
    // The owner's flag of this brain having no task, or null.
    bool* mIdleFlag = nullptr;
};

// The brain for a thing: by name, then by its kind bits; null for things without one.
std::unique_ptr<AI> CreateAI(GameThing* thing);
std::unique_ptr<AI> CreateAI(World* world, GameThing* thing);
// The brain of a creature or building; null for other things.
AI* GetThingAI(GameThing* thing);
// A thing's brain as ai/'s own (every brain is one).
inline AI* AsAI(Brain* brain)
{
    return static_cast<AI*>(brain);
}
inline const AI* AsAI(const Brain* brain)
{
    return static_cast<const AI*>(brain);
}
// Makes the things' brains and reads their task messages from now on (InstallBrains).
void InstallAIBrains();
