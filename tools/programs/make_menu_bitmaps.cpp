// make_menu_bitmaps <folder> <low-resolution folder>: writes the menu's bitmaps into the folder: the top bar
// (menubar.bmp), its ragged lower edge (menubarfringe.bmp, black where the picture shows through) and the
// selection marker (menuselect.bmp, a right-pointing arrow on black); and the loading screen's: the
// backgrounds (loading.bmp, connectingwin.bmp) and the credits' (credits.bmp), the start button
// (briefingbutton.bmp) and the 21 progress pictures (load001.bmp .. load021.bmp, a bar filling from the
// left). The second folder gets the half-size versions of those that are drawn unscaled, for 320 x 240.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/writers/ImageWriter.h"

namespace
{
// Dark blue, lighter towards the bottom.
tools::ImagePixels TopBar()
{
    tools::ImagePixels image = tools::SolidImage(640, 24);
    for (int y = 0; y < image.height; ++y)
    {
        for (int x = 0; x < image.width; ++x)
            tools::SetPixel(image, x, y, 0, 20 + y * 2, 60 + y * 5);
    }
    return image;
}

// Teeth of the bar's last colour hanging down over the picture.
tools::ImagePixels Fringe()
{
    tools::ImagePixels image = tools::SolidImage(640, 8);
    for (int x = 0; x < image.width; ++x)
    {
        const int depth = 8 - std::abs(x % 16 - 8);
        for (int y = 0; y < depth; ++y)
            tools::SetPixel(image, x, y, 0, 66, 175);
    }
    return image;
}

tools::ImagePixels Marker()
{
    tools::ImagePixels image = tools::SolidImage(24, 24);
    for (int y = 2; y < 22; ++y)
    {
        const int reach = 2 + (y < 12 ? y - 2 : 21 - y) * 2;
        for (int x = 2; x < reach && x < 22; ++x)
            tools::SetPixel(image, x, y, 255, 210, 0);
    }
    return image;
}
// A dark field with a lighter frame; `red`, `green`, `blue` tint the field.
tools::ImagePixels Background(int red, int green, int blue)
{
    tools::ImagePixels image = tools::SolidImage(640, 480);
    for (int y = 0; y < image.height; ++y)
    {
        for (int x = 0; x < image.width; ++x)
        {
            const bool frame = x < 6 || y < 6 || x >= 634 || y >= 474;
            const int shade = (x + y) / 40;
            if (frame)
                tools::SetPixel(image, x, y, 0, 110, 160);
            else
                tools::SetPixel(image, x, y, red + shade, green + shade, blue + shade);
        }
    }
    return image;
}

// A raised button 48 x 64 with a right-pointing arrow.
tools::ImagePixels StartButton()
{
    tools::ImagePixels image = tools::SolidImage(48, 64);
    for (int y = 0; y < image.height; ++y)
    {
        for (int x = 0; x < image.width; ++x)
        {
            const bool edge = x < 2 || y < 2 || x >= 46 || y >= 62;
            tools::SetPixel(image, x, y, edge ? 0 : 10, edge ? 210 : 40, edge ? 255 : 90);
        }
    }
    for (int y = 14; y < 50; ++y)
    {
        const int reach = 14 + (y < 32 ? y - 14 : 49 - y);
        for (int x = 14; x < reach; ++x)
            tools::SetPixel(image, x, y, 255, 210, 0);
    }
    return image;
}

// Progress step `step` of 21: a 400 x 24 bar, the first step + 1 parts of 21 lit.
tools::ImagePixels ProgressBar(int step)
{
    tools::ImagePixels image = tools::SolidImage(400, 24);
    const int lit = 400 * (step + 1) / 21;
    for (int y = 0; y < image.height; ++y)
    {
        for (int x = 0; x < image.width; ++x)
        {
            if (y < 2 || y >= 22 || x < 2 || x >= 398)
                tools::SetPixel(image, x, y, 0, 110, 160);
            else if (x < lit)
                tools::SetPixel(image, x, y, 0, 150 + y * 4, 255);
            else
                tools::SetPixel(image, x, y, 0, 20, 40);
        }
    }
    return image;
}

// The pictures drawn at their own size, full size or (`half`) for 320 x 240.
bool WriteUnscaledBitmaps(const std::string& folder, bool half)
{
    const auto write = [&](const char* name, const tools::ImagePixels& image)
    { return tools::WriteBmp24(folder + name, half ? tools::HalfSize(image) : image); };
    if (!write("menubar.bmp", TopBar()) || !write("menubarfringe.bmp", Fringe()) ||
        !write("menuselect.bmp", Marker()) || !write("briefingbutton.bmp", StartButton()))
        return false;
    for (int step = 0; step < 21; ++step)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "load%03d.bmp", step + 1);
        if (!write(name, ProgressBar(step)))
            return false;
    }
    return true;
}

// The backgrounds, stretched over the screen at any size.
bool WriteBackgrounds(const std::string& folder)
{
    return tools::WriteBmp24(folder + "loading.bmp", Background(0, 16, 40)) &&
           tools::WriteBmp24(folder + "credits.bmp", Background(20, 0, 30)) &&
           tools::WriteBmp24(folder + "connectingwin.bmp", Background(10, 10, 30));
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: make_menu_bitmaps <folder> <low-resolution folder>\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "\\";
    const std::string low = std::string(argv[2]) + "\\";
    if (!WriteUnscaledBitmaps(folder, false) || !WriteBackgrounds(folder) || !WriteUnscaledBitmaps(low, true))
    {
        std::fprintf(stderr, "make_menu_bitmaps: cannot write into %s and %s\n", argv[1], argv[2]);
        return 1;
    }
    return 0;
}
