// make_end_pictures <bitmap folder>: writes the pictures of the end-of-game screens: the campaign
// page after a victory and after a defeat (vicdefsingle.bmp, vicdefsingledefeat.bmp), the page of the
// multiplayer results (vicdefmulti.bmp), the six tab markers (multidot1.bmp .. multidot6.bmp) and the
// icons of the rows (scoreicon.bmp, killicon.bmp, razingicon.bmp, animar.bmp, animag.bmp, animab.bmp,
// creatureicon.bmp, structureicon.bmp).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/writers/ImageWriter.h"

namespace
{
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A dark page shaded from `top` to black, with a line under the title, one above the bottom strip and,
// for the multiplayer page, the tab row with its arrows.
tools::ImagePixels Page(int red, int green, int blue, bool tabs)
{
    tools::ImagePixels page = tools::SolidImage(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
    {
        const int shade = 255 - y * 200 / kHeight;
        for (int x = 0; x < kWidth; ++x)
            tools::SetPixel(page, x, y, red * shade / 255, green * shade / 255, blue * shade / 255);
    }
    const auto line = [&page](int y)
    {
        for (int x = 16; x < kWidth - 16; ++x)
            tools::SetPixel(page, x, y, 200, 190, 140);
    };
    line(kHeight * 100 / 1000);
    line(kHeight * 875 / 1000);
    if (tabs)
    {
        // The six tabs, from x = 0.18125 W, 0.115625 W apart, 0.0625 W wide.
        for (int tab = 0; tab < 6; ++tab)
        {
            const int left = kWidth * 18125 / 100000 + tab * kWidth * 115625 / 1000000;
            for (int y = 50; y < 70; ++y)
                for (int x = left; x < left + 40; ++x)
                    if (y == 50 || y == 69 || x == left || x == left + 39)
                        tools::SetPixel(page, x, y, 200, 190, 140);
        }
        // The arrows: left at 0.0125 W .. 0.0625 W, right at 0.9375 W .. 0.9875 W.
        for (int row = 0; row < 16; ++row)
        {
            const int half = row < 8 ? row : 15 - row;
            for (int x = 0; x <= half * 2; ++x)
            {
                tools::SetPixel(page, 24 - x, 26 + row, 200, 190, 140);
                tools::SetPixel(page, 608 + x, 26 + row, 200, 190, 140);
            }
        }
    }
    return page;
}

// A 12 x 12 icon: a disc of the colour on black (black is the colour key).
tools::ImagePixels Disc(int red, int green, int blue)
{
    tools::ImagePixels icon = tools::SolidImage(12, 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
        {
            const int dx = 2 * x - 11;
            const int dy = 2 * y - 11;
            if (dx * dx + dy * dy <= 121)
                tools::SetPixel(icon, x, y, red, green, blue);
        }
    return icon;
}

// A 12 x 12 icon: a square, hollow or filled.
tools::ImagePixels Square(int red, int green, int blue, bool filled)
{
    tools::ImagePixels icon = tools::SolidImage(12, 12);
    for (int y = 1; y < 11; ++y)
        for (int x = 1; x < 11; ++x)
            if (filled || x == 1 || x == 10 || y == 1 || y == 10)
                tools::SetPixel(icon, x, y, red, green, blue);
    return icon;
}

// A cross for kills, a broken wall for razings.
tools::ImagePixels Cross()
{
    tools::ImagePixels icon = tools::SolidImage(12, 12);
    for (int i = 1; i < 11; ++i)
        for (int w = 0; w < 2; ++w)
        {
            tools::SetPixel(icon, std::min(i + w, 11), i, 230, 60, 50);
            tools::SetPixel(icon, std::min(i + w, 11), 11 - i, 230, 60, 50);
        }
    return icon;
}

tools::ImagePixels Rubble()
{
    tools::ImagePixels icon = tools::SolidImage(12, 12);
    for (int y = 6; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            if (y >= 12 - (x % 6))
                tools::SetPixel(icon, x, y, 170, 140, 110);
    return icon;
}

// The tab marker of page n: a bar with n dots.
tools::ImagePixels TabMarker(int n)
{
    tools::ImagePixels marker = tools::SolidImage(40, 20, 0x00302010);
    for (int x = 0; x < 40; ++x)
    {
        tools::SetPixel(marker, x, 0, 255, 220, 120);
        tools::SetPixel(marker, x, 19, 255, 220, 120);
    }
    for (int dot = 0; dot < n; ++dot)
        for (int y = 8; y < 12; ++y)
            for (int x = 0; x < 4; ++x)
                tools::SetPixel(marker, 3 + dot * 6 + x, y, 255, 220, 120);
    return marker;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make_end_pictures <bitmap folder>\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "\\";
    bool written = tools::WriteBmp24(folder + "vicdefsingle.bmp", Page(70, 90, 150, false)) &&
                   tools::WriteBmp24(folder + "vicdefsingledefeat.bmp", Page(150, 50, 40, false)) &&
                   tools::WriteBmp24(folder + "vicdefmulti.bmp", Page(60, 110, 90, true)) &&
                   tools::WriteBmp24(folder + "scoreicon.bmp", Disc(250, 210, 60)) &&
                   tools::WriteBmp24(folder + "killicon.bmp", Cross()) &&
                   tools::WriteBmp24(folder + "razingicon.bmp", Rubble()) &&
                   tools::WriteBmp24(folder + "animar.bmp", Disc(230, 50, 50)) &&
                   tools::WriteBmp24(folder + "animag.bmp", Disc(60, 220, 70)) &&
                   tools::WriteBmp24(folder + "animab.bmp", Disc(70, 110, 240)) &&
                   tools::WriteBmp24(folder + "creatureicon.bmp", Square(120, 220, 120, true)) &&
                   tools::WriteBmp24(folder + "structureicon.bmp", Square(200, 200, 210, false));
    for (int n = 1; n <= 6 && written; ++n)
        written = tools::WriteBmp24(folder + "multidot" + std::to_string(n) + ".bmp", TabMarker(n));
    if (!written)
    {
        std::fprintf(stderr, "make_end_pictures: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
