#include "server/NetGlue.h"

namespace
{
// The network library has not been started: no node, nothing to poll.
bool gRunning = false;
}  // namespace

namespace gnet
{
void update() {}

void shutdown()
{
    gRunning = false;
}

bool is_network_game()
{
    return gRunning;
}
}  // namespace gnet
