// make_textures <bitmap folder> <texture folder>: writes the renderer's debug checkerboard into the bitmap
// folder, and into the texture folder a few demo textures (one animated over three frames, one colour-keyed
// targa) with the game's material script "quorrin.cxp" that describes them.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/writers/ImageWriter.h"
#include "tools/writers/MaterialScriptWriter.h"

namespace
{
struct Rgb
{
    uint8_t r, g, b;
};

// A picture of `width` x `height` whose pixel (x, y) is colour(x, y); 3 or 4 bytes a pixel.
template <typename Paint>
tools::ImagePixels Picture(int width, int height, int bytesPerPixel, Paint paint)
{
    tools::ImagePixels image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const Rgb c = paint(x, y);
            image.bytes.insert(image.bytes.end(), {c.b, c.g, c.r});
            if (bytesPerPixel == 4)
                image.bytes.push_back(255);
        }
    }
    return image;
}

std::string In(const std::string& folder, const char* name)
{
    return folder.empty() ? name : folder + "\\" + name;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: make_textures <bitmap folder> <texture folder>\n");
        return 2;
    }
    const std::string bitmaps = argv[1];
    const std::string textures = argv[2];
    bool ok =
        tools::WriteBmp24(In(bitmaps, "checkerboard.bmp"),
                          Picture(64, 64, 3,
                                  [](int x, int y) {
                                      return ((x / 8 + y / 8) % 2) ? Rgb{255, 255, 255} : Rgb{40, 40, 40};
                                  }));
    ok = ok && tools::WriteBmp24(In(textures, "stone.bmp"),
                                 Picture(64, 64, 3,
                                         [](int x, int y)
                                         {
                                             const auto v =
                                                 static_cast<uint8_t>(96 + ((x * 7 + y * 13) % 32));
                                             return Rgb{v, v, static_cast<uint8_t>(v - 16)};
                                         }));
    // Water: a base picture and three frames whose ripples move down a row band each.
    for (int frame = 0; frame < 4; ++frame)
    {
        const std::string name = frame == 0 ? "water.bmp" : "water" + std::to_string(frame) + ".bmp";
        ok = ok && tools::WriteBmp24(In(textures, name.c_str()),
                                     Picture(32, 32, 3,
                                             [frame](int, int y)
                                             {
                                                 const bool crest = ((y + frame * 8) / 4) % 4 == 0;
                                                 return crest ? Rgb{120, 170, 255} : Rgb{20, 60, 160};
                                             }));
    }
    // A round marker on a magenta background that the script keys out.
    ok = ok &&
         tools::WriteTga32(In(textures, "marker.tga"),
                           Picture(32, 32, 4,
                                   [](int x, int y)
                                   {
                                       const int dx = x - 16;
                                       const int dy = y - 16;
                                       return dx * dx + dy * dy < 144 ? Rgb{255, 200, 0} : Rgb{255, 0, 255};
                                   }));

    tools::MaterialBlock water;
    water.name = "water";
    water.animated = tools::MaterialAnimation{1, 0.25f, {"water1.bmp", "water2.bmp", "water3.bmp"}};
    water.illuminate = 0.2f;
    tools::MaterialBlock marker;
    marker.name = "marker";
    marker.colorKey = {{255, 0, 255}};
    marker.noFlip = true;
    tools::MaterialBlock stone;
    stone.name = "stone";
    stone.light = {{200, 190, 170}};
    stone.mipmap = 2;
    ok = ok && tools::WriteMaterialScript(In(textures, "quorrin.cxp"), {water, marker, stone},
                                          "Demo textures: animated water, a keyed marker, mip-mapped stone");
    if (!ok)
    {
        std::fprintf(stderr, "make_textures: cannot write the textures\n");
        return 1;
    }
    return 0;
}
