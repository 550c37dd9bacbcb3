// make_interface_bitmaps <folder>: writes the in-game interface's bitmaps into the folder: the panel
// background (StatusBar.bmp), the three fringes over the bottom of the view and the big map's fringe
// (black where the picture shows through), and the strip behind screen messages with its end.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/writers/ImageWriter.h"

namespace
{
// Dark slate with a lighter rim along the top.
tools::ImagePixels Panel()
{
    tools::ImagePixels image = tools::SolidImage(640, 148);
    for (int y = 0; y < image.height; ++y)
    {
        for (int x = 0; x < image.width; ++x)
        {
            const int light = y < 3 ? 90 : 30 + (x / 8 + y / 8) % 2 * 6;
            tools::SetPixel(image, x, y, light / 2, light, light + 20);
        }
    }
    return image;
}

// Teeth of the panel's rim rising into the view.
tools::ImagePixels Fringe(int width, int height, int period)
{
    tools::ImagePixels image = tools::SolidImage(width, height);
    for (int x = 0; x < width; ++x)
    {
        const int half = period / 2;
        const int rise = height * (half - std::abs(x % period - half)) / half;
        for (int y = height - 1; y >= height - rise && y >= 0; --y)
            tools::SetPixel(image, x, y, 45, 90, 110);
    }
    return image;
}

tools::ImagePixels Strip(int width, int height, bool end)
{
    tools::ImagePixels image = tools::SolidImage(width, height);
    for (int y = 1; y < height - 1; ++y)
    {
        for (int x = 0; x < (end ? width - 1 : width); ++x)
            tools::SetPixel(image, x, y, 10, 30, 50);
    }
    return image;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make_interface_bitmaps <folder>\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "\\";
    const bool written = tools::WriteBmp24(folder + "statusbar.bmp", Panel()) &&
                         tools::WriteBmp24(folder + "fringe1.bmp", Fringe(212, 13, 26)) &&
                         tools::WriteBmp24(folder + "fringe2.bmp", Fringe(214, 14, 28)) &&
                         tools::WriteBmp24(folder + "fringe3.bmp", Fringe(214, 24, 48)) &&
                         tools::WriteBmp24(folder + "bigmapfringe1.bmp", Fringe(12, 332, 24)) &&
                         tools::WriteBmp24(folder + "chatbar.bmp", Strip(640, 14, false)) &&
                         tools::WriteBmp24(folder + "chatbarend.bmp", Strip(4, 14, true));
    if (!written)
    {
        std::fprintf(stderr, "make_interface_bitmaps: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
