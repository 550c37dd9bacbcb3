// The machine that every screen and phase of play is a state of: enter and exit handlers, a
// bounded history for going back, and a request taken at the start of the next frame.
#pragma once

#include <cstdint>

#include "core/GameState.h"

// An enter handler gets the state being left, an exit handler the state being entered.
using StateHandler = void (*)(int);

// The handlers of every state, indexed by state number (0 unused). Null: nothing to run.
struct StateHandlerTable
{
    StateHandler mEnter[kLastGameState + 1] = {};
    StateHandler mExit[kLastGameState + 1] = {};
};

// What a state change asks of the rest of the application.
class StateMachineHost
{
public:
    virtual ~StateMachineHost() = default;
    virtual void SelectCursor(int index) = 0;
    // Drops queued mouse and keyboard input and resets the key states.
    virtual void FlushInput() = 0;
};

class GameStateMachine
{
public:
    static constexpr uint32_t kHistorySize = 256;

    explicit GameStateMachine(StateMachineHost* host = nullptr);

    // Takes the handlers, empties the history and sets state 1 without running a handler.
    void RegisterStates(const StateHandlerTable& handlers);

    void SetState(int state, bool push);
    void RequestState(int state) { mPending = state; }
    // Called first in every tick: takes a pending request, with a history push.
    void Update();
    void GoBack();
    void ClearHistory() { mHistoryCount = 0; }
    // A push onto a full history drops the oldest entry.
    void PushHistory(int state);
    bool PopHistory(int& state);

    int GetState() const { return mState; }
    int GetPending() const { return mPending; }
    uint32_t GetHistoryCount() const { return mHistoryCount; }
    // Entry 1 is the bottom of the history; 0 for an index outside it.
    int GetHistoryEntry(uint32_t index) const;

private:
    StateMachineHost* mHost;
    int mState = LogoMovie;
    int mHistory[kHistorySize + 1] = {};  // 1-based
    uint32_t mHistoryCount = 0;
    StateHandlerTable mHandlers;
    int mPending = NoState;
};
