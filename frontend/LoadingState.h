// The loading state: the game is read behind the loading screen, then either the next state follows
// at once (network games) or the briefing waits for the player to start.
#pragma once

#include <cstdint>

struct InputHandlers;

// The loading screen's mode for the state that follows the load: the lobby is a hosted game, the
// joining machine's states a joining one, everything else a single-player game.
int LoadingModeAfter(int stateAfterLoading);

void EnterLoading(int previous);
void ExitLoading(int next);

// After a single-player load: Enter, or a click on the start button, goes on to the state after
// loading; nothing happens before the load is complete.
const InputHandlers& BriefingInputHandlers();
void BriefingKeyDown(uint32_t keyCode);
void BriefingLeftUp(int x, int y);
