/*
 * Hands out BitmapFont objects drawn from shared font bitmaps and counts the uses of each table
 * row. Get fetches a row's bitmap through the renderer when needed and builds a new font on it;
 * Release counts down and returns the bitmap at zero. The constructor makes the three global fonts
 * through Get, and the destructor winds the counts down and deletes those fonts.
 */
#include "common/renderer/FontManager.h"

#include "common/renderer/BitmapFont.h"
#include "common/renderer/BitmapManager.h"
#include "common/renderer/Renderer.h"

BitmapFont* SmallFont = nullptr;
BitmapFont* MediumFont = nullptr;
BitmapFont* LargeFont = nullptr;

const FontInfo FontManager::kFonts[kFontCount] = {
    {"qrfont6.bmp", 9, 6, 32, 126, 1, 4, false},
    {"qrfont13.bmp", 9, 13, 32, 126, 2, 4, false},
    {"qrfont30.bmp", 17, 30, 32, 126, 2, 10, true},
    {"qrfont55.bmp", 34, 55, 32, 126, 1, 18, true},
};

namespace
{
// Whether the renderer's bitmap manager still holds `bitmap` (it goes with a renderer shutdown).
bool StillShared(Surface* bitmap)
{
    BitmapManager* manager = TheRenderer().mBitmapManager.get();
    if (!manager || !bitmap)
    {
        return false;
    }
    // The search compares addresses without following the pointer, so a bitmap that has since been
    // destroyed can be asked about.
    for (BitmapManager::Iterator it(*manager); it.Value(); it.Next())
    {
        if (it.Value()->mValue == bitmap)
        {
            return true;
        }
    }
    return false;
}
}  // namespace

FontManager::FontManager(int screenWidth)
{
    // Set before the calls below, because Get returns null while it is clear.
    mInitialized = 1;
    // A width of 640 takes rows 1, 2 and 3 (cells 13, 30 and 55 high); another width takes rows 0,
    // 1 and 2 (6, 13 and 30).
    const int firstSize = screenWidth == 640 ? 1 : 0;
    SmallFont = Get(firstSize);
    MediumFont = Get(firstSize + 1);
    LargeFont = Get(firstSize + 2);
}

FontManager::~FontManager()
{
    if (mInitialized)
    {
        for (int i = 0; i < kFontCount; ++i)
        {
            if (mEntries[i].useCount != 0)
            {
                // Forcing the count to 1 makes the single Release below reach zero, however many
                // fonts were made from the row.
                mEntries[i].useCount = 1;
                Release(i);
            }
        }
    }
    delete SmallFont;
    delete MediumFont;
    delete LargeFont;
    SmallFont = nullptr;
    MediumFont = nullptr;
    LargeFont = nullptr;
    mInitialized = 0;
}

BitmapFont* FontManager::Get(int index)
{
    if (!mInitialized || index < 0 || index >= kFontCount)
    {
        return nullptr;
    }
    Entry& entry = mEntries[index];
    const FontInfo& row = kFonts[index];
    // A count above zero does not prove that the bitmap still exists, so a row in use may fetch
    // its bitmap again here; its count carries on.
    if (entry.useCount == 0 || !StillShared(entry.bitmap))
    {
        entry.bitmap = TheRenderer().GetBitmap(row.file, false);
    }
    BitmapFont* font = new BitmapFont(entry.bitmap);
    font->Load(row.cellWidth, row.cellHeight, row.first, row.last, kKeyColor, kBackColor, row.bigFont);
    font->SetSpacing(row.spacing);
    font->SetSpaceWidth(row.spaceWidth);
    ++entry.useCount;
    return font;
}

void FontManager::Release(int index)
{
    if (!mInitialized || index < 0 || index >= kFontCount)
    {
        return;
    }
    Entry& entry = mEntries[index];
    // A release without a use is ignored rather than wrapping the count.
    if (entry.useCount == 0)
    {
        return;
    }
    if (--entry.useCount == 0)
    {
        TheRenderer().ReleaseBitmap(entry.bitmap);
        entry.bitmap = nullptr;
    }
}

uint32_t FontManager::GetUseCount(int index) const
{
    return index >= 0 && index < kFontCount ? mEntries[index].useCount : 0;
}
