// make_textures <bitmap folder> <texture folder> <effects folder>: writes the renderer's debug checkerboard
// into the bitmap folder; into the texture folder a few demo textures (one animated over three frames, one
// colour-keyed targa) with the game's material scripts "quorrin.cxp" and "qrnalpha.cxp"; into the effects
// folder the special-effect textures with their alpha, colour-key and common scripts.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/writers/DemoEffects.h"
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
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: make_textures <bitmap folder> <texture folder> <effects folder>\n");
        return 2;
    }
    const std::string bitmaps = argv[1];
    const std::string textures = argv[2];
    const std::string effects = argv[3];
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
    std::vector<tools::MaterialBlock> blocks = {water, marker, stone};
    // The interface's marks over units show the world through their black.
    const auto keyedOnBlack = [&blocks](const char* format, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            char name[32];
            std::snprintf(name, sizeof(name), format, i);
            tools::MaterialBlock mark;
            mark.name = name;
            mark.colorKey = {{0, 0, 0}};
            blocks.push_back(mark);
        }
    };
    keyedOnBlack("army%d8", 5);
    keyedOnBlack("hb0%02d8", 15);
    keyedOnBlack("hbnum0%d8", 10);
    ok = ok && tools::WriteMaterialScript(In(textures, "quorrin.cxp"), blocks,
                                          "Demo textures: animated water, a keyed marker, mip-mapped stone, marks");
    // Where alpha effects are on, the marker fades out at its rim instead of being keyed.
    tools::MaterialBlock softMarker;
    softMarker.name = "marker";
    softMarker.textureFormat = {{0, 4, 4, 4, 4}};
    ok = ok && tools::WriteMaterialScript(In(textures, "qrnalpha.cxp"), {softMarker},
                                          "Demo textures where effects are alpha-blended");

    // Effects: a spark drawn blended (targa with alpha) or keyed (bitmap on magenta), and a smoke puff.
    const auto spark = [](int x, int y)
    {
        const int d = (x - 8) * (x - 8) + (y - 8) * (y - 8);
        return d < 49 ? Rgb{255, static_cast<uint8_t>(255 - d * 3), 64} : Rgb{255, 0, 255};
    };
    ok = ok && tools::WriteTga32(In(effects, "spark.tga"), Picture(16, 16, 4, spark));
    ok = ok && tools::WriteBmp24(In(effects, "spark.bmp"), Picture(16, 16, 3, spark));
    ok = ok && tools::WriteBmp24(In(effects, "smoke.bmp"),
                                 Picture(32, 32, 3,
                                         [](int x, int y)
                                         {
                                             const auto v = static_cast<uint8_t>(90 + (x * y) % 40);
                                             return Rgb{v, v, v};
                                         }));
    tools::MaterialBlock blendedSpark;
    blendedSpark.name = "spark";
    blendedSpark.textureFormat = {{0, 4, 4, 4, 4}};
    blendedSpark.illuminate = 1.0f;
    tools::MaterialBlock keyedSpark;
    keyedSpark.name = "spark";
    keyedSpark.colorKey = {{255, 0, 255}};
    keyedSpark.illuminate = 1.0f;
    tools::MaterialBlock smoke;
    smoke.name = "smoke";
    smoke.scroll = tools::MaterialScroll{1, 0.0f, 0.5f};
    // The sprite sheets and particles of the effects and shots, blended or keyed like the spark.
    ok = ok && tools::WriteEffectSheets(effects);
    std::vector<tools::MaterialBlock> blended = {blendedSpark};
    std::vector<tools::MaterialBlock> keyed = {keyedSpark};
    for (const tools::MaterialBlock& block : tools::EffectSheetBlocks(true))
        blended.push_back(block);
    for (const tools::MaterialBlock& block : tools::EffectSheetBlocks(false))
        keyed.push_back(block);
    ok = ok && tools::WriteMaterialScript(In(effects, "alphafx.cxp"), blended, "Alpha-blended effects");
    ok = ok && tools::WriteMaterialScript(In(effects, "clrkeyfx.cxp"), keyed, "Colour-keyed effects");
    ok = ok && tools::WriteMaterialScript(In(effects, "specialfx.cxp"), {smoke}, "Effects for every device");
    if (!ok)
    {
        std::fprintf(stderr, "make_textures: cannot write the textures\n");
        return 1;
    }
    return 0;
}
