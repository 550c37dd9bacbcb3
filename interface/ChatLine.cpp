/*
 * Keeps one line of text in a fixed buffer that serves both as tool tip and as typing field, with
 * "_" written into the text itself as the cursor. Begin fills the line, OnChar edits it, and Send
 * or SendCommand takes it away through TakeLine. Begin and ClearText do nothing once the input
 * mode has left 2, so a caller opening a line must call Begin before it changes the mode.
 */
#include "interface/ChatLine.h"

#include <cstring>

#include "interface/InterfaceContext.h"
#include "common/renderer/BitmapFont.h"
#include "common/renderer/FontManager.h"
#include "core/Console.h"
#include "core/Input.h"
#include "interface/GameInterface.h"
#include "server/ServerFacade.h"

namespace
{
// (0, 210, 255) as the fonts take colours, 0x00BBGGRR.
constexpr uint32_t kLineColour = 0 | (210u << 8) | (255u << 16);

void MarkInterfaceDirty()
{
    if (GameInterface* gi = TheInterfaceContext().mInterface)
        gi->MarkDirty();
}
}  // namespace

bool IsTypingLine()
{
    const Input* input = TheInterfaceContext().mInput;
    return input && input->GetMode() != 2;
}

bool ChatLine::Create(const Rect& rect)
{
    mRect = rect;
    mLength = 0;
    mText[0] = '\0';
    return true;
}

void ChatLine::Begin(const char* text)
{
    if (IsTypingLine())
        return;
    if (!text)
        text = "";
    std::strncpy(mText, text, kTextSize - 1);
    mText[kTextSize - 1] = '\0';
    mLength = static_cast<int32_t>(std::strlen(mText));
    if (mLength == 0)
        std::strcpy(mText, "_");
    MarkInterfaceDirty();
}

bool ChatLine::OnChar(uint8_t c)
{
    MarkInterfaceDirty();
    if (c < 128)
    {
        // A full line swallows the character but still reports it as handled. The 61st character
        // goes to index 60, the cursor to 61 and the terminator to 62, within the 64 bytes.
        if (mLength >= kMaxTyped)
            return true;
        mText[mLength++] = static_cast<char>(c);
        mText[mLength] = '_';
        mText[mLength + 1] = '\0';
        return true;
    }
    if (c == kBackspace)
    {
        if (mLength == 0)
            return false;
        --mLength;
        mText[mLength] = '_';
        mText[mLength + 1] = '\0';
        return true;
    }
    return false;
}

// Puts the terminator over the cursor and returns a pointer into mText, so the line must be used
// or copied before the field is written again.
const char* ChatLine::TakeLine()
{
    if (mLength <= 0)
        return nullptr;
    mText[mLength] = '\0';
    mLength = 0;
    return mText;
}

void ChatLine::Send()
{
    if (const char* line = TakeLine())
    {
        SendChatMessage(line);
        mText[0] = '\0';
        MarkInterfaceDirty();
    }
}

void ChatLine::SendCommand()
{
    if (const char* line = TakeLine())
    {
        // The command may change the interface; keep the line apart from the field.
        char command[kTextSize];
        std::memcpy(command, line, sizeof(command));
        mText[0] = '\0';
        ExecuteConsoleCommand(command);
        MarkInterfaceDirty();
    }
}

void ChatLine::ClearText()
{
    if (IsTypingLine())
        return;
    mText[0] = '\0';
    mLength = 0;
    MarkInterfaceDirty();
}

void ChatLine::Draw(Surface& surface, int x, int y) const
{
    if (mText[0] == '\0' && !IsTypingLine())
        return;
    if (!SmallFont)
        return;
    const InterfaceContext& game = TheInterfaceContext();
    // Screens at least 640 wide get a margin of 6 pixels.
    const int left = game.GetScreenWidth() >= 640 ? x + 6 : x;
    SmallFont->DrawString(mText, left, y + 1, game.GetScreenWidth() - left, game.GetScreenHeight() - y - 1,
                          &surface, kLineColour);
}
