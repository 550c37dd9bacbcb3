// Makes the game's bitmap fonts by index over shared font bitmaps, and the three fonts the rest of the
// program draws with: SmallFont, MediumFont and LargeFont (one size larger each on a 640-wide screen).
#pragma once

#include <cstdint>

#include "core/String.h"

class BitmapFont;
class Surface;

extern BitmapFont* SmallFont;
extern BitmapFont* MediumFont;
extern BitmapFont* LargeFont;

// One row of the font table.
struct FontInfo
{
    const char* file;
    int cellWidth;
    int cellHeight;
    int first;
    int last;
    int spacing;
    int spaceWidth;
    bool bigFont;
};

class FontManager
{
public:
    static constexpr int kFontCount = 4;
    static constexpr uint32_t kKeyColor = 0x8000FF;  // red 255, green 0, blue 128: the glyph bodies
    static constexpr uint32_t kBackColor = 0;
    static const FontInfo kFonts[kFontCount];

    // Makes SmallFont, MediumFont and LargeFont for a screen `screenWidth` pixels wide.
    explicit FontManager(int screenWidth);
    virtual ~FontManager();
    FontManager(const FontManager&) = delete;
    FontManager& operator=(const FontManager&) = delete;

    // A new font of the table's row `index` (the caller owns it), or null for an index outside 0..3.
    BitmapFont* Get(int index);
    // Gives up one use of the row's bitmap; the last use hands it back to the bitmap manager.
    void Release(int index);

    uint32_t GetUseCount(int index) const;

private:
    struct Entry
    {
        String name;
        uint32_t useCount = 0;
        Surface* bitmap = nullptr;
    };

    uint8_t mInitialized = 0;
    Entry mEntries[kFontCount];
};
