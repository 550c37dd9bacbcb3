// The game's link to the network library: starting and stopping it, hosting, sending and the
// per-frame pump. The library itself is not part of this build yet: no node is ever made, so hosting
// and joining fail and nothing is sent.
#pragma once

#include <cstdint>

class Buffer;

namespace gnet
{
// Keeps the names (32 bytes at most each); true when the network could be started.
bool startup(const char* playerName, const char* gameName);
// Opens the host's listening node; false when it cannot.
bool host(int32_t connectPort, int32_t announcePort);
// Connects to the host at the address, or to the n-th game found on the network; false when it cannot.
bool join(const char* hostAddress, int32_t connectPort, int32_t announcePort);
bool join_found_game(int32_t foundGameIndex);
// Sends the message's bytes to that connection; the message stays the caller's. False without a node.
bool send_to_client(Buffer* message, int32_t connection);
// Polls the network once a frame.
void update();
// Stops the network when it runs.
void shutdown();
// True while a network game runs.
bool is_network_game();
}  // namespace gnet
