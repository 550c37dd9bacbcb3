/*
 * Tests the loading screen by what it reports and by the pixels it leaves on the back buffer. The
 * fixture writes pictures in plain, distinct colours, so counting pixels of one colour tells which
 * picture was drawn and where. Most drawing tests make a screen, report progress, clear the back
 * buffer, draw and then count. Progress goes through free functions to the current screen, while
 * briefing tests also build screens of their own. A completed load is signalled by a flag in the
 * game, which has to be set after the screen is created because creation clears it.
 */
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "core/GameState.h"
#include "core/Settings.h"
#include "frontend/LoadingScreen.h"
#include "frontend/LoadingState.h"
#include "platform/gfx/Surface.h"
#include "tests/frontend/FrontEndFixture.h"
#include "tools/writers/BriefingWriter.h"

namespace
{
constexpr uint16_t kBlue565 = 0x001F;
constexpr uint16_t kCyan565 = 0x07FF;
constexpr uint16_t kRed565 = 0xF800;
constexpr uint16_t kGreen565 = 0x07E0;
constexpr uint16_t kYellow565 = 0xFFE0;
// Red is 0, green 210 and blue 255: 210 >> 2 is 52, which shifted by 5 gives 0x680, and 255 >> 3
// adds 31, so the text colour is 0x69F.
constexpr uint16_t kText565 = (210 >> 2) << 5 | (255 >> 3);
constexpr uint32_t kEnterKey = 28;

// The loading screen over the front end: its pictures written in the working folder (a blue
// background for a single-player load, a cyan one otherwise, a green start button 48 x 64, progress
// picture n a red bar 8n x 8, a yellow briefing picture "Pic.bmp" 20 x 40) and the demo scenario in
// the set-up block.
class LoadingScreens : public fronttest::FrontEnd
{
protected:
    static constexpr int kPictureWidth = 20;
    static constexpr int kPictureHeight = 40;

    void SetUp() override
    {
        FrontEnd::SetUp();
        using fronttest::SolidImage;
        // The backgrounds are a tenth of the screen in each direction, so finding their colour at
        // 639, 479 shows that they were made to cover all of it.
        ASSERT_TRUE(tools::WriteBmp24("Loading.bmp", SolidImage(64, 48, 0x0000FF)));
        ASSERT_TRUE(tools::WriteBmp24("ConnectingWin.bmp", SolidImage(64, 48, 0x00FFFF)));
        ASSERT_TRUE(tools::WriteBmp24("BriefingButton.bmp", SolidImage(48, 64, 0x00FF00)));
        for (int n = 1; n <= 21; ++n)
        {
            char name[16];
            std::snprintf(name, sizeof(name), "load%03d.bmp", n);
            // The width carries the number: load001.bmp is 8 pixels wide and load021.bmp 168,
            // which lets ShownProgressPicture work back from a count of red pixels.
            ASSERT_TRUE(tools::WriteBmp24(name, SolidImage(8 * n, 8, 0xFF0000)));
        }
        ASSERT_TRUE(tools::WriteBmp24("Pic.bmp", SolidImage(kPictureWidth, kPictureHeight, 0xFFFF00)));
        std::snprintf(TheGame().mSetup.mScenario, sizeof(TheGame().mSetup.mScenario), "Kestrune.kst");
    }

    // The screen, the drawing hook, the frame callback, the set-up block and the state after
    // loading are reachable from outside the fixture, so they are put back here, before the base
    // class takes the front end down.
    void TearDown() override
    {
        DestroyLoadingScreen();
        gGameServices.mDrawLoadingScreen = nullptr;
        TheRenderer().SetFrameCallback2D(nullptr);
        TheGame().mSetup = GameSetup();
        TheGame().mStateAfterLoading = -1;
        FrontEnd::TearDown();
    }

    // The screen in the loading state, made without loading a game.
    static LoadingScreen& MakeScreen(int mode)
    {
        // The state comes first, with its enter handler removed, and the screen is then created by
        // hand. A further call makes another screen the current one, so a reference from an
        // earlier call should not be used after it.
        PutInState(Loading);
        CreateLoadingScreen(mode);
        return *GetLoadingScreen();
    }

    // Enters `state` with the front end's handlers, but without loading a game on entering the
    // loading state.
    static void PutInState(int state)
    {
        // The table is a local copy, so clearing its entry for the loading state changes only what
        // is registered below. Without that, entering the state would start a real load.
        StateHandlerTable handlers = FrontEndStateHandlers();
        handlers.mEnter[Loading] = nullptr;
        GameStateMachine& machine = *TheGame().mStateMachine;
        machine.RegisterStates(handlers);
        machine.SetState(state, false);
    }

    // This flag is what the screen takes as the sign of a finished load. CreateLoadingScreen
    // clears it, so call this after MakeScreen, not before.
    static void CompleteLoad() { TheGame().mFlags |= kFlagOwnCursor; }

    static Surface& ClearedBack()
    {
        Surface& back = *TheRenderer().GetBackBufferSurface();
        // Zero equals none of the colours the tests look for, so whatever they find afterwards was
        // drawn after this call.
        back.FillRect(nullptr, 0);
        return back;
    }

    static uint16_t Pixel(const Surface& surface, int x, int y)
    {
        // Reads the row as 16-bit pixels, so the surface must have that format. The coordinates
        // are not checked and must lie inside it.
        const platform::gfx::PixelView view = surface.mSurface->View();
        return reinterpret_cast<const uint16_t*>(view.Row(y))[x];
    }

    // Right and bottom are exclusive: 0, 0, 640, 480 covers the whole screen, and a top of 370
    // with a bottom of 371 covers a single row.
    static int Count(const Surface& surface, uint16_t colour, int left, int top, int right, int bottom)
    {
        int count = 0;
        for (int y = top; y < bottom; ++y)
        {
            for (int x = left; x < right; ++x)
                count += Pixel(surface, x, y) == colour ? 1 : 0;
        }
        return count;
    }

    // The number (1..21) of the progress picture on the screen: its red bar's width / 8.
    static int ShownProgressPicture(const Surface& back)
    {
        // One row through the top of the bar is enough. Picture 14 gives 112 red pixels, and 112 /
        // 8 is 14; with no bar the result is 0.
        return Count(back, kRed565, 0, 370, 640, 371) / 8;
    }

    // Characters a briefing line holds in font 0 at 640 x 480.
    static int CharsPerLine() { return 510 / (SmallFont->GetCharWidth('W') - 1); }
};

TEST_F(LoadingScreens, ProgressIsTheStagePlusItsFractionOverFourStages)
{
    LoadingScreen& screen = MakeScreen(kLoadingSingle);
    // The overall value is (stage + fraction) / 4, so stage 3 with 0.9 gives 3.9 / 4 = 0.975. The
    // expected pictures fit that value times 21, cut to a whole number and held to 0..20: 0.625
    // gives 13.125 and so 13, while 1.0 gives 21, held to 20. The negative stage is reported
    // unchanged, but its picture is held to 0.
    const struct
    {
        int stage;
        float fraction;
        float overall;
        int picture;  // 0..20
    } cases[] = {
        {0, 0.0f, 0.0f, 0},    {0, 0.5f, 0.125f, 2}, {1, 0.0f, 0.25f, 5}, {2, 0.5f, 0.625f, 13},
        {3, 0.9f, 0.975f, 20}, {3, 1.0f, 1.0f, 20},  {4, 0.0f, 1.0f, 20}, {-1, 0.0f, -0.25f, 0},
    };
    for (const auto& c : cases)
    {
        SetLoadingProgress(c.stage, c.fraction);
        // The starting values occur in no case, so a match shows that both outputs were written.
        // Minus one would not do for the stage, since one case expects it.
        int stage = -99;
        float overall = -99.0f;
        GetLoadingProgress(&stage, &overall);
        EXPECT_EQ(stage, c.stage) << c.stage << " " << c.fraction;
        EXPECT_FLOAT_EQ(overall, c.overall) << c.stage << " " << c.fraction;
        EXPECT_EQ(screen.GetProgressPicture(), c.picture) << c.stage << " " << c.fraction;
    }

    // Either output may be left out; a fraction that is not a number shows the first picture.
    SetLoadingProgress(1, 0.5f);
    float overall = 0.0f;
    GetLoadingProgress(nullptr, &overall);
    EXPECT_FLOAT_EQ(overall, 0.375f);
    int stage = 0;
    GetLoadingProgress(&stage, nullptr);
    EXPECT_EQ(stage, 1);
    SetLoadingProgress(0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(screen.GetProgressPicture(), 0);

    // Once the load is complete the last picture stays.
    SetLoadingProgress(0, 0.0f);
    CompleteLoad();
    EXPECT_EQ(screen.GetProgressPicture(), 20);
}

TEST_F(LoadingScreens, ProgressIsIgnoredWithoutAScreenAndWhileTheMainMenuLoadsItsGame)
{
    // With no screen the report has nowhere to go, and the query must write zeros over the -1
    // values set here.
    SetLoadingProgress(2, 0.5f);
    int stage = -1;
    float overall = -1.0f;
    GetLoadingProgress(&stage, &overall);
    EXPECT_EQ(stage, 0);
    EXPECT_EQ(overall, 0.0f);

    LoadingScreen& screen = MakeScreen(kLoadingSingle);
    SetLoadingProgress(1, 0.0f);
    // The screen still exists in this state, so it is the state that makes the next report be
    // ignored.
    PutInState(MainMenu);
    SetLoadingProgress(3, 0.5f);
    EXPECT_EQ(screen.GetStage(), 1);
    // GetFraction holds the overall share, not the fraction within the stage: stage 1 with 0.0 is
    // 1 / 4.
    EXPECT_FLOAT_EQ(screen.GetFraction(), 0.25f);
}

TEST_F(LoadingScreens, EachProgressReportDrawsAFrameOfTheScreenAtOnce)
{
    Game& game = TheGame();
    game.mFlags |= kFlagRendererUp;
    // The callback lambda captures nothing, so it shares its results through statics. They are
    // reset below because statics keep their values if the test runs again in the same process.
    static int frames;
    static float fractionSeen;
    frames = 0;
    fractionSeen = -1.0f;
    TheRenderer().SetFrameCallback2D(
        []
        {
            ++frames;
            // Reading the progress from inside the frame shows that the new values are stored
            // before the frame is drawn, not after it.
            GetLoadingProgress(nullptr, &fractionSeen);
            TheGame().DrawOverlay2D();
        });
    MakeScreen(kLoadingSingle);
    SetLoadingProgress(2, 0.5f);
    // The count of exactly one also shows that creating the screen drew no frame, since the
    // renderer flag and the callback were in place before it.
    EXPECT_EQ(frames, 1);
    EXPECT_FLOAT_EQ(fractionSeen, 0.625f);
    SetLoadingProgress(3, 0.0f);
    EXPECT_EQ(frames, 2);
    game.mFlags &= ~kFlagRendererUp;
}

TEST_F(LoadingScreens, TheTwoDimensionalFrameDrawsTheScreenInTheLoadingStates)
{
    // One screen serves all four states, because PutInState creates none. In the main menu it
    // still exists and must stay undrawn.
    MakeScreen(kLoadingSingle);
    for (int state : {int(Loading), int(ClientLoading), int(ServerScenarioLoad), int(MainMenu)})
    {
        PutInState(state);
        Surface& back = ClearedBack();
        TheGame().DrawOverlay2D();
        const bool shown = state != MainMenu;
        // The point 320, 200 lies above the progress picture and left of the start button, so only
        // the background can colour it.
        EXPECT_EQ(Pixel(back, 320, 200) == kBlue565, shown) << state;
    }
}

TEST_F(LoadingScreens, WhileLoadingTheProgressPictureAndTheStageTextShow)
{
    LoadingScreen& screen = MakeScreen(kLoadingSingle);
    SetLoadingProgress(2, 0.5f);
    Surface& back = ClearedBack();
    screen.Draw();

    // The background covers the screen; the fourteenth picture stands at the left, 370 down.
    EXPECT_EQ(Pixel(back, 0, 0), kBlue565);
    EXPECT_EQ(Pixel(back, 639, 479), kBlue565);
    EXPECT_EQ(ShownProgressPicture(back), 14);
    EXPECT_EQ(Pixel(back, 0, 369), kBlue565);
    // The picture is 8 high, so from 370 down its last row is 377 and the background shows again
    // at 378.
    EXPECT_EQ(Pixel(back, 0, 377), kRed565);
    EXPECT_EQ(Pixel(back, 0, 378), kBlue565);

    // The stage text centred on 322, 455 down; no start button.
    const char* text = GetLocalizedString("LoadStage2");
    const int width = SmallFont->GetStringWidth(text);
    const int left = 322 - width / 2;
    EXPECT_GT(Count(back, kText565, left, 455, left + width, 455 + 13), 0);
    // The two strips beside the text run the full height of the screen, so this also rules out
    // stray text anywhere else to the left or right.
    EXPECT_EQ(Count(back, kText565, 0, 0, left, 480), 0);
    EXPECT_EQ(Count(back, kText565, left + width, 0, 640, 480), 0);
    EXPECT_EQ(Count(back, kGreen565, 0, 0, 640, 480), 0);

    // A joining machine's screen has the other background and no briefing.
    LoadingScreen& joining = MakeScreen(kLoadingJoin);
    EXPECT_FALSE(joining.IsBriefingShown());
    Surface& again = ClearedBack();
    joining.Draw();
    EXPECT_EQ(Pixel(again, 320, 200), kCyan565);
}

TEST_F(LoadingScreens, OnceLoadedTheStartButtonShowsUnlessWaitingForTheHost)
{
    LoadingScreen& screen = MakeScreen(kLoadingSingle);
    SetLoadingProgress(1, 0.0f);
    CompleteLoad();
    Surface& back = ClearedBack();
    screen.Draw();
    // Stage 1 alone would show picture 6 (index 5), so 21 comes from the completed load.
    EXPECT_EQ(ShownProgressPicture(back), 21);
    // The count is exact because nothing covers the button: it fills rows 257 to 320, and its text
    // starts at 325.
    EXPECT_EQ(Count(back, kGreen565, 0, 0, 640, 480), 48 * 64);
    EXPECT_EQ(Pixel(back, 590, 257), kGreen565);
    EXPECT_EQ(Pixel(back, 589, 257), kBlue565);
    EXPECT_EQ(Pixel(back, 590, 256), kBlue565);
    // The start text at 595, 325; no stage text below it.
    const int startWidth = SmallFont->GetStringWidth(GetLocalizedString("StartButtonText"));
    EXPECT_GT(Count(back, kText565, 595, 325, 595 + startWidth, 325 + 13), 0);
    EXPECT_EQ(Count(back, kText565, 0, 440, 640, 480), 0);

    // Waiting for the host: the waiting text in place of the button.
    SetLoadingProgress(4, 0.0f);
    Surface& waiting = ClearedBack();
    screen.Draw();
    EXPECT_EQ(Count(waiting, kGreen565, 0, 0, 640, 480), 0);
    const char* text = GetLocalizedString("WaitingToJoin");
    const int width = SmallFont->GetStringWidth(text);
    EXPECT_GT(Count(waiting, kText565, 322 - width / 2, 455, 322 + width / 2, 468), 0);
}

TEST_F(LoadingScreens, BriefingLinesMakeParagraphsWithTheirPictures)
{
    // A dollar sign starts a picture name that runs to the next blank or the line end. Text before
    // the sign is dropped, and the blank after the name stays in the text. A line with only a
    // picture still makes a paragraph, with empty text.
    const struct
    {
        const char* text;
        std::vector<std::string> paragraphs;
        std::vector<bool> pictures;
    } cases[] = {
        {"First line\r\nSecond line\r\n", {"First line", "Second line"}, {false, false}},
        {"First line\nSecond line\n", {"First line", "Second line"}, {false, false}},
        {"$Pic.bmp Beside the picture\r\n", {" Beside the picture"}, {true}},
        {"dropped $Pic.bmp kept\n", {" kept"}, {true}},
        {"$Pic.bmp\n", {""}, {true}},
        {"$ no name\n", {" no name"}, {false}},
        // Empty lines and one character with its line end make no paragraph.
        {"\n\r\nx\nx\r\nab\n", {"ab"}, {false}},
        {"", {}, {}},
        // The last line keeps all of its text without a line end.
        {"one\nlast", {"one", "last"}, {false, false}},
    };
    for (const auto& c : cases)
    {
        LoadingScreen screen(kLoadingSingle);
        screen.SetBriefing(c.text);
        ASSERT_EQ(screen.GetParagraphCount(), static_cast<int>(c.paragraphs.size())) << c.text;
        for (int i = 0; i < screen.GetParagraphCount(); ++i)
        {
            EXPECT_EQ(screen.GetParagraph(i)->mText, c.paragraphs[i]) << c.text;
            EXPECT_EQ(screen.GetParagraph(i)->mPicture != nullptr, c.pictures[i]) << c.text;
        }
        // This holds for the empty text too: setting a briefing turns it on even when no paragraph
        // comes out of it.
        EXPECT_TRUE(screen.IsBriefingShown());
        EXPECT_EQ(screen.GetCurrentPage(), 0);
        EXPECT_EQ(screen.GetPage(0).mFirst, 0);
        // Without paragraphs the first page runs from 0 to -1, which is an empty range. A page not
        // in use has -1 as its first paragraph.
        EXPECT_EQ(screen.GetPage(0).mLast, screen.GetParagraphCount() - 1);
        EXPECT_EQ(screen.GetPage(1).mFirst, -1);
    }
}

TEST_F(LoadingScreens, ABriefingKeepsThirtyParagraphsAndCutsOverlongLines)
{
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "Paragraph " + std::to_string(i) + "\r\n";
    LoadingScreen screen(kLoadingSingle);
    screen.SetBriefing(text);
    ASSERT_EQ(screen.GetParagraphCount(), LoadingScreen::kMaxParagraphs);
    EXPECT_EQ(screen.GetParagraph(29)->mText, "Paragraph 29");
    EXPECT_EQ(screen.GetParagraph(30), nullptr);
    EXPECT_EQ(screen.GetPage(0).mLast, 29);

    LoadingScreen cut(kLoadingSingle);
    // The rest of an overlong line is thrown away up to its line end; it must not turn up as a
    // paragraph of its own, so the count is two.
    cut.SetBriefing(std::string(3000, 'a') + "\nnext\n");
    ASSERT_EQ(cut.GetParagraphCount(), 2);
    EXPECT_EQ(cut.GetParagraph(0)->mText, std::string(LoadingScreen::kLineSize - 1, 'a'));
    EXPECT_EQ(cut.GetParagraph(1)->mText, "next");
}

TEST_F(LoadingScreens, TheBriefingFileStandsBesideTheScenarioInTheLanguageAndResolution)
{
    Game& game = TheGame();
    std::snprintf(game.mSettings->ScenarioPath, sizeof(game.mSettings->ScenarioPath), "Scen\\");
    std::snprintf(game.mSettings->CampaignPath, sizeof(game.mSettings->CampaignPath), "Camp\\");
    ASSERT_TRUE(platform::CreateDirectory("Scen"));
    ASSERT_TRUE(platform::CreateDirectory("Camp"));
    // The name is the folder, the scenario name without its extension, the language number, "low"
    // for the low resolution, and ".txt". The campaign flag changes the folder only.
    const struct
    {
        bool campaign;
        bool lowResolution;
        int language;
        const char* file;
    } cases[] = {
        {false, false, 0, "Scen\\Kestrune0.txt"},
        {false, true, 0, "Scen\\Kestrune0low.txt"},
        {false, false, 2, "Scen\\Kestrune2.txt"},
        {true, false, 0, "Camp\\Kestrune0.txt"},
    };
    for (const auto& c : cases)
    {
        game.mSetup.mbCampaign = c.campaign ? 1 : 0;
        game.mSettings->Language = c.language;
        game.mFlags =
            c.lowResolution ? (game.mFlags | kFlagLowResolution) : (game.mFlags & ~kFlagLowResolution);
        EXPECT_EQ(LoadingScreen::BriefingFileName(), c.file);

        // Tried before the file is written: a missing briefing must make the load return false and
        // leave the briefing off.
        LoadingScreen missing(kLoadingSingle);
        EXPECT_FALSE(missing.LoadBriefing()) << c.file;
        EXPECT_FALSE(missing.IsBriefingShown()) << c.file;

        ASSERT_TRUE(tools::WriteBriefing(c.file, {{"Pic.bmp", "The valley."}, {"", "Hold the ridge."}}));
        LoadingScreen screen(kLoadingSingle);
        EXPECT_TRUE(screen.LoadBriefing()) << c.file;
        ASSERT_EQ(screen.GetParagraphCount(), 2) << c.file;
        EXPECT_NE(screen.GetParagraph(0)->mPicture, nullptr);
        EXPECT_EQ(screen.GetParagraph(1)->mText, "Hold the ridge.");
        ASSERT_TRUE(platform::RemoveFile(c.file));
    }
    game.mFlags &= ~kFlagLowResolution;

    // A scenario name too short to lose its extension has no briefing.
    std::snprintf(game.mSetup.mScenario, sizeof(game.mSetup.mScenario), ".kst");
    EXPECT_EQ(LoadingScreen::BriefingFileName(), "");
}

TEST_F(LoadingScreens, OnlyTheSinglePlayerScreenReadsTheBriefing)
{
    Game& game = TheGame();
    std::snprintf(game.mSettings->ScenarioPath, sizeof(game.mSettings->ScenarioPath), "Scen\\");
    ASSERT_TRUE(platform::CreateDirectory("Scen"));
    ASSERT_TRUE(tools::WriteBriefing("Scen\\Kestrune0.txt", {{"", "Hold the ridge."}}));
    // Set beforehand so that the check after creation shows the flag being cleared; a flag left
    // from an earlier load would make the new screen look finished at once.
    game.mFlags |= kFlagOwnCursor;
    CreateLoadingScreen(kLoadingSingle);
    EXPECT_EQ(game.mFlags & kFlagOwnCursor, 0u);
    EXPECT_EQ(GetLoadingScreen()->GetParagraphCount(), 1);
    EXPECT_EQ(IsNetworkLoading(), kLoadingSingle);
    CreateLoadingScreen(kLoadingHost);
    EXPECT_EQ(GetLoadingScreen()->GetParagraphCount(), 0);
    EXPECT_EQ(IsNetworkLoading(), kLoadingHost);
    DestroyLoadingScreen();
    EXPECT_EQ(GetLoadingScreen(), nullptr);
    // Without a screen the answer is the single-player mode, the same as for a single-player
    // screen, so this call cannot tell the two apart.
    EXPECT_EQ(IsNetworkLoading(), kLoadingSingle);
    // Nothing is compared here: the call just has to return when there is no screen to draw.
    DrawLoadingScreen();
}

TEST_F(LoadingScreens, AParagraphWrapsAtBlanksAndSentenceEnds)
{
    const int perLine = CharsPerLine();
    const int line = SmallFont->GetHeight();
    // Ten short of a full line, so one word fits but two with a blank do not. If a line held 60
    // characters, a word would have 50 and the pair 101.
    const std::string word(perLine - 10, 'w');
    const struct
    {
        std::string text;
        int lines;
    } cases[] = {
        {"Short.", 1},
        {"   Leading blanks are skipped", 1},
        {word + " " + word, 2},
        {word + " " + word + " " + word, 3},
        // No blank, but a sentence ends inside the line.
        {std::string(perLine - 5, 'x') + "." + std::string(20, 'y'), 2},
        {std::string(perLine, 'x'), 1},
        // A word longer than a line stops the paragraph there.
        {"Before " + std::string(perLine + 1, 'z') + " after", 1},
        {std::string(perLine + 1, 'z') + " after", 0},
        {"", 0},
    };
    for (const auto& c : cases)
    {
        LoadingScreen screen(kLoadingSingle);
        screen.SetBriefing(c.text + "\n");
        ClearedBack();
        // The empty text makes no paragraph, so there is none to draw and its height counts as 0.
        // In the other cases the returned height is lines times the font height, with no gap
        // added.
        const int height = screen.GetParagraphCount() ? screen.DrawParagraph(0, 60, 60) : 0;
        EXPECT_EQ(height, c.lines * line) << c.text;
    }
}

TEST_F(LoadingScreens, APictureStandsLeftOfItsTextAndSetsTheHeightWhenTaller)
{
    LoadingScreen screen(kLoadingSingle);
    screen.SetBriefing("$Pic.bmp Beside\nBelow it\n");
    Surface& back = ClearedBack();
    const int height = screen.DrawParagraph(0, 60, 60);
    EXPECT_EQ(height, kPictureHeight);
    // All 800 pixels must be there, so the picture is drawn at its own size and the text does not
    // run over it.
    EXPECT_EQ(Count(back, kYellow565, 0, 0, 640, 480), kPictureWidth * kPictureHeight);
    EXPECT_EQ(Pixel(back, 60, 60), kYellow565);
    // The text starts 5 to the right of the picture, at 60 + 20 + 5 = 85, and every column before
    // that must be free of text.
    const int textX = 60 + kPictureWidth + 5;
    EXPECT_EQ(Count(back, kText565, 0, 0, textX, 480), 0);
    EXPECT_GT(Count(back, kText565, textX, 60, textX + 40, 73), 0);

    // On the screen the second paragraph follows 10 below the first.
    Surface& full = ClearedBack();
    screen.Draw();
    // The first paragraph is as tall as its picture, so the second starts at 60 + 40 + 10 = 110
    // and rows 100 to 109 stay empty.
    const int second = 60 + kPictureHeight + 10;
    EXPECT_EQ(Count(full, kText565, 60, second - 10, 640, second), 0);
    EXPECT_GT(Count(full, kText565, 60, second, 120, second + 13), 0);
}

TEST_F(LoadingScreens, TheStartInputsGoOnOnlyOnceLoadedAndOnTheButton)
{
    // Clicks count from column 589 and from row 256 to row 342, both rows included; 588, 255 and
    // 343 just miss. The area is larger than the button picture and takes in the text below it. Of
    // the two keys tried, Enter starts and key 1 does not.
    const struct
    {
        bool complete;
        bool key;  // Enter (or another key) rather than a click
        uint32_t keyCode;
        int x, y;
        bool starts;
    } cases[] = {
        {true, true, kEnterKey, 0, 0, true},   {true, true, 1, 0, 0, false},
        {false, true, kEnterKey, 0, 0, false}, {true, false, 0, 600, 300, true},
        {true, false, 0, 589, 256, true},      {true, false, 0, 639, 342, true},
        {true, false, 0, 588, 300, false},     {true, false, 0, 600, 255, false},
        {true, false, 0, 600, 343, false},     {false, false, 0, 600, 300, false},
    };
    const InputHandlers& handlers = BriefingInputHandlers();
    ASSERT_NE(handlers.mKeyDown, nullptr);
    ASSERT_NE(handlers.mLeftUpFirst, nullptr);
    Game& game = TheGame();
    for (const auto& c : cases)
    {
        // A case that starts leaves the loading state, so the state, the state to follow and the
        // completion flag are set afresh for each one.
        PutInState(Loading);
        game.mStateAfterLoading = ResumeSingle;
        game.mFlags = c.complete ? (game.mFlags | kFlagOwnCursor) : (game.mFlags & ~kFlagOwnCursor);
        if (c.key)
            handlers.mKeyDown(c.keyCode);
        else
            handlers.mLeftUpFirst(c.x, c.y);
        // (Entering play empties the history, so the push is not seen here.)
        EXPECT_EQ(State(), c.starts ? ResumeSingle : Loading) << c.keyCode << " " << c.x << "," << c.y;
    }
}

TEST_F(LoadingScreens, TheStateAfterLoadingChoosesTheMode)
{
    // Lobby makes this machine the host, and the two states of a joining machine give the join
    // mode. The others listed fall back to single player, including -1, the value TearDown stores.
    const struct
    {
        int after;
        int mode;
    } cases[] = {
        {Lobby, kLoadingHost},        {ClientLoading, kLoadingJoin},  {ServerScenarioLoad, kLoadingJoin},
        {PlaySingle, kLoadingSingle}, {ResumeSingle, kLoadingSingle}, {MainMenu, kLoadingSingle},
        {-1, kLoadingSingle},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadingModeAfter(c.after), c.mode) << c.after;
}

TEST_F(LoadingScreens, AFailedLoadEndsTheGameAndShowsTheErrorScreen)
{
    Game& game = TheGame();
    // The renderer is up already; the game cannot be made without a world.
    game.mFlags = kFlagRendererUp | kFlagGameLoaded;
    // The folders are in order and the scenario is there, but it cannot be read: a start that fails for a
    // folder setting amiss ends the program instead.
    ASSERT_NE(game.mSettings, nullptr);
    // A full copy, since the load needs changed paths and the settings must be back in place
    // before the checks below.
    const Settings kept = *game.mSettings;
    game.mSettings->ScenarioPath[0] = '\0';
    game.mSettings->TerrainPath[0] = '\0';
    {
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before loading starts. It goes to the working folder, which is where an empty
        // scenario path leads.
        std::ofstream("Kestrune.kst", std::ios::binary) << "not a scenario";
    }
    // Gives the menu one item, so that the count of 0 below shows the failure emptied it.
    TheMenu().Build("$B $F 1 Item $E");
    game.StartLoading(PlaySingle);
    *game.mSettings = kept;
    std::remove("Kestrune.kst");
    EXPECT_EQ(State(), ErrorScreen);
    EXPECT_FALSE(game.IsGameLoaded());
    EXPECT_NE(game.mFlags & kFlagOwnCursor, 0u);
    EXPECT_EQ(GetLoadingScreen(), nullptr);
    EXPECT_EQ(TheMenu().GetCount(), 0);
    // The newest history entry is found at the count itself. It must be the loading state, which
    // shows that the error screen was entered from there.
    EXPECT_EQ(game.mStateMachine->GetHistoryEntry(game.mStateMachine->GetHistoryCount()), Loading);
    game.mFlags &= ~kFlagRendererUp;
}
}  // namespace
