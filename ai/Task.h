// The unit of a brain's work: its type, owner, serial and state flags, its saved record, the factory
// that rebuilds a task from a record, and the game-clock timer of timed tasks.
#pragma once

#include <cstdint>
#include <memory>

#include "world/Events.h"
#include "common/math/Vector3.h"
#include "world/Record.h"

class AI;
class GameThing;
class Surface;
class World;

enum TaskType : uint16_t
{
    TaskFollow = 0,
    TaskScatter = 1,
    TaskHeal = 2,
    TaskAcquireRune = 3,
    TaskAttackObject = 4,
    TaskPickupRune = 5,
    TaskDeliverRune = 6,
    TaskBuildCreature = 7,
    TaskPickupObject = 8,
    TaskGunTowerAttack = 9,
    TaskBuildObject = 10,
    TaskGuardObject = 11,
    TaskMissileAttack = 12,
    TaskMeleeAttack = 13,
    TaskCollectCrystal = 14,
    TaskGuardPosition = 15,
    TaskMoveToObject = 16,
    TaskMoveToPosition = 17,
    TaskPatrol = 18,
    TaskDistracted = 19,
    TaskFrozen = 20,
    TaskTraitor = 21,
    TaskTerrified = 22,
    TaskTerrify = 23,
    TaskHoldPosition = 24,
    TaskSuckFountain = 25,
    TaskTypeCount = 26,
};

enum TaskStatus : int32_t
{
    TaskDone = 0,
    TaskFailed = 1,
    TaskRunning = 2,
    TaskAborted = 4,
};

// Done, failed and aborted end a task; any other status keeps it.
inline bool TaskEnds(int32_t status)
{
    return status == TaskDone || status == TaskFailed || status == TaskAborted;
}

class Task
{
public:
    // A game-clock span in milliseconds; -1 never runs out.
    struct Timer
    {
        uint32_t start = 0;
        int32_t duration = -1;

        void Restart();
        bool HasRunOut() const;
        bool HasRunOut(uint32_t clock) const
        {
            return duration != -1 && static_cast<int32_t>(clock - start) > duration;
        }
        void Save(ai::RecordWriter& out) const;
        bool Load(ai::RecordReader& in);
    };

    // Common record: type, serial, owner, aborted, active.
    static constexpr int kCommonBytes = 12;

    Task(AI* ai, TaskType type, int32_t ownerId);
    virtual ~Task() = default;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    virtual int32_t Run() = 0;
    virtual void OnEvent(const EventMsg&) {}
    virtual void Abort() { mAborted = 1; }
    virtual const char* GetName() const = 0;
    virtual bool Start();
    virtual bool End() { return true; }
    virtual void Suspend() { mActive = 0; }
    virtual bool GetTargetPosition(Vector3&) const { return false; }
    // The thing whose icon the unit view shows for this task; 0 for none.
    virtual int32_t GetTargetId() const { return 0; }
    // The icon of that thing while it lives; null for none.
    Surface* GetTargetIcon() const;

    // The whole record: the common part, then the task's own fields.
    void Save(ai::RecordWriter& out) const;
    // Reads the record after its type (the factory has read it).
    bool Load(ai::RecordReader& in);

    // Rebuilds a task from its record; null (and the reader failed) for a bad type or record.
    static std::unique_ptr<Task> CreateFromBuffer(AI* ai, ai::RecordReader& in);
    // A child task: a presence byte, then its whole record.
    static void SaveChild(ai::RecordWriter& out, const Task* child);
    // Reads a child saved by SaveChild; false on a bad record or when it is not of `type`.
    static bool LoadChild(AI* ai, ai::RecordReader& in, TaskType type, std::unique_ptr<Task>& child);
    template <typename T>
    static bool LoadChildAs(AI* ai, ai::RecordReader& in, TaskType type, std::unique_ptr<T>& child)
    {
        std::unique_ptr<Task> task;
        if (!LoadChild(ai, in, type, task))
            return false;
        child.reset(static_cast<T*>(task.release()));
        return true;
    }

    // A task of the type with its default arguments; null for a type this build does not make.
    static std::unique_ptr<Task> Make(AI* ai, TaskType type);

    // The per-machine serial counter: the last serial given out.
    static uint32_t GetSerialCounter();
    // After a load: new tasks take serials above every loaded one.
    static void RaiseSerialCounter(uint32_t atLeast);

    GameThing* GetOwner() const;
    GameThing* Find(int32_t id) const;
    World* GetWorld() const;
    AI* GetAI() const { return mAI; }
    uint32_t GetSerial() const { return mSerial; }
    TaskType GetType() const { return static_cast<TaskType>(mType); }
    int32_t GetOwnerId() const { return mOwnerId; }
    bool IsAborted() const { return mAborted != 0; }
    bool IsActive() const { return mActive != 0; }

    uint32_t mType = 0;
    int32_t mOwnerId = 0;
    AI* mAI = nullptr;
    uint32_t mSerial = 0;
    uint8_t mAborted = 0;
    uint8_t mActive = 0;

protected:
    virtual void SaveFields(ai::RecordWriter&) const {}
    virtual bool LoadFields(ai::RecordReader& in) { return in.Ok(); }
};

// The game clock in milliseconds.
uint32_t GameClockMs();
