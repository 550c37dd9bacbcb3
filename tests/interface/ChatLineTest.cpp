/*
 * Drives a ChatLine through its own calls and compares the text it shows, cursor included, with
 * what was typed. The fixture puts an Input into the shared test interface before each test and
 * takes it out afterwards. Typed characters go one at a time to OnChar, and a sent line reaches a
 * console handler that leaves its trace in a global string.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/Console.h"
#include "core/GameState.h"
#include "core/Input.h"
#include "core/Settings.h"
#include "interface/ChatLine.h"
#include "interface/GameInterface.h"
#include "tests/interface/InterfaceTestContext.h"

namespace
{
std::string gRun;

// The recorded name is fixed here, so typing "dumpscreen shot" gives "DumpScreen shot": the
// capitals come from this handler, the argument from the line.
bool RecordDumpScreen(ConsoleArguments& arguments)
{
    gRun = "DumpScreen";
    std::string name;
    if (arguments.NextWord(name))
        gRun += " " + name;
    return true;
}

class Host : public InputHost
{
public:
    uint32_t CurrentGameState() const override { return PlaySingle; }
    bool IsMenuShowing() const override { return false; }
    int ScreenWidth() const override { return 640; }
    int ScreenHeight() const override { return 480; }
};

class ChatLineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        interfacetest::TestInterface().mInput = &mInput;
        mLine.Create({10, 455, 110, 470});
        gRun.clear();
    }
    // The interface outlives the fixture, so it must not keep a pointer to the fixture's mInput.
    void TearDown() override { interfacetest::TestInterface().mInput = nullptr; }

    void Type(const std::string& text)
    {
        for (char c : text)
            mLine.OnChar(static_cast<uint8_t>(c));
    }

    // Members are built in this order, and mInput takes the two before it.
    Settings mSettings;
    Host mHost;
    Input mInput{mSettings, nullptr, mHost};
    ChatLine mLine;
};

TEST_F(ChatLineTest, TypingShowsTheCursorAndBackspaceTakesCharactersBack)
{
    mInput.SetMode(1);
    const struct
    {
        const char* typed;
        int backspaces;
        const char* shown;
    } cases[] = {
        {"", 0, ""},      {"ab", 0, "ab_"}, {"ab", 1, "a_"},
        {"ab", 2, "_"},   {"ab", 5, "_"},   {"x y", 0, "x y_"},
    };
    for (const auto& c : cases)
    {
        // Starts each case empty; otherwise the "ab" of one case would precede the next.
        mLine.Create({10, 455, 110, 470});
        Type(c.typed);
        for (int i = 0; i < c.backspaces; ++i)
            mLine.OnChar(ChatLine::kBackspace);
        EXPECT_STREQ(mLine.GetText(), c.shown) << c.typed << " less " << c.backspaces;
    }
    EXPECT_FALSE(mLine.OnChar(200)) << "no character of the upper half";
    mLine.Create({10, 455, 110, 470});
    EXPECT_FALSE(mLine.OnChar(ChatLine::kBackspace)) << "nothing to take back";
}

TEST_F(ChatLineTest, ALineHoldsSixtyOneCharacters)
{
    mInput.SetMode(0);
    // Nine of the 70 are dropped. The cursor is shown after the 61 but not counted in the length.
    Type(std::string(70, 'q'));
    EXPECT_EQ(mLine.GetLength(), ChatLine::kMaxTyped);
    EXPECT_EQ(std::string(mLine.GetText()), std::string(61, 'q') + "_");
}

TEST_F(ChatLineTest, ToolTipsWaitWhileALineIsTyped)
{
    mLine.Begin("Stone house");
    EXPECT_STREQ(mLine.GetText(), "Stone house");
    mLine.ClearText();
    mLine.Begin("");
    EXPECT_STREQ(mLine.GetText(), "_") << "an empty line opens with its cursor";
    mInput.SetMode(1);
    Type("ab");
    // With "ab" already typed, neither the tip nor its clearing may touch the line.
    mLine.Begin("Stone house");
    mLine.ClearText();
    EXPECT_STREQ(mLine.GetText(), "ab_");
}

TEST_F(ChatLineTest, SendCommandRunsTheLineWithoutItsCursorAndEmptiesIt)
{
    ASSERT_TRUE(InstallConsoleHandler("DumpScreen", RecordDumpScreen));
    mInput.SetMode(1);
    mLine.SendCommand();
    EXPECT_EQ(gRun, "") << "an empty line runs nothing";
    Type("dumpscreen shot");
    mLine.SendCommand();
    EXPECT_EQ(gRun, "DumpScreen shot");
    EXPECT_EQ(mLine.GetLength(), 0);
    EXPECT_STREQ(mLine.GetText(), "");
    InstallConsoleHandler("DumpScreen", nullptr);
}
}  // namespace
