// make_menu_bitmaps <folder>: writes the menu's bitmaps into the folder: the top bar (menubar.bmp),
// its ragged lower edge (menubarfringe.bmp, black where the picture shows through) and the selection
// marker (menuselect.bmp, a right-pointing arrow on black).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/writers/ImageWriter.h"

namespace
{
tools::ImagePixels Blank(int width, int height)
{
    tools::ImagePixels image;
    image.width = width;
    image.height = height;
    image.bytes.assign(static_cast<size_t>(width) * height * 3, 0);
    return image;
}

void Set(tools::ImagePixels& image, int x, int y, int red, int green, int blue)
{
    uint8_t* pixel = &image.bytes[(static_cast<size_t>(y) * image.width + x) * 3];
    pixel[0] = static_cast<uint8_t>(blue);
    pixel[1] = static_cast<uint8_t>(green);
    pixel[2] = static_cast<uint8_t>(red);
}

// Dark blue, lighter towards the bottom.
tools::ImagePixels TopBar()
{
    tools::ImagePixels image = Blank(640, 24);
    for (int y = 0; y < image.height; ++y)
    {
        for (int x = 0; x < image.width; ++x)
            Set(image, x, y, 0, 20 + y * 2, 60 + y * 5);
    }
    return image;
}

// Teeth of the bar's last colour hanging down over the picture.
tools::ImagePixels Fringe()
{
    tools::ImagePixels image = Blank(640, 8);
    for (int x = 0; x < image.width; ++x)
    {
        const int depth = 8 - std::abs(x % 16 - 8);
        for (int y = 0; y < depth; ++y)
            Set(image, x, y, 0, 66, 175);
    }
    return image;
}

tools::ImagePixels Marker()
{
    tools::ImagePixels image = Blank(24, 24);
    for (int y = 2; y < 22; ++y)
    {
        const int reach = 2 + (y < 12 ? y - 2 : 21 - y) * 2;
        for (int x = 2; x < reach && x < 22; ++x)
            Set(image, x, y, 255, 210, 0);
    }
    return image;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make_menu_bitmaps <folder>\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "\\";
    const bool written = tools::WriteBmp24(folder + "menubar.bmp", TopBar()) &&
                         tools::WriteBmp24(folder + "menubarfringe.bmp", Fringe()) &&
                         tools::WriteBmp24(folder + "menuselect.bmp", Marker());
    if (!written)
    {
        std::fprintf(stderr, "make_menu_bitmaps: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
