// make_scenarios <scenario folder> <terrain folder> <texture folder>: writes the default scenario
// (kestrune.kst) into the scenario folder, its map of hills around a lake (kestrune.tgf) into the terrain
// folder, and the ground and sky textures it names (grass.bmp, sky.bmp) into the texture folder.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/writers/DemoScenario.h"
#include "tools/writers/ImageWriter.h"
#include "tools/writers/QuadrantFileWriter.h"

namespace
{
// A tileable texture of 64 x 64 pixels, blue, green and red from the position.
template <typename Color>
tools::ImagePixels Texture(Color color)
{
    tools::ImagePixels image;
    image.width = 64;
    image.height = 64;
    image.bytes.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    for (int y = 0; y < image.height; ++y)
    {
        for (int x = 0; x < image.width; ++x)
        {
            uint8_t* pixel = &image.bytes[(static_cast<std::size_t>(y) * image.width + x) * 3];
            color(x, y, pixel);
        }
    }
    return image;
}

tools::ImagePixels Grass()
{
    return Texture(
        [](int x, int y, uint8_t* bgr)
        {
            // Blades: a little noise of a fixed pattern, the same at opposite edges.
            const int shade = static_cast<int>(12.0 * std::sin(x * 0.785398) * std::cos(y * 0.392699)) +
                              ((x * 7 + y * 13) % 5) * 3;
            bgr[0] = static_cast<uint8_t>(30 + shade / 2);
            bgr[1] = static_cast<uint8_t>(120 + shade);
            bgr[2] = static_cast<uint8_t>(50 + shade / 2);
        });
}

tools::ImagePixels Sky()
{
    return Texture(
        [](int x, int y, uint8_t* bgr)
        {
            // Soft clouds on blue.
            const double cloud =
                0.5 + 0.25 * std::sin(x * 0.196350) + 0.25 * std::cos(y * 0.294524 + x * 0.098175);
            const int white = static_cast<int>(cloud * cloud * 110.0);
            bgr[0] = static_cast<uint8_t>(200 + white / 2);
            bgr[1] = static_cast<uint8_t>(140 + white);
            bgr[2] = static_cast<uint8_t>(90 + white);
        });
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: make_scenarios <scenario folder> <terrain folder> <texture folder>\n");
        return 2;
    }
    const std::string scenarios = std::string(argv[1]) + "\\";
    const std::string terrain = std::string(argv[2]) + "\\";
    const std::string textures = std::string(argv[3]) + "\\";
    const bool written =
        tools::WriteQuadrantFile(terrain + std::string(tools::kDemoTerrainFile),
                                 tools::DemoQuadrantMap(tools::kDemoQuadrantsPerSide)) &&
        tools::WriteKstFile(scenarios + std::string(tools::kDemoScenarioFile),
                            tools::BuildKestruneScenario()) &&
        tools::WriteBmp24(textures + std::string(tools::kDemoGroundTexture) + ".bmp", Grass()) &&
        tools::WriteBmp24(textures + std::string(tools::kDemoSkyTexture) + ".bmp", Sky());
    if (!written)
    {
        std::fprintf(stderr, "make_scenarios: cannot write into %s, %s and %s\n", argv[1], argv[2], argv[3]);
        return 1;
    }
    return 0;
}
