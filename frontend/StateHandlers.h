// The front end's enter and exit handlers of the game states, handed to the application before
// start-up (gStateHandlers): the movie states and the menu screens; and the menu services the
// application calls (made with the renderer, drawn in the 2D frame, asked whether it shows).
#pragma once

#include "core/GameStateMachine.h"

struct GameServices;

const StateHandlerTable& FrontEndStateHandlers();

// Fills the application's menu entries of `services`.
void InstallMenuServices(GameServices& services);
