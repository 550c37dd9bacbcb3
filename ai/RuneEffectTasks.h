// What rune effects do to a unit: it stands frozen, wanders distracted, turns on its own side, flees
// in terror, or starts terrifying others. While an effect lasts the brain takes no orders.
#pragma once

#include <memory>

#include "ai/MoveTasks.h"
#include "ai/Task.h"

// Holds the unit still: Start stops its drive, and Run just waits for mTimer.
class Frozen : public Task
{
public:
    Frozen(AI* ai, int32_t ownerId, int32_t durationMs);
    explicit Frozen(AI* ai) : Frozen(ai, 0, -1) {}

    int32_t Run() override;
    const char* GetName() const override { return "Frozen"; }
    bool Start() override;
    bool End() override;

    Timer mTimer;

protected:
    void SaveFields(ai::RecordWriter& out) const override { mTimer.Save(out); }
    bool LoadFields(ai::RecordReader& in) override { return mTimer.Load(in); }
};

// Ends by mTimer; until then Run picks a new random spot near the unit each time mReaim runs out.
class Distracted : public Task
{
public:
    static constexpr int32_t kReaimMs = 2000;

    Distracted(AI* ai, int32_t ownerId, int32_t durationMs);
    explicit Distracted(AI* ai) : Distracted(ai, 0, -1) {}

    int32_t Run() override;
    void OnEvent(const EventMsg& event) override;
    const char* GetName() const override { return "Distracted"; }
    bool Start() override;
    bool End() override;
    void Suspend() override;

    Timer mTimer;
    // Start replaces this zero duration with kReaimMs.
    Timer mReaim{0, 0};
    std::unique_ptr<MoveToPosition> mChild;

protected:
    void SaveFields(ai::RecordWriter& out) const override;
    bool LoadFields(ai::RecordReader& in) override;
};

// Attacks the nearest friend until mTimer runs out; Start and End tell the clients in a network
// game.
class Traitor : public Task
{
public:
    static constexpr uint8_t kTraitorMessage = 108;

    Traitor(AI* ai, int32_t ownerId, int32_t durationMs);
    explicit Traitor(AI* ai) : Traitor(ai, 0, -1) {}

    int32_t Run() override;
    const char* GetName() const override { return "Traitor"; }
    bool Start() override;
    bool End() override;

    // Set by the first Start, so that later ones leave the timer running on.
    uint8_t mStarted = 0;
    Timer mTimer;

protected:
    // mStarted is not written; LoadFields derives it from mActive.
    void SaveFields(ai::RecordWriter& out) const override { mTimer.Save(out); }
    bool LoadFields(ai::RecordReader& in) override;

private:
    void Announce(bool on) const;
};

// Keeps the unit running from mSourceId while that thing is within the unit's sight range;
// distance ends it, not time.
class Terrified : public Task
{
public:
    Terrified(AI* ai, int32_t ownerId, int32_t sourceId);
    explicit Terrified(AI* ai) : Terrified(ai, 0, 0) {}

    int32_t Run() override;
    void OnEvent(const EventMsg& event) override;
    const char* GetName() const override { return "Terrified"; }
    bool Start() override;
    bool End() override;
    void Suspend() override;
    int32_t GetTargetId() const override { return mSourceId; }

    // Null until the first run that finds the source in range.
    std::unique_ptr<MoveToPosition> mChild;
    Timer mTimer;
    int32_t mSourceId = 0;

protected:
    void SaveFields(ai::RecordWriter& out) const override;
    bool LoadFields(ai::RecordReader& in) override;
};

// A task for the unit that spreads the terror: Start passes the effect to the creature and the
// first Run ends the task.
class Terrify : public Task
{
public:
    static constexpr float kSeconds = 30.0f;

    Terrify(AI* ai, int32_t ownerId) : Task(ai, TaskTerrify, ownerId) {}
    explicit Terrify(AI* ai) : Terrify(ai, 0) {}

    int32_t Run() override { return TaskDone; }
    const char* GetName() const override { return "Terrify"; }
    bool Start() override;
};
