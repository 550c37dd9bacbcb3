// The game's link to the network library: starting and stopping it and the per-frame pump.
#pragma once

namespace gnet
{
// Polls the network once a frame.
void update();
// Stops the network when it runs.
void shutdown();
// True while a network game runs.
bool is_network_game();
}  // namespace gnet
