/*
 * Works out where the lines of a caption go, then draws them from that result. LayOut stores
 * offsets into the text and not the characters, so Draw has to be given the same text that was
 * laid out last. The mission-end texts are two such layouts, placed in proportion to the screen.
 */
#include "app/Caption.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "common/renderer/BitmapFont.h"
#include "common/renderer/FontManager.h"
#include "interface/InfoView.h"

namespace
{
// The text's characters from `start`, `length` of them at most, as a string of their own.
const char* Part(const char* text, int start, int length, char (&buffer)[512])
{
    // Cuts a line to 511 characters. The copy does not look for a terminator, so `start` and
    // `length` must lie within the text.
    const int count = std::clamp(length, 0, static_cast<int>(sizeof(buffer)) - 1);
    std::memcpy(buffer, text + start, static_cast<size_t>(count));
    buffer[count] = '\0';
    return buffer;
}
}  // namespace

void CaptionLayout::LayOut(const BitmapFont* face, const char* text, int screenWidth, int screenHeight, int margin,
                           int y)
{
    mLines.clear();
    if (!face || !text || !*text)
        return;
    const BitmapFont& font = *face;
    const int whole = font.GetStringWidth(text);
    const int x = std::max(screenWidth / 2 - whole / 2, margin);
    // On a 640 wide screen with margin 98, a text 500 wide starts at 98 and ends at 598, so it
    // stays whole. One 560 wide would end at 658 and is wrapped to 444.
    if (x + whole <= screenWidth)
    {
        mLines.push_back(CaptionLine{0, static_cast<int>(std::strlen(text)), x, y});
        return;
    }
    WrapText(font, text, std::max(screenWidth - 2 * margin, 1), mWrapped);
    char buffer[512];
    for (const auto& [start, length] : mWrapped)
    {
        // Blanks at the end would count towards the width and push the line left of centre.
        int shown = length;
        while (shown > 0 && std::isspace(static_cast<unsigned char>(text[start + shown - 1])))
            --shown;
        const int width = font.GetStringWidth(Part(text, start, shown, buffer));
        mLines.push_back(CaptionLine{start, shown, std::max(screenWidth / 2 - width / 2, margin), 0});
    }
    const int height = font.GetHeight();
    const int count = static_cast<int>(mLines.size());
    // The top depends on the line count, hence the second pass. With height 20 on a 480 high
    // screen and y 380, six lines start at 360.
    const int top = std::max(std::min(y, screenHeight - count * height), 0);
    for (int i = 0; i < count; ++i)
        mLines[static_cast<size_t>(i)].y = top + i * height;
    while (!mLines.empty() && mLines.back().y + height > screenHeight)
        mLines.pop_back();
}

void CaptionLayout::Draw(BitmapFont& font, const char* text, Surface& target, uint32_t color) const
{
    char buffer[512];
    for (const CaptionLine& line : mLines)
        font.DrawString(Part(text, line.start, line.length, buffer), line.x, line.y, 0x7FFFFFFF, 0x7FFFFFFF,
                        &target, color);
}

void MissionEndText::LayOut(const char* outcomeText, const char* captionText, int screenWidth, int screenHeight)
{
    // Positions are given for 640 x 480 and multiplied before the integer division: at 1024 x 768
    // the caption starts at y 608 with margin 156.
    outcome.LayOut(LargeFont, outcomeText, screenWidth, screenHeight, screenHeight * 27 / 480,
                   screenHeight * 10 / 480);
    caption.LayOut(MediumFont, captionText, screenWidth, screenHeight, screenWidth * 98 / 640,
                   screenHeight * 380 / 480);
}
