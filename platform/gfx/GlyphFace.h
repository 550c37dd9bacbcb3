// Characters of a fixed-pitch face drawn through FreeType, standing in for system text drawing: each
// character is measured (advance and line height) and drawn as 24-bit pixels (blue, green, red bytes),
// rows top first, each row padded to a multiple of 4 pixels. Ink is either fully on or off, so the
// background colour can serve as a colour key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::gfx
{
class GlyphFace
{
public:
    // DejaVu Sans Mono, the face every fixed-pitch request gets.
    static constexpr const char* kFixedPitchFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

    struct Metrics
    {
        int width = 0;   // advance; 0 when the face has nothing to draw for the character
        int height = 0;  // line height
    };

    GlyphFace();
    ~GlyphFace();
    GlyphFace(const GlyphFace&) = delete;
    GlyphFace& operator=(const GlyphFace&) = delete;

    // Opens `fontFile` at `pointSize` points on a screen of `dotsPerInch`; false when it cannot.
    bool Open(const std::string& fontFile, int pointSize, int dotsPerInch = 96);
    bool IsOpen() const { return mFace != nullptr; }
    int LineHeight() const { return mAscent + mDescent; }

    // Character codes are those of the Western Windows code page; controls have no width.
    Metrics Measure(unsigned char c) const;
    // Draws `c` in `textColor` on `backColor` (both 0x00BBGGRR). `out` gets paddedWidth x height x 3
    // bytes. False (and `out` empty) when the character has no width.
    bool Render(unsigned char c, uint32_t textColor, uint32_t backColor, std::vector<uint8_t>& out,
                int& paddedWidth) const;

private:
    void Close();
    unsigned GlyphIndex(unsigned char c) const;

    void* mLibrary = nullptr;  // FT_Library
    void* mFace = nullptr;     // FT_Face
    int mAscent = 0;
    int mDescent = 0;
};
}  // namespace platform::gfx
