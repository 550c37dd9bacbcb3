// A scenery thing that holds anima of one colour: up to three collectors draw from it, a suck attack
// drains it, a depletable one runs dry, a cycling one erupts, flows, sinks and rises again (possibly
// elsewhere). Its state reaches the joining machines as game message 68.
#pragma once

#include <cstdint>

#include "world/Scenery.h"

class Buffer;

class Fountain : public Scenery
{
public:
    static constexpr uint32_t kKindBit = 0x8000;
    static constexpr uint32_t kDepletable = 0x2;
    static constexpr uint32_t kMovesWhenSunk = 0x8;
    static constexpr uint32_t kCycling = 0x10;
    static constexpr int kCollectorCount = 3;
    static constexpr int kStateBytes = 52;
    static constexpr int kUpdateBytes = 26;

    enum State : int32_t
    {
        Flowing = 0,
        Sunk = 1,
        Rising = 2,
        Sinking = 3,
    };

    Fountain();
    Fountain(const Fountain& other);
    ~Fountain() override;

    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    void AdvanceMotionClock(float seconds) override;

    // The anima given to the collector (0 unless flowing or with three other collectors registered).
    float AddCollector(float amount, int32_t collectorId);
    int32_t CountCollectorsOfPlayer(int32_t player) const;
    // Anima a second its collectors draw: the record's otherwise unused float.
    float GetRate() const { return mRecordFloat; }
    // Applies a message 68 read from its type byte on.
    bool ReadUpdate(Buffer& message);
    void SetState(int32_t state);
    // The message 68 image of the fountain.
    void WriteUpdate(Buffer& message) const;

    // The copied block, in its stored order.
    uint32_t mFountainFlags = 0;
    int32_t mAnimaColour = 0;
    float mRecordFloat = 0.0f;
    float mInitialAnima = 0.0f;
    int32_t mMoveTime = 0;
    int32_t mMoveSpread = 0;
    int32_t mFlowTime = 0;
    int32_t mFlowSpread = 0;
    float mStateDuration = 0.0f;
    float mAnima = 0.0f;
    float mStateTime = 0.0f;
    int32_t mState = Flowing;
    int32_t mSpawnPointId = -1;

    int32_t mCollectors[kCollectorCount] = {};
    SoundCueId mEruptSound = 0;
    int32_t mFlowSprayId = 0;
    int32_t mDebrisId = 0;

private:
    bool ReadRecord(std::istream& in);
    void WriteBlock(Buffer& out) const;
    bool ReadBlock(Buffer& in);
    // After the anima changed from `before`: an update when the tens changed.
    void NoteAnimaChange(float before);
    void Drain();
    void SendUpdate() const;
    void CheckSpray();
    // The plume while the fountain rises (an effect thing, as the spray is).
    void StartDebris();
    void StopDebris();
    void RemoveSpray();
    void TickState(float seconds);
    void PruneCollectors();
    void Sink();
    void SuckDamage(int32_t payload, int32_t attackerId);
    int32_t SpreadTime(int32_t base, int32_t spread) const;

    bool mbEruptAcquired = false;
};

// The fountain a thing is, or null.
Fountain* AsFountain(GameThing* thing);
