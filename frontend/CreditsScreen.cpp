/*
 * Shows localised pages of names over a picture or a black screen, one CreditsScreen at a time
 * held in gCredits. EnterCredits builds the screen, loads page 0 and installs the input handlers;
 * a click or key then goes through TurnPage and NextPage to LoadPage, which replaces the texts and
 * pictures of the page before. DrawCredits only reads that state, so the roll's movement comes
 * from the time passed in. ExitCredits destroys the screen and with it the pictures it holds.
 */
#include "frontend/CreditsScreen.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/Game.h"
#include "common/renderer/BitmapFont.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "core/Input.h"
#include "core/StringTable.h"
#include "frontend/Menu.h"
#include "platform/sys/Clock.h"

namespace
{
std::unique_ptr<CreditsScreen> gCredits;

void DrawLine(BitmapFont& font, const std::string& text, int x, int y, Surface& back)
{
    const Game& game = TheGame();
    const int width = game.GetScreenWidth();
    const int height = game.GetScreenHeight();
    // A start right of or below the screen is skipped, but a negative x is moved to 0, so a
    // centred text wider than the screen begins at the left edge.
    if (x >= width || y >= height || y < 0)
        return;
    font.DrawString(text.c_str(), std::max(x, 0), y, width - std::max(x, 0), height - y, &back, Menu::kTextColor, 1);
}

void Centred(BitmapFont& font, const std::string& text, int y, Surface& back)
{
    DrawLine(font, text, (TheGame().GetScreenWidth() - font.GetStringWidth(text.c_str())) / 2, y, back);
}

void TurnPage()
{
    Game& game = TheGame();
    // NextPage has already loaded the new page when it returns true; just a false from the roll
    // goes on to the main menu.
    if (!gCredits || gCredits->NextPage(platform::GetTickCount()))
        return;
    if (game.mStateMachine)
    {
        game.mStateMachine->SetState(MainMenu, true);
        game.mStateMachine->ClearHistory();
    }
}

void CreditsClick(int, int)
{
    TurnPage();
}

void CreditsKey(uint32_t)
{
    TurnPage();
}

const InputHandlers& CreditsInputHandlers()
{
    static const InputHandlers handlers = []
    {
        InputHandlers set{};
        set.mLeftDown = CreditsClick;
        set.mKeyDown = CreditsKey;
        return set;
    }();
    return handlers;
}
}  // namespace

CreditsScreen::CreditsScreen(bool withBackground)
{
    if (withBackground)
        mBackground = TheRenderer().GetBitmap("credits.bmp");
}

CreditsScreen::~CreditsScreen()
{
    ReleasePictures();
    if (mBackground)
        TheRenderer().ReleaseBitmap(mBackground);
}

void CreditsScreen::ReleasePictures()
{
    for (Entry& entry : mEntries)
    {
        if (entry.mPicture)
            TheRenderer().ReleaseBitmap(entry.mPicture);
    }
    mEntries.clear();
}

void CreditsScreen::LoadPage(int page, uint32_t now)
{
    ReleasePictures();
    mRoll.clear();
    mTitle.clear();
    mPage = page;
    char key[32];
    std::snprintf(key, sizeof(key), "CreditLine%d", page);
    // Copied into a string of its own, because the returned buffer is reused by later lookups.
    const std::string text = GetLocalizedString(key);
    if (page == kRollPage)
    {
        std::size_t start = 0;
        while (start <= text.size())
        {
            const std::size_t star = text.find('*', start);
            // Empty fields are kept here as blank lines of the roll: "A**B" gives "A", "" and "B".
            mRoll.push_back(text.substr(start, star == std::string::npos ? std::string::npos : star - start));
            if (star == std::string::npos)
                break;
            start = star + 1;
        }
        mRollStart = now;
        return;
    }
    std::size_t star = text.find('*');
    // Stars part the title from the entries. "Art*-bob-Ann*Cid*" gives the title "Art", an entry
    // "Ann" with the left picture "bob" and an entry "Cid"; the empty field after the last star is
    // dropped. An empty field between two stars stays as an entry, which keeps the following ones
    // in their places.
    mTitle = text.substr(0, star);
    while (star != std::string::npos && mEntries.size() < kMaxEntries)
    {
        const std::size_t start = star + 1;
        star = text.find('*', start);
        std::string field = text.substr(start, star == std::string::npos ? std::string::npos : star - start);
        if (star == std::string::npos && field.empty())
            break;
        Entry entry;
        if (!field.empty() && (field[0] == '-' || field[0] == '+'))
        {
            // The name must end with the sign it began with. Without that second sign the entry
            // and the rest of the page are left out; no picture has been fetched for it yet, so
            // none needs releasing.
            const std::size_t close = field.find(field[0], 1);
            if (close == std::string::npos)
                break;
            entry.mbLeftPicture = field[0] == '-';
            entry.mPicture = TheRenderer().GetBitmap(field.substr(1, close - 1).c_str());
            if (entry.mPicture)
                entry.mPicture->SetColorKeyColor(0, 0, 0, 0);
            field = field.substr(close + 1);
        }
        entry.mText = field;
        mEntries.push_back(std::move(entry));
    }
}

bool CreditsScreen::NextPage(uint32_t now)
{
    if (mPage >= kRollPage)
        return false;
    LoadPage(mPage + 1, now);
    return true;
}

int CreditsScreen::RollLineY(int line, uint32_t now) const
{
    const int height = TheGame().GetScreenHeight();
    const float scrolled = static_cast<float>(now - mRollStart) * (height * 30 / 480) * 0.001f;
    return height * 630 / 480 - 100 - static_cast<int>(scrolled) + line * (height * 15 / 480);
}

void CreditsScreen::Draw(uint32_t now) const
{
    Surface* back = TheRenderer().GetBackBufferSurface();
    if (!back)
        return;
    const Game& game = TheGame();
    const int width = game.GetScreenWidth();
    const int height = game.GetScreenHeight();
    if (mBackground)
        mBackground->BlitToRect(*back, platform::gfx::Rect{0, 0, width, height}, Surface::kBlitPlain);
    else
        back->FillRect(nullptr, 0);

    BitmapFont* titleFont = Menu::FontFor(mPage == 6 && width == 640 ? 1 : 2);
    BitmapFont* font = Menu::FontFor(1);
    if (titleFont && !mTitle.empty())
        Centred(*titleFont, mTitle, height * 5 / 480, *back);
    if (!font)
        return;
    const bool low = width < 640;
    if (mPage <= 2)
    {
        // Entries come in twos, the second indented and 28 rows lower, the next pair 45 below
        // that: at height 480 they stand at 80, 108, 153 and 181.
        int y = height * 80 / 480;
        for (std::size_t i = 0; i < mEntries.size(); ++i)
        {
            const Entry& entry = mEntries[i];
            const bool even = i % 2 == 0;
            DrawLine(*font, entry.mText, width * 240 / 640 + (even ? 0 : width * 20 / 640), y, *back);
            if (entry.mPicture)
            {
                const int x = entry.mbLeftPicture ? (low ? 10 : 100) : (low ? 246 : 476);
                entry.mPicture->BlitNoScale(*back, x, y - (mPage == 1 && low ? 20 : 0), Surface::kBlitPlain);
            }
            y += even ? height * 28 / 480 : height * 45 / 480;
        }
    }
    else if (mPage < kRollPage)
    {
        // The pairs fill two columns, left then right, so y moves on only after a right one.
        // Entries 0 and 1 stand left, 2 and 3 beside them, 4 and 5 one row down. A last entry
        // without a partner is drawn alone.
        int y = height * 80 / 480;
        for (std::size_t pair = 0; pair * 2 < mEntries.size(); ++pair)
        {
            const bool right = pair % 2 == 1;
            const int x = right ? width * 400 / 640 : width * 10 / 640;
            DrawLine(*font, mEntries[pair * 2].mText, x, y, *back);
            if (pair * 2 + 1 < mEntries.size())
                DrawLine(*font, mEntries[pair * 2 + 1].mText, x + width * 20 / 640, y + height * 28 / 480, *back);
            if (right)
                y += height * 73 / 480;
        }
    }
    else if (BitmapFont* rollFont = Menu::FontFor(0))
    {
        for (std::size_t i = 0; i < mRoll.size(); ++i)
        {
            const int y = RollLineY(static_cast<int>(i), now);
            if (y > height * 70 / 480 && y < height * 630 / 480)
                Centred(*rollFont, mRoll[i], y, *back);
        }
    }
}

void EnterCredits(int)
{
    Game& game = TheGame();
    // The constructor fetches no page text, so LoadPage must follow before the first draw.
    gCredits = std::make_unique<CreditsScreen>(!game.mSetup.mbCampaign);
    gCredits->LoadPage(0, platform::GetTickCount());
    if (game.mMenu)
        game.mMenu->Clear();
    if (game.mInput)
        game.mInput->SetHandlers(&CreditsInputHandlers());
}

void ExitCredits(int)
{
    gCredits.reset();
}

void DrawCredits()
{
    if (gCredits)
        gCredits->Draw(platform::GetTickCount());
}
