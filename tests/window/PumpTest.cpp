/*
 * Checks what comes out of a window's message pump after key filtering, flushing and showing, and
 * how a window is opened from the environment. The pump tests queue messages on a NullWindow,
 * empty it with Drain and compare the whole list, so order counts as well as content. They also
 * ask for the key state separately, since messages that are dropped must still update it. The
 * filter's rule is first tested alone, as a table over IsSwallowedKey.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/window/KeyboardFilter.h"
#include "platform/window/NullWindow.h"
#include "tests/support/TempDir.h"

namespace
{
using platform::NullWindow;
using platform::WindowMessage;
using Type = platform::WindowMessageType;

WindowMessage Key(Type type, uint32_t code, uint8_t repeat = 0)
{
    return {type, 0, 0, code, repeat};
}
WindowMessage Char(uint32_t code)
{
    return {Type::Char, 0, 0, code, 0};
}
WindowMessage Mouse(Type type, int x, int y)
{
    return {type, x, y, 0, 0};
}

std::vector<WindowMessage> Drain(platform::Window& window)
{
    std::vector<WindowMessage> out;
    WindowMessage message;
    while (window.PeekMessage(message))
        out.push_back(message);
    return out;
}

// The key code of A, as Key messages carry it; Char messages carry the character instead, such as
// 'a'.
constexpr uint32_t kA = 30;

TEST(KeyboardFilterTest, SwallowsSystemCombinations)
{
    // Alt swallows A, Escape and Tab, but the first row is an exception that passes. Control
    // swallows Escape and leaves Tab, A and Delete alone, and F10 is swallowed with no modifier.
    struct Case
    {
        uint32_t mCode;
        bool mControl;
        bool mAlt;
        bool mSwallowed;
    } cases[] = {
        {platform::scan::kDelete, true, true, false},  // Control+Alt+Delete reaches the system
        {platform::scan::kEscape, true, false, true},
        {platform::scan::kEscape, false, true, true},
        {platform::scan::kEscape, false, false, false},
        {platform::scan::kTab, false, true, true},
        {platform::scan::kTab, true, false, false},
        {platform::scan::kF10, false, false, true},
        {kA, false, true, true},                         // any key with Alt
        {platform::scan::kLeftAlt, false, false, true},  // Alt itself
        {platform::scan::kRightAlt, false, false, true},
        {kA, true, false, false},
        {platform::scan::kDelete, true, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::IsSwallowedKey(c.mCode, c.mControl, c.mAlt), c.mSwallowed)
            << c.mCode << " ctrl " << c.mControl << " alt " << c.mAlt;
}

TEST(PumpTest, TheFilterDropsSwallowedKeysAndTheirCharactersWhileOn)
{
    NullWindow window({});
    const std::vector<WindowMessage> input = {Key(Type::KeyDown, platform::scan::kLeftAlt),
                                              Key(Type::KeyDown, kA),
                                              Char('a'),
                                              Key(Type::KeyUp, kA),
                                              Key(Type::KeyUp, platform::scan::kLeftAlt),
                                              Key(Type::KeyDown, platform::scan::kLeftControl),
                                              Key(Type::KeyDown, platform::scan::kEscape),
                                              Char(27),
                                              Key(Type::KeyUp, platform::scan::kEscape),
                                              Key(Type::KeyDown, kA),
                                              Char(1)};

    window.SetKeyFilter(true);
    for (const WindowMessage& message : input)
        window.InjectSystemMessage(message);
    const std::vector<WindowMessage> filtered = Drain(window);
    // Three of the eleven messages survive. Everything up to the release of Alt goes, including
    // the 'a' that follows a swallowed key. Control passes, Escape under Control goes with its
    // character 27, and A under Control passes with its character 1.
    const std::vector<WindowMessage> expected = {Key(Type::KeyDown, platform::scan::kLeftControl),
                                                 Key(Type::KeyDown, kA), Char(1)};
    EXPECT_EQ(filtered, expected);
    // Swallowed keys still count for the key state.
    EXPECT_FALSE(window.IsAltDown());
    EXPECT_TRUE(window.IsControlDown());
    EXPECT_TRUE(window.IsKeyDown(kA));

    // The same input again on the same window, with Control and A still held from the first pass;
    // with the filter off all eleven messages arrive unchanged.
    window.SetKeyFilter(false);
    for (const WindowMessage& message : input)
        window.InjectSystemMessage(message);
    EXPECT_EQ(Drain(window), input);
}

TEST(PumpTest, FlushDropsInputButKeepsOtherMessagesAndTheKeyState)
{
    NullWindow window({});
    window.InjectSystemMessage(Key(Type::KeyDown, kA));
    // Draining here leaves A held and the queue empty, so the later list shows only what the flush
    // let through.
    ASSERT_EQ(Drain(window).size(), 1u);
    ASSERT_TRUE(window.IsKeyDown(kA));

    window.InjectSystemMessage(Mouse(Type::MouseMove, 5, 6));
    window.InjectSystemMessage({Type::Size, 800, 600, 0, 0});
    window.InjectSystemMessage(Key(Type::KeyUp, kA));
    window.InjectSystemMessage(Char('a'));
    window.PostMessage({Type::TrackEnded, 1, 0, 7, 0});
    window.PostMessage(Mouse(Type::LeftDown, 1, 1));
    window.FlushInput();
    // TrackEnded was posted after Size was injected, yet it comes out first. The flush takes
    // mouse, key and character messages, whether injected or posted.
    const std::vector<WindowMessage> expected = {{Type::TrackEnded, 1, 0, 7, 0},
                                                 {Type::Size, 800, 600, 0, 0}};
    EXPECT_EQ(Drain(window), expected);
    EXPECT_FALSE(window.IsKeyDown(kA));  // the flushed key-up still let the key go
}

TEST(PumpTest, ShowingTheHeadlessWindowActivatesTheProgramOnce)
{
    NullWindow window({});
    window.Show();
    window.Show();
    // The second Show adds nothing: one Activate is expected for both calls.
    const std::vector<WindowMessage> expected = {{Type::Activate, 0, 0, 1, 0}};
    EXPECT_EQ(Drain(window), expected);
}

TEST(PumpTest, OpenPicksTheHeadlessBackendAndTheJournalFromTheEnvironment)
{
    // Declared before the window, so it is destroyed after it and outlasts the recording into its
    // directory.
    testsupport::TempDir dir;
    const std::string journal = "record:" + (dir.Path() / "run.qjn").string();
    setenv("QUORRIN_VIDEO", "null", 1);
    setenv("QUORRIN_JOURNAL", journal.c_str(), 1);
    std::string error;
    std::unique_ptr<platform::Window> window = platform::Window::Open({"Kestrune", 320, 240, false}, error);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(error, "");
    EXPECT_NE(dynamic_cast<NullWindow*>(window.get()), nullptr);
    EXPECT_EQ(window->Journal().GetMode(), platform::EventJournal::Mode::Record);
    int width = 0, height = 0;
    window->GetClientSize(width, height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);

    // A bad journal setting is reported, and the window opens without a journal.
    setenv("QUORRIN_JOURNAL", "replay:", 1);
    // The new window is made before the assignment destroys the old one, so both exist for a
    // moment. Open can return a window and still fill in error, so a caller has to look at both.
    window = platform::Window::Open({"Kestrune", 320, 240, false}, error);
    // Done before the assertion, which would leave the test on failure with the bad setting still
    // in place for later tests.
    unsetenv("QUORRIN_JOURNAL");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Journal().GetMode(), platform::EventJournal::Mode::Off);
    EXPECT_NE(error.find("QUORRIN_JOURNAL must be"), std::string::npos);
}
}  // namespace
