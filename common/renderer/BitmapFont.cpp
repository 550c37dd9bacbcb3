/*
 * Draws text from a 16-bit glyph bitmap through an intermediate surface. The constructor takes a
 * private copy of the bitmap, Load finds the inked columns of each cell and sets up two colour
 * keys, and DrawString then composes and blits strings. The glyph bitmap is transparent in the key
 * colour and the work surface in the back colour, so the text colour shows through the first and
 * the target through the second. Every font shares gMasks, which each constructor refreshes before
 * Load or DrawString converts a colour.
 */
#include "common/renderer/BitmapFont.h"

#include <algorithm>
#include <bit>
#include <memory>

#include "common/renderer/ClippedBlit.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "core/Debugger.h"

namespace gfx = platform::gfx;

namespace
{
// The back buffer's channel masks, read when a font is made.
gfx::PixelMasks gMasks = gfx::MasksOf(gfx::PixelFormat::Rgb565);

void ReadBackBufferMasks()
{
    const Renderer& renderer = TheRenderer();
    if (renderer.mBackBuffer)
    {
        gMasks = renderer.mBackBuffer->GetDesc().pixelFormat.masks;
    }
}

// Reduces an 8-bit channel to the mask's width and moves it into place. Only widths of 5 and 6
// bits are handled: 5 drops three low bits, anything else drops two. With mask 0x07E0, 200 becomes
// 200 >> 2 = 50, then 50 << 5 = 0x0640.
uint32_t Channel(uint32_t value, uint32_t mask)
{
    if (mask == 0)
    {
        return 0;
    }
    const int shift = std::countr_zero(mask);
    const int width = std::popcount(mask);
    return ((value >> (width == 5 ? 3 : 2)) << shift) & mask;
}

// A system-memory off-screen surface in the back buffer's format; null without a display.
Surface* CreateOffscreenSurface(int width, int height)
{
    Renderer& renderer = TheRenderer();
    if (!renderer.mDisplay || !renderer.mBackBuffer || width <= 0 || height <= 0)
    {
        return nullptr;
    }
    gfx::SurfaceDesc desc;
    desc.caps = gfx::kCapsOffscreenPlain | gfx::kCapsSystemMemory;
    desc.width = width;
    desc.height = height;
    desc.format = renderer.mBackBuffer->Format();
    std::shared_ptr<gfx::Surface> made;
    if (!gfx::Succeeded(renderer.mDisplay->CreateSurface(desc, made)) || !made)
    {
        return nullptr;
    }
    // The unique_ptr frees the wrapper if Attach fails; on success the caller owns the raw pointer
    // and must delete it.
    auto surface = std::make_unique<Surface>();
    if (!surface->Attach(std::move(made)))
    {
        return nullptr;
    }
    return surface.release();
}
}  // namespace

uint32_t BitmapFont::ColorToPixel(uint32_t color)
{
    return Channel(color & 0xFF, gMasks.red) | Channel((color >> 8) & 0xFF, gMasks.green) |
           Channel((color >> 16) & 0xFF, gMasks.blue);
}

BitmapFont::BitmapFont(Surface* sharedBitmap)
{
    ReadBackBufferMasks();
    if (!sharedBitmap || !sharedBitmap->mSurface)
    {
        return;
    }
    mBitmap = CreateOffscreenSurface(sharedBitmap->mSurface->Width(), sharedBitmap->mSurface->Height());
    // A failed copy drops the surface, so that Load reports a missing bitmap instead of measuring
    // pixels that were never filled.
    if (mBitmap && !sharedBitmap->BlitNoScale(*mBitmap, 0, 0, Surface::kBlitPlain))
    {
        delete mBitmap;
        mBitmap = nullptr;
    }
}

BitmapFont::~BitmapFont()
{
    delete mBitmap;
    delete mWork;
    mName.Free();
}

bool BitmapFont::Load(int cellWidth, int cellHeight, int first, int last, uint32_t keyColor,
                      uint32_t backColor, bool bigFont)
{
    // The settings are stored before they are checked. A Load that is refused early therefore
    // leaves the new values behind, but with no glyphs counted every character lookup fails.
    mKeyColor = keyColor;
    mBackColor = backColor;
    mBigFont = bigFont ? 1 : 0;
    mUseColorKey = 1;
    mCellWidth = cellWidth;
    mHeight = cellHeight;
    mFirst = first;
    mLast = last;
    mSpacing = 0;
    mGlyphCount = 0;
    mMaxWidth = 0;
    mLoaded = 0;
    if (cellWidth <= 0 || cellWidth > kWorkWidth || cellHeight <= 0 || first < 0 || last < first ||
        last > 255)
    {
        LogLine("BitmapFont::Load: bad cells ", cellWidth, "x", cellHeight, " for characters ", first, "..",
                last);
        return false;
    }
    if (!mBitmap)
    {
        LogLine("BitmapFont::Load: the font has no bitmap");
        return false;
    }
    const int bitmapWidth = mBitmap->mSurface->Width();
    const int bitmapHeight = mBitmap->mSurface->Height();
    // The cells of first..last-1 must be there; the last character's cell is measured when the bitmap
    // holds it, otherwise that character has no glyph.
    const int required = std::min(last - first, kMaxGlyphs);
    // For characters 32..127 in cells 16 high, 95 cells are required and 96 wanted. A bitmap 1520
    // high gives 1520 / 16 = 95, so Load goes on and character 127 has no glyph.
    const int cells = std::min(bitmapHeight / cellHeight, std::min(last - first + 1, kMaxGlyphs));
    if (bitmapWidth < cellWidth || cells < required || mBitmap->mDescription.pixelFormat.bitCount != 16)
    {
        LogLine("BitmapFont::Load: a font bitmap of ", bitmapWidth, "x", bitmapHeight, " cannot hold ",
                required, " cells of ", cellWidth, "x", cellHeight);
        return false;
    }

    uint8_t* bits = nullptr;
    if (!mBitmap->Lock(bits))
    {
        LogLine("BitmapFont::Load: cannot lock the font bitmap");
        return false;
    }
    const int pitch = mBitmap->mDescription.pitch;
    const uint16_t empty = static_cast<uint16_t>(ColorToPixel(backColor));
    for (int i = 0; i < cells; ++i)
    {
        // These start values lie outside the cell, so the first inked pixel replaces both, and
        // inkRight stays -1 for a blank cell. Ink in columns 2..5 gives left 2 and right 6, a
        // glyph 4 wide.
        int inkLeft = cellWidth;
        int inkRight = -1;
        for (int row = i * cellHeight; row < (i + 1) * cellHeight; ++row)
        {
            const uint16_t* pixels =
                reinterpret_cast<const uint16_t*>(bits + static_cast<std::ptrdiff_t>(row) * pitch);
            for (int column = 0; column < cellWidth; ++column)
            {
                if (pixels[column] != empty)
                {
                    inkLeft = std::min(inkLeft, column);
                    inkRight = std::max(inkRight, column);
                }
            }
        }
        gfx::Rect& glyph = mGlyphs[i];
        glyph.top = i * cellHeight;
        glyph.bottom = (i + 1) * cellHeight;
        // A blank cell, such as a space, keeps the full cell width; otherwise it would take no
        // room in a string.
        if (inkRight < 0)
        {
            glyph.left = 0;
            glyph.right = cellWidth;
        }
        else
        {
            glyph.left = inkLeft;
            glyph.right = inkRight + 1;
        }
        mMaxWidth = std::max(mMaxWidth, glyph.right - glyph.left);
    }
    mBitmap->Unlock();
    mGlyphCount = cells;

    if (!mBitmap->SetTransparentValue(ColorToPixel(keyColor)))
    {
        LogLine("BitmapFont::Load: cannot set the colour key of the font bitmap");
        return false;
    }
    // A repeated Load may change the cell height, so the work surface is made anew each time.
    delete mWork;
    mWork = CreateOffscreenSurface(kWorkWidth, cellHeight);
    if (!mWork || !mWork->FillRect(nullptr, ColorToPixel(keyColor)) ||
        !mWork->SetTransparentValue(ColorToPixel(backColor)))
    {
        LogLine("BitmapFont::Load: cannot make the work surface of a font");
        return false;
    }
    mLoaded = 1;
    return true;
}

// Moves only the right edge of the first glyph, so it has an effect only after Load has measured
// the glyphs, and another Load undoes it. mMaxWidth keeps its measured value.
void BitmapFont::SetSpaceWidth(int width)
{
    if (mGlyphCount > 0)
    {
        mGlyphs[0].right = mGlyphs[0].left + width;
    }
}

int BitmapFont::GlyphIndex(char c) const
{
    // Bytes from 0x80 up become negative here and so never have a glyph, as Load refuses a
    // negative first character.
    const int code = static_cast<signed char>(c);
    if (code < mFirst || code > mLast || code - mFirst >= mGlyphCount)
    {
        return -1;
    }
    return code - mFirst;
}

const gfx::Rect* BitmapFont::GetGlyph(char c) const
{
    const int index = GlyphIndex(c);
    return index < 0 ? nullptr : &mGlyphs[index];
}

int BitmapFont::GetCharWidth(char c) const
{
    const int index = GlyphIndex(c);
    if (index < 0)
    {
        return 0;
    }
    if (mFixedPitch)
    {
        return mMaxWidth + mSpacing;
    }
    return mGlyphs[index].Width() + mSpacing;
}

int BitmapFont::GetStringWidth(const char* text) const
{
    if (!text)
    {
        return 0;
    }
    int total = 0;
    for (const char* p = text; *p; ++p)
    {
        total += GetCharWidth(*p);
    }
    // The last character has no neighbour to be spaced from: three glyphs 5 wide with spacing 1
    // add up to 18 and take 17.
    return total > 0 ? total - mSpacing : total;
}

int BitmapFont::DrawString(const char* text, int x, int y, int maxWidth, int maxHeight, Surface* target,
                           uint32_t color, int)
{
    if (!text || !*text || !target || !mWork || !mBitmap)
    {
        return 0;
    }
    // The text colour goes down first, over the whole surface, which also wipes the previous
    // string.
    mWork->FillRect(nullptr, ColorToPixel(color));
    int pen = 0;
    int total = 0;
    for (const char* p = text; *p; ++p)
    {
        const int index = GlyphIndex(*p);
        if (index < 0)
        {
            continue;
        }
        const gfx::Rect& glyph = mGlyphs[index];
        const int w = glyph.Width();
        const int h = glyph.Height();
        // A character that does not fit is skipped; a narrower one later may still fit.
        if (pen + w > maxWidth || h > maxHeight || pen + w > kWorkWidth)
        {
            continue;
        }
        // The glyph's key-coloured pixels are left out of this blit and keep the text colour
        // beneath; its back-coloured pixels are copied and become transparent in the final blit.
        if (w > 0 &&
            !mBitmap->BlitFromRectToRect(glyph, *mWork, gfx::Rect{pen, 0, pen + w, h}, Surface::kBlitPlain))
        {
            continue;
        }
        const int gap = mSpacing + (mFixedPitch ? mMaxWidth - w : 0);
        const int gapRight = std::min(pen + w + gap, kWorkWidth);
        if (gap > 0 && gapRight > pen + w)
        {
            // The gap still holds the text colour from the first fill and would show as a solid
            // bar between glyphs. Pixel value 0 replaces it, which is invisible when the back
            // colour also converts to 0.
            const gfx::Rect fill{pen + w, 0, gapRight, mHeight};
            mWork->FillRect(&fill, 0);
        }
        const int advance = w + gap;
        pen += advance;
        total += advance;
    }
    if (total >= 1)
    {
        total -= mSpacing;
    }
    // A glyph is tested without the gap after it, so the sum can run past the limits and is cut
    // back here.
    total = std::min({total, maxWidth, kWorkWidth});
    const int h = std::min(mHeight, maxHeight);
    if (total <= 0 || h <= 0)
    {
        return 0;
    }
    // The returned width is that of the composed string, even when the target's edges cut part of
    // it off.
    return BlitClipped(*mWork, gfx::Rect{0, 0, total, h}, *target, x, y) ? total : 0;
}
