// Walking a route for ever, in a loop or back and forth, doing the creature's work on the way: a fighter
// attacks what it sees, a worker collects crystals and heals its side's units, a crawler drains
// fountains and carries the anima to a processor. Work that leads too far off the route is dropped.
#pragma once

#include <memory>
#include <vector>

#include "ai/MoveTasks.h"
#include "ai/Task.h"

class Patrol : public Task
{
public:
    enum Mode : int32_t
    {
        Worker = 0,
        Fighter = 1,
        Sucker = 2,
    };
    static constexpr float kStray2 = 1000000.0f;
    static constexpr float kPointReachFactor = 1.25f;
    static constexpr int32_t kProcessorPauseMs = 5;

    Patrol(AI* ai, int32_t ownerId, const std::vector<Vector3>& points, bool loop);
    explicit Patrol(AI* ai) : Patrol(ai, 0, {}, true) {}

    void AddWaypoint(const Vector3& point);
    // The work a creature does on patrol.
    static Mode ModeOf(const GameThing* owner);

    int32_t Run() override;
    void OnEvent(const EventMsg& event) override;
    void Abort() override;
    const char* GetName() const override { return "Patrol"; }
    bool Start() override;
    void Suspend() override;

    int32_t mMode = Fighter;
    uint8_t mSucking = 0;
    uint8_t mDrinkRun = 0;
    int32_t mCurrent = 0;
    uint8_t mLoop = 1;
    int32_t mDirection = 0;
    int32_t mPrevious = -1;
    std::unique_ptr<Task> mSide;
    std::vector<std::unique_ptr<MoveToPosition>> mRoute;

protected:
    void SaveFields(ai::RecordWriter& out) const override;
    bool LoadFields(ai::RecordReader& in) override;

private:
    bool HasStrayed(const GameThing& owner) const;
    bool FindWork(GameThing& owner);
    bool FindWorkerTask(GameThing& owner);
    bool FindSuckerTask(GameThing& owner);
    void NextPoint();
    // Aims the current point's move from where the owner stands (no path needed when it is there).
    void AimCurrent();
    bool IsAt(const MoveToPosition& move) const;

    // A loaded patrol learns its work from its owner at its first run.
    bool mModeKnown = true;
};
