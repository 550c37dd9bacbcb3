// The game server of a running game: every request that changes the game goes through it. The
// deciding machine runs the real one; a joining machine one that asks the host.
#pragma once

class Buffer;

class GServer
{
public:
    virtual ~GServer() = default;
    virtual bool Start() = 0;
    virtual void Shutdown() = 0;
    // One frame of the game.
    virtual void Update(float seconds) = 0;
    // True where the game is decided.
    virtual bool IsServer() = 0;
    // Sends a game message to the other players; the server takes the buffer over.
    virtual void Broadcast(Buffer* message) = 0;
};
