#include "server/NetGlue.h"

#include <cstring>

#include "core/Debugger.h"

namespace
{
constexpr int kNameSize = 32;

bool gRunning = false;
// Made by hosting or joining once the network library exists; null until then.
void* gNode = nullptr;
char gPlayerName[kNameSize] = {};
char gGameName[kNameSize] = {};

void CopyName(char (&field)[kNameSize], const char* text)
{
    std::memset(field, 0, sizeof(field));
    if (text)
        std::strncpy(field, text, kNameSize - 1);
}
}  // namespace

namespace gnet
{
bool startup(const char* playerName, const char* gameName)
{
    CopyName(gPlayerName, playerName);
    CopyName(gGameName, gameName);
    gRunning = true;
    return gRunning;
}

bool host(int32_t, int32_t)
{
    if (!gRunning)
        return false;
    LogLine("gnet::host: this build has no network library");
    return false;
}

bool join(const char*, int32_t, int32_t)
{
    if (!gRunning)
        return false;
    LogLine("gnet::join: this build has no network library");
    return false;
}

bool join_found_game(int32_t)
{
    if (!gRunning)
        return false;
    LogLine("gnet::join_found_game: this build has no network library");
    return false;
}

bool send_to_client(Buffer*, int32_t)
{
    // No node exists to send through.
    return false;
}

void update() {}

void shutdown()
{
    if (!gRunning)
        return;
    LogLine("gnet::shutdown, shutting down");
    gRunning = false;
    gNode = nullptr;
    CopyName(gPlayerName, nullptr);
    CopyName(gGameName, nullptr);
}

bool is_network_game()
{
    return gRunning && gNode != nullptr;
}
}  // namespace gnet
