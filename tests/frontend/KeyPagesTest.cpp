/*
 * Drives the key customization pages through the menu and raw key codes, and checks where each
 * change lands. A test opens a page state, picks an entry with Enter and presses the new key. The
 * change goes to a working copy of the settings, and the live settings take it over when the save
 * entry is chosen. Escape discards the copy instead.
 */
#include <gtest/gtest.h>

#include "app/Game.h"
#include "core/KeyBindings.h"
#include "core/Settings.h"
#include "core/StringTable.h"
#include "frontend/KeyPages.h"
#include "frontend/Menu.h"
#include "tests/frontend/FrontEndFixture.h"

namespace
{
constexpr uint32_t kEscape = 1, kEnter = 28;
constexpr uint32_t kA = 30, kB = 48, kQ = 16;

class KeyPagesTest : public fronttest::FrontEnd
{
protected:
    void SetUp() override
    {
        FrontEnd::SetUp();
        TheGame().mSettings->ResetKeyMap();
        // Options is entered first because saving and Escape are both expected to lead back to it.
        TheGame().mStateMachine->SetState(Options, true);
    }

    void Open(int state) { TheGame().mStateMachine->SetState(state, true); }

    // Enter acts on the current selection, so the selection has to be set first. On a key entry
    // this starts the wait for a key; on 13 or 22 it runs the button.
    void Choose(int choice)
    {
        TheMenu().SetSelection(choice);
        KeyPageKeyDown(kEnter);
    }

    static Menu& TheMenu() { return *TheGame().mMenu; }
    static const Settings& Live() { return *TheGame().mSettings; }
};

TEST(KeyNames, ModifiersComeFirstAndSpecialKeysHaveNames)
{
    ASSERT_TRUE(LoadStringTable(QUORRIN_CONTENT_DIR "/Quorrin.0"));
    // Modifiers are bits joined to the key code. Code 2 with shift expects the shifted character
    // after the prefix, and 59 expects the question mark used for a key without a name.
    const std::pair<uint32_t, const char*> cases[] = {
        {30, "A"},           {30 | kKeyShift, "Shift+A"},       {30 | kKeyControl, "Ctrl+A"},
        {30 | kKeyShift | kKeyControl, "Shift+Ctrl+A"},         {57, "Space"},
        {203, "Left"},       {14, "Backspace"},                  {2 | kKeyShift, "Shift+!"},
        {59, "?"},
    };
    for (const auto& [code, name] : cases)
        EXPECT_EQ(FormatKeyName(code), name) << code;
    TheStringTable().Clear();
}

TEST_F(KeyPagesTest, AKeyPressedForAnEntryTakesTheBindingFromItsOldAction)
{
    Open(CustomizeKeys2);
    // Choice 0 collects anima (C by default), choice 1 attacks (A).
    const int collect = KeyPageAction(1, 0);
    const int attack = KeyPageAction(1, 1);
    Choose(0);
    KeyPageKeyDown(kA);
    const Settings& copy = *KeyPageWorkingCopy();
    EXPECT_EQ(copy.KeyMap[kA], collect);
    EXPECT_EQ(FindKeyForAction(copy, attack), 0u) << "the attack lost its key";
    EXPECT_EQ(Live().KeyMap[kA], attack) << "nothing changes until saved";
    EXPECT_EQ(TheMenu().GetSelection(), 0) << "the entry stays chosen";

    // Enter twice starts and cancels a wait.
    Choose(2);
    KeyPageKeyDown(kEnter);
    EXPECT_EQ(copy.KeyMap[kB], KeyPageAction(1, 2));

    Choose(13);  // save
    EXPECT_EQ(Live().KeyMap[kA], collect);
    EXPECT_EQ(TheGame().mStateMachine->GetState(), Options);
    Settings reread;
    EXPECT_EQ(reread.KeyMap[kA], collect) << "written to the settings file";
}

TEST_F(KeyPagesTest, EscapeDropsTheChangesAndResetRestoresTheDefaults)
{
    Open(CustomizeKeys1);
    const int strafeLeft = KeyPageAction(0, 2);
    Choose(2);
    KeyPageKeyDown(kQ);
    EXPECT_EQ(KeyPageWorkingCopy()->KeyMap[kQ], strafeLeft);
    Choose(22);  // defaults
    EXPECT_EQ(KeyPageWorkingCopy()->KeyMap[kQ], 0);
    EXPECT_EQ(TheMenu().GetSelection(), 22);
    // The reset has just cleared this key, so it is bound again to give Escape a change to drop.
    Choose(2);
    KeyPageKeyDown(kQ);
    KeyPageKeyDown(kEscape);
    EXPECT_EQ(KeyPageWorkingCopy(), nullptr);
    EXPECT_EQ(TheGame().mStateMachine->GetState(), Options);
    EXPECT_NE(Live().KeyMap[kQ], strafeLeft);
}
}  // namespace
