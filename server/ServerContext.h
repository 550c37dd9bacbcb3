// What the game servers read and write of the running game: the error and result texts, the victory check,
// the start flags and the pause, over the world's record; and what they ask of the application (the time
// scale, the pause going out, the lobby's list). The application object is one and installs itself at
// start-up; until then an empty record answers.
#pragma once

#include <cstdint>

#include "core/String.h"
#include "world/WorldContext.h"

struct ServerContext : WorldContext
{
    String mErrorText;
    String mResultText;           // the end-of-game text (time-out, win, join errors)
    uint32_t mVictoryCheck = 1;   // the victory check runs
    uint32_t mStartedFlags = 0;   // bit 0: the host has started the game
    uint8_t mNoAvatar = 0;        // no Spectre is made for the players at the start
    bool mPaused = false;

    virtual void SetTimeScale(float /*rate*/) {}
    // Tells the other machines whether the game is paused.
    virtual void SendPauseState() {}
    // Rebuilds the lobby's list of players (a player joined or dropped).
    virtual void ShowLobby() {}
};

// The installed record (null: an empty one of the server's own).
ServerContext& TheServerContext();
// Installs the record here and as the world's, the terrain's and the program's.
void InstallServerContext(ServerContext* context);
