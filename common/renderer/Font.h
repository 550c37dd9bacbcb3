// Text in a system font: every character is rendered once into a glyph surface of its own, and strings
// are drawn by blitting those glyphs one after the other. The renderer keeps one by name ("Default") for
// its frame-rate, debug and status texts.
#pragma once

#include <cstdint>

#include "core/String.h"

class Surface;

class Font
{
public:
    static constexpr int kGlyphCount = 255;  // character codes 0..254

    explicit Font(const char* faceName);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Renders the glyphs at `pointSize` in `textColor` on `backColor` (both 0x00BBGGRR), in the back
    // buffer's format; with `keyed` the background colour is each glyph's colour key. The last three
    // arguments are not used. False when there is no back buffer or the face cannot be opened.
    bool Create(int pointSize, uint32_t textColor, uint32_t backColor, bool keyed, int weight = 0,
                int unused1 = 0, int unused2 = 0);
    // Draws the glyph of `c` with its top-left corner at (x, y) of `target`, cut at the target's edges.
    // Returns the advance (0 for a character without a glyph).
    int DrawChar(char c, Surface* target, int x, int y);
    // Draws the characters one after the other without spacing; returns the sum of the advances.
    int DrawString(const char* text, int x, int y, int unused1, int unused2, Surface* target);

    const String& GetFaceName() const { return mFaceName; }
    bool IsCreated() const { return mCreated != 0; }
    // The glyph surface of a character code, or null.
    Surface* GetGlyph(unsigned char c) const { return c < kGlyphCount ? mGlyphSurfaces[c] : nullptr; }

private:
    void DeleteGlyphs();

    String mFaceName;
    uint8_t mCreated = 0;
    uint32_t mTextColor = 0;
    uint32_t mBackColor = 0;
    uint8_t mKeyed = 0;
    Surface* mGlyphSurfaces[kGlyphCount] = {};
};
