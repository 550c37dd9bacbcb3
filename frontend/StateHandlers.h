// The front end's enter and exit handlers of the game states, handed to the application before
// start-up (gStateHandlers). So far the movie states: logo, intro and won-campaign.
#pragma once

#include "app/GameStateMachine.h"

const StateHandlerTable& FrontEndStateHandlers();
