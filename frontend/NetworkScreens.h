// The screens of a network game around play: the joining machine's loading (connecting, then the
// host's scenario), the host's lobby and entering network play.
#pragma once

void EnterClientLoading(int previous);
void ExitClientLoading(int next);
void EnterServerScenarioLoad(int previous);
void ExitServerScenarioLoad(int next);
void EnterLobby(int previous);
void ExitLobby(int next);
void EnterPlayMultiplayer(int previous);

// Rebuilds the lobby's menu: the players that joined, then start and cancel.
void ShowLobby();
// The lobby's choices: 1 cancels, any other starts the game once every player is ready.
void LobbyChoice(int choice);
// The host starts the network game: the level factor, message 4 to all, play.
void StartLobbyGame();
// Each frame of the lobby (test machinery: QUORRIN_LOBBY_START=n starts the game by itself once n
// players take part and all are ready).
void UpdateLobby();
