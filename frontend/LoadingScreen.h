// The screen shown while a scenario is read: background, progress picture, stage text and, in a
// single-player game, the scenario's briefing. The readers report their progress here.
#pragma once

#include <cstddef>
#include <string>

#include "core/LoadingProgress.h"

class Surface;

enum LoadingMode : int
{
    kLoadingSingle = 0,  // a single-player game: the briefing, then the start button
    kLoadingHost = 1,    // a hosted network game, loading into the lobby
    kLoadingJoin = 2,    // a joining machine
};

class LoadingScreen
{
public:
    static constexpr int kMaxParagraphs = 30;
    static constexpr int kMaxPages = 10;
    static constexpr int kProgressPictures = 21;
    static constexpr int kStageCount = 4;
    static constexpr int kStageTextSize = 64;
    // Stages from here on mean waiting for the host.
    static constexpr int kWaitingStage = kLoadingWaitingStage;
    // Characters of a briefing line kept (the line end included); the rest of a longer line is dropped.
    static constexpr int kLineSize = 2048;
    // Larger briefing files are not read.
    static constexpr std::size_t kMaxBriefingFile = 1 << 20;

    struct Paragraph
    {
        std::string mText;
        Surface* mPicture = nullptr;  // the bitmap manager's, or null
    };

    struct Page
    {
        int mFirst = -1;
        int mLast = -1;
    };

    // Takes the background of the mode, the start button, the progress pictures and the stage texts.
    explicit LoadingScreen(int mode);
    LoadingScreen(const LoadingScreen&) = delete;
    LoadingScreen& operator=(const LoadingScreen&) = delete;

    // The briefing file of the game being loaded, beside its scenario; false (no briefing) when
    // there is none or it cannot be read.
    bool LoadBriefing();
    // Makes the paragraphs of a briefing text and shows them on page 0.
    void SetBriefing(const std::string& text);
    // The briefing file's name for the set-up and settings of the running game.
    static std::string BriefingFileName();

    void SetProgress(int stage, float fraction);
    int GetStage() const { return mStage; }
    float GetFraction() const { return mFraction; }
    // The number (0 to 20) of the progress picture shown.
    int GetProgressPicture() const;

    void Draw();
    // Draws paragraph `index` with its top left corner at (x, y); returns its height.
    int DrawParagraph(int index, int x, int y);

    int GetMode() const { return mMode; }
    int GetParagraphCount() const { return mParagraphCount; }
    // Null for an index outside the paragraphs in use.
    const Paragraph* GetParagraph(int index) const;
    bool IsBriefingShown() const { return mbBriefingShown; }
    // `page` 0 .. kMaxPages - 1.
    const Page& GetPage(int page) const { return mPages[page]; }
    int GetCurrentPage() const { return mCurrentPage; }

private:
    // One line of the briefing, its line end taken off.
    void AddBriefingLine(const char* line, std::size_t length);

    Paragraph mParagraphs[kMaxParagraphs];
    int mParagraphCount = 0;
    Page mPages[kMaxPages];
    int mCurrentPage = 0;
    bool mbBriefingShown = false;
    int mMode = kLoadingSingle;
    Surface* mBackground = nullptr;
    Surface* mStartButton = nullptr;
    Surface* mProgress[kProgressPictures] = {};
    char mStageText[kStageCount][kStageTextSize] = {};
    int mStage = 0;
    float mFraction = 0.0f;
};

// Makes the one loading screen (a previous one is freed first); the game stops drawing its own
// cursor. In the single-player mode the briefing is read at once. From then on the screen takes the
// progress reports (core/LoadingProgress.h): ignored without a screen and while the main menu's own game
// loads; a report draws a frame at once and, in a network game, services the network.
void CreateLoadingScreen(int mode);
void DestroyLoadingScreen();
// The screen, or null when none exists.
LoadingScreen* GetLoadingScreen();

// Draws the screen when one exists (the frame's 2D pass).
void DrawLoadingScreen();
// The mode of the screen; 0 without one.
int IsNetworkLoading();
// True once the game has been loaded behind the screen (the game draws its own cursor again).
bool IsLoadComplete();
