// What the layers below the application read of the running program: the settings, the input state, the
// state machine, the game clock and whether a network game runs. The application object is one (it derives from it, through
// the higher layers' records) and installs itself at start-up; until then an empty record answers.
#pragma once

#include <cstdint>

#include "core/GameClock.h"

class GameStateMachine;
class Input;
class Settings;

struct ProgramContext
{
    Settings* mSettings = nullptr;
    Input* mInput = nullptr;
    GameStateMachine* mStateMachine = nullptr;
    GameClock mClock;
    // Non-zero while a network game runs.
    uint32_t mNetworkGame = 0;

    // True while a network game runs on this machine.
    bool IsNetworkGame() const { return mNetworkGame != 0; }
    // The game clock in milliseconds of game time.
    uint32_t GetElapsedMs() const { return mClock.GetElapsedMs(); }
};

// Less detail because the machine has little memory, or because the command line asked for it.
extern uint8_t gReducedDetail;
extern uint8_t gForcedReducedDetail;

// The installed record (null: an empty one of the core's own).
ProgramContext& TheProgramContext();
void InstallProgramContext(ProgramContext* context);
