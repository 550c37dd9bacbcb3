// The free functions through which every subsystem reaches the one game server.
#pragma once

class Buffer;
class GServer;
class String;

// The server of the running game; null outside a game.
extern GServer* gServer;
// Reset to 1.1 whenever a game ends.
extern float gLevelFactorBase;

// True where the game is decided, and while no server exists.
bool IsServer();
bool IsNetworkGame();
// The frame of the game, then the network poll; nothing without a server.
void UpdateServer(float seconds);
// Shuts the server down and deletes it, then stops the network.
void DestroyServer();
// Sends a game message to the other players (the server takes it over). Without a server this
// is a fatal error.
void BroadcastBuffer(Buffer* message);
// True when no player is still busy; `name` and `player` tell which one is waited for.
bool AreAllPlayersReady(String* name, int* player);
