// The captions of a game's end stand whole on the screen at each screen size the options offer (640 x 480,
// and 320 x 240 at low resolution), measured in the game's own fonts: the outcome and the script's caption
// over the world when a mission ends, and the statistics screen's title, rank and buttons.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/Caption.h"
#include "app/Game.h"
#include "common/renderer/BitmapFont.h"
#include "common/renderer/FontManager.h"
#include "common/renderer/Renderer.h"
#include "core/StringTable.h"
#include "frontend/EndGameScreens.h"
#include "server/ServerFacade.h"
#include "platform/gfx/WindowHandle.h"
#include "platform/sys/Clock.h"
#include "tests/support/StubServer.h"
#include "tests/support/TempDir.h"
#include "tools/writers/DemoCampaign.h"

namespace
{
struct ScreenSize
{
    int width;
    int height;
    bool lowResolution;
};
constexpr ScreenSize kScreenSizes[] = {{640, 480, false}, {320, 240, true}};

bool NoDeviceCallback(int, int)
{
    return true;
}

bool NoDestroyCallback()
{
    return true;
}

// The text's words, one blank between each.
std::string Words(const std::string& text)
{
    std::istringstream in(text);
    std::string word;
    std::string words;
    while (in >> word)
        words += (words.empty() ? "" : " ") + word;
    return words;
}

// A headless renderer in a fresh folder holding the generated fonts, and the shipped string table; the fonts
// of a screen size are made on asking.
class EndGameCaption : public testing::Test
{
protected:
    void SetUp() override
    {
        platform::UseFixedClock(20);
        ASSERT_TRUE(LoadStringTable(QUORRIN_CONTENT_DIR "/Quorrin.0"));
        for (const FontInfo& row : FontManager::kFonts)
            std::filesystem::copy_file(std::filesystem::path(QUORRIN_DATA_DIR) / "bitmaps" / row.file,
                                       mDir.Path() / row.file);
        ASSERT_TRUE(
            TheRenderer().Initialize(0, platform::gfx::WindowHandle{}, &NoDeviceCallback, &NoDestroyCallback));
    }

    void TearDown() override
    {
        mFonts.reset();
        TheGame().mFlags = 0;
        TheRenderer().Shutdown();
        TheStringTable().Clear();
        platform::UseRealClock();
    }

    // The screen of that size with its fonts.
    void UseScreen(const ScreenSize& size)
    {
        mFonts.reset();
        ASSERT_TRUE(TheRenderer().Window(size.width, size.height));
        TheGame().mFlags = size.lowResolution ? kFlagLowResolution : 0;
        ASSERT_EQ(TheGame().GetScreenWidth(), size.width);
        mFonts = std::make_unique<FontManager>(size.width);
        ASSERT_TRUE(SmallFont && SmallFont->IsLoaded() && MediumFont && MediumFont->IsLoaded() && LargeFont &&
                    LargeFont->IsLoaded());
    }

    // Each line of the layout lies inside the screen as the font measures it, and together the lines hold
    // every word of the text. The bottom of the last line is returned.
    static int ExpectWholeOnScreen(const CaptionLayout& layout, const BitmapFont& font, const std::string& text,
                                   const ScreenSize& size)
    {
        std::string shown;
        int bottom = 0;
        for (const CaptionLine& line : layout.Lines())
        {
            const std::string part = text.substr(static_cast<size_t>(line.start), static_cast<size_t>(line.length));
            const int width = font.GetStringWidth(part.c_str());
            EXPECT_GE(line.x, 0) << part;
            EXPECT_LE(line.x + width, size.width) << part;
            EXPECT_GE(line.y, 0) << part;
            EXPECT_LE(line.y + font.GetHeight(), size.height) << part;
            EXPECT_GE(line.y, bottom) << part << ": the lines one under the other";
            bottom = line.y + font.GetHeight();
            shown += part + " ";
        }
        EXPECT_EQ(Words(shown), Words(text));
        return bottom;
    }

    testsupport::TempDir mDir;
    testsupport::ScopedCurrentDir mCwd{mDir.Path()};
    std::unique_ptr<FontManager> mFonts;
};

TEST_F(EndGameCaption, TheOutcomeAndTheScriptsCaptionOverTheWorldStandWholeOnEveryScreenSize)
{
    // The scripts' end texts: the skirmish's (its longest names the fourth army) and the demo campaign's.
    std::vector<std::string> captions = {"The hive of army 4 is the last one standing",
                                         "The hive of army 1 is the last one standing",
                                         "The hive of army 1 has fallen"};
    for (const tools::DemoMission& mission : tools::DemoCampaignMissions())
        for (const std::string& text : {mission.endText, mission.lostText})
            if (!text.empty())
                captions.push_back(text);
    for (const ScreenSize& size : kScreenSizes)
    {
        SCOPED_TRACE(size.width);
        UseScreen(size);
        for (const char* key : {"GameOver", "WonText", "LostText", "TimedText"})
            for (const std::string& caption : captions)
            {
                SCOPED_TRACE(caption);
                const std::string outcome = GetLocalizedString(key);
                MissionEndText text;
                text.LayOut(outcome.c_str(), caption.c_str(), size.width, size.height);
                ASSERT_EQ(text.outcome.Lines().size(), 1u) << outcome;
                const int outcomeBottom = ExpectWholeOnScreen(text.outcome, *LargeFont, outcome, size);
                ASSERT_FALSE(text.caption.Lines().empty());
                EXPECT_GE(text.caption.Lines().front().y, outcomeBottom) << "the caption under the outcome";
                ExpectWholeOnScreen(text.caption, *MediumFont, caption, size);
            }
    }
}

// A scenario's end text of the longest kind the script keeps (999 characters) gives lines that all stay on the
// screen, the first words among them; the ones that would run off its foot are left out.
TEST_F(EndGameCaption, AnOverlongCaptionKeepsItsLinesOnTheScreen)
{
    std::string text = "The";
    while (text.size() + 6 < 999)
        text += " hives";
    for (const ScreenSize& size : kScreenSizes)
    {
        SCOPED_TRACE(size.width);
        UseScreen(size);
        MissionEndText layout;
        layout.LayOut(nullptr, text.c_str(), size.width, size.height);
        ASSERT_FALSE(layout.caption.Lines().empty());
        EXPECT_EQ(layout.caption.Lines().front().start, 0);
        for (const CaptionLine& line : layout.caption.Lines())
        {
            const std::string part = text.substr(static_cast<size_t>(line.start), static_cast<size_t>(line.length));
            EXPECT_GE(line.x, 0);
            EXPECT_LE(line.x + MediumFont->GetStringWidth(part.c_str()), size.width) << part;
            EXPECT_GE(line.y, 0);
            EXPECT_LE(line.y + MediumFont->GetHeight(), size.height) << part;
        }
    }
}

// The local player of a network game: player 1, the statistics' first row.
class FirstRowIsLocal : public StubServer
{
public:
    int32_t GetLocalPlayerIndex() override { return 1; }
};

// Whichever outcome or page the title names, it stands clear of the rank, and every caption stands whole on
// the screen: a campaign's page (won or lost, with each rank) and every page of another game's, whose first
// ranks the local player.
TEST_F(EndGameCaption, TheStatisticsScreensTitleRankAndButtonsStandWholeOnEveryScreenSize)
{
    FirstRowIsLocal server;
    InstallServerFacade();
    struct Restore
    {
        GServer* previous = gServer;
        ~Restore() { gServer = previous; }
    } restore;
    gServer = &server;
    constexpr uint32_t kRight = 205;
    constexpr uint32_t kFilled = 100 * EndGameScreen::kStepMs;
    static const char* const kTitles[] = {"EndGameVictory",   "EndGameDefeat",     "EndGameGameOver",
                                          "EndGameTimeExpired", "EndGameCreatures", "EndGameStructures",
                                          "EndGameKills",     "EndGameRazings",    "EndGameAnima"};
    for (const ScreenSize& size : kScreenSizes)
    {
        SCOPED_TRACE(size.width);
        UseScreen(size);
        const BitmapFont& font = *MediumFont;
        for (const bool campaign : {true, false})
            for (const bool victory : {true, false})
                for (const int kills : {0, 10000, 25000, 50000, 100000, 250000})  // a campaign side's ranks
                {
                    SCOPED_TRACE(testing::Message() << "campaign " << campaign << " victory " << victory << " kills "
                                                    << kills);
                    std::array<EndGameScreen::Player, 5> players{};
                    players[0].mbPresent = true;
                    players[0].mName = "Ann";
                    players[0].mStatistics.kills = kills;
                    EndGameScreen screen(victory, campaign, 0);
                    screen.SetPlayers(players);
                    for (int page = 0; page < (campaign ? 1 : endgame::kPageCount); ++page)
                    {
                        const auto captions = screen.Captions(kFilled);
                        screen.OnKeyUp(kRight, kFilled);
                        EXPECT_EQ(captions[1].mText != nullptr, campaign || page == 0) << "a rank";
                        EXPECT_EQ(captions[3].mText != nullptr, campaign) << "continue or try again";
                        for (const EndGameScreen::Caption& caption : captions)
                        {
                            if (!caption.mText)
                                continue;
                            const int width = font.GetStringWidth(caption.mText);
                            EXPECT_GE(caption.mX, 0) << caption.mText;
                            EXPECT_LE(caption.mX + width, size.width) << caption.mText;
                            EXPECT_GE(caption.mY, 0) << caption.mText;
                            EXPECT_LE(caption.mY + font.GetHeight(), size.height) << caption.mText;
                        }
                        if (captions[1].mText)
                            for (const char* title : kTitles)
                                EXPECT_LT(captions[0].mX + font.GetStringWidth(GetLocalizedString(title)),
                                          captions[1].mX)
                                    << GetLocalizedString(title) << " against " << captions[1].mText;
                        if (captions[3].mText)
                            EXPECT_LT(captions[2].mX + font.GetStringWidth(captions[2].mText), captions[3].mX);
                    }
                }
    }
}
}  // namespace
