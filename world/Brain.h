// A unit's or building's brain as the things and the game servers see it: it thinks each tick, takes
// orders, hears events and travels in its thing's state. The brains themselves are ai/'s, which installs
// their maker and the reader of their task messages when the program starts (InstallBrains).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "world/Events.h"
#include "world/Order.h"

class Buffer;
class GameThing;
class Vector3;
class World;

class Brain
{
public:
    virtual ~Brain() = default;

    // An order queue holds at most this many, more than a player gives by hand and as many as the command
    // bar's two digits count; past it a queued or appended order is refused.
    static constexpr size_t kMaxQueuedOrders = 99;
    // The waypoints of a queue's orders together: in both bounds the orders always fit in their thing's
    // state, so a joining machine gets every one. An order that would take the queue past it is refused.
    static constexpr size_t kMaxQueuedWaypoints = 64;

    virtual void Update(float dt) = 0;
    virtual void HandleEvent(const EventMsg& event) = 0;
    virtual bool IsOrderQueueFull() const = 0;
    // Whether the queue has room for the order besides the others, in count and in waypoints.
    virtual bool HasQueueRoomFor(const Order& order) const = 0;
    // Each takes the order over.
    virtual void SetOrder(std::unique_ptr<Order> order) = 0;
    virtual void QueueOrder(std::unique_ptr<Order> order) = 0;
    virtual void AppendOrder(std::unique_ptr<Order> order) = 0;
    virtual void CancelOrder(std::unique_ptr<Order> order) = 0;
    virtual void SetOwnerId(int32_t id) = 0;
    virtual bool HasTasks() const = 0;
    // The type of the task it runs, -1 without one.
    virtual int32_t FrontTaskType() const = 0;
    // The ids of the enemy creatures in sight at its last look around; empty when it saw none.
    virtual std::span<const int32_t> VisibleEnemyCreatures() const { return {}; }
    // A walk of the thing to the point before whatever it was doing.
    virtual void InterruptWithMove(int32_t thingId, const Vector3& point) = 0;
    // The record in a thing's state message.
    virtual void Save(Buffer& out) const = 0;
    virtual bool Load(Buffer& in) = 0;
    // Its owner's flag of a contact having nothing to tell it: a brain that keeps it sets it while it has
    // no task and clears it whenever it takes one.
    virtual void SetIdleFlag(bool* /*idle*/) {}
};

// Game message 104: a change of a brain's task list, copied to the brain's owner's machine.
constexpr uint8_t kBrainTaskMessage = 104;

using BrainMaker = std::unique_ptr<Brain> (*)(GameThing* thing);
using BrainTaskMessageReader = bool (*)(World& world, Buffer& message);
void InstallBrains(BrainMaker maker, BrainTaskMessageReader reader);
// The brain for a thing; null for things without one, and while no brains are installed.
std::unique_ptr<Brain> CreateBrain(GameThing* thing);
// Message 104 applied to the thing's brain on a joining machine; false for a malformed message and
// while no brains are installed.
bool ApplyBrainTaskMessage(World& world, Buffer& message);
