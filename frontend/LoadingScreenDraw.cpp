// Drawing of the loading screen: background, progress picture, status text or start button, and the
// briefing's paragraphs with their word wrap.
#include <algorithm>
#include <cstring>

#include "app/Game.h"
#include "common/renderer/BitmapFont.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "core/StringTable.h"
#include "frontend/LoadingScreen.h"
#include "frontend/Menu.h"
#include "interface/GameInterface.h"
#include "server/ServerFacade.h"

namespace
{
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool EndsSentence(char c)
{
    return c == '.' || c == '!' || c == '?';
}

// Font 0's text at (x, y), cut at the screen's edges.
void DrawText(BitmapFont& font, const char* text, int x, int y, int width, int height, Surface& back)
{
    // Text starting past the right or bottom edge is skipped, so the width and height left for it
    // stay positive.
    if (x >= width || y >= height)
        return;
    font.DrawString(text, x, y, width - x, height - y, &back, Menu::kTextColor, 1);
}
}  // namespace

// Paints from back to front, placing things on a 640 by 480 grid scaled to the real screen.
// Multiplying before dividing keeps the precision: 370 of 480 lines is 592 on a screen 768 high. A
// missing bitmap or font just leaves out its part.
void LoadingScreen::Draw()
{
    Surface* back = TheRenderer().GetBackBufferSurface();
    if (!back)
        return;
    const Game& game = TheGame();
    const int width = game.GetScreenWidth();
    const int height = game.GetScreenHeight();

    if (mBackground)
        mBackground->BlitToRect(*back, platform::gfx::Rect{0, 0, width, height}, Surface::kBlitPlain);
    if (Surface* picture = mProgress[GetProgressPicture()])
        picture->BlitNoScale(*back, 0, height * 370 / 480, Surface::kBlitPlain);

    BitmapFont* font = Menu::FontFor(0);
    const bool complete = IsLoadComplete();
    // The status text also covers a finished load that still waits for the host, so the start
    // button does not appear then.
    if (font && (!complete || mStage >= kWaitingStage))
    {
        // A negative stage shows the first text instead of reading in front of the array.
        const char* text =
            mStage >= kWaitingStage ? GetLocalizedString("WaitingToJoin") : mStageText[std::max(mStage, 0)];
        const int x = width * 322 / 640 - font->GetStringWidth(text) / 2;
        DrawText(*font, text, x, height * 455 / 480, width, height, *back);
    }
    else if (complete)
    {
        if (mStartButton)
            mStartButton->BlitNoScale(*back, width * 590 / 640, height * 257 / 480, Surface::kBlitPlain);
        if (font)
            DrawText(*font, GetLocalizedString("StartButtonText"), width * 595 / 640, height * 325 / 480,
                     width, height, *back);
    }

    if (mbBriefingShown)
    {
        const Page& page = mPages[mCurrentPage];
        int y = height * 60 / 480;
        // An unused page has -1 for both ends, so nothing is drawn. At 480 lines the first
        // paragraph starts at 60, and one 32 high puts the next at 60 + 32 + 10 = 102.
        for (int i = std::max(page.mFirst, 0); i <= page.mLast && i < mParagraphCount; ++i)
            y += DrawParagraph(i, width * 60 / 640, y) + height * 10 / 480;
    }
    else if (mMode == kLoadingJoin && IsNetworkGame())
    {
        if (GameInterface* gi = game.mInterface)
            gi->DrawPlayersPage(*back, false);
    }
}

// Draws the picture at the left and the wrapped text beside it, breaking lines by a character
// count and not by measured width. Without a usable font the picture is still drawn and its height
// returned.
int LoadingScreen::DrawParagraph(int index, int x, int y)
{
    const Paragraph* paragraph = GetParagraph(index);
    Surface* back = TheRenderer().GetBackBufferSurface();
    if (!paragraph || !back)
        return 0;
    const Game& game = TheGame();
    const int width = game.GetScreenWidth();
    const int height = game.GetScreenHeight();

    int pictureHeight = 0;
    int textX = x;
    if (Surface* picture = paragraph->mPicture)
    {
        picture->BlitNoScale(*back, x, y, Surface::kBlitPlain);
        pictureHeight = picture->mHeight;
        textX = x + picture->mWidth + width * 5 / 640;
    }

    BitmapFont* font = Menu::FontFor(0);
    if (!font)
        return pictureHeight;
    const int charWidth = font->GetCharWidth('W') - 1 - (width <= 320 ? 1 : 0);
    if (charWidth <= 0)
        return pictureHeight;
    char line[kLineSize];
    // With a 'W' 12 wide on a 640 screen this is 510 / 11 = 46 characters. The cap leaves room in
    // the buffer for the terminator.
    const std::size_t perLine = std::min<std::size_t>(width * 510 / 640 / charWidth, sizeof(line) - 1);

    const std::string& text = paragraph->mText;
    std::size_t position = 0;
    int textHeight = 0;
    for (;;)
    {
        // Removes the blank a line was broken at, so the next line starts flush left.
        while (position < text.size() && IsBlank(text[position]))
            ++position;
        if (position >= text.size())
            break;
        std::size_t length = text.size() - position;
        if (length > perLine)
        {
            // Back to the last blank, or to just after the end of a sentence.
            length = 0;
            // Starts one past the last character that fits, so a word ending exactly at the limit
            // stays whole: with 10 per line, "The bridge is" breaks after "bridge". The index is
            // valid because more than perLine characters remain.
            for (std::size_t i = perLine; i > 0; --i)
            {
                if (IsBlank(text[position + i]) || EndsSentence(text[position + i - 1]))
                {
                    length = i;
                    break;
                }
            }
            // A word longer than a whole line ends the paragraph.
            if (length == 0)
                break;
        }
        std::memcpy(line, text.data() + position, length);
        line[length] = '\0';
        DrawText(*font, line, textX, y + textHeight, width, height, *back);
        textHeight += font->GetHeight();
        // The length is at least 1 here, so each pass moves on and the loop ends.
        position += length;
    }
    // The taller of the two, so the next paragraph clears both picture and text.
    return std::max(pictureHeight, textHeight);
}
