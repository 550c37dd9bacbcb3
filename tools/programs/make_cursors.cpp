// make_cursors <folder> <low-resolution folder>: writes the game's cursor frames (black is transparent),
// the error screen's window "ErrorWin.bmp" and the low-frame-rate indicator's two pictures into the
// folder, and the cursor frames and the error window at half size (320 x 240) into the low-resolution one.
//   curnorm001..008: an arrow, its tip at (1, 1) (half size: (0, 0)), a light running down its edge;
//   curgo001/002: a flag whose pole foot is at (1, 19) (half size: (0, 10));
//   curkill001/002, curobj001/002: the arrow tinted red or blue;
//   curkillx001/002, curobjx001/002: cross-hairs centred on (10, 10) (half size: (5, 5)).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/writers/ImageWriter.h"

namespace
{
constexpr int kSide = 21;

struct Rgb
{
    int r, g, b;
};

// An arrow: the tip at (1, 1), the left edge straight down, the right edge along the diagonal.
tools::ImagePixels Arrow(Rgb fill, int litRow)
{
    tools::ImagePixels image = tools::SolidImage(kSide, kSide);
    for (int y = 1; y < 17; ++y)
        for (int x = 1; x <= 1 + (y - 1) * 2 / 3; ++x)
        {
            const bool edge = x == 1 || x == 1 + (y - 1) * 2 / 3 || y == 16;
            const bool lit = edge && std::abs(y - litRow) <= 1;
            if (lit)
                tools::SetPixel(image, x, y, 255, 255, 255);
            else if (edge)
                tools::SetPixel(image, x, y, 20, 20, 20 + 1);
            else
                tools::SetPixel(image, x, y, fill.r, fill.g, fill.b);
        }
    return image;
}

// A flag on a pole whose foot is at (1, 19); the cloth waves between the two frames.
tools::ImagePixels Flag(int frame)
{
    tools::ImagePixels image = tools::SolidImage(kSide, kSide);
    for (int y = 2; y <= 19; ++y)
        tools::SetPixel(image, 1, y, 200, 200, 200);
    for (int y = 2; y < 10; ++y)
        for (int x = 2; x < 14; ++x)
            if ((x + frame * 2) % 6 != 0 || y < 4)
                tools::SetPixel(image, x, y + ((x / 3 + frame) % 2), 40, 220, 60);
    return image;
}

// Cross-hairs centred on (10, 10) with a gap in the middle that opens in the second frame.
tools::ImagePixels CrossHairs(Rgb colour, int frame)
{
    tools::ImagePixels image = tools::SolidImage(kSide, kSide);
    const int gap = 2 + frame;
    for (int d = gap; d <= 9; ++d)
        for (const auto& [x, y] : {std::pair{10 + d, 10}, {10 - d, 10}, {10, 10 + d}, {10, 10 - d}})
            tools::SetPixel(image, x, y, colour.r, colour.g, colour.b);
    tools::SetPixel(image, 10, 10, colour.r, colour.g, colour.b);
    return image;
}

// The error screen: a dark field with a framed panel in the middle.
tools::ImagePixels ErrorWindow()
{
    tools::ImagePixels image = tools::SolidImage(640, 480, 0x101820);
    for (int y = 120; y < 400; ++y)
        for (int x = 80; x < 560; ++x)
        {
            const bool frame = y < 124 || y >= 396 || x < 84 || x >= 556;
            if (frame)
                tools::SetPixel(image, x, y, 200, 160, 40);
            else
                tools::SetPixel(image, x, y, 40, 20, 20 + (y - 120) / 8);
        }
    // A warning triangle above the text.
    for (int y = 170; y < 250; ++y)
        for (int x = 320 - (y - 170) / 2; x <= 320 + (y - 170) / 2; ++x)
            tools::SetPixel(image, x, y, 230, 190, 30);
    return image;
}

// The low-frame-rate indicator: a small red and a yellow hourglass.
tools::ImagePixels SlowFrame(Rgb colour)
{
    tools::ImagePixels image = tools::SolidImage(16, 16);
    for (int y = 1; y < 15; ++y)
    {
        const int half = std::abs(y - 8);
        for (int x = 8 - half; x < 8 + half; ++x)
            tools::SetPixel(image, x, y, colour.r, colour.g, colour.b);
    }
    return image;
}

bool Write(const std::string& folder, const std::string& name, const tools::ImagePixels& image)
{
    if (tools::WriteBmp24(folder + name, image))
        return true;
    std::fprintf(stderr, "make_cursors: cannot write %s\n", name.c_str());
    return false;
}

// A cursor frame: full size into the folder, half size into the low-resolution one. The half-size flag's
// pole reaches down to its hot spot, which lies half a pixel below the halved foot.
bool WriteCursor(const std::string& folder, const std::string& low, const std::string& name,
                 const tools::ImagePixels& image, bool flag = false)
{
    tools::ImagePixels half = tools::HalfSizeKeyed(image);
    if (flag)
        tools::SetPixel(half, 0, 10, 200, 200, 200);
    return Write(folder, name, image) && Write(low, name, half);
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: make_cursors <folder> <low-resolution folder>\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "\\";
    const std::string low = std::string(argv[2]) + "\\";
    bool ok = true;
    char name[32];
    for (int frame = 0; frame < 8; ++frame)
    {
        std::snprintf(name, sizeof name, "curnorm%03d.bmp", frame + 1);
        ok = WriteCursor(folder, low, name, Arrow({230, 230, 230}, 2 + frame * 2)) && ok;
    }
    for (int frame = 0; frame < 2; ++frame)
    {
        const auto file = [&](const char* stem)
        {
            std::snprintf(name, sizeof name, "%s%03d.bmp", stem, frame + 1);
            return std::string(name);
        };
        ok = WriteCursor(folder, low, file("curgo"), Flag(frame), true) && ok;
        ok =
            WriteCursor(folder, low, file("curkill"), Arrow({230, 40 + frame * 60, 40}, 4 + frame * 8)) && ok;
        ok =
            WriteCursor(folder, low, file("curobj"), Arrow({60, 120 + frame * 60, 240}, 4 + frame * 8)) && ok;
        ok = WriteCursor(folder, low, file("curkillx"), CrossHairs({240, 50, 40}, frame)) && ok;
        ok = WriteCursor(folder, low, file("curobjx"), CrossHairs({70, 150, 250}, frame)) && ok;
    }
    ok = Write(folder, "ErrorWin.bmp", ErrorWindow()) && ok;
    ok = Write(low, "ErrorWin.bmp", tools::HalfSize(ErrorWindow())) && ok;
    ok = Write(folder, "slowframe1.bmp", SlowFrame({230, 40, 30})) && ok;
    ok = Write(folder, "slowframe2.bmp", SlowFrame({240, 200, 30})) && ok;
    return ok ? 0 : 1;
}
