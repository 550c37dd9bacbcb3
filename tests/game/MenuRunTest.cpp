#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/GameServices.h"
#include "app/Program.h"
#include "common/renderer/BitmapFont.h"
#include "common/renderer/Renderer.h"
#include "frontend/CreditsScreen.h"
#include "frontend/Menu.h"
#include "frontend/StateHandlers.h"
#include "platform/gfx/Display.h"
#include "platform/gfx/NullPresenter.h"
#include "platform/window/EventJournal.h"
#include "sound/Sound.h"
#include "sound/SoundManager.h"
#include "sound/StandardCues.h"
#include "tests/game/FrontEndInFolder.h"
#include "tests/game/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace
{
using gametest::ContainsInOrder;
using platform::WindowMessage;
using platform::WindowMessageType;

// What the program showed and played when the quit confirmation was entered.
struct Seen
{
    bool entered = false;
    std::string chosen;  // the main menu's selection
    bool clickPlaying = false;
    bool changePlaying = false;
    int menuPixels = 0;  // pixels in the menu's text colour in the last frame shown
    int barPixels = 0;   // pixels of the top bar's colour in the first row
};
Seen gSeen;

constexpr uint16_t kText565 = (210 >> 2) << 5 | (255 >> 3);
// The demo bar's top row, (0, 20, 60).
constexpr uint16_t kBarTop565 = (20 >> 2) << 5 | (60 >> 3);

bool Playing(SoundCueId cue)
{
    SoundManager* sound = TheGame().mSoundManager;
    Sound* played = sound ? sound->GetCueSound(cue) : nullptr;
    return played && played->IsPlaying();
}

void EnterQuitConfirm(int previous)
{
    Game& game = TheGame();
    gSeen.entered = true;
    if (game.mMenu && game.mMenu->GetSelectedText())
        gSeen.chosen = game.mMenu->GetSelectedText();
    gSeen.clickPlaying = Playing(gCueClick);
    gSeen.changePlaying = Playing(gCueMenuchange);
    Renderer& renderer = TheRenderer();
    auto* presenter = renderer.mDisplay
                          ? dynamic_cast<platform::gfx::NullPresenter*>(renderer.mDisplay->GetPresenter())
                          : nullptr;
    if (presenter && presenter->LastFrame().pixels)
    {
        const platform::gfx::PixelView frame = presenter->LastFrame();
        const auto* top = reinterpret_cast<const uint16_t*>(frame.Row(0));
        for (int x = 0; x < frame.width; ++x)
            gSeen.barPixels += top[x] == kBarTop565 ? 1 : 0;
        for (int y = 0; y < frame.height; ++y)
        {
            const auto* row = reinterpret_cast<const uint16_t*>(frame.Row(y));
            for (int x = 0; x < frame.width; ++x)
                gSeen.menuPixels += row[x] == kText565 ? 1 : 0;
        }
    }
    FrontEndStateHandlers().mEnter[QuitConfirm](previous);
}

std::string Click(uint32_t frame, int x, int y, bool twice)
{
    std::string lines;
    for (WindowMessageType type : {WindowMessageType::LeftDown, WindowMessageType::LeftUp})
    {
        WindowMessage message;
        message.mType = type;
        message.mX = x;
        message.mY = y;
        lines += platform::EventJournal::FormatLine(frame, message, false);
    }
    if (twice)
    {
        WindowMessage message;
        message.mType = WindowMessageType::LeftDoubleClick;
        message.mX = x;
        message.mY = y;
        lines += platform::EventJournal::FormatLine(frame, message, false);
        message.mType = WindowMessageType::LeftUp;
        lines += platform::EventJournal::FormatLine(frame, message, false);
    }
    return lines;
}

// The demo's data without movies: the menu runs its game behind it.
class MenuRun : public gametest::FrontEndInFolder
{
protected:
    MenuRun()
    {
        gSeen = Seen();
        mHandlers.mEnter[QuitConfirm] = EnterQuitConfirm;
        gametest::UseHeadlessEnvironment(200, mDir.Path());
    }

    std::string Log() const { return gametest::ReadText(mDir.Path() / "Quorrin.log"); }
};

TEST_F(MenuRun, TheMainMenuShowsAClickOnQuitClicksAndChoosingYesEndsTheProgram)
{
    // The demo's main menu at 640 x 480: entries 30 high from y = 125, the fifth ("Quit") at 245;
    // the confirmation's "Yes" at 125.
    mDir.Write("menu.journal", "QuorrinJournal 1\n" + Click(5, 130, 255, true) + Click(8, 130, 135, true));
    setenv("QUORRIN_JOURNAL", ("replay:" + (mDir.Path() / "menu.journal").string()).c_str(), 1);
    EXPECT_EQ(WinMain(""), kExitOk);

    EXPECT_TRUE(gSeen.entered);
    EXPECT_EQ(gSeen.chosen, "Quit");
    EXPECT_TRUE(gSeen.clickPlaying);
    EXPECT_TRUE(gSeen.changePlaying);
    EXPECT_GT(gSeen.menuPixels, 100) << "the main menu's texts were on the screen";
    EXPECT_GE(gSeen.barPixels, 638) << "the top bar across the screen (the game cursor covers its corner)";
    const std::string log = Log();
    EXPECT_TRUE(ContainsInOrder(log, {"Game state 1 -> 3\n", "Game state 3 -> 17\n", "Game state 17 -> 5\n"}))
        << log;
    EXPECT_EQ(log.find("Frame limit"), std::string::npos) << log;
}

// Entries of the credits pages whose text runs into the right margin of the screen (as wide as the left
// column's, 10 pixels), as "page: text".
std::vector<std::string> gCutCredits;
bool gCreditsMeasured = false;

// Each entry stands in its column (pages 0 to 2: 240, the second of a pair 20 further; pages 3 to 7: a
// left column at 10 and a right one at 400, the line under a name 20 further), in the entries' font.
void EnterMainMenuMeasuringCredits(int previous)
{
    FrontEndStateHandlers().mEnter[MainMenu](previous);
    Game& game = TheGame();
    const int width = game.GetScreenWidth();
    BitmapFont* font = Menu::FontFor(1);
    gCreditsMeasured = font != nullptr && width == 640;
    CreditsScreen credits(false);
    for (int page = 0; font && page < CreditsScreen::kRollPage; ++page)
    {
        credits.LoadPage(page, 0);
        const std::vector<CreditsScreen::Entry>& entries = credits.GetEntries();
        for (std::size_t i = 0; i < entries.size(); ++i)
        {
            const bool second = i % 2 == 1;
            const int column = page <= 2 ? 240 : ((i / 2) % 2 == 1 ? 400 : 10);
            const int x = column + (second ? 20 : 0);
            if (x + font->GetStringWidth(entries[i].mText.c_str()) > width - 10)
                gCutCredits.push_back(std::to_string(page) + ": " + entries[i].mText);
        }
    }
    game.mStateMachine->RequestState(Quit);
}

class CreditsRun : public gametest::FrontEndInFolder
{
};

TEST_F(CreditsRun, EveryEntryFitsOnTheScreen)
{
    gCutCredits.clear();
    gCreditsMeasured = false;
    mHandlers.mEnter[MainMenu] = EnterMainMenuMeasuringCredits;
    gametest::UseHeadlessEnvironment(20, mDir.Path());
    EXPECT_EQ(WinMain(""), kExitOk);
    EXPECT_TRUE(gCreditsMeasured);
    EXPECT_TRUE(gCutCredits.empty()) << testing::PrintToString(gCutCredits);
}
}  // namespace
