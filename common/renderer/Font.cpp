#include "common/renderer/Font.h"

#include <vector>

#include "common/renderer/ClippedBlit.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "core/Debugger.h"
#include "platform/gfx/GlyphFace.h"

namespace gfx = platform::gfx;

namespace
{
constexpr int kDotsPerInch = 96;

int Red(uint32_t color)
{
    return static_cast<int>(color & 0xFF);
}
int Green(uint32_t color)
{
    return static_cast<int>((color >> 8) & 0xFF);
}
int Blue(uint32_t color)
{
    return static_cast<int>((color >> 16) & 0xFF);
}

// Writes 24-bit pixels (blue, green, red; `width` a row) into a 16-bit surface of the same size.
bool CopyPixels16(Surface& surface, const std::vector<uint8_t>& pixels, int width, int height)
{
    uint8_t* bits = nullptr;
    if (!surface.Lock(bits))
    {
        return false;
    }
    const int pitch = surface.mDescription.pitch;
    // Glyph pixels are the text colour or the background: convert each distinct colour once.
    uint32_t lastColor = 0xFFFFFFFF;
    uint16_t lastValue = 0;
    for (int y = 0; y < height; ++y)
    {
        uint16_t* row = reinterpret_cast<uint16_t*>(bits + static_cast<std::ptrdiff_t>(y) * pitch);
        const uint8_t* source = pixels.data() + static_cast<std::size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x)
        {
            const uint32_t color = source[3 * x] | (source[3 * x + 1] << 8) | (source[3 * x + 2] << 16);
            if (color != lastColor)
            {
                lastColor = color;
                lastValue = static_cast<uint16_t>(
                    surface.ColorToValue(source[3 * x + 2], source[3 * x + 1], source[3 * x], 255));
            }
            row[x] = lastValue;
        }
    }
    return surface.Unlock();
}

// A glyph surface in the back buffer's format from 24-bit pixels; null when it cannot be made.
Surface* MakeGlyphSurface(const std::vector<uint8_t>& pixels, int width, int height,
                          const gfx::SurfaceDesc& backBuffer)
{
    Surface* surface = new Surface;
    bool made = false;
    if ((backBuffer.pixelFormat.flags & gfx::kPixelRgb) != 0)
    {
        // Straight into an RGB surface: the palettised path below would refuse it.
        made = backBuffer.pixelFormat.bitCount == 16 && surface->Init(width, height) &&
               CopyPixels16(*surface, pixels, width, height);
    }
    else
    {
        made = surface->CreateFromPixels(pixels.data(), 3, width, height, backBuffer, gfx::kCapsSystemMemory,
                                         1, 0, 0, 0, 0, false, false);
    }
    if (!made)
    {
        delete surface;
        return nullptr;
    }
    return surface;
}
}  // namespace

Font::Font(const char* faceName) : mFaceName(faceName ? faceName : "") {}

Font::~Font()
{
    DeleteGlyphs();
    mFaceName.Free();
}

void Font::DeleteGlyphs()
{
    for (Surface*& glyph : mGlyphSurfaces)
    {
        delete glyph;
        glyph = nullptr;
    }
}

bool Font::Create(int pointSize, uint32_t textColor, uint32_t backColor, bool keyed, int, int, int)
{
    const Renderer& renderer = TheRenderer();
    if (!renderer.mBackBuffer)
    {
        LogLine("Font::Create: no back buffer for the font ", mFaceName);
        return false;
    }
    // Every face is drawn with the fixed-pitch face of the platform.
    gfx::GlyphFace face;
    if (!face.Open(gfx::GlyphFace::kFixedPitchFile, pointSize, kDotsPerInch))
    {
        LogLine("Font::Create: cannot open a face for ", mFaceName, " at ", pointSize, " points");
        return false;
    }
    mTextColor = textColor;
    mBackColor = backColor;
    mKeyed = keyed ? 1 : 0;
    DeleteGlyphs();

    const gfx::SurfaceDesc format = renderer.mBackBuffer->GetDesc();
    std::vector<uint8_t> pixels;
    for (int c = 0; c < kGlyphCount; ++c)
    {
        const gfx::GlyphFace::Metrics metrics = face.Measure(static_cast<unsigned char>(c));
        int paddedWidth = 0;
        if (metrics.width == 0 ||
            !face.Render(static_cast<unsigned char>(c), textColor, backColor, pixels, paddedWidth))
        {
            continue;
        }
        Surface* glyph = MakeGlyphSurface(pixels, paddedWidth, metrics.height, format);
        if (!glyph)
        {
            continue;
        }
        if (mKeyed)
        {
            glyph->SetColorKeyColor(Red(backColor), Green(backColor), Blue(backColor), 255);
        }
        // The glyph draws its advance; the padding of its pixel rows stays out of sight.
        glyph->mWidth = metrics.width;
        mGlyphSurfaces[c] = glyph;
    }
    mCreated = 1;
    return true;
}

int Font::DrawChar(char c, Surface* target, int x, int y)
{
    // Codes 128 and above are the upper half of the code page, not negative indices.
    Surface* glyph = GetGlyph(static_cast<unsigned char>(c));
    if (!glyph)
    {
        return 0;
    }
    if (target)
    {
        BlitClipped(*glyph, gfx::Rect{0, 0, glyph->mWidth, glyph->mHeight}, *target, x, y);
    }
    return glyph->mWidth;
}

int Font::DrawString(const char* text, int x, int y, int, int, Surface* target)
{
    if (!text)
    {
        return 0;
    }
    int total = 0;
    for (const char* p = text; *p; ++p)
    {
        total += DrawChar(*p, target, x + total, y);
    }
    return total;
}
