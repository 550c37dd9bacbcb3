/*
 * Checks the step that turns SDL events into the platform layer's window messages. Helpers build
 * an SDL event with just the fields a case needs and pass it, with a translation state, to
 * TranslateSdlEvent, and the tests compare the whole list of messages that comes back, so an extra
 * message fails as surely as a missing one. Within a test the same state serves successive events,
 * which matters for closing, where one event changes what the next one gives. The coordinate tests
 * also call the screen mapping directly, in both directions.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <vector>

#include "platform/window/SdlTranslate.h"

namespace
{
using platform::WindowMessage;
using Type = platform::WindowMessageType;

// The state is the caller's, so what one event leaves in it is there for the next call. The count
// returned says how much of the fixed array was filled; a count of 0 gives an empty vector, which
// is how the tests recognise an event that has no message.
std::vector<WindowMessage> Translate(const SDL_Event& event, platform::TranslateState& state,
                                     const platform::ScreenMapping& mapping = {})
{
    WindowMessage out[platform::kMaxMessagesPerEvent];
    const int count = platform::TranslateSdlEvent(event, mapping, state, out);
    return std::vector<WindowMessage>(out, out + count);
}

// Only the scancode says which key it is. The key symbol is never set, so the expected codes must
// come from the key's place on the keyboard, not from the layout.
SDL_Event KeyEvent(Uint32 type, SDL_Scancode scancode, Uint8 repeat = 0)
{
    SDL_Event event{};
    event.type = type;
    event.key.keysym.scancode = scancode;
    event.key.repeat = repeat;
    return event;
}

SDL_Event ButtonEvent(Uint32 type, Uint8 button, Uint8 clicks, int x, int y)
{
    SDL_Event event{};
    event.type = type;
    event.button.button = button;
    event.button.clicks = clicks;
    event.button.x = x;
    event.button.y = y;
    return event;
}

SDL_Event TextEvent(const char* text)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // The texts used here are much shorter than the field, so strncpy fills the rest with zeros
    // and the text ends properly.
    std::strncpy(event.text.text, text, sizeof(event.text.text) - 1);
    return event;
}

TEST(SdlTranslateTest, KeysBecomeScanCodesAndControlKeysAlsoGiveTheirCharacter)
{
    platform::TranslateState state;
    // Keys that come in two places differ by 128: Return is 28 and the keypad's Enter 28 + 128 =
    // 156, keypad 2 is 80 and the down arrow 80 + 128 = 208.
    struct Case
    {
        SDL_Scancode mKey;
        uint32_t mCode;
        uint32_t mCharacter;  // 0: none
    } cases[] = {
        {SDL_SCANCODE_A, 30, 0},      {SDL_SCANCODE_RETURN, 28, 13}, {SDL_SCANCODE_KP_ENTER, 156, 13},
        {SDL_SCANCODE_ESCAPE, 1, 27}, {SDL_SCANCODE_TAB, 15, 9},     {SDL_SCANCODE_BACKSPACE, 14, 8},
        {SDL_SCANCODE_KP_2, 80, 0},   {SDL_SCANCODE_DOWN, 208, 0},   {SDL_SCANCODE_KP_DIVIDE, 181, 0},
        {SDL_SCANCODE_RCTRL, 157, 0}, {SDL_SCANCODE_RSHIFT, 54, 0},  {SDL_SCANCODE_GRAVE, 41, 0},
        {SDL_SCANCODE_F12, 88, 0},    {SDL_SCANCODE_LALT, 56, 0},
    };
    for (const Case& c : cases)
    {
        // The last field carries the repeat flag, passed as 1 below. The character that follows
        // has 0 there even when the key repeats.
        std::vector<WindowMessage> expected = {{Type::KeyDown, 0, 0, c.mCode, 1}};
        if (c.mCharacter)
            expected.push_back({Type::Char, 0, 0, c.mCharacter, 0});
        EXPECT_EQ(Translate(KeyEvent(SDL_KEYDOWN, c.mKey, 1), state), expected) << c.mKey;
        const std::vector<WindowMessage> up = {{Type::KeyUp, 0, 0, c.mCode, 0}};
        EXPECT_EQ(Translate(KeyEvent(SDL_KEYUP, c.mKey), state), up) << c.mKey;
    }
    // A key without a scan code gives no message at all, rather than one with code 0.
    EXPECT_TRUE(Translate(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_AUDIOMUTE), state).empty());
}

TEST(SdlTranslateTest, TextBecomesEightBitCharacters)
{
    platform::TranslateState state;
    // The bytes C3 A9 join to (3 << 6) | 0x29 = 0xE9, which still fits 8 bits. What doesn't fit or
    // is malformed is dropped alone, so the "b" after it still arrives. The literal is split
    // before that "b" because \x80b would be read as a single escape.
    const std::vector<WindowMessage> expected = {
        {Type::Char, 0, 0, 'a', 0}, {Type::Char, 0, 0, 0xE9, 0}, {Type::Char, 0, 0, 'b', 0}};
    // "a", e acute, a euro sign (beyond 8 bits), a stray continuation byte, "b".
    EXPECT_EQ(Translate(TextEvent("a\xC3\xA9\xE2\x82\xAC\x80"
                                  "b"),
                        state),
              expected);
    EXPECT_TRUE(Translate(TextEvent("\xC3"), state).empty());  // cut off
}

// SDL goes on counting quick clicks past two, so the count's parity decides: 1 and 3 are presses,
// 2 and 4 double clicks. A release is the same message whatever its count.
TEST(SdlTranslateTest, EverySecondClickIsADoubleClickInPlaceOfThePress)
{
    platform::TranslateState state;
    struct Case
    {
        Uint32 mType;
        Uint8 mButton;
        Uint8 mClicks;
        Type mExpected;
    } cases[] = {
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, Type::LeftDown},
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2, Type::LeftDoubleClick},
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 3, Type::LeftDown},
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 4, Type::LeftDoubleClick},
        {SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 2, Type::LeftUp},
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 2, Type::RightDoubleClick},
        {SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 1, Type::RightUp},
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 1, Type::MiddleDown},
        {SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 2, Type::MiddleUp},
    };
    for (const Case& c : cases)
    {
        // The default mapping leaves the position as it is: 10, 20 in the event is 10, 20 in the
        // message.
        const std::vector<WindowMessage> expected = {{c.mExpected, 10, 20, 0, 0}};
        EXPECT_EQ(Translate(ButtonEvent(c.mType, c.mButton, c.mClicks, 10, 20), state), expected)
            << int(c.mButton) << " clicks " << int(c.mClicks);
    }
    // The middle button's double click has no message of its own.
    EXPECT_TRUE(Translate(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 2, 1, 1), state).empty());
    EXPECT_TRUE(Translate(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 1, 1, 1), state).empty());
}

// The scale is the smaller of 1920 / 640 = 3 and 1080 / 480 = 2.25, and the bar is (1920 - 640 x
// 2.25) / 2 = 240. Results round down, also below zero: (0 - 240) / 2.25 = -106.67 becomes -107,
// and -5 / 2.25 = -2.22 becomes -3. Positions in the bars are not clamped to the screen.
TEST(SdlTranslateTest, MousePositionsLandOnTheLogicalScreenSigned)
{
    // A 1920x1080 desktop shows the 640x480 screen 2.25 times larger, 240 pixels in from the left.
    const platform::ScreenMapping fullScreen{1920, 1080, 640, 480};
    struct Case
    {
        int mWindowX, mWindowY, mX, mY;
    } cases[] = {
        {240, 0, 0, 0}, {1679, 1079, 639, 479}, {960, 540, 320, 240}, {0, 0, -107, 0}, {230, -5, -5, -3}};
    platform::TranslateState state;
    for (const Case& c : cases)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = c.mWindowX;
        event.motion.y = c.mWindowY;
        const std::vector<WindowMessage> expected = {{Type::MouseMove, c.mX, c.mY, 0, 0}};
        EXPECT_EQ(Translate(event, state, fullScreen), expected) << c.mWindowX << "," << c.mWindowY;
    }
    // The way back agrees with the middle of the logical pixel, not its corner: 320.5 x 2.25 + 240
    // = 961.125 and 240.5 x 2.25 = 541.125. Mapped again, 961 gives 320.
    int windowX = 0, windowY = 0;
    fullScreen.ToWindow(320, 240, windowX, windowY);
    EXPECT_EQ(windowX, 961);
    EXPECT_EQ(windowY, 541);

    // A window's client area is the screen itself.
    const platform::ScreenMapping windowed{640, 480, 640, 480};
    int32_t x = 0, y = 0;
    windowed.ToLogical(-30, 700, x, y);
    EXPECT_EQ(x, -30);
    EXPECT_EQ(y, 700);
}

TEST(SdlTranslateTest, WindowEventsAndOneCloseForACloseAndItsQuit)
{
    platform::TranslateState state;
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    struct Case
    {
        Uint8 mEvent;
        WindowMessage mExpected;
    } cases[] = {
        {SDL_WINDOWEVENT_FOCUS_GAINED, {Type::Activate, 0, 0, 1, 0}},
        {SDL_WINDOWEVENT_FOCUS_LOST, {Type::Activate, 0, 0, 0, 0}},
        {SDL_WINDOWEVENT_SIZE_CHANGED, {Type::Size, 800, 600, 0, 0}},
        {SDL_WINDOWEVENT_MOVED, {Type::Move, 800, 600, 0, 0}},
        {SDL_WINDOWEVENT_CLOSE, {Type::Close, 0, 0, 0, 0}},
    };
    // The close is the last row so that the quit below comes straight after it with the same
    // state.
    for (const Case& c : cases)
    {
        event.window.event = c.mEvent;
        // Set for every row, so the focus and close rows also show that their messages don't pick
        // up these numbers.
        event.window.data1 = 800;
        event.window.data2 = 600;
        EXPECT_EQ(Translate(event, state), std::vector<WindowMessage>{c.mExpected}) << int(c.mEvent);
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_TRUE(Translate(quit, state).empty());  // follows the window's close
    const std::vector<WindowMessage> close = {{Type::Close, 0, 0, 0, 0}};
    EXPECT_EQ(Translate(quit, state), close);  // a quit of its own (a signal)
}
}  // namespace
