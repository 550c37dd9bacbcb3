// A font drawn from a font bitmap: the glyphs of the characters first..last stand one below the other in
// the bitmap's left cell-width columns. The glyphs are measured once; a string is composed in the wanted
// colour on a work surface and blitted to the target with a colour key, so only the glyphs show.
#pragma once

#include <cstdint>

#include "core/String.h"
#include "platform/gfx/SurfaceDesc.h"

class Surface;

class BitmapFont
{
public:
    static constexpr int kMaxGlyphs = 255;
    static constexpr int kWorkWidth = 640;

    // Copies the shared font bitmap into a system-memory surface of its own (none for a null bitmap or
    // one without pixels).
    explicit BitmapFont(Surface* sharedBitmap);
    ~BitmapFont();
    BitmapFont(const BitmapFont&) = delete;
    BitmapFont& operator=(const BitmapFont&) = delete;

    // Measures the glyphs and prepares the work surface. Colours are 0x00BBGGRR: pixels of `keyColor`
    // take the text colour, pixels of `backColor` are empty, others are drawn as they are. False (with a
    // log line) when there is no bitmap, it is too small for the cells, or a colour key cannot be set.
    bool Load(int cellWidth, int cellHeight, int first, int last, uint32_t keyColor, uint32_t backColor,
              bool bigFont);
    // The space (the first character) becomes `width` pixels wide.
    void SetSpaceWidth(int width);
    void SetSpacing(int spacing) { mSpacing = spacing; }

    // 0 for a character outside first..last or without a measured glyph.
    int GetCharWidth(char c) const;
    int GetHeight() const { return mHeight; }
    // The width the string takes: the characters' widths less one spacing.
    int GetStringWidth(const char* text) const;
    // Draws the characters that fit into maxWidth x maxHeight at (x, y) of `target` in `color`
    // (0x00BBGGRR), cut at the target's edges. Returns the width drawn, or 0.
    int DrawString(const char* text, int x, int y, int maxWidth, int maxHeight, Surface* target,
                   uint32_t color, int unused = 0);

    bool IsLoaded() const { return mLoaded != 0; }
    int GetSpacing() const { return mSpacing; }
    int GetMaxWidth() const { return mMaxWidth; }
    // The glyph rectangle of a character in the bitmap, or null.
    const platform::gfx::Rect* GetGlyph(char c) const;

    // A colour 0x00BBGGRR as a pixel of the back buffer's 16-bit format.
    static uint32_t ColorToPixel(uint32_t color);

private:
    // The glyph index of a character, or -1.
    int GlyphIndex(char c) const;

    String mName;
    uint8_t mLoaded = 0;
    uint32_t mKeyColor = 0;
    uint32_t mBackColor = 0;
    uint8_t mUseColorKey = 0;
    uint8_t mBigFont = 0;
    Surface* mBitmap = nullptr;
    Surface* mWork = nullptr;
    platform::gfx::Rect mGlyphs[kMaxGlyphs] = {};
    int mGlyphCount = 0;  // glyphs measured
    int mHeight = 0;
    int mCellWidth = 0;
    int mFirst = 0;
    int mLast = 0;
    int mMaxWidth = 0;
    int mSpacing = 0;
    uint8_t mFixedPitch = 0;
};
