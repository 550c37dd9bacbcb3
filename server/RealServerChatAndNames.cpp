// What the deciding server takes of the joining machines' talk: their chat lines (message 16, alone or
// in message 33).
#include <string>

#include "core/Buffer.h"
#include "core/Debugger.h"
#include "platform/sys/Clock.h"
#include "server/MessageFields.h"
#include "server/RealServer.h"
#include "server/ServerContext.h"
#include "world/InterfaceView.h"

using msgfields::Read;
using msgfields::ReadCString;

bool RealServer::HandleChat(Buffer& message, PlayerRecord& sender)
{
    int16_t player = 0;
    std::string text;
    if (!Read(message, player) || !ReadCString(message, text, 255))
        return false;
    if (player != static_cast<int16_t>(sender.index))
    {
        LogLine("RealServer: refused text of player ", player, " from player ", sender.index);
        return false;
    }
    if (!mChatAllowances[sender.index].Take(sender.connection, platform::GetTickCount()))
        return false;
    if (InterfaceView* ui = TheServerContext().GetInterfaceView())
        ui->AddScreenMessage(text.c_str(), player);
    return true;
}
