// make_scenarios <scenario folder> <terrain folder> <texture folder>: writes the default scenario
// (kestrune.kst) into the scenario folder, its map of hills around a lake (kestrune.tgf) into the terrain
// folder, and the ground and sky textures it names (the grass, sand and rock sets, sky.bmp) into the
// texture folder.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/writers/DemoScenario.h"
#include "tools/writers/ImageWriter.h"
#include "tools/writers/QuadrantFileWriter.h"
#include "tools/writers/SkirmishScenario.h"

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

// A repeatable hash of a pixel and a seed, 0..255.
int Noise(int x, int y, int seed)
{
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<int>((h ^ (h >> 16)) & 0xFF);
}

struct Ground
{
    int b, g, r;     // base colour
    int grain;       // strength of the per-pixel noise
    double waves;    // strength of the smooth pattern
};

constexpr Ground kGrass{40, 125, 55, 18, 10.0};
constexpr Ground kSand{120, 190, 205, 14, 6.0};
constexpr Ground kRock{105, 110, 115, 30, 14.0};

// The ground's colour at a pixel of variant `seed` (tileable over 64 pixels).
void GroundPixel(const Ground& ground, int seed, int x, int y, uint8_t* bgr)
{
    const double pattern = ground.waves * std::sin((x + 4 * seed) * 0.785398) * std::cos((y + 3 * seed) * 0.392699);
    const int shade = static_cast<int>(pattern) + (Noise(x, y, seed) * ground.grain) / 255 - ground.grain / 2;
    const auto channel = [shade](int base) { return static_cast<uint8_t>(std::clamp(base + shade, 0, 255)); };
    bgr[0] = channel(ground.b);
    bgr[1] = channel(ground.g);
    bgr[2] = channel(ground.r);
}

tools::ImagePixels GroundTexture(const Ground& ground, int seed)
{
    return Texture([&](int x, int y, uint8_t* bgr) { GroundPixel(ground, seed, x, y, bgr); });
}

// The transition from grass to the other ground for case 1..8: the other ground where its corners are set
// (corner 0 at the texture's first pixel, corner 1 along x, corner 3 along y), grass elsewhere, with a
// ragged border between.
tools::ImagePixels Transition(const Ground& other, int transitionCase)
{
    // Corners 0..3 set, per case.
    static constexpr int kCorners[9][4] = {{0, 0, 0, 0}, {0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, 0},
                                           {1, 1, 0, 0}, {1, 0, 0, 1}, {0, 0, 1, 1}, {0, 1, 1, 0}};
    const int* set = kCorners[transitionCase];
    return Texture(
        [&](int x, int y, uint8_t* bgr)
        {
            const double u = x / 63.0;
            const double v = y / 63.0;
            const double weight = set[0] * (1 - u) * (1 - v) + set[1] * u * (1 - v) + set[2] * u * v +
                                  set[3] * (1 - u) * v + (Noise(x, y, 99) - 128) / 1024.0;
            uint8_t grass[3];
            uint8_t ground[3];
            GroundPixel(kGrass, 0, x, y, grass);
            GroundPixel(other, 0, x, y, ground);
            const double t = std::clamp((weight - 0.35) / 0.3, 0.0, 1.0);
            for (int c = 0; c < 3; ++c)
                bgr[c] = static_cast<uint8_t>(grass[c] + (ground[c] - grass[c]) * t);
        });
}

tools::ImagePixels Sky()
{
    return Texture(
        [](int x, int y, uint8_t* bgr)
        {
            // White clouds on a deeper blue, tileable. The sky's colour of the hour tints it, so the clouds
            // take that colour and the blue between them lies darker.
            const double cloud = 0.5 + 0.3 * std::sin(x * 0.196350) * std::cos(y * 0.098175) +
                                 0.2 * std::cos((x + 2 * y) * 0.098175);
            const double white = std::clamp((cloud - 0.45) / 0.3, 0.0, 1.0);
            bgr[0] = static_cast<uint8_t>(200 + 55 * white);
            bgr[1] = static_cast<uint8_t>(140 + 115 * white);
            bgr[2] = static_cast<uint8_t>(95 + 160 * white);
        });
}

// Every texture the demo map's texture sets name.
bool WriteGroundTextures(const std::string& folder)
{
    const Ground* grounds[3] = {&kGrass, &kSand, &kRock};
    for (int set = 0; set < 3; ++set)
    {
        const std::string name(tools::kDemoTextureSets[set]);
        for (int variant = 0; variant < 4; ++variant)
        {
            const std::string file = folder + name + (variant == 0 ? "" : std::to_string(variant + 1)) + ".bmp";
            if (!tools::WriteBmp24(file, GroundTexture(*grounds[set], variant)))
                return false;
        }
        if (set == 0)
            continue;
        for (int transition = 1; transition <= 8; ++transition)
        {
            if (!tools::WriteBmp24(folder + name + "edge" + std::to_string(transition) + ".bmp",
                                   Transition(*grounds[set], transition)))
                return false;
        }
    }
    return true;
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
        tools::WriteKstFile(scenarios + std::string(tools::kSkirmishScenarioFile),
                            tools::BuildHollowmereScenario().kst) &&
        WriteGroundTextures(textures) &&
        tools::WriteBmp24(textures + std::string(tools::kDemoSkyTexture) + ".bmp", Sky());
    if (!written)
    {
        std::fprintf(stderr, "make_scenarios: cannot write into %s, %s and %s\n", argv[1], argv[2], argv[3]);
        return 1;
    }
    return 0;
}
