// A caption drawn centred across the screen: one line where it fits, else broken into lines at its words.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class BitmapFont;
class Surface;

struct CaptionLine
{
    int start = 0;   // the line's first character in the text
    int length = 0;  // its characters, less the blanks that end it
    int x = 0;
    int y = 0;
};

// Kept between frames: laying the same caption out again allocates nothing.
class CaptionLayout
{
public:
    // Where `text` in `font` goes on a screen `screenWidth` x `screenHeight`, its first line at `y`: centred,
    // but no nearer the left edge than `margin`. A text that fits so stays one line; a longer one is broken
    // at its words into lines no wider than the screen less `margin` on either side, each centred, moved up
    // as far as they need to end on the screen (lines that cannot are left out). No lines without a font.
    void LayOut(const BitmapFont* font, const char* text, int screenWidth, int screenHeight, int margin, int y);
    const std::vector<CaptionLine>& Lines() const { return mLines; }
    // The lines of `text`, as last laid out, in `color` (0x00BBGGRR).
    void Draw(BitmapFont& font, const char* text, Surface& target, uint32_t color) const;

private:
    std::vector<std::pair<int, int>> mWrapped;
    std::vector<CaptionLine> mLines;
};

// The texts over the world at a mission's end, in the fonts of the screen: the outcome in the large letters
// along the top, the script's caption in the medium ones low in the middle.
struct MissionEndText
{
    CaptionLayout outcome;
    CaptionLayout caption;

    // Either text may be null.
    void LayOut(const char* outcomeText, const char* captionText, int screenWidth, int screenHeight);
};
