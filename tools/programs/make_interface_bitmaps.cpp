// make_interface_bitmaps <folder> <low-resolution folder>: writes the in-game interface's bitmaps into the
// folder: the panel background (StatusBar.bmp), the three fringes over the bottom of the view and the big
// map's fringe (black where the picture shows through), the strip behind screen messages with its end, the
// panel's push buttons in their normal, selected and rollover looks, the command bar's buttons and frames,
// digits, health and progress bars, army colours, anima tanks, the level gauge, the big map's border,
// fog strip and map symbols, and the icons of the demo's units and buildings. The second folder gets the
// half-size versions of the panel's pictures, for 320 x 240 (the message strip keeps its size there).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/writers/DemoScenario.h"
#include "tools/writers/ImageWriter.h"
#include "tools/writers/QuadrantFileWriter.h"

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

// A command button: a plate in its group's colour with a pattern of the command's number.
tools::ImagePixels CommandIcon(int command)
{
    struct Tint
    {
        int r, g, b;
    };
    const Tint tint = command <= 4 || command >= 77  ? Tint{40, 110, 150}
                      : command <= 20                ? Tint{60, 130, 60}
                      : command <= 53                ? Tint{130, 100, 40}
                      : command <= 71                ? Tint{110, 50, 130}
                                                     : Tint{70, 70, 120};
    tools::ImagePixels image = tools::SolidImage(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            const bool rim = x < 2 || y < 2 || x > 29 || y > 29;
            const int light = rim ? 60 : (x + y) / 8;
            tools::SetPixel(image, x, y, tint.r + light, tint.g + light, tint.b + light);
        }
    // Seven bits of the number as a row of lit squares, and a bar whose length is the number.
    for (int bit = 0; bit < 7; ++bit)
        if (command & (1 << bit))
            for (int y = 6; y < 11; ++y)
                for (int x = 3 + bit * 4; x < 6 + bit * 4; ++x)
                    tools::SetPixel(image, x, y, 250, 240, 200);
    for (int x = 4; x < 4 + command * 24 / 90; ++x)
        for (int y = 20; y < 25; ++y)
            tools::SetPixel(image, x, y, 255, 210, 0);
    return image;
}

tools::ImagePixels Frame(int side, int red, int green, int blue)
{
    tools::ImagePixels image = tools::SolidImage(side, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (x < 2 || y < 2 || x >= side - 2 || y >= side - 2)
                tools::SetPixel(image, x, y, red, green, blue);
    return image;
}

// A seven-segment digit, 7 x 9, yellow on black (black is see-through).
tools::ImagePixels Digit(int digit)
{
    static constexpr int kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    tools::ImagePixels image = tools::SolidImage(7, 9);
    const int on = kSegments[digit];
    const auto line = [&](int x0, int y0, int x1, int y1)
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                tools::SetPixel(image, x, y, 255, 230, 60);
    };
    if (on & 1) line(1, 0, 5, 0);
    if (on & 2) line(6, 1, 6, 3);
    if (on & 4) line(6, 5, 6, 7);
    if (on & 8) line(1, 8, 5, 8);
    if (on & 16) line(0, 5, 0, 7);
    if (on & 32) line(0, 1, 0, 3);
    if (on & 64) line(1, 4, 5, 4);
    return image;
}

// Frame 1 full (green) to 15 empty.
tools::ImagePixels HealthBar(int frame)
{
    tools::ImagePixels image = tools::SolidImage(32, 3, 0x202020);
    const int filled = 32 * (15 - frame) / 14;
    for (int x = 0; x < filled; ++x)
        for (int y = 0; y < 3; ++y)
            tools::SetPixel(image, x, y, 255 - 255 * x / 32 * (15 - frame) / 14, 200, 40);
    return image;
}

constexpr uint32_t kArmyColours[6] = {0x393939, 0xFFD200, 0x3030EB, 0x8C4646, 0x488B16, 0x979797};

tools::ImagePixels Army(int army)
{
    return tools::SolidImage(32, 6, kArmyColours[army]);
}

// A tank filled to frame/13, in its anima's colour.
tools::ImagePixels Tank(int colour, int frame)
{
    static constexpr int kTints[3][3] = {{90, 230, 40}, {40, 160, 255}, {230, 50, 40}};
    tools::ImagePixels image = tools::SolidImage(22, 40, 0x101820);
    const int level = 38 * frame / 13;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 22; ++x)
        {
            const bool rim = x == 0 || x == 21 || y == 0 || y == 39;
            if (rim)
                tools::SetPixel(image, x, y, 120, 140, 150);
            else if (y >= 39 - level)
                tools::SetPixel(image, x, y, kTints[colour][0], kTints[colour][1], kTints[colour][2]);
        }
    return image;
}

// The level gauge: a column lit from the bottom.
tools::ImagePixels Gauge(int frame)
{
    tools::ImagePixels image = tools::SolidImage(26, 84, 0x0A1420);
    const int lit = 80 * frame / 20;
    for (int y = 0; y < 84; ++y)
        for (int x = 0; x < 26; ++x)
        {
            if (x < 2 || x > 23 || y < 2 || y > 81)
                tools::SetPixel(image, x, y, 70, 110, 130);
            else if (y >= 82 - lit && x > 5 && x < 20)
                tools::SetPixel(image, x, y, 120 + y, 255 - y * 2, 90);
        }
    return image;
}

// The fog strip: fifteen tiles, dark where the neighbouring explored ground is not.
tools::ImagePixels FogStrip()
{
    static constexpr int kMaskOfTile[15] = {8, 1, 2, 4, 9, 3, 6, 12, 10, 5, 7, 14, 13, 11, 15};
    constexpr int kTile = 32;
    tools::ImagePixels image = tools::SolidImage(15 * kTile, kTile);
    for (int tile = 0; tile < 15; ++tile)
    {
        const int mask = kMaskOfTile[tile];
        for (int y = 0; y < kTile; ++y)
            for (int x = 0; x < kTile; ++x)
            {
                // Distance into the cell from each explored side; the fog thins towards them.
                int nearest = kTile;
                if (mask & 1) nearest = std::min(nearest, y);
                if (mask & 2) nearest = std::min(nearest, kTile - 1 - x);
                if (mask & 4) nearest = std::min(nearest, kTile - 1 - y);
                if (mask & 8) nearest = std::min(nearest, x);
                const bool fog = nearest >= kTile / 3 || ((x + y) % 2 == 0 && nearest >= kTile / 6);
                const int grey = fog ? 30 : 0;
                tools::SetPixel(image, tile * kTile + x, y, grey, grey, grey);
            }
    }
    return image;
}

// Map symbols: columns by colour (six players and blinking red), rows by marker kind, plain then
// selected; grey (128, 128, 128) is see-through.
tools::ImagePixels MapIcons()
{
    static constexpr uint32_t kColumns[7] = {0x393939, 0xFFD200, 0x3030EB, 0x8C4646, 0x488B16, 0x979797, 0xFF0000};
    tools::ImagePixels image = tools::SolidImage(70, 120, 0x808080);
    for (int kind = 1; kind <= 6; ++kind)
        for (int selected = 0; selected < 2; ++selected)
            for (int column = 0; column < 7; ++column)
            {
                const uint32_t c = kColumns[column];
                const int top = 20 * kind - 20 + 10 * selected;
                for (int y = 0; y < 10; ++y)
                    for (int x = 0; x < 10; ++x)
                    {
                        const int dx = 2 * x - 9, dy = 2 * y - 9;
                        // Kinds: 1 square, 2 diamond, 3 cross, 4 triangle, 5 disc, 6 small square.
                        bool in = false;
                        switch (kind)
                        {
                        case 1: in = x >= 1 && x <= 8 && y >= 1 && y <= 8; break;
                        case 2: in = std::abs(dx) + std::abs(dy) <= 9; break;
                        case 3: in = std::abs(dx) <= 2 || std::abs(dy) <= 2; break;
                        case 4: in = y >= 1 && std::abs(dx) <= y; break;
                        case 5: in = dx * dx + dy * dy <= 64; break;
                        default: in = x >= 3 && x <= 6 && y >= 3 && y <= 6; break;
                        }
                        const bool rim = selected && (x == 0 || y == 0 || x == 9 || y == 9);
                        if (rim)
                            tools::SetPixel(image, 10 * column + x, top + y, 255, 255, 255);
                        else if (in)
                            tools::SetPixel(image, 10 * column + x, top + y, (c >> 16) & 0xFF, (c >> 8) & 0xFF,
                                            c & 0xFF);
                    }
            }
    return image;
}

// A unit's or building's icon: a portrait plate with a shape of its own.
tools::ImagePixels UnitIcon(int index, bool building)
{
    tools::ImagePixels image = tools::SolidImage(32, 32, 0x18242C);
    const int hue = 60 + 25 * index;
    for (int y = 2; y < 30; ++y)
        for (int x = 2; x < 30; ++x)
        {
            const int dx = x - 16, dy = y - 17;
            const bool in = building ? (y > 10 && std::abs(dx) < 11) || (y <= 10 && std::abs(dx) < y)
                                     : dx * dx + dy * dy < 100 + 12 * (index % 3) * (dy < 0 ? 1 : 3);
            if (in)
                tools::SetPixel(image, x, y, hue % 256, (hue * 3) % 200 + 55, (hue * 7) % 160 + 60);
        }
    return image;
}

constexpr const char* kBreeds[27] = {"AAA", "AAB", "AAC", "ABA", "ABB", "ABC", "ACA", "ACB", "ACC",
                                     "BAA", "BAB", "BAC", "BBA", "BBB", "BBC", "BCA", "BCB", "BCC",
                                     "CAA", "CAB", "CAC", "CBA", "CBB", "CBC", "CCA", "CCB", "CCC"};

constexpr const char* kCommandBitmaps[] = {
    "kMoveTo", "kAEngBuild", "kBEngBuild", "kCEngBuild", "kBuildAnimaPlant", "kBuildGreenStorage",
    "kBuildBlueStorage", "kBuildRedStorage", "kBuildGreenBirth", "kBuildBlueBirth", "kBuildRedBirth",
    "kBuildGunTower1", "kBuildGunTower2", "kBuildGunTower3", "kBuildMine", "kBuildFence", "kBuildHive",
    "kBuildHive2", "kBuildHive3", "kBuildRunes"};
constexpr const char* kLaterBitmaps[] = {
    "kBuildRuneBattle", "kBuildRuneTransformation", "kBuildRuneWill", "kBuildRuneTransport",
    "kBuildRuneMayhem", "kBuildRuneProsperity", "kRuneIncreaseSpeed", "kRuneIncreaseArmor", "kRuneStrength",
    "kRuneDowngrade", "kRuneUpgrade", "kRuneCCC", "kRuneDistraction", "kRuneFreeze", "kRuneTraitor",
    "kRuneVelocity", "kRuneStealth", "kRuneTeleport", "kRuneTerrify", "kRuneOverload", "kRuneQuake",
    "kRuneSpawnHarvester", "kRuneSpawnGreenFountain", "kRuneSpawnBlueFountain", "kFormLine", "kFormColumn",
    "kFormSquare", "kFormWedge", "kFormCircle", "kStop", "kGuard", "kPatrol", "kCollect", "kScatter", "kGroup",
    "kAttack", "kFormation", "kGetRune", "kHeal", "kSuicide", "kFollowMe", "kCancel"};

// The icons the demo's unit records name (tools/writers/DemoUnits.cpp): "i" + model.
constexpr const char* kUnitModels[] = {"aaa", "strider", "floater", "crawler"};
constexpr const char* kBuildingModels[] = {"hive",     "animaplant", "storage",  "fence",
                                           "guntower", "mine",       "barracks", "radar"};

// The default scenario's map for the big map: one pixel a map unit (8 world units) from the high-y edge
// down, the map inside the 1024-unit border; water, sand, grass and rock by the demo ground's height.
tools::ImagePixels ScenarioMap()
{
    const int side = (tools::kDemoQuadrantsPerSide * 1024 - 2048) / 8;
    tools::ImagePixels image = tools::SolidImage(side, side);
    for (int my = 0; my < side; ++my)
        for (int mx = 0; mx < side; ++mx)
        {
            const float x = 8.0f * static_cast<float>(mx) + 1024.0f;
            const float y = 8.0f * static_cast<float>(side - my) + 1024.0f;
            const float height = tools::DemoTerrainHeight(x, y, tools::kDemoQuadrantsPerSide);
            const int shade = static_cast<int>(height) / 4 % 12;
            if (height <= tools::kDemoWaterLevel)
                tools::SetPixel(image, mx, my, 30, 70, 150 + shade);
            else if (height < tools::kDemoSandHeight)
                tools::SetPixel(image, mx, my, 190 + shade, 170, 110);
            else if (height < tools::kDemoRockHeight)
                tools::SetPixel(image, mx, my, 50 + shade, 120 + shade * 2, 45);
            else
                tools::SetPixel(image, mx, my, 120 + shade, 115 + shade, 105);
        }
    return image;
}

// A 24-bit picture as 8-bit indexes and its palette; colours past the 256th take the nearest one kept.
bool WriteIndexed(const std::string& path, const tools::ImagePixels& bgr)
{
    tools::ImagePixels indexes;
    indexes.width = bgr.width;
    indexes.height = bgr.height;
    indexes.bytes.resize(static_cast<size_t>(bgr.width) * bgr.height);
    std::vector<uint32_t> palette;
    for (size_t p = 0; p < indexes.bytes.size(); ++p)
    {
        const uint32_t rgb = (uint32_t{bgr.bytes[p * 3 + 2]} << 16) | (uint32_t{bgr.bytes[p * 3 + 1]} << 8) |
                             bgr.bytes[p * 3];
        size_t best = 0;
        int bestDistance = -1;
        for (size_t i = 0; i < palette.size() && bestDistance != 0; ++i)
        {
            int distance = 0;
            for (int shift : {0, 8, 16})
                distance += std::abs(static_cast<int>((palette[i] >> shift) & 0xFF) -
                                     static_cast<int>((rgb >> shift) & 0xFF));
            if (bestDistance < 0 || distance < bestDistance)
            {
                best = i;
                bestDistance = distance;
            }
        }
        if (bestDistance != 0 && palette.size() < 256)
        {
            best = palette.size();
            palette.push_back(rgb);
        }
        indexes.bytes[p] = static_cast<uint8_t>(best);
    }
    return tools::WriteBmp8(path, indexes, palette);
}

// A square picture for a world sprite: the bitmap centred on black (black is see-through).
tools::ImagePixels Squared(const tools::ImagePixels& bgr)
{
    const int side = std::max(bgr.width, bgr.height);
    tools::ImagePixels image = tools::SolidImage(side, side);
    const int left = (side - bgr.width) / 2;
    const int top = (side - bgr.height) / 2;
    for (int y = 0; y < bgr.height; ++y)
        for (int x = 0; x < bgr.width; ++x)
        {
            const uint8_t* pixel = &bgr.bytes[(static_cast<size_t>(y) * bgr.width + x) * 3];
            tools::SetPixel(image, left + x, top + y, pixel[2], pixel[1], pixel[0]);
        }
    return image;
}

// The sprites the interface draws in the world, 8-bit: army colours, health bar steps, digits and the
// task icons.
bool WriteWorldSprites(const std::string& folder)
{
    bool ok = true;
    char name[40];
    for (int army = 0; army < 5; ++army)
    {
        std::snprintf(name, sizeof(name), "army%d8.bmp", army);
        ok = ok && WriteIndexed(folder + name, Squared(tools::SolidImage(8, 8, kArmyColours[army])));
    }
    for (int step = 0; step < 15; ++step)
    {
        std::snprintf(name, sizeof(name), "hb0%02d8.bmp", step);
        ok = ok && WriteIndexed(folder + name, Squared(HealthBar(step + 1)));
    }
    for (int digit = 0; digit < 10; ++digit)
    {
        std::snprintf(name, sizeof(name), "hbnum0%d8.bmp", digit);
        ok = ok && WriteIndexed(folder + name, Squared(Digit(digit)));
    }
    // Each task icon is its command's button.
    const struct
    {
        const char* name;
        int command;
    } icons[] = {{"kMoveTo8.bmp", 1},          {"kHeal8.bmp", 86},          {"kGetRune8.bmp", 85},
                 {"kAttack8.bmp", 83},         {"kSuicide8.bmp", 87},       {"kCollect8.bmp", 80},
                 {"kGuard8.bmp", 78},          {"kPatrol8.bmp", 79},        {"kRuneDistraction8.bmp", 60},
                 {"kRuneFreeze8.bmp", 61},     {"kRuneTraitor8.bmp", 62},   {"kRuneTerrify8.bmp", 66},
                 {"kStop8.bmp", 77}};
    for (const auto& icon : icons)
        ok = ok && WriteIndexed(folder + icon.name, CommandIcon(icon.command));
    return ok;
}

// A picture of the panel: full size into the folder, half size (for 320 x 240) into the low one.
bool WriteBothSizes(const std::string& folder, const std::string& lowFolder, const std::string& name,
                    const tools::ImagePixels& image)
{
    return tools::WriteBmp24(folder + name, image) &&
           tools::WriteBmp24(lowFolder + name, tools::HalfSize(image));
}

bool WriteGameBitmaps(const std::string& folder, const std::string& lowFolder)
{
    bool ok = true;
    const auto write = [&](const std::string& name, const tools::ImagePixels& image)
    { ok = ok && tools::WriteBmp24(folder + name, image); };
    const auto writePanel = [&](const std::string& name, const tools::ImagePixels& image)
    { ok = ok && WriteBothSizes(folder, lowFolder, name, image); };
    int command = 1;
    for (const char* name : kCommandBitmaps)
        writePanel(std::string(name) + ".bmp", CommandIcon(command++));
    for (const char* breed : kBreeds)
        writePanel(std::string("kBuild") + breed + ".bmp", CommandIcon(command++));
    for (const char* name : kLaterBitmaps)
        writePanel(std::string(name) + ".bmp", CommandIcon(command++));
    writePanel("iconselected.bmp", Frame(34, 255, 255, 255));
    writePanel("iconrollover.bmp", Frame(34, 255, 210, 0));
    char name[32];
    for (int digit = 0; digit < 10; ++digit)
    {
        std::snprintf(name, sizeof(name), "hbnum0%d.bmp", digit);
        writePanel(name, Digit(digit));
    }
    for (int frame = 1; frame <= 15; ++frame)
    {
        std::snprintf(name, sizeof(name), "hb0%02d.bmp", frame);
        writePanel(name, HealthBar(frame));
    }
    for (int army = 0; army < 6; ++army)
    {
        std::snprintf(name, sizeof(name), "army%d.bmp", army);
        writePanel(name, Army(army));
    }
    const char* tanks[3] = {"anth_green%03d.bmp", "anth_blue%03d.bmp", "anth_red%03d.bmp"};
    for (int colour = 0; colour < 3; ++colour)
        for (int frame = 1; frame <= 13; ++frame)
        {
            std::snprintf(name, sizeof(name), tanks[colour], frame);
            writePanel(name, Tank(colour, frame));
        }
    for (int frame = 1; frame <= 21; ++frame)
    {
        std::snprintf(name, sizeof(name), "bio%03d.bmp", frame);
        writePanel(name, Gauge(frame - 1));
    }
    writePanel("bigmapborder1.bmp", tools::SolidImage(332, 6, 0x2D5A6E));
    writePanel("bigmapborder2.bmp", tools::SolidImage(332, 6, 0x2D5A6E));
    writePanel("bigmapborder3.bmp", tools::SolidImage(6, 320, 0x2D5A6E));
    writePanel("bigmapborder4.bmp", tools::SolidImage(6, 320, 0x2D5A6E));
    write("fow.bmp", FogStrip());
    write("mapicons.bmp", MapIcons());
    // The scenarios and the campaign's missions share the demo terrain, so they share its map picture.
    for (const char* scenario : {"kestrune", "hollowmere", "zeza1", "zeza2", "zeza3"})
        write(std::string(scenario) + ".bmp", ScenarioMap());
    ok = ok && WriteWorldSprites(folder);
    int index = 0;
    for (const char* model : kUnitModels)
        writePanel(std::string("i") + model + ".bmp", UnitIcon(index++, false));
    for (const char* model : kBuildingModels)
        writePanel(std::string("i") + model + ".bmp", UnitIcon(index++, true));
    return ok;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: make_interface_bitmaps <folder> <low-resolution folder>\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "\\";
    const std::string lowFolder = std::string(argv[2]) + "\\";
    const auto both = [&](const std::string& name, const tools::ImagePixels& image)
    { return WriteBothSizes(folder, lowFolder, name, image); };
    const bool written = both("statusbar.bmp", Panel()) && both("fringe1.bmp", Fringe(212, 13, 26)) &&
                         both("fringe2.bmp", Fringe(214, 14, 28)) &&
                         both("fringe3.bmp", Fringe(214, 24, 48)) &&
                         both("bigmapfringe1.bmp", Fringe(12, 332, 24)) &&
                         tools::WriteBmp24(folder + "chatbar.bmp", Strip(640, 14, false)) &&
                         tools::WriteBmp24(folder + "chatbarend.bmp", Strip(4, 14, true));
    bool buttons = true;
    for (const ButtonFiles& button : kButtons)
        for (int look = 0; look < 3; ++look)
            buttons =
                buttons && both(button.names[look], Button(button.width, button.height, look, button.mark));
    if (!written || !buttons || !WriteGameBitmaps(folder, lowFolder))
    {
        std::fprintf(stderr, "make_interface_bitmaps: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
