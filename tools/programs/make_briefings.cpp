// make_briefings <scenario folder> <bitmap folder> <low-resolution folder>: writes the demo scenario's
// briefing texts (kestrune0.txt, and kestrune0low.txt for 320 x 240) into the scenario folder and the
// picture of its first paragraph (briefkestrune.bmp, a valley between two ridges) into the bitmap folder,
// at half size into the low-resolution one.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/writers/BriefingWriter.h"
#include "tools/writers/ImageWriter.h"

namespace
{
tools::ImagePixels Valley()
{
    tools::ImagePixels image;
    image.width = 96;
    image.height = 72;
    image.bytes.resize(static_cast<size_t>(image.width) * image.height * 3);
    for (int y = 0; y < image.height; ++y)
    {
        for (int x = 0; x < image.width; ++x)
        {
            const int dx = x - image.width / 2;
            const int ridge = 20 + (dx < 0 ? -dx : dx) / 2;
            uint8_t* pixel = &image.bytes[(static_cast<size_t>(y) * image.width + x) * 3];
            const bool sky = y < image.height - ridge;
            pixel[0] = static_cast<uint8_t>(sky ? 150 + y : 30);         // blue
            pixel[1] = static_cast<uint8_t>(sky ? 90 + y : 90 + y / 2);  // green
            pixel[2] = 40;                                               // red
        }
    }
    return image;
}

std::vector<tools::BriefingParagraph> Briefing()
{
    return {
        {"briefkestrune.bmp",
         "Kestrune valley. Your scouts report a rival army camped beyond the northern "
         "ridge, and the river plants are full of anima."},
        {"", "Gather anima from the plants along the river and raise a hive before the enemy finds you."},
        {"",
         "Destroy every enemy building to win. Guard your own: when the last of them falls, the valley is "
         "lost."},
    };
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr,
                     "usage: make_briefings <scenario folder> <bitmap folder> <low-resolution folder>\n");
        return 2;
    }
    const std::string scenarios = std::string(argv[1]) + "\\";
    const std::string bitmaps = std::string(argv[2]) + "\\";
    const std::string low = std::string(argv[3]) + "\\";
    const bool written = tools::WriteBriefing(scenarios + "kestrune0.txt", Briefing()) &&
                         tools::WriteBriefing(scenarios + "kestrune0low.txt", Briefing()) &&
                         tools::WriteBmp24(bitmaps + "briefkestrune.bmp", Valley()) &&
                         tools::WriteBmp24(low + "briefkestrune.bmp", tools::HalfSize(Valley()));
    if (!written)
    {
        std::fprintf(stderr, "make_briefings: cannot write into %s, %s and %s\n", argv[1], argv[2], argv[3]);
        return 1;
    }
    return 0;
}
