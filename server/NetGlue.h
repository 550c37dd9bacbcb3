// The game's link to the network library: starting and stopping it, hosting and joining, sending
// game messages in envelopes, looking for games, and the per-frame pump. The library's events come
// back into the game through the SNI handlers.
#pragma once

#include <cstdint>

class Buffer;
class LimitedLog;
class String;

namespace gnet
{
// The game byte of our games on the network.
constexpr uint8_t kGameByte = 3;

// Keeps the names (31 characters at most each); closes what an earlier game left; true when the
// network could be started.
bool startup(const char* playerName, const char* gameName);
// Opens the host's listening node and its announcer; false when it cannot.
bool host(int32_t connectPort, int32_t announcePort);
// Starts connecting to the host at the address, or to the n-th game found; false when it cannot.
bool join(const char* hostAddress, int32_t connectPort, int32_t announcePort);
bool join_found_game(int32_t foundGameIndex);
// Sends the message's bytes to that connection; the message stays the caller's. False without an
// active node.
bool send_to_client(Buffer* message, int32_t connection);
// Sends the message to the host and deletes it; false without an active node.
bool send_to_server(Buffer* message);
// Bytes waiting to go to that connection (host) or to the host (-1); 0 without one.
uint32_t waiting_bytes(int32_t connection);
// The bytes of messages sent to and taken from that connection (host) or the host (-1) so far; false
// without one.
bool traffic(int32_t connection, uint64_t& out, uint64_t& in);
// Polls the network once a frame; a shutdown asked for by a lost host happens here.
void update();
// Moves what is queued out to the sockets without handing anything to the game.
void flush();
// The host was lost: the next update shuts the network down.
void mark_disconnected();
// Stops the network when it runs.
void shutdown();
// True while a network game runs (a node exists).
bool is_network_game();
bool is_host();
// The port clients connect to; 0 without a host.
uint16_t host_port();
// The host's log of the comings and goings of the machine on that connection (its connection closing, its
// player dropped; the last machine on it, once it has left); null when this machine does not host.
LimitedLog* connection_log(int32_t connection);

// Looking for games: a browser that asks the network; the list copied from what answered.
bool find_games(int32_t queryPeriodMs, int32_t announcePort);
// Called each frame while the games found are shown: the browser asks again each time the period has
// passed since it last asked, whatever is listed already, so a game whose answer was lost is listed when a
// later one arrives (a period of 0 or less: it asks once). Each game is listed once, by its address.
void keep_finding_games();
void stop_finding_games();
// Copies the browser's games into the list: a game of each machine, then each machine's second, and so on,
// each round in the browser's order.
void poll_found_games();
uint32_t found_game_count();
// False for an index outside the list.
bool found_game_name(uint32_t index, String& name);
// The host's address and port that the n-th game found announced; false for an index outside the list.
bool found_game_address(uint32_t index, String& host, int32_t& port);
const char* game_name();
const char* player_name();

// Test machinery (QUORRIN_NET_TRACE=1): what crosses the network is traced in the log.
bool tracing();

// Test machinery: every address of this machine is the loopback, games are looked for there and
// datagrams from 127.0.0.1 are taken. Also set by QUORRIN_NET_LOOPBACK=1 at start-up.
void use_loopback(bool loopback);
}  // namespace gnet

// The network's events into the game.
namespace SNI
{
void UserDisconnected(int32_t id);
void MessageFromServer(const uint8_t* bytes, uint16_t length);
void MessageFromClient(int32_t id, const uint8_t* bytes, uint16_t length);
void DisconnectedFromServer();
void ConnectedToServer();
void ConnectToServerFailed();
}  // namespace SNI
