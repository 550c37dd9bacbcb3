// The panel's controls: the base control's hit test and tool tip, the three-bitmap button, clicks at
// screen points reaching the right button, rollover and tool tips under the pointer, the information
// pane buttons, and stepping through the player's things with the filter buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/Game.h"
#include "frontend/InGameKeys.h"
#include "interface/CommandBar.h"
#include "interface/GIControl.h"
#include "interface/UnitView.h"
#include "platform/window/NullWindow.h"
#include "server/ServerFacade.h"
#include "tests/interface/InterfaceFixture.h"
#include "tests/support/StubServer.h"
#include "world/Spectre.h"
#include "world/VObject.h"
#include "world/World.h"

namespace
{
using interfacetest::InterfaceFixture;

// Adds only an empty Draw, so the clicks, target calls and tool tips the tests see are GIControl's
// own behaviour.
class PlainControl : public GIControl
{
public:
    void Draw(Surface&, int, int) override {}
};

// The rectangle runs from (10, 20) up to but not including (30, 40), so neighbours that share an
// edge do not both claim a click there. (29, 39) is the last point inside; x 30 and y 40 are
// already outside. All three kinds of click follow the same rule.
TEST(GIControlTest, HitTestTakesLeftAndTopEdgesOnly)
{
    PlainControl control;
    ASSERT_TRUE(control.Create({10, 20, 30, 40}));
    const struct
    {
        int x, y;
        bool inside;
    } points[] = {{10, 20, true}, {29, 39, true}, {30, 20, false}, {10, 40, false}, {9, 25, false}, {15, 19, false}};
    for (const auto& p : points)
    {
        EXPECT_EQ(control.OnLeftClick(p.x, p.y), p.inside) << p.x << "," << p.y;
        EXPECT_EQ(control.OnRightClick(p.x, p.y), p.inside) << p.x << "," << p.y;
        EXPECT_EQ(control.OnDoubleClick(p.x, p.y), p.inside) << p.x << "," << p.y;
    }
    // The base control accepts a target wherever it lies, and accepts a null object too.
    EXPECT_TRUE(control.OnTargetPosition(Vector3(1.0f, 2.0f, 3.0f)));
    EXPECT_TRUE(control.OnTargetObject(nullptr));
}

class InterfaceControlsTest : public InterfaceFixture
{
protected:
    // The keys reach the application object: it is the record of the running game here.
    InterfaceControlsTest() { TheGame(); }

    // The screen point in the middle of a button.
    static void Middle(const InterfaceButton& button, int& x, int& y)
    {
        x = (button.GetRect().left + button.GetRect().right) / 2;
        // Buttons keep panel coordinates while the mouse handlers take screen ones, so the height
        // of the view above the panel is added: with a 480-high screen, panel y 25 becomes 25 +
        // 332 = 357.
        y = (button.GetRect().top + button.GetRect().bottom) / 2 + TheGame().GetDefaultViewHeight();
    }

    // Press and release fall at the same moment of the fixed clock, so the pair counts as a click
    // and cannot grow into a box drag.
    void Click(GameInterface& gi, int x, int y)
    {
        gi.OnLButtonDown(x, y);
        gi.OnLButtonUp(x, y);
    }

    // The id must belong to an existing button: GetButton gives null for a gap such as 5, and the
    // result is used at once.
    void ClickButton(GameInterface& gi, int id)
    {
        int x = 0, y = 0;
        Middle(*gi.GetButton(id), x, y);
        Click(gi, x, y);
    }
};

TEST_F(InterfaceControlsTest, ToolTipIsTheKeysTextOrTheUnknownMarker)
{
    TheStringTable().Add("BMUpBtn", "Big map");
    PlainControl control;
    char tip[GIControl::kToolTipSize];
    // A control without a key still fills the buffer, with a marker in place of a text.
    control.GetToolTip(0, 0, tip);
    EXPECT_STREQ(tip, "[\"NEED ID\": UNKNOWN]");
    control.SetKey("BMUpBtn");
    control.GetToolTip(0, 0, tip);
    EXPECT_STREQ(tip, "Big map");
    const std::string longText(400, 'x');
    TheStringTable().Add("Long", longText.c_str());
    control.SetKey("Long");
    control.GetToolTip(0, 0, tip);
    // A text longer than the buffer is cut to leave room for the closing zero, so the tip is
    // always a complete string.
    EXPECT_EQ(std::string(tip), longText.substr(0, GIControl::kToolTipSize - 1));
}

TEST_F(InterfaceControlsTest, ButtonDrawsItsStatesBitmapOrTheNormalOne)
{
    ASSERT_TRUE(tools::WriteBmp24("n.bmp", interfacetest::SolidImage(4, 4, 0xFF0000)));
    ASSERT_TRUE(tools::WriteBmp24("s.bmp", interfacetest::SolidImage(4, 4, 0x00FF00)));
    InterfaceButton full;
    // Create succeeds although missing.bmp was not written. The rollover state then falls back on
    // the normal bitmap, as checked below.
    ASSERT_TRUE(full.Create({0, 0, 4, 4}, "n.bmp", "s.bmp", "missing.bmp", 3));
    EXPECT_EQ(full.mId, 3);
    Surface* normal = full.GetShownBitmap();
    ASSERT_NE(normal, nullptr);
    full.mState = InterfaceButton::kSelected;
    Surface* selected = full.GetShownBitmap();
    EXPECT_NE(selected, normal);
    full.mState = InterfaceButton::kRollover;
    EXPECT_EQ(full.GetShownBitmap(), normal);

    ClearBack();
    full.mState = InterfaceButton::kSelected;
    full.Draw(Back(), 100, 50);
    // The whole 4 x 4 bitmap arrives, 16 pixels, at the place given to Draw and in the selected
    // state's green.
    EXPECT_EQ(Count(Value(0x00FF00), 100, 50, 104, 54), 16);
    // A draw past the surface's edge is cut, not refused.
    full.Draw(Back(), 638, 478);
    // From (638, 478) only 2 x 2 pixels still lie on the 640 x 480 surface, which makes 4.
    EXPECT_EQ(Count(Value(0x00FF00), 636, 476, 640, 480), 4);

    // A button may have no bitmaps at all: Create accepts null names, there is nothing to show,
    // and Draw must cope with that.
    InterfaceButton bare;
    ASSERT_TRUE(bare.Create({0, 0, 4, 4}, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(bare.GetShownBitmap(), nullptr);
    bare.Draw(Back(), 0, 0);
}

TEST_F(InterfaceControlsTest, ButtonsSitInListOrderAtTheirPanelPlaces)
{
    GameInterface& gi = MakeInterface();
    const std::vector<GIControl*>& controls = gi.GetControls();
    // The command bar first, the unit view last, the buttons between.
    const int order[] = {0, 1, 2, 3, 4, 6, 7, 10, 8, 9};
    ASSERT_EQ(controls.size(), std::size(order) + 2);
    EXPECT_EQ(controls.front(), static_cast<GIControl*>(gi.GetCommandBar()));
    EXPECT_EQ(controls.back(), static_cast<GIControl*>(gi.GetUnitView()));
    for (size_t i = 0; i < std::size(order); ++i)
        EXPECT_EQ(controls[i + 1], gi.GetButton(order[i])) << i;
    EXPECT_EQ(gi.GetButton(5), nullptr);
    EXPECT_EQ(gi.GetButton(11), nullptr);
    EXPECT_STREQ(gi.GetButton(4)->GetKey(), "BMUpBtn");

    // Panel points (the panel starts at y 332 on the 480-high screen).
    const struct
    {
        int x, y;
        int button;  // -1: none, 20: the command bar, 21: the unit view
    } points[] = {
        {489, 11, 4},  {502, 38, 4},  {502, 39, 1},  {495, 100, 0}, {495, 120, 2},  {495, 70, 3},
        {10, 32, 6},   {182, 80, 7},  {20, 102, 8},  {119, 114, 9}, {126, 102, 10}, {503, 20, -1},
        {70, 110, -1}, {183, 50, -1}, {300, 60, 20}, {195, 15, 20}, {449, 87, 20},  {450, 50, -1},
        {100, 50, 21}, {23, 15, 21},  {169, 99, 21}, {22, 50, -1},
    };
    for (const auto& p : points)
    {
        // The marks 20 and 21 exist only in this table and are not button ids. The casts give the
        // branches one common type, since a CommandBar pointer and a UnitView pointer do not
        // convert to each other.
        const GIControl* expected = p.button == 20   ? static_cast<GIControl*>(gi.GetCommandBar())
                                    : p.button == 21 ? static_cast<GIControl*>(gi.GetUnitView())
                                    : p.button < 0   ? nullptr
                                                     : gi.GetButton(p.button);
        EXPECT_EQ(gi.ControlAt(p.x, p.y), expected) << p.x << "," << p.y;
    }
}

TEST_F(InterfaceControlsTest, PaneButtonsOpenTheirPanesAndCloseTheOpenOne)
{
    GameInterface& gi = MakeInterface();
    // The buttons do not follow the order of the panes: button 0 opens pane 3, button 2 opens pane
    // 4 and button 4 opens pane 0.
    const int paneOfButton[] = {3, 1, 4, 2, 0};
    // The map stays open from one round to the next, so from the second round on each click also
    // proves that the button opened before is released. Exactly one of the five may be selected.
    for (int button = 0; button < 5; ++button)
    {
        ClickButton(gi, button);
        EXPECT_TRUE(gi.IsBigMapOpen()) << button;
        EXPECT_EQ(gi.GetInfoPane(), paneOfButton[button]);
        for (int other = 0; other < 5; ++other)
            EXPECT_EQ(gi.GetButton(other)->mState,
                      other == button ? InterfaceButton::kSelected : InterfaceButton::kNormal)
                << button << " " << other;
    }
    // Another pane's button switches panes; the open pane's button closes the big map.
    ClickButton(gi, 2);
    EXPECT_TRUE(gi.IsBigMapOpen());
    EXPECT_EQ(gi.GetInfoPane(), 4);
    ClickButton(gi, 2);
    EXPECT_FALSE(gi.IsBigMapOpen());
    EXPECT_EQ(gi.GetButton(2)->mState, InterfaceButton::kNormal);
    EXPECT_EQ(gi.GetBigMapLeft(), 308);

    // A click in the 3D view reaches no button.
    Click(gi, 495, 100);
    EXPECT_FALSE(gi.IsBigMapOpen());
}

TEST_F(InterfaceControlsTest, NextAndPreviousPaneCycleThroughTheFivePanes)
{
    GameInterface& gi = MakeInterface();
    // With the big map closed, the first step opens it on pane 0; the calls after that move on by
    // one and wrap from 4 to 0.
    gi.NextInfoPane();
    EXPECT_TRUE(gi.IsBigMapOpen());
    EXPECT_EQ(gi.GetInfoPane(), 0);
    std::vector<int> forward;
    for (int i = 0; i < 5; ++i)
    {
        gi.NextInfoPane();
        forward.push_back(gi.GetInfoPane());
    }
    EXPECT_EQ(forward, (std::vector<int>{1, 2, 3, 4, 0}));
    gi.PreviousInfoPane();
    EXPECT_EQ(gi.GetInfoPane(), 4);
    // Stepping also moves the selected mark to the button of the new pane: pane 4 belongs to
    // button 2.
    EXPECT_EQ(gi.GetButton(2)->mState, InterfaceButton::kSelected);
    EXPECT_TRUE(gi.IsBigMapOpen());
}

TEST_F(InterfaceControlsTest, PointerOverAButtonRollsItOverAndShowsItsToolTip)
{
    TheStringTable().Add("NextBtn", "Next unit");
    GameInterface& gi = MakeInterface();
    InterfaceButton& next = *gi.GetButton(7);
    int x = 0, y = 0;
    Middle(next, x, y);
    // The tool tip appears in the chat line. Moving away must both restore the button's state and
    // empty that line.
    gi.OnMouseMove(x, y);
    EXPECT_EQ(next.mState, InterfaceButton::kRollover);
    EXPECT_STREQ(gi.GetChatLine().GetText(), "Next unit");
    gi.OnMouseMove(300, 100);
    EXPECT_EQ(next.mState, InterfaceButton::kNormal);
    EXPECT_STREQ(gi.GetChatLine().GetText(), "");

    // A selected button keeps its state under the pointer.
    ClickButton(gi, 1);
    Middle(*gi.GetButton(1), x, y);
    gi.OnMouseMove(x, y);
    EXPECT_EQ(gi.GetButton(1)->mState, InterfaceButton::kSelected);
    gi.OnMouseMove(300, 100);
    EXPECT_EQ(gi.GetButton(1)->mState, InterfaceButton::kSelected);
}

// A ring of the local player's things, walked forwards and backwards from an id.
class RingServer : public StubServer
{
public:
    int32_t GetLocalPlayerIndex() override { return 1; }
    uint32_t GetPlayerObjectCount(int32_t) override { return static_cast<uint32_t>(mRing.size()); }
    GameThing* GetNextPlayerObject(int32_t, uint32_t id) override { return Step(id, 1); }
    GameThing* GetPreviousPlayerObject(int32_t, uint32_t id) override { return Step(id, -1); }

    // The order of this list is the order of the walk. The pointers are plain ones that this class
    // does not delete.
    std::vector<GameThing*> mRing;

private:
    // Finds the thing with this id and returns its neighbour, wrapping at both ends. Adding n
    // before the remainder keeps the index from going negative: with five things, one step back
    // from place 0 is (0 - 1 + 5) % 5 = 4. An id that is not in the ring, as when nothing is
    // selected, starts at the first thing going forwards and at the last going backwards; an empty
    // ring gives null.
    GameThing* Step(uint32_t id, int direction)
    {
        const int n = static_cast<int>(mRing.size());
        for (int i = 0; i < n; ++i)
            if (mRing[i]->GetId() == static_cast<int32_t>(id))
                return mRing[(i + direction + n) % n];
        return n ? mRing[direction > 0 ? 0 : n - 1] : nullptr;
    }
};

// Connects a world and a ring server to the interface. Both are members of the test, while the
// game and gServer hold bare pointers to them.
class StepTest : public InterfaceControlsTest
{
protected:
    void SetUp() override
    {
        InterfaceControlsTest::SetUp();
        TheGame().mWorld = &mWorld;
        gServer = &mServer;
    }
    void TearDown() override
    {
        // The global pointers are cleared before the base class takes the game down and before the
        // members they point to are destroyed.
        gServer = nullptr;
        TheGame().mWorld = nullptr;
        InterfaceControlsTest::TearDown();
    }

    // Puts a new thing into the world and at the end of the server's ring, so the order of the
    // calls is the order of stepping. With selectable false the thing stays in the ring but steps
    // must pass over it.
    GameThing* Add(int32_t id, uint32_t kind, bool selectable = true)
    {
        VObject* thing = new VObject();
        // GameThing and VObject each have a member named s, and the one in VObject hides the
        // other, so both are named in full.
        thing->GameThing::s.mId = id;
        // The kind is added to the bits the constructor set rather than replacing them.
        thing->mKind |= kind;
        thing->VObject::s.mPlacementFlags = selectable ? VObject::kPlaceRecordFlag : 0;
        mWorld.AddThing(thing);
        mServer.mRing.push_back(thing);
        return thing;
    }

    // Gives 0 both for no selection and for several, so the things in these tests need ids other
    // than 0.
    uint32_t Selected(const GameInterface& gi) const
    {
        return gi.GetSelectionCount() == 1 ? gi.GetSelection()[0] : 0;
    }

    World mWorld;
    RingServer mServer;
};

TEST_F(StepTest, FilterButtonsChooseWhatStepsReach)
{
    GameInterface& gi = MakeInterface();
    Add(20, ThingKind::Building);
    Add(21, ThingKind::Creature);
    Add(22, ThingKind::Creature, false);
    Add(23, ThingKind::Building);
    Add(24, ThingKind::Creature);

    // A new interface steps through every kind: the both-kinds filter is down.
    gi.SelectNextUnit();
    EXPECT_EQ(Selected(gi), 20u);
    // With nothing selected, the next step has no thing to start from and begins at the front of
    // the ring.
    gi.CancelOrClearSelection();
    // No filter down: nothing passes.
    gi.GetButton(GameInterface::kBothFilterButton)->mState = InterfaceButton::kNormal;
    gi.SelectNextUnit();
    EXPECT_EQ(gi.GetSelectionCount(), 0);

    const struct
    {
        int filter;
        std::vector<uint32_t> forward;
    } cases[] = {
        {GameInterface::kCreatureFilterButton, {21, 24, 21}},
        {GameInterface::kBuildingFilterButton, {20, 23, 20}},
        {GameInterface::kBothFilterButton, {20, 21, 23, 24, 20}},
    };
    for (const auto& c : cases)
    {
        // Without this the walk would start from the thing the previous case ended on.
        gi.CancelOrClearSelection();
        ClickButton(gi, c.filter);  // the filter goes down and steps once
        EXPECT_EQ(gi.GetButton(c.filter)->mState, InterfaceButton::kSelected);
        std::vector<uint32_t> seen{Selected(gi)};
        // Starts at 1 because pressing the filter has already made the first step. Button 7 makes
        // the others.
        for (size_t i = 1; i < c.forward.size(); ++i)
        {
            ClickButton(gi, 7);
            seen.push_back(Selected(gi));
        }
        EXPECT_EQ(seen, c.forward) << c.filter;
    }
    // Backwards from 20 with both down.
    ClickButton(gi, 6);
    EXPECT_EQ(Selected(gi), 24u);
    // Clicking the filter that is already down changes nothing.
    ClickButton(gi, GameInterface::kBothFilterButton);
    EXPECT_EQ(Selected(gi), 24u);
}

TEST_F(StepTest, ALoneThingIsSteppedToWhateverTheFilterUnlessItIsTheAvatar)
{
    GameInterface& gi = MakeInterface();
    Add(30, ThingKind::Building);
    gi.SelectNextUnit();
    EXPECT_EQ(Selected(gi), 30u);
    // Only the ring is emptied: thing 30 stays in the world and is still selected. The empty
    // selection below therefore shows that a step which reaches nothing also drops what was
    // selected before.
    mServer.mRing.clear();
    Add(31, ThingKind::Spectre);
    gi.SelectNextUnit();
    EXPECT_EQ(gi.GetSelectionCount(), 0);
}

// Ctrl+n as it arrives, with Ctrl held on the window, and the local avatar in the world.
class GroupKeyTest : public StepTest
{
protected:
    void SetUp() override
    {
        StepTest::SetUp();
        // The avatar goes into the world but not into the server's ring, so it is not among the
        // things that steps reach.
        mSpectre = new Spectre();
        mSpectre->GameThing::s.mId = 1;
        mWorld.AddThing(mSpectre);
        TheGame().mSpectre = mSpectre;
        auto window = std::make_unique<platform::NullWindow>(platform::WindowDesc{});
        // The key press is queued on the window and then drained by the loop. The assertion makes
        // sure that Ctrl counts as held before a test body runs; without it a failure there would
        // look like a fault in the group keys.
        window->InjectSystemMessage({platform::WindowMessageType::KeyDown, 0, 0, platform::scan::kLeftControl, 0});
        platform::WindowMessage taken;
        while (window->PeekMessage(taken))
        {
        }
        ASSERT_TRUE(window->IsControlDown());
        TheGame().mWindow = std::move(window);
    }
    void TearDown() override
    {
        // Drops the window, and the held Ctrl with it, and the game's pointer to the avatar before
        // the base class lets go of the world.
        TheGame().mWindow.reset();
        TheGame().mSpectre = nullptr;
        StepTest::TearDown();
    }

    Spectre* mSpectre = nullptr;
};

TEST_F(GroupKeyTest, CtrlAndAGroupsNumberSelectsItAndTheCameraFollowsItOnce)
{
    GameInterface& gi = MakeInterface();
    struct Case
    {
        int group;
        std::vector<uint32_t> members;
    };
    // The groups have one, two and three members, so a key that selects a wrong group or only part
    // of one gives a different list.
    const Case cases[] = {{1, {50}}, {2, {60, 61}}, {3, {70, 71, 72}}};
    for (const Case& c : cases)
        for (uint32_t id : c.members)
            static_cast<VObject*>(Add(static_cast<int32_t>(id), ThingKind::Creature))->mGroup =
                static_cast<uint8_t>(c.group);
    // Thing 80 must stay out of every selection. It also serves as the earlier follow target, so a
    // camera that simply kept its old target would be noticed.
    Add(80, ThingKind::Creature);  // in no group
    // Each group is tried with the camera free and with it already following thing 80; the outcome
    // must be the same.
    for (const Case& c : cases)
        for (const bool followingBefore : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "group " << c.group << (followingBefore ? ", following" : ""));
            mSpectre->StopFollowing();
            if (followingBefore)
                mSpectre->Follow(80);
            // Group 1 is action 68, group 2 is 69 and group 3 is 70.
            HotkeyAction(67 + c.group);  // ZoomSelectGroup n
            std::vector<uint32_t> selected(gi.GetSelection(), gi.GetSelection() + gi.GetSelectionCount());
            // Only the copy is sorted, as the order of the selection is not fixed here. The follow
            // check further down reads the interface's own first entry.
            std::sort(selected.begin(), selected.end());
            EXPECT_EQ(selected, c.members);
            EXPECT_EQ(gi.mCurrentGroup, c.group);
            EXPECT_TRUE(mSpectre->mFollowing);
            ASSERT_GT(gi.GetSelectionCount(), 0);
            EXPECT_EQ(mSpectre->mFollowId, static_cast<int32_t>(gi.GetSelection()[0])) << "the first selected";

            // The plain number selects the group and leaves the camera alone.
            mSpectre->StopFollowing();
            // Ctrl is still held on the window, so it is the action number, 59 to 61, that makes
            // the difference. The camera was released just before, so a follow seen afterwards
            // could only come from this action.
            HotkeyAction(58 + c.group);  // SelectGroup n
            EXPECT_EQ(gi.GetSelectionCount(), static_cast<int>(c.members.size()));
            EXPECT_FALSE(mSpectre->mFollowing);
        }
}

// Neither thing may be chosen: 40 is not selectable, and 41 is an avatar in spite of its creature
// bit. The ring itself has no end, so the search must stop by itself after going round. Two things
// are used so that the rule for a lone thing does not apply.
TEST_F(StepTest, AWalkWithNothingPassingEnds)
{
    GameInterface& gi = MakeInterface();
    Add(40, ThingKind::Creature, false);
    Add(41, ThingKind::Spectre | ThingKind::Creature);
    gi.OnButton(GameInterface::kCreatureFilterButton);
    EXPECT_EQ(gi.GetSelectionCount(), 0);
}
}  // namespace

namespace
{
TEST_F(InterfaceControlsTest, PaneAndFormationKeysReachTheInterface)
{
    GameInterface& gi = MakeInterface();
    // The rows run in order on one interface, and each starts from the state the row before left.
    // Action 98 comes twice: first it opens pane 4, then it closes the map while the pane number
    // stays 4. Action 92 then opens the map on pane 0 and moves on to 1, and 91 goes back to 0 and
    // wraps to 4.
    const struct
    {
        int action;
        bool open;
        int pane;
    } panes[] = {{44, true, 0}, {95, true, 1}, {96, true, 2}, {97, true, 3}, {98, true, 4}, {98, false, 4},
                 {92, true, 0}, {92, true, 1}, {91, true, 0}, {91, true, 4}};
    for (const auto& p : panes)
    {
        HotkeyAction(p.action);
        EXPECT_EQ(gi.IsBigMapOpen(), p.open) << p.action;
        EXPECT_EQ(gi.GetInfoPane(), p.pane) << p.action;
    }
    // The formation is the action number less 45, so 49 gives 4. Action 46 would be formation 1
    // and is tried separately below.
    const struct
    {
        int action;
        int formation;
    } formations[] = {{45, 0}, {47, 2}, {48, 3}, {49, 4}};
    for (const auto& f : formations)
    {
        HotkeyAction(f.action);
        EXPECT_EQ(gi.mFormation, f.formation) << f.action;
    }
    // The unused formation slot changes nothing.
    HotkeyAction(46);
    EXPECT_EQ(gi.mFormation, 4);
}

// Action 83 is ignored outside a network game. Within one it shows the page and, pressed again,
// hides it.
TEST_F(InterfaceControlsTest, ThePlayerListKeyTogglesThePlayersPageInANetworkGameOnly)
{
    GameInterface& gi = MakeInterface();
    Game& game = TheGame();
    const uint32_t saved = game.mNetworkGame;
    game.mNetworkGame = 0;
    HotkeyAction(83);
    EXPECT_FALSE(gi.mbPlayersPageShown);
    game.mNetworkGame = 1;
    HotkeyAction(83);
    EXPECT_TRUE(gi.mbPlayersPageShown);
    HotkeyAction(83);
    EXPECT_FALSE(gi.mbPlayersPageShown);
    // Puts back the value found at the start, so that later tests see the game as it was.
    game.mNetworkGame = saved;
}
}  // namespace

namespace
{
TEST_F(InterfaceControlsTest, AHeldLeftButtonDragsARubberBandAndAnEmptyBoxClearsTheSelection)
{
    GameInterface& gi = MakeInterface();
    World world;
    TheGame().mWorld = &world;
    VObject* thing = new VObject();
    thing->GameThing::s.mId = 5;
    thing->VObject::s.mPlacementFlags = VObject::kPlaceRecordFlag;
    world.AddThing(thing);
    // Something has to be selected first, or the empty selection at the end of the drag would
    // prove nothing.
    gi.SelectUnit(5);
    ASSERT_EQ(gi.GetSelectionCount(), 1);

    gi.OnLButtonDown(100, 100);
    gi.OnMouseMove(200, 150);
    // 500 ms held is not yet a drag; a frame later it is.
    platform::UseFixedClock(20, 1500);
    ClearBack();
    gi.Draw();
    EXPECT_FALSE(gi.IsBoxDrag());
    platform::UseFixedClock(20, 1501);
    // Wipes the frame before, so that the white pixels found below come from this Draw.
    ClearBack();
    gi.Draw();
    EXPECT_TRUE(gi.IsBoxDrag());
    const uint32_t white = Value(0xFFFFFF);
    // The band's four sides, two pixels thick; nothing inside.
    for (int x : {120, 150, 180})
    {
        EXPECT_EQ(Pixel(x, 100), white) << x;
        EXPECT_EQ(Pixel(x, 99), white) << x;
        EXPECT_EQ(Pixel(x, 150), white) << x;
    }
    for (int y : {110, 140})
    {
        EXPECT_EQ(Pixel(100, y), white) << y;
        EXPECT_EQ(Pixel(200, y), white) << y;
        EXPECT_NE(Pixel(150, y), white) << y;
    }
    // No thing lies in the box, so the release replaces the selection of thing 5 with nothing.
    gi.OnLButtonUp(200, 150);
    EXPECT_FALSE(gi.IsBoxDrag());
    EXPECT_EQ(gi.GetSelectionCount(), 0);

    // A press made with the panel inside the box is a click there instead.
    ClickButton(gi, 4);
    // The press is in the view, above the panel's start at y 332. By 3000 it has been held for
    // about 1500 ms, so the drag is on before the pointer is released over the button.
    gi.OnLButtonDown(495, 300);
    platform::UseFixedClock(20, 3000);
    gi.Draw();
    ASSERT_TRUE(gi.IsBoxDrag());
    int x = 0, y = 0;
    Middle(*gi.GetButton(4), x, y);
    gi.OnLButtonUp(x, y);
    EXPECT_FALSE(gi.IsBigMapOpen());
    // The world is a local object, so the game's pointer to it is cleared before the test ends.
    TheGame().mWorld = nullptr;
}
}  // namespace
