/*
 * Checks the order in which a state change runs its steps and how the history of earlier states
 * grows and shrinks. The handlers and the host all write to one global journal, which the tests
 * compare as a list of strings, so order and arguments are checked together. The fixture empties
 * that journal and registers handlers for states 1, 3 and 5 before its tests run. The history
 * tests at the end use a machine without a host.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/GameStateMachine.h"

namespace
{
std::vector<std::string> gJournal;
GameStateMachine* gMachine = nullptr;

// Note("exit", 1, 3) gives "exit1:3": the handler's own state stands before the colon, the state
// at the other end of the change after it.
void Note(const char* what, int state, int other)
{
    gJournal.push_back(std::string(what) + std::to_string(state) + ":" + std::to_string(other));
}

template <int State>
void Enter(int old)
{
    Note("enter", State, old);
}

template <int State>
void Exit(int next)
{
    Note("exit", State, next);
}

// Entering 2 goes on to 3 at once, as a finished movie does.
void EnterAndMoveOn(int old)
{
    Note("enter", 2, old);
    // Runs a whole second change while the first SetState is still inside this handler. It goes
    // through gMachine because a handler is given only the old state.
    gMachine->SetState(3, true);
}

class RecordingHost : public StateMachineHost
{
public:
    void SelectCursor(int index) override { gJournal.push_back("cursor" + std::to_string(index)); }
    void FlushInput() override { gJournal.push_back("flush"); }
};

class GameStateMachineTest : public testing::Test
{
protected:
    // The machine keeps using the host for cursor and flush calls, so mHost is declared before
    // mMachine and outlives it.
    GameStateMachineTest() : mMachine(&mHost)
    {
        gJournal.clear();
        gMachine = &mMachine;
        mHandlers.mEnter[1] = Enter<1>;
        mHandlers.mExit[1] = Exit<1>;
        mHandlers.mEnter[3] = Enter<3>;
        mHandlers.mExit[3] = Exit<3>;
        // State 5 gets no exit handler, so the GoBack test also leaves a state that has none.
        mHandlers.mEnter[5] = Enter<5>;
        mMachine.RegisterStates(mHandlers);
    }

    RecordingHost mHost;
    GameStateMachine mMachine;
    StateHandlerTable mHandlers;
};

TEST_F(GameStateMachineTest, RegisterStatesStartsInStateOneWithoutRunningHandlers)
{
    EXPECT_EQ(mMachine.GetState(), 1);
    EXPECT_EQ(mMachine.GetPending(), NoState);
    EXPECT_EQ(mMachine.GetHistoryCount(), 0u);
    EXPECT_TRUE(gJournal.empty());
}

TEST_F(GameStateMachineTest, ChangeRunsExitThenEnterThenFlushesInput)
{
    mMachine.SetState(3, true);
    EXPECT_EQ(gJournal, (std::vector<std::string>{"cursor0", "exit1:3", "enter3:1", "flush"}));
    EXPECT_EQ(mMachine.GetState(), 3);
    ASSERT_EQ(mMachine.GetHistoryCount(), 1u);
    EXPECT_EQ(mMachine.GetHistoryEntry(1), 1);
}

TEST_F(GameStateMachineTest, SameStateDoesNothingExceptForStateOne)
{
    mMachine.SetState(3, true);
    gJournal.clear();
    mMachine.SetState(3, true);
    EXPECT_TRUE(gJournal.empty());
    EXPECT_EQ(mMachine.GetHistoryCount(), 1u);

    // mMachine is in state 3 by now, so a new machine is needed to try 1 to 1. That change runs
    // the full sequence, but leaves the history empty although a push is asked for.
    GameStateMachine fresh(&mHost);
    fresh.RegisterStates(mHandlers);
    fresh.SetState(1, true);
    EXPECT_EQ(gJournal, (std::vector<std::string>{"cursor0", "exit1:1", "enter1:1", "flush"}));
    EXPECT_EQ(fresh.GetHistoryCount(), 0u);
}

TEST_F(GameStateMachineTest, ChangeWithoutPushKeepsHistory)
{
    mMachine.SetState(3, false);
    EXPECT_EQ(mMachine.GetHistoryCount(), 0u);
}

TEST_F(GameStateMachineTest, StatesOutsideTheTableAreIgnored)
{
    // 45 is refused too, so the highest state that can be entered is at most 44.
    for (int state : {0, -1, 45, 46, 1000})
    {
        mMachine.SetState(state, true);
        EXPECT_EQ(mMachine.GetState(), 1) << state;
    }
    EXPECT_TRUE(gJournal.empty());
    EXPECT_EQ(mMachine.GetHistoryCount(), 0u);
}

TEST_F(GameStateMachineTest, RequestIsTakenByUpdateAndTheLastRequestWins)
{
    mMachine.RequestState(5);
    // Only one request is kept: 3 replaces 5, state 5 is never entered, and the update adds a
    // single history entry.
    mMachine.RequestState(3);
    EXPECT_EQ(mMachine.GetState(), 1);
    mMachine.Update();
    EXPECT_EQ(mMachine.GetState(), 3);
    EXPECT_EQ(mMachine.GetPending(), NoState);
    EXPECT_EQ(mMachine.GetHistoryCount(), 1u);
    gJournal.clear();
    mMachine.Update();
    EXPECT_TRUE(gJournal.empty());
}

TEST_F(GameStateMachineTest, GoBackReturnsWithoutPushingAndEmptyHistoryDoesNothing)
{
    mMachine.SetState(3, true);
    mMachine.SetState(5, true);
    // The history is 1, 3 while 5 is current. Going back takes 3 off and does not push 5, which
    // leaves one entry.
    mMachine.GoBack();
    EXPECT_EQ(mMachine.GetState(), 3);
    EXPECT_EQ(mMachine.GetHistoryCount(), 1u);
    mMachine.ClearHistory();
    gJournal.clear();
    mMachine.GoBack();
    EXPECT_EQ(mMachine.GetState(), 3);
    EXPECT_TRUE(gJournal.empty());
}

TEST_F(GameStateMachineTest, NestedChangeInsideEnterCompletesFirstAndOuterStillFlushes)
{
    mHandlers.mEnter[2] = EnterAndMoveOn;
    mMachine.RegisterStates(mHandlers);
    mMachine.SetState(2, true);
    // The inner change runs to its own flush before the outer one flushes, hence two flushes in a
    // row. "enter3:2" shows that 2 is already the current state while its enter handler runs.
    EXPECT_EQ(gJournal, (std::vector<std::string>{"cursor0", "exit1:2", "enter2:1", "cursor0", "enter3:2",
                                                  "flush", "flush"}));
    EXPECT_EQ(mMachine.GetState(), 3);
    EXPECT_EQ(mMachine.GetHistoryCount(), 2u);
}

TEST(GameStateMachineHistory, FullHistoryDropsTheOldestEntry)
{
    GameStateMachine machine;
    for (uint32_t i = 1; i <= GameStateMachine::kHistorySize + 3; ++i)
        machine.PushHistory(static_cast<int>(i));
    EXPECT_EQ(machine.GetHistoryCount(), GameStateMachine::kHistorySize);
    // Entries count from 1 at the oldest end. Three pushes too many drop 1, 2 and 3, so 4 is the
    // oldest left, while PopHistory takes from the newest end.
    EXPECT_EQ(machine.GetHistoryEntry(1), 4);
    int top = 0;
    ASSERT_TRUE(machine.PopHistory(top));
    EXPECT_EQ(top, static_cast<int>(GameStateMachine::kHistorySize + 3));
}

TEST(GameStateMachineHistory, MachineWithoutHostStillChangesState)
{
    GameStateMachine machine;
    machine.RegisterStates({});
    // The states alternate between 4 and 3, so no change is skipped as a change to the same state
    // and the pushes run past the end of the history.
    for (int i = 0; i < 600; ++i)
        machine.SetState(i % 2 ? 3 : 4, true);
    EXPECT_EQ(machine.GetHistoryCount(), GameStateMachine::kHistorySize);
}
}  // namespace
