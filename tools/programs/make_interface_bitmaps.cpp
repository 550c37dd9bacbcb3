// make_interface_bitmaps <folder>: writes the in-game interface's bitmaps into the folder: the panel
// background (StatusBar.bmp), the three fringes over the bottom of the view and the big map's fringe
// (black where the picture shows through), the strip behind screen messages with its end, and the
// panel's push buttons in their normal, selected and rollover looks.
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
// A panel button: a bevelled plate, dim when normal, lit when selected, between when rolled over,
// with a mark of its own in the middle.
enum class Mark
{
    Dot,
    Up,
    Left,
    Right,
    Bar,
};

tools::ImagePixels Button(int width, int height, int look, Mark mark)
{
    const int base = look == 0 ? 50 : look == 1 ? 120 : 85;
    tools::ImagePixels image = tools::SolidImage(width, height);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const bool rim = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            const int light = rim ? base + 50 : base;
            tools::SetPixel(image, x, y, light / 3, light, light + 30);
        }
    }
    const int cx = width / 2, cy = height / 2;
    const auto ink = [&](int x, int y)
    {
        if (x > 0 && y > 0 && x < width - 1 && y < height - 1)
            tools::SetPixel(image, x, y, 240, 220, look == 1 ? 255 : 120);
    };
    for (int d = 0; d < 4; ++d)
    {
        for (int t = -d; t <= d; ++t)
        {
            switch (mark)
            {
            case Mark::Dot: ink(cx + t / 2, cy + d / 2 - 1); break;
            case Mark::Up: ink(cx + t, cy - 2 + d); break;
            case Mark::Left: ink(cx - 2 + d, cy + t); break;
            case Mark::Right: ink(cx + 2 - d, cy + t); break;
            case Mark::Bar: ink(cx + t * 4, cy - 1 + d / 2); break;
            }
        }
    }
    return image;
}

struct ButtonFiles
{
    const char* names[3];  // normal, selected, rollover
    int width, height;
    Mark mark;
};

constexpr ButtonFiles kButtons[] = {
    {{"bmchat.bmp", "bmchatsel.bmp", "bmchatroll.bmp"}, 14, 25, Mark::Dot},
    {{"bmcreatures.bmp", "bmcreaturessel.bmp", "bmcreaturesroll.bmp"}, 14, 25, Mark::Dot},
    {{"bmobjectives.bmp", "bmobjectivessel.bmp", "bmobjectivesroll.bmp"}, 14, 25, Mark::Dot},
    {{"bmplants.bmp", "bmpplantssel.bmp", "bmplantsroll.bmp"}, 14, 25, Mark::Dot},
    {{"bmup.bmp", "bmupsel.bmp", "bmuproll.bmp"}, 14, 28, Mark::Up},
    {{"left.bmp", "leftselected.bmp", "leftrollover.bmp"}, 10, 49, Mark::Left},
    {{"right.bmp", "rightselected.bmp", "rightrollover.bmp"}, 10, 49, Mark::Right},
    {{"florafauna.bmp", "florafaunaselected.bmp", "florafaunarollover.bmp"}, 47, 13, Mark::Bar},
    {{"fauna.bmp", "faunaselected.bmp", "faunarollover.bmp"}, 47, 13, Mark::Bar},
    {{"flora.bmp", "floraselected.bmp", "florarollover.bmp"}, 47, 13, Mark::Bar},
};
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
    bool buttons = true;
    for (const ButtonFiles& button : kButtons)
        for (int look = 0; look < 3; ++look)
            buttons = buttons && tools::WriteBmp24(folder + button.names[look],
                                                   Button(button.width, button.height, look, button.mark));
    if (!written || !buttons)
    {
        std::fprintf(stderr, "make_interface_bitmaps: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
