/*
 * Moves the program from one numbered state to another and remembers the way back. A change comes
 * directly through SetState, from a stored request through Update, or from the history through
 * GoBack, and all three end in SetState. The exit handler runs while the old state is still
 * current, the enter handler once the new one is.
 */
#include "core/GameStateMachine.h"

#include <algorithm>

#include "core/Debugger.h"

namespace
{
bool IsValidState(int state)
{
    return state >= kFirstGameState && state <= kLastGameState;
}
}  // namespace

GameStateMachine::GameStateMachine(StateMachineHost* host) : mHost(host) {}

void GameStateMachine::RegisterStates(const StateHandlerTable& handlers)
{
    mHandlers = handlers;
    mHistoryCount = 0;
    mState = LogoMovie;
}

void GameStateMachine::SetState(int state, bool push)
{
    if (!IsValidState(state))
    {
        LogLine("GameStateMachine: ignoring unknown state ", state);
        return;
    }
    // LogoMovie is exempt because RegisterStates makes it current without running its enter
    // handler.
    if (state == mState && state != LogoMovie)
        return;

    if (mHost)
        mHost->SelectCursor(0);
    const int old = mState;
    LogLine("Game state ", old, " -> ", state);
    if (IsValidState(old) && mHandlers.mExit[old])
        mHandlers.mExit[old](state);
    if (state != old && push)
        PushHistory(old);
    mState = state;
    if (mHandlers.mEnter[state])
        mHandlers.mEnter[state](old);
    if (mHost)
        mHost->FlushInput();
}

void GameStateMachine::Update()
{
    if (mPending == NoState)
        return;
    const int state = mPending;
    // Emptied before the change, so that a request made by a handler survives until the next
    // Update.
    mPending = NoState;
    SetState(state, true);
}

void GameStateMachine::GoBack()
{
    int state = 0;
    if (PopHistory(state))
        SetState(state, false);
}

void GameStateMachine::PushHistory(int state)
{
    if (mHistoryCount == kHistorySize)
    {
        // Moves entries 2 to 256 down to 1 to 255, which overwrites the oldest.
        std::copy(mHistory + 2, mHistory + kHistorySize + 1, mHistory + 1);
        --mHistoryCount;
    }
    mHistory[++mHistoryCount] = state;
}

bool GameStateMachine::PopHistory(int& state)
{
    if (mHistoryCount == 0)
        return false;
    state = mHistory[mHistoryCount--];
    return true;
}

int GameStateMachine::GetHistoryEntry(uint32_t index) const
{
    if (index == 0 || index > mHistoryCount)
        return 0;
    return mHistory[index];
}
