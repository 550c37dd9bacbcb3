// The one-line text field at the bottom left of the screen: the pointer's tool tip while nothing is
// typed, the chat or console line (with "_" as its cursor) while one is.
#pragma once

#include <cstdint>

class Surface;

class ChatLine
{
public:
    static constexpr int kTextSize = 64;
    static constexpr int kMaxTyped = 61;  // characters; the cursor and the terminator follow
    static constexpr uint8_t kBackspace = 255;

    struct Rect
    {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
    };

    bool Create(const Rect& rect);
    // Shows `text` (a tool tip, or empty to open a line for typing); nothing while a line is typed.
    void Begin(const char* text);
    // A typed character; false when it changed nothing.
    bool OnChar(uint8_t c);
    // The typed line to the other players, or to the console; the line is emptied.
    void Send();
    void SendCommand();
    // Empties a tool tip; nothing while a line is typed.
    void ClearText();
    void Draw(Surface& surface, int x, int y) const;

    const char* GetText() const { return mText; }
    int GetLength() const { return mLength; }
    const Rect& GetRect() const { return mRect; }

private:
    // The typed text without its cursor, and the line emptied; null when nothing was typed.
    const char* TakeLine();

    Rect mRect;
    int32_t mLength = 0;
    char mText[kTextSize] = {};
};

// True while a chat (mode 0) or console (mode 1) line is typed.
bool IsTypingLine();
