/*
 * Feeds window messages to Input and checks which handlers it calls, in what order and with which
 * numbers. Each handler slot has a recorder that adds its slot number and arguments to gCalls, so
 * a series of events is compared as one list. Most tests send their messages through the queue of
 * a NullWindow, and FakeHost lets them choose the game state and whether a menu is showing, both
 * of which change how keys are treated. The last tests check the key tables on their own, without
 * an Input.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/Input.h"
#include "core/Settings.h"
#include "platform/window/NullWindow.h"
#include "tests/support/TempDir.h"

namespace
{
using platform::WindowMessage;
using Type = platform::WindowMessageType;

// One recorded call. Handlers that take a single value keep it in mA and leave mB at 0, so one
// type serves both kinds and a list of calls can be compared directly.
struct Call
{
    int mSlot;
    int mA;
    int mB;
    bool operator==(const Call&) const = default;
};

std::vector<Call> gCalls;

template <int Slot>
void Point(int x, int y)
{
    gCalls.push_back({Slot, x, y});
}

template <int Slot>
void Value(uint32_t value)
{
    gCalls.push_back({Slot, static_cast<int>(value), 0});
}

// The place in this table is the slot number seen in the expected lists: 0 is a mouse move, 1 to 3
// the left button, 4 to 6 the right, 7 and 8 the left and right double clicks, 9 to 11 the middle
// button, 12 to 14 keys, 15 characters and 16 activation.
constexpr InputHandlers kRecorder = {&Point<0>,  &Point<1>,  &Point<2>,  &Point<3>,  &Point<4>,  &Point<5>,
                                     &Point<6>,  &Point<7>,  &Point<8>,  &Point<9>,  &Point<10>, &Point<11>,
                                     &Value<12>, &Value<13>, &Value<14>, &Value<15>, &Value<16>};

class FakeHost : public InputHost
{
public:
    uint32_t CurrentGameState() const override { return mState; }
    bool IsMenuShowing() const override { return mbMenu; }
    int ScreenWidth() const override { return 640; }
    int ScreenHeight() const override { return 480; }

    uint32_t mState = 12;
    bool mbMenu = false;
};

constexpr uint32_t kA = 30, kShift = 42, kControl = 29;

class InputTest : public ::testing::Test
{
protected:
    InputTest()
    {
        gCalls.clear();
        mInput.SetHandlers(&kRecorder);
    }

    // Through the pump, as the window procedure gets it.
    void Deliver(const WindowMessage& message)
    {
        mWindow.InjectSystemMessage(message);
        WindowMessage taken;
        // Empties the queue before returning, so a press has taken full effect, capture included,
        // before the next message is delivered.
        while (mWindow.PeekMessage(taken))
            mInput.HandleMessage(taken);
    }
    // The fourth field is the scan code. The fifth is 0 for a first press and 1 for an automatic
    // repeat.
    void Press(uint32_t code) { Deliver({Type::KeyDown, 0, 0, code, 0}); }
    void Release(uint32_t code) { Deliver({Type::KeyUp, 0, 0, code, 0}); }
    // Hands over the calls so far and leaves the list empty, so each check covers only what came
    // after the previous one.
    std::vector<Call> TakeCalls() { return std::exchange(gCalls, {}); }

    testsupport::TempDir mDir;
    testsupport::ScopedCurrentDir mCwd{mDir.Path()};
    Settings mSettings;
    FakeHost mHost;
    platform::NullWindow mWindow{{}};
    // Declared last, because it is built from the settings, the window and the host above.
    Input mInput{mSettings, &mWindow, mHost};
};

TEST_F(InputTest, MouseMovesAreSmoothedByTheMouseSpeed)
{
    struct Case
    {
        int mSpeed;
        int mX;
        // The results fit a share of (speed + 5) / 10 of the way from 0, 0 to the new point. Speed
        // 7 gives 1.2, so 10, -20 becomes 12, -24, while speed 5 passes the point on unchanged.
        int mY;
    } cases[] = {{5, 10, -20}, {10, 15, -30}, {1, 6, -12}, {7, 12, -24}, {2, 7, -14}};
    for (const Case& c : cases)
    {
        // A new Input for each case, so that no earlier position takes part in the smoothing.
        Input input(mSettings, &mWindow, mHost);
        input.SetHandlers(&kRecorder);
        mSettings.MouseSpeed = c.mSpeed;
        gCalls.clear();
        input.HandleMessage({Type::MouseMove, 10, -20, 0, 0});
        EXPECT_EQ(gCalls, (std::vector<Call>{{0, c.mX, c.mY}})) << c.mSpeed;
        input.HandleMessage({Type::MouseMove, 10, -20, 0, 0});
        // After the second move, the previous position is the smoothed point that the first one
        // reported, not the raw 10, -20.
        EXPECT_EQ(input.GetPrevX(), c.mX);
        EXPECT_EQ(input.GetPrevY(), c.mY);
    }
}

TEST_F(InputTest, NothingIsHandledWithoutHandlers)
{
    mInput.SetHandlers(nullptr);
    // Without handlers the press must not take the capture either, as no release would be handled
    // to give it back.
    EXPECT_FALSE(mInput.HandleMessage({Type::LeftDown, 1, 1, 0, 0}));
    EXPECT_FALSE(mWindow.IsCaptured());
    mInput.SetHandlers(&kRecorder);
    // A Size message is not input, so it is refused even with handlers set.
    EXPECT_FALSE(mInput.HandleMessage({Type::Size, 1, 1, 0, 0}));
}

TEST_F(InputTest, APressInsideIsReleasedOutsideThroughTheCapture)
{
    Deliver({Type::LeftDown, 100, 100, 0, 0});
    EXPECT_TRUE(mWindow.IsCaptured());
    // The point lies outside the window, and 70000 does not fit in 16 bits, so coordinates must
    // come through neither clipped nor cut.
    Deliver({Type::LeftUp, -40, 70000, 0, 0});
    EXPECT_FALSE(mWindow.IsCaptured());
    // A release makes two calls at the same point, slot 3 before slot 2. The other buttons keep
    // the same order: 11 before 10 and 6 before 5.
    EXPECT_EQ(TakeCalls(), (std::vector<Call>{{1, 100, 100}, {3, -40, 70000}, {2, -40, 70000}}));

    Deliver({Type::LeftUp, 5, 5, 0, 0});  // no press before it
    Deliver({Type::MiddleDown, 1, 2, 0, 0});
    Deliver({Type::MiddleUp, 3, 4, 0, 0});
    // The first release used up the press, so this second one makes no call, just like the LeftUp
    // above.
    Deliver({Type::MiddleUp, 3, 4, 0, 0});
    Deliver({Type::RightDown, 5, 6, 0, 0});
    Deliver({Type::RightUp, 7, 8, 0, 0});
    EXPECT_EQ(TakeCalls(),
              (std::vector<Call>{{9, 1, 2}, {11, 3, 4}, {10, 3, 4}, {4, 5, 6}, {6, 7, 8}, {5, 7, 8}}));
}

TEST_F(InputTest, ADoubleClickTakesThePlaceOfTheSecondPress)
{
    Deliver({Type::LeftDown, 1, 1, 0, 0});
    Deliver({Type::LeftUp, 1, 1, 0, 0});
    // The double click calls slot 7 instead of slot 1 and does not count as a press, so the LeftUp
    // after it calls nothing.
    Deliver({Type::LeftDoubleClick, 1, 1, 0, 0});
    Deliver({Type::LeftUp, 1, 1, 0, 0});
    Deliver({Type::RightDoubleClick, 2, 2, 0, 0});
    EXPECT_EQ(TakeCalls(), (std::vector<Call>{{1, 1, 1}, {3, 1, 1}, {2, 1, 1}, {7, 1, 1}, {8, 2, 2}}));
}

TEST_F(InputTest, OutsidePlayKeysGoStraightToTheHandlersWithModifiers)
{
    mHost.mbMenu = true;
    Press(kControl);
    Press(kA);
    Deliver({Type::KeyDown, 0, 0, kA, 1});  // auto-repeat: handled, no call
    Release(kA);
    Press(platform::scan::kRightShift);
    Press(200);
    Deliver({Type::Char, 0, 0, 'x', 0});
    Deliver({Type::Activate, 0, 0, 1, 0});
    // 0x100 stands for Control and 0x200 for Shift: key 30 with Control is 30 + 256 = 286. While a
    // menu shows, a modifier is also reported as a key and carries its own bit. The right Shift
    // arrives as 42, and with Control still held the sum of both bits is 0x300.
    EXPECT_EQ(TakeCalls(), (std::vector<Call>{{12, kControl | 0x100, 0},
                                              {12, 286, 0},
                                              {13, 286, 0},
                                              {14, 286, 0},
                                              {12, kShift | 0x300, 0},
                                              {12, 200 | 0x300, 0},
                                              {15, 'x', 0},
                                              {16, 1, 0}}));
    mInput.SetMode(0);
    mHost.mbMenu = false;
    Press(0x46);  // a key the game has no code for
    // The handler is still called for a key without a code, and gets 0.
    EXPECT_EQ(TakeCalls(), (std::vector<Call>{{12, 0, 0}}));
}

TEST_F(InputTest, ReleasingShiftEndsTheShiftedKeyAtOnce)
{
    Press(kShift);
    Press(kA);
    // Outside a menu, Shift makes no call of its own. It only turns A into 30 + 512 = 542.
    EXPECT_EQ(TakeCalls(), (std::vector<Call>{{12, 542, 0}}));
    Release(kShift);
    // A is no camera key: nothing starts again.
    EXPECT_EQ(TakeCalls(), (std::vector<Call>{{13, 542, 0}, {14, 542, 0}}));
    // The shifted key was already ended by the release of Shift, so letting go of A must not end
    // it a second time.
    Release(kA);
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(mInput.GetKey(kA).mFlags, 0u);
}

TEST_F(InputTest, ACameraKeyStartsAgainWhenItsModifierIsReleased)
{
    mSettings.KeyMap[kA] = 9;  // CameraForward
    Press(kShift);
    Press(kA);
    Release(kShift);
    Release(kA);
    // A is still down when Shift goes up, so it starts again as plain 30 without a new press. A
    // camera movement thus carries on until the key itself is released.
    EXPECT_EQ(
        TakeCalls(),
        (std::vector<Call>{{12, 542, 0}, {13, 542, 0}, {14, 542, 0}, {12, 30, 0}, {13, 30, 0}, {14, 30, 0}}));
}

TEST_F(InputTest, WithBothModifiersTheShiftedKeyComesFirst)
{
    Press(kControl);
    Press(kShift);
    TakeCalls();
    Press(kA);
    EXPECT_EQ(TakeCalls(), (std::vector<Call>{{12, 542, 0}}));
    // The press reported only the code with Shift. The code with Control, 286, follows at the next
    // poll, and releasing Control then ends that one alone.
    mInput.PollHeldKeys();
    EXPECT_EQ(TakeCalls(), (std::vector<Call>{{12, 286, 0}}));
    Release(kControl);
    EXPECT_EQ(TakeCalls(), (std::vector<Call>{{13, 286, 0}, {14, 286, 0}}));
}

TEST_F(InputTest, AKeyReleasedAfterAStateChangeSendsNoKeyUp)
{
    Press(kA);
    EXPECT_EQ(TakeCalls(), (std::vector<Call>{{12, 30, 0}}));
    // The key was pressed in state 12. Its release in another state makes no calls, but its flags
    // must still be cleared, or it would seem held for good.
    mHost.mState = 3;
    Release(kA);
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(mInput.GetKey(kA).mFlags, 0u);

    Press(kA);
    mHost.mState = 12;
    // Moves the held key over to the current state, 12. Its release is still silent, so the list
    // below holds nothing but the press.
    mInput.ResetKeyStates();
    EXPECT_EQ(mInput.GetKey(kA).mState, 12u);
    Release(kA);
    EXPECT_EQ(TakeCalls(), (std::vector<Call>{{12, 30, 0}}));
}

TEST_F(InputTest, CenteringPutsTheCursorInTheMiddleOfTheScreen)
{
    mInput.CenterMouse();
    EXPECT_EQ(mInput.GetMouseX(), 320);
    EXPECT_EQ(mInput.GetMouseY(), 240);
    // The previous position moves along with the cursor, so the next smoothed move starts from the
    // middle and not from the old place.
    EXPECT_EQ(mInput.GetPrevX(), 320);
    EXPECT_EQ(mWindow.WarpX(), 320);
    EXPECT_EQ(mWindow.WarpY(), 240);
}

TEST(KeyCodeTest, ScanCodesBecomeTheGameKeys)
{
    struct Case
    {
        uint32_t mScan;
        // The right Control, the right Shift and the keypad Enter are folded onto the main keys,
        // so a key map needs one entry for both. 0 means that the game has no such key, and a
        // number as large as 300 gets the same answer.
        uint32_t mKey;
    } cases[] = {{30, 30},
                 {platform::scan::kRightControl, 29},
                 {platform::scan::kRightShift, 42},
                 {platform::scan::kKeypadEnter, 28},
                 {80, 80},
                 {181, 181},
                 {platform::scan::kLeftAlt, 0},
                 {58, 0},
                 {300, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(GameKeyForScanCode(c.mScan), c.mKey) << c.mScan;
}

TEST(KeyCodeTest, CharactersOfTheUsLayout)
{
    struct Case
    {
        uint32_t mScan;
        bool mShifted;
        // Negative results mark keys that give no character. -2 is shared by several of them,
        // while -1 and -3 to -8 each belong to a single key in these cases.
        int mChar;
    } cases[] = {{2, false, '1'},  {2, true, '!'},   {13, true, '+'},   {16, false, 'q'}, {27, true, '}'},
                 {30, true, 'A'},  {40, true, '"'},  {43, false, '\\'}, {53, true, '?'},  {57, false, ' '},
                 {14, false, -1},  {199, false, -8}, {207, false, -7},  {208, false, -6}, {200, false, -5},
                 {205, false, -4}, {203, false, -3}, {41, false, -2},   {1, false, -2},   {0, false, -2},
                 {209, false, -2}, {28, false, -2}};
    for (const Case& c : cases)
        EXPECT_EQ(ScanCodeToChar(c.mScan, c.mShifted), c.mChar) << c.mScan << " " << c.mShifted;
}

TEST(KeyCodeTest, CameraActionsFollowTheKeyMap)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDir cwd(dir.Path());
    // Built in a new, empty folder, so the key map holds its defaults.
    Settings settings;
    EXPECT_TRUE(IsCameraAction(settings, 203));   // CameraStrafeLeft
    // These codes include a modifier: 715 is 203 + 512, with Shift, and 456 is 200 + 256, with
    // Control.
    EXPECT_TRUE(IsCameraAction(settings, 715));   // CameraSwingLeft
    EXPECT_TRUE(IsCameraAction(settings, 456));   // CameraUp
    EXPECT_FALSE(IsCameraAction(settings, 463));  // CameraLevel is no movement
    EXPECT_FALSE(IsCameraAction(settings, 30));
    EXPECT_FALSE(IsCameraAction(settings, 5000));
}
}  // namespace
