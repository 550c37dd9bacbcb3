/*
 * Owns the single loading screen, fills it with bitmaps, stage texts and the scenario's briefing,
 * and turns progress reports into a picture number. CreateLoadingScreen replaces the old screen,
 * installs the two progress functions and, for a single-player load, reads the briefing. From then
 * on a report stores the progress and draws a frame at once, since the load itself keeps the main
 * loop from doing so. The installed functions stay in place after the screen is destroyed, which
 * is why they test the pointer first.
 */
#include "frontend/LoadingScreen.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "app/Game.h"
#include "common/renderer/Renderer.h"
#include "core/Debugger.h"
#include "core/Settings.h"
#include "core/StringTable.h"
#include "platform/sys/FileSystem.h"
#include "server/NetGlue.h"

namespace
{
LoadingScreen* gLoadingScreen = nullptr;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The length of a line without its line end ("\n" or "\r\n").
std::size_t WithoutLineEnd(const char* line, std::size_t length)
{
    if (length > 0 && line[length - 1] == '\n')
        --length;
    if (length > 0 && line[length - 1] == '\r')
        --length;
    return length;
}
}  // namespace

// The bitmaps stay with the renderer's bitmap manager: the next load finds them there.
LoadingScreen::LoadingScreen(int mode) : mMode(mode)
{
    Renderer& renderer = TheRenderer();
    mBackground = renderer.GetBitmap(mode == kLoadingSingle ? "Loading.bmp" : "ConnectingWin.bmp");
    mStartButton = renderer.GetBitmap("BriefingButton.bmp");
    for (int i = 0; i < kProgressPictures; ++i)
    {
        char name[16];
        // The files count from 1 and the array from 0: load001.bmp goes to entry 0 and load021.bmp
        // to entry 20.
        std::snprintf(name, sizeof(name), "load%03d.bmp", i + 1);
        mProgress[i] = renderer.GetBitmap(name);
    }
    for (int i = 0; i < kStageCount; ++i)
    {
        char key[16];
        std::snprintf(key, sizeof(key), "LoadStage%d", i);
        // Copies the text into the screen's own buffer; one longer than 63 characters is cut.
        std::snprintf(mStageText[i], kStageTextSize, "%s", GetLocalizedString(key));
    }
}

std::string LoadingScreen::BriefingFileName()
{
    const Game& game = TheGame();
    if (!game.mSettings)
        return {};
    const Settings& settings = *game.mSettings;
    const char* folder = game.mSetup.mbCampaign ? settings.CampaignPath : settings.ScenarioPath;
    // Bounded by the array's size, so a name that fills it without a terminator is still measured
    // correctly.
    const std::size_t scenarioLength = strnlen(game.mSetup.mScenario, sizeof(game.mSetup.mScenario));
    if (scenarioLength <= 4)
        return {};
    char name[sizeof(settings.ScenarioPath) + sizeof(game.mSetup.mScenario) + 32];
    // Drops the scenario's last four characters, its extension, and appends the language number:
    // "abcd.scn" with language 2 becomes "abcd2.txt", or "abcd2low.txt" on a screen at most 320
    // wide.
    std::snprintf(name, sizeof(name), game.GetScreenWidth() <= 320 ? "%s%.*s%dlow.txt" : "%s%.*s%d.txt",
                  folder, static_cast<int>(scenarioLength - 4), game.mSetup.mScenario, settings.Language);
    return name;
}

bool LoadingScreen::LoadBriefing()
{
    const std::string name = BriefingFileName();
    // A scenario without a briefing is normal and not logged; a file that exists but cannot be
    // read is.
    if (name.empty() || !platform::FileExists(name))
        return false;
    const std::optional<std::string> text = platform::ReadWholeFile(name, kMaxBriefingFile);
    if (!text)
    {
        LogLine("LoadBriefing: cannot read ", name.c_str());
        return false;
    }
    SetBriefing(*text);
    return true;
}

void LoadingScreen::SetBriefing(const std::string& text)
{
    std::size_t start = 0;
    // The count is tested before each line, which keeps AddBriefingLine inside mParagraphs. The
    // count is not reset here, so the text is expected on a screen without paragraphs.
    while (start < text.size() && mParagraphCount < kMaxParagraphs)
    {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        std::size_t length = end - start;
        if (length >= kLineSize)
        {
            LogLine("LoadBriefing: line cut at ", kLineSize - 1, " characters");
            length = kLineSize - 1;
        }
        AddBriefingLine(text.data() + start, length);
        // Goes on from the real end of the line, so the cut part of a long line does not become a
        // paragraph of its own.
        start = end;
    }
    mPages[0].mFirst = 0;
    // Page 0 takes every paragraph; with none, the last index is -1 and the drawing loop does not
    // run.
    mPages[0].mLast = mParagraphCount - 1;
    mCurrentPage = 0;
    mbBriefingShown = true;
}

void LoadingScreen::AddBriefingLine(const char* line, std::size_t length)
{
    length = WithoutLineEnd(line, length);
    // An empty line, or one character and its line end.
    if (length <= 1)
        return;
    Paragraph& paragraph = mParagraphs[mParagraphCount];
    const char* text = line;
    const char* end = line + length;
    // "$map.bmp The bridge" gives the picture map.bmp and the text " The bridge", whose leading
    // blank the drawing skips. Text in front of the '$' is dropped, and a '$' followed by a blank
    // names no picture.
    if (const char* dollar = static_cast<const char*>(std::memchr(line, '$', length)))
    {
        const char* name = dollar + 1;
        const char* nameEnd = name;
        while (nameEnd < end && !IsBlank(*nameEnd))
            ++nameEnd;
        if (nameEnd > name)
            paragraph.mPicture = TheRenderer().GetBitmap(std::string(name, nameEnd).c_str());
        text = nameEnd;
    }
    paragraph.mText.assign(text, end);
    ++mParagraphCount;
}

const LoadingScreen::Paragraph* LoadingScreen::GetParagraph(int index) const
{
    if (index < 0 || index >= mParagraphCount)
        return nullptr;
    return &mParagraphs[index];
}

void LoadingScreen::SetProgress(int stage, float fraction)
{
    mStage = stage;
    // Each stage is a quarter of the whole: stage 2 at 0.5 is stored as 0.625. GetFraction
    // therefore returns the share of the whole load, not of the stage.
    mFraction = (fraction + static_cast<float>(stage)) * 0.25f;
}

int LoadingScreen::GetProgressPicture() const
{
    if (IsLoadComplete())
        return kProgressPictures - 1;
    if (!std::isfinite(mFraction) || mFraction <= 0.0f)
        return 0;
    // 0.625 * 21 is 13.125, so picture 13. The upper limit is tested while the value is still a
    // float, because converting a huge one to int would be undefined.
    const float picture = std::floor(mFraction * kProgressPictures);
    return picture >= kProgressPictures - 1 ? kProgressPictures - 1 : static_cast<int>(picture);
}

namespace
{
void SetScreenProgress(int stage, float fraction)
{
    Game& game = TheGame();
    if (!gLoadingScreen || (game.mStateMachine && game.mStateMachine->GetState() == MainMenu))
        return;
    gLoadingScreen->SetProgress(stage, fraction);
    game.RenderFrame();
    // Keeps the network serviced during a long load, when nothing else may get the chance.
    if (gnet::is_network_game())
        gnet::update();
}

void GetScreenProgress(int* stage, float* fraction)
{
    if (stage)
        *stage = gLoadingScreen ? gLoadingScreen->GetStage() : 0;
    if (fraction)
        *fraction = gLoadingScreen ? gLoadingScreen->GetFraction() : 0.0f;
}
}  // namespace

void CreateLoadingScreen(int mode)
{
    TheGame().SetCursorMode(false);
    DestroyLoadingScreen();
    gLoadingScreen = new LoadingScreen(mode);
    InstallLoadingProgress(SetScreenProgress, GetScreenProgress);
    if (mode == kLoadingSingle)
        gLoadingScreen->LoadBriefing();
}

void DestroyLoadingScreen()
{
    delete gLoadingScreen;
    // Nulling the pointer is what turns later progress reports and draws into no-ops.
    gLoadingScreen = nullptr;
}

LoadingScreen* GetLoadingScreen()
{
    return gLoadingScreen;
}

void DrawLoadingScreen()
{
    if (gLoadingScreen)
        gLoadingScreen->Draw();
}

int IsNetworkLoading()
{
    return gLoadingScreen ? gLoadingScreen->GetMode() : kLoadingSingle;
}

bool IsLoadComplete()
{
    // The own-cursor flag doubles as the mark of a finished load: it is switched off when the
    // screen is made, and EnterLoading switches it on after StartGame.
    return (TheGame().mFlags & kFlagOwnCursor) != 0;
}
