// What the deciding server takes of the joining machines' talk: their chat lines (message 16, alone or
// in message 33) and their new names (message 26).
#include <string>

#include "core/Buffer.h"
#include "platform/sys/Clock.h"
#include "server/MessageFields.h"
#include "server/RealServer.h"
#include "server/ServerContext.h"
#include "world/InterfaceView.h"

using msgfields::Read;
using msgfields::ReadCString;

// Returns true only for an accepted line, and only then is relayed filled, with the text written
// anew from what was read. An unreadable, misattributed or too frequent line gives false, and the
// caller must then pass nothing on.
bool RealServer::HandleChat(Buffer& message, PlayerRecord& sender, Buffer* relayed)
{
    int16_t player = 0;
    std::string text;
    if (!Read(message, player) || !ReadCString(message, text, kChatTextLength))
        return false;
    if (player != static_cast<int16_t>(sender.index))
    {
        PeerLog(sender.connection).Line("RealServer: refused text of player ", player, " from player ", sender.index);
        return false;
    }
    // The allowance is taken after the sender check, so a line refused for its player number costs
    // nothing.
    if (!mChatAllowances[sender.index].Take(sender.connection, platform::GetTickCount()))
        return false;
    if (InterfaceView* ui = TheServerContext().GetInterfaceView())
        ui->AddScreenMessage(text.c_str(), player);
    if (relayed)
    {
        relayed->WriteU8(16);
        relayed->Write(2, &player);
        msgfields::WriteCString(*relayed, text.c_str());
    }
    return true;
}

void RealServer::HandleRename(Buffer& message, PlayerRecord& sender)
{
    int16_t player = 0;
    std::string name;
    if (!Read(message, player) || !ReadCString(message, name, PlayerRecord::kNameSize - 1))
        return;
    if (player != static_cast<int16_t>(sender.index))
    {
        PeerLog(sender.connection)
            .Line("RealServer: refused the name of player ", player, " from player ", sender.index);
        return;
    }
    RequestName(sender, name);
}

// Applies at most one rename per interval for a connection. A name that comes too early overwrites
// the one already waiting: of three quick requests after a quiet spell, the first applies at once,
// the second is lost and the third waits for ApplyDueRenames.
void RealServer::RequestName(PlayerRecord& sender, const std::string& name)
{
    Rename& rename = mRenames[sender.index];
    const uint32_t now = platform::GetTickCount();
    // Unsigned subtraction survives the wrap of the tick counter: at 0xFFFFFFFB and now 5 give 10
    // ms. Another connection in the same seat does not inherit the earlier one's wait.
    if (rename.connection == sender.connection && now - rename.at < kRenameIntervalMs)
    {
        rename.waiting = true;
        rename.name = name;
        return;
    }
    ApplyRename(sender, String(name.c_str()), now);
}

void RealServer::ApplyRename(PlayerRecord& record, const String& name, uint32_t now)
{
    Rename& rename = mRenames[record.index];
    rename.connection = record.connection;
    rename.at = now;
    rename.waiting = false;
    rename.name.clear();
    SetPlayerName(static_cast<int16_t>(record.index), name);
    SendPlayerList();
}

void RealServer::ApplyDueRenames()
{
    const uint32_t now = platform::GetTickCount();
    for (PlayerRecord& record : mRecords)
    {
        const Rename& rename = mRenames[record.index];
        if (rename.waiting && rename.connection == record.connection && now - rename.at >= kRenameIntervalMs)
            ApplyRename(record, String(rename.name.c_str()), now);
    }
}
