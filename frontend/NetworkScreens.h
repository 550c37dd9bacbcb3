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
// The host's confirmation that it ends the game for everyone, and the wait until every joining
// machine has answered (no menu, no input; the frames of that state decide where it goes).
void EnterNetSrvrQuitConfirm(int previous);
void EnterNetShutdownWait(int previous);
// Yes tells the others the game ends and waits for them; No goes back.
void NetSrvrQuitChoice(int choice);

// Rebuilds the lobby's menu: the players that joined, then start and cancel.
void ShowLobby();
// The lobby's choices: 1 cancels, any other starts the game once every player is ready.
void LobbyChoice(int choice);
// The host starts the network game: the level factor, message 4 to all, play.
void StartLobbyGame();
// Each frame of the lobby (test machinery: QUORRIN_LOBBY_START=n starts the game by itself once n
// players take part and all are ready).
void UpdateLobby();

class Menu;

// The menu screens of network games: multiplayer, host game, join game, find games (rebuilt every
// tenth frame from the games found), join by address and the multiplayer options.
void EnterMultiplayer(int previous);
// The multiplayer screen's choice (0 host, 1 join, 2 online launcher, 3 options) of its selectable entry
// `entry`: the launcher's entry is left out while it is not offered.
int MultiplayerChoiceOfEntry(int entry);
void EnterNetNewGame(int previous);
void EnterNetJoinGame(int previous);
void EnterNetFindGame(int previous);
// Leaving the found-games page ends the search: nothing is asked once it is closed.
void ExitNetFindGame(int next);
void EnterManualJoinGame(int previous);
void EnterMultiplayerOptions(int previous);
void UpdateNetFindGame();

// Host game's choices into the game set-up and the settings, then loading into the lobby.
void HostNetworkGame(const Menu& menu);
// Joins the n-th game found; nothing for a choice past the list.
void NetFindGameChoice(int choice);
// Join by address: the address and port of the screen kept in the settings, then the join.
void JoinByAddress(const Menu& menu);
// The multiplayer options into the game set-up and the settings; the new name told to the others.
void ApplyMultiplayerOptions(const Menu& menu);
