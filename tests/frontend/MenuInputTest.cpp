/*
 * Feeds mouse and key events to the front end and checks the three visible results: the selected
 * text, the state and the sound cue. Mouse events and plain keys go through Send and the game's
 * input object, which passes them to the menu's handlers; keys with modifier bits go straight to
 * ExecuteFrontEndAction. Cues keep counting as playing until StopCues, so a test calls it before
 * each step whose sound matters. The state machine remembers where it came from, and several tests
 * set up that path first to see how far a step back leads.
 */
#include "frontend/MenuInput.h"

#include "platform/window/WindowMessage.h"
#include "tests/frontend/FrontEndFixture.h"

namespace
{
using platform::WindowMessage;
using platform::WindowMessageType;

// These are key codes, not characters: the A key is 30 whether it types a small or a capital
// letter. Modifiers are added as bits above the code, such as 0x200 for Shift.
constexpr uint32_t kEscape = 1;
constexpr uint32_t kEnter = 28;
constexpr uint32_t kUp = 200;
constexpr uint32_t kDown = 208;
constexpr uint32_t kRight = 205;
constexpr uint32_t kKeyA = 30;
constexpr uint32_t kBackspace = 14;

class MenuInput : public fronttest::FrontEnd
{
protected:
    // The main menu, entered from the options (so that there is somewhere to go back to).
    void EnterMainMenu()
    {
        TheGame().mStateMachine->SetState(MainMenu, true);
        // Entering a screen may start cues of its own, so they are stopped here and a test hears
        // only what its own input starts.
        StopCues();
    }

    static bool Send(WindowMessageType type, int x, int y, uint32_t code = 0)
    {
        WindowMessage message;
        message.mType = type;
        message.mX = x;
        message.mY = y;
        message.mCode = code;
        return TheGame().mInput->HandleMessage(message);
    }

    // The middle of an item's text.
    static std::pair<int, int> Middle(int item)
    {
        // The index counts every item of the table, the title included: "Options" is item 3 here,
        // although it is selection 2.
        const MenuItem& found = *TheMenu().GetItem(item);
        const int width = Menu::FontFor(found.mFont)->GetStringWidth(found.mText.c_str());
        return {found.mX + width / 2, found.mY + found.mRowHeight / 2};
    }
};

TEST_F(MenuInput, AClickPlaysTheClickAndSelectsTheItemUnderIt)
{
    EnterMainMenu();
    // Nothing in the test installs the handlers; entering the menu state must have done it.
    ASSERT_EQ(TheGame().mInput->GetHandlers(), &MenuInputHandlers());
    ASSERT_STREQ(TheMenu().GetSelectedText(), "Campaign");
    const auto [x, y] = Middle(3);  // "Options"
    EXPECT_TRUE(Send(WindowMessageType::LeftDown, x, y));
    EXPECT_TRUE(IsPlaying(gCueClick));
    EXPECT_STREQ(TheMenu().GetSelectedText(), "Options");
    // A single click only selects. Choosing, with its own cue and change of state, is left to the
    // double click or Enter.
    EXPECT_FALSE(IsPlaying(gCueMenuchange));
    EXPECT_EQ(State(), MainMenu);

    // A click beside every item still clicks and leaves the selection.
    StopCues();
    EXPECT_TRUE(Send(WindowMessageType::LeftDown, 630, 470));
    EXPECT_TRUE(IsPlaying(gCueClick));
    EXPECT_STREQ(TheMenu().GetSelectedText(), "Options");
}

TEST_F(MenuInput, ADoubleClickOnAnItemChoosesIt)
{
    EnterMainMenu();
    // Beside the items nothing is chosen and nothing sounds.
    EXPECT_TRUE(Send(WindowMessageType::LeftDoubleClick, 630, 470));
    EXPECT_FALSE(IsPlaying(gCueMenuchange));
    EXPECT_EQ(State(), MainMenu);

    const auto [x, y] = Middle(3);
    EXPECT_TRUE(Send(WindowMessageType::LeftDoubleClick, x, y));
    EXPECT_TRUE(IsPlaying(gCueMenuchange));
    EXPECT_EQ(State(), Options);
    EXPECT_STREQ(TheMenu().GetItemText(0), "Options");
}

TEST_F(MenuInput, KeysMoveTheSelectionChooseAndGoBack)
{
    EnterMainMenu();
    // The menu shows, so key presses reach the menu's handler at once.
    ASSERT_TRUE(TheGame().IsMenuShowing());
    // Each step starts from the selection the one before it left: Up from "Campaign" wraps to
    // "Quit", and Down wraps back.
    const struct
    {
        uint32_t key;
        const char* selected;
        SoundCueId cue;
    } steps[] = {
        {kUp, "Quit", gCueClick},
        {kDown, "Campaign", gCueClick},
        {kDown, "Multiplayer", gCueClick},
        {kRight, "Multiplayer", gCueClick},  // the arrows click even when nothing moves
        {kDown | 0x200, "Multiplayer", 0},   // with Shift an arrow is any other key
        {kDown | 0x100, "Multiplayer", 0},
        {kKeyA, "Multiplayer", 0},  // no field is edited
    };
    for (const auto& step : steps)
    {
        StopCues();
        // Without a window the input knows no modifiers: those keys go to the handler directly.
        if (step.key & 0x300)
            ExecuteFrontEndAction(step.key);
        else
            EXPECT_TRUE(Send(WindowMessageType::KeyDown, 0, 0, step.key)) << step.key;
        EXPECT_STREQ(TheMenu().GetSelectedText(), step.selected) << step.key;
        EXPECT_EQ(State(), MainMenu) << step.key;
        // At most one of the three cues may play, and a step whose cue is 0 demands silence from
        // all of them.
        for (SoundCueId cue : {gCueClick, gCueMenuchange, gCueBackbutton})
            EXPECT_EQ(IsPlaying(cue), cue == step.cue) << step.key;
    }

    StopCues();
    ExecuteFrontEndAction(kEnter);
    EXPECT_EQ(State(), Multiplayer);
    EXPECT_TRUE(IsPlaying(gCueMenuchange));
    ExecuteFrontEndAction(kEscape);
    EXPECT_EQ(State(), MainMenu);
    StopCues();
    // Going back built the main menu anew with "Campaign" selected, so two steps down reach
    // "Options".
    ExecuteFrontEndAction(kDown);
    ExecuteFrontEndAction(kDown);
    ExecuteFrontEndAction(kEnter);
    EXPECT_EQ(State(), Options);
    StopCues();
    ExecuteFrontEndAction(kEscape);
    EXPECT_TRUE(IsPlaying(gCueBackbutton));
    EXPECT_EQ(State(), MainMenu);
    EXPECT_STREQ(TheMenu().GetSelectedText(), "Campaign") << "the main menu is built again";
}

TEST_F(MenuInput, EnterTypeEnterKeepsTheTextAndChoosesTheFieldOnce)
{
    Game& game = TheGame();
    // This path makes the number of choices visible: one step back from QuitConfirm ends in
    // Options, a second one would end in MainMenu.
    game.mStateMachine->SetState(MainMenu, true);
    game.mStateMachine->SetState(Options, true);
    game.mStateMachine->SetState(QuitConfirm, true);
    // A field as the second entry, whose choice goes back once.
    TheMenu().Build("$B Yes $E $B $T 20 name $E");
    ExecuteFrontEndAction(kDown);
    StopCues();
    ExecuteFrontEndAction(kEnter);
    EXPECT_TRUE(TheMenu().IsEditing());
    EXPECT_FALSE(IsPlaying(gCueMenuchange)) << "starting an edit chooses nothing";
    // The field grows to "a", "aA" and "aAa", Backspace cuts it to "aA", and the last two keys add
    // nothing. The underscore checked below is the cursor.
    for (uint32_t key : {kKeyA, kKeyA | 0x200, kKeyA, kBackspace, kUp, 59u})
        ExecuteFrontEndAction(key);
    EXPECT_STREQ(TheMenu().GetSelectedText(), "aA_");
    EXPECT_EQ(TheMenu().GetSelection(), 1) << "the arrows do not move while typing";

    ExecuteFrontEndAction(kEnter);
    EXPECT_TRUE(IsPlaying(gCueMenuchange));
    EXPECT_EQ(State(), Options) << "chosen once: one step back";
}

TEST_F(MenuInput, EnterOnAFieldOutsideAnyScreenKeepsTheTypedText)
{
    // The credits have no entries to choose.
    TheGame().mStateMachine->SetState(Credits, true);
    TheMenu().Build("$B $T 20 name $E");
    // The first Enter opens the field, the two keys type "q" and a shifted "W", and the second
    // Enter closes it.
    for (uint32_t key : {kEnter, 16u, 17u | 0x200, kEnter})
        ExecuteFrontEndAction(key);
    EXPECT_FALSE(TheMenu().IsEditing());
    EXPECT_STREQ(TheMenu().GetSelectedText(), "qW");
}

TEST_F(MenuInput, WithoutAMenuOrSoundsTheHandlersDoNothing)
{
    Game& game = TheGame();
    game.mStateMachine->SetState(MainMenu, true);
    // Both pointers are kept because the game must have its objects back before the test ends. The
    // checks in between are EXPECT, not ASSERT, so a failure still reaches the lines that restore
    // them.
    Menu* menu = game.mMenu;
    SoundManager* sound = game.mSoundManager;
    game.mMenu = nullptr;
    game.mSoundManager = nullptr;
    // The handlers are called directly, so the null pointers meet their own checks and not those
    // of the input object.
    MenuMouseDown(130, 130);
    MenuDoubleClick(130, 130);
    for (uint32_t key : {kEnter, kUp, kDown, kRight, kKeyA})
        ExecuteFrontEndAction(key);
    EXPECT_FALSE(game.IsMenuShowing());
    EXPECT_EQ(State(), MainMenu);
    game.mMenu = menu;
    game.mSoundManager = sound;
}
}  // namespace
