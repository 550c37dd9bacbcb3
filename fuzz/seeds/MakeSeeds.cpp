// Writes the fuzz targets' seed corpora:
//   make_fuzz_seeds <seeds folder> <demo content folder> <string table> <skirmish saves folder>.
// Each target gets files from our writers and, by extension, the demo content made by the content
// programs in the content folder.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/SaveSlots.h"
#include "app/RunningGameParts.h"
#include "app/SavedGame.h"
#include "app/Game.h"
#include "common/renderer/BMPImage.h"
#include "common/renderer/SurfaceCache.h"
#include "fuzz/support/AnimationRun.h"
#include "fuzz/support/FuzzSupport.h"
#include "fuzz/support/GameBrowserRun.h"
#include "fuzz/support/HostMessages.h"
#include "fuzz/support/ScenarioSetup.h"
#include "interface/GameInterface.h"
#include "platform/window/EventJournal.h"
#include "server/ScenarioScript.h"
#include "terrain/Polyline2.h"
#include "terrain/Terrain.h"
#include "things/Creature.h"
#include "tools/writers/AnimationWriters.h"
#include "tools/writers/AviWriter.h"
#include "tools/writers/SampleAnimation.h"
#include "tools/writers/BriefingWriter.h"
#include "tools/writers/DemoScenario.h"
#include "tools/writers/HuffmanWriter.h"
#include "tools/writers/ImageWriter.h"
#include "tools/writers/MaterialScriptWriter.h"
#include "tools/writers/Model3dsWriter.h"
#include "tools/writers/ModelCacheWriter.h"
#include "tools/writers/ObstacleSetWriter.h"
#include "tools/writers/PolylineSetWriter.h"
#include "tools/writers/QuadrantFileWriter.h"
#include "tools/writers/SavedCameraWriter.h"
#include "tools/writers/SobWriter.h"
#include "tools/writers/WaveWriter.h"
#include "world/ThingLimits.h"

namespace fs = std::filesystem;

namespace
{
// Root of the corpora. main sets it before the first call of Seed.
fs::path gSeeds;

// Each target has a folder of its own, made when its first seed arrives. A second seed of the same
// target and name replaces the first.
void Seed(const std::string& target, const std::string& name, const std::string& bytes)
{
    const fs::path folder = gSeeds / target;
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << bytes;
}

std::string ReadAll(const fs::path& path)
{
    // Binary mode keeps the bytes as they are, with no line-end translation. A file that cannot be
    // opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The demo content's files, sorted to their readers by extension (large ones left out).
void SeedDemoContent(const fs::path& content)
{
    // The lookup compares the extension exactly, with case and leading dot, so ".BMP" would find
    // no target.
    const std::map<std::string, std::string> targets = {
        {".sob", "sob"}, {".3ds", "model_3ds"},        {".bmp", "bmp"},      {".tga", "tga"},
        {".wav", "wave"}, {".cxp", "material_script"}, {".txt", "briefing"}, {".kst", "scenario"},
        {".poz", "text_model"}, {".mot", "motion_text"}, {".dam", "motion_cache"}, {".dat", "motion_database"},
    };
    // Without the folder there are no demo seeds, and the run goes on; the iterator below would
    // throw.
    if (!fs::is_directory(content))
        return;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(content))
    {
        const auto found = targets.find(entry.path().extension().string());
        // 256u << 10 is 262144 bytes, the largest size taken. The subfolder is dropped from the
        // seed's name, so files of one target need names that differ between subfolders.
        if (entry.is_regular_file() && found != targets.end() && entry.file_size() <= (256u << 10))
            Seed(found->second, "demo-" + entry.path().filename().string(), ReadAll(entry.path()));
    }
}

void SeedTexts(const fs::path& stringTable)
{
    const std::string table = ReadAll(stringTable);
    Seed("string_table", "Quorrin.0", table);
    // One row each for plain conversions, width with precision and a literal percent sign, a width
    // taken from an argument, and a pointer.
    Seed("string_table", "formats", "A\t\"%s and %d\"\nB\t\"%5.2f%%\"\nC\t\"%*d %-3s %x\"\nD\t\"%p\"\n");
    // Every text of the table is menu mark-up to the menu builder.
    std::istringstream lines(table);
    std::string line;
    int count = 0;
    while (std::getline(lines, line))
    {
        // The first and the last quote bound the text, so quotes inside it are kept. For a line A,
        // tab, "xy" the quotes are at 2 and 5, and substr(3, 2) gives xy. A line with a single
        // quote has both positions equal and is skipped. "Menu" may stand anywhere in the line,
        // and the seeds are numbered by the lines kept.
        const std::size_t open = line.find('"');
        const std::size_t close = line.rfind('"');
        if (open != std::string::npos && close > open && line.find("Menu") != std::string::npos)
            Seed("menu_markup", "text" + std::to_string(count++), line.substr(open + 1, close - open - 1));
    }
    // Besides plain settings it has a comment, a quoted value, a negative number, an empty value,
    // a line without an equals sign and a second section.
    Seed("profile", "Quorrin.ini",
         "; settings\r\n[Quorrin]\r\nPlayerName = \"Ann\"\r\nMouseSpeed=3\r\nDetailLevel=-1\r\nEmpty=\r\n"
         "NoEquals\r\n[Other]\r\nKey=value\r\n");
    Seed("campaign", "ZezaRAraruz.cam", "Campaign\r\nMission1\r\nMission2\r\nMission3\r\n\x01\x00\x00\x00");
    Seed("briefing", "written", tools::BriefingBytes({{"", "The hills are ours."}, {"map.bmp", "Hold them."}}));
}

void SeedJournal()
{
    // The header line comes first and the events follow it, numbered 1, 2 and 7. The one message
    // object is reused, so fields set earlier stay: the mouse move still holds code 30, and the
    // Char event still holds the position (100, -5).
    std::string journal = "QuorrinJournal 1\n";
    platform::WindowMessage message;
    message.mType = platform::WindowMessageType::KeyDown;
    message.mCode = 30;
    journal += platform::EventJournal::FormatLine(1, message, false);
    message.mType = platform::WindowMessageType::MouseMove;
    message.mX = 100;
    message.mY = -5;
    journal += platform::EventJournal::FormatLine(2, message, true);
    message.mType = platform::WindowMessageType::Char;
    message.mCode = 'q';
    journal += platform::EventJournal::FormatLine(7, message, false);
    Seed("journal", "recorded", journal);
}

// A picture of `bytesPerPixel` bytes a pixel counting up from `first`.
tools::ImagePixels Pattern(int width, int height, int bytesPerPixel, uint8_t first)
{
    tools::ImagePixels image;
    image.width = width;
    image.height = height;
    // One-byte pixels cycle through first, first + 1 and first + 2, which with first = 0 stays
    // inside a palette of three colours. Wider pixels step by 37 a byte and wrap at 256: from 0,
    // byte 7 is 259, stored as 3.
    for (int i = 0; i < width * height * bytesPerPixel; ++i)
        image.bytes.push_back(static_cast<uint8_t>(first + (bytesPerPixel == 1 ? i % 3 : i * 37)));
    return image;
}

void SeedImagesAndModels()
{
    // Nine 24-bit pixels make a row of 27 bytes, which a BMP pads to 28, so the seed has row
    // padding in it. The six-pixel indexed picture below is padded from 6 to 8.
    tools::ImagePixels picture = tools::SolidImage(9, 5, 0x336699);
    tools::SetPixel(picture, 3, 2, 255, 0, 0);
    const std::string bmp24 = tools::Bmp24Bytes(picture);
    Seed("bmp", "rgb.bmp", bmp24);
    Seed("bmp", "indexed.bmp", tools::Bmp8Bytes(Pattern(6, 3, 1, 0), {0x000000, 0xFF00FF, 0x00FF00}));
    Seed("tga", "plain.tga", tools::Tga32Bytes(Pattern(7, 4, 4, 9)));
    tools::TgaOptions rle;
    rle.runLength = true;
    rle.topFirst = true;
    tools::ImagePixels runs = Pattern(8, 3, 4, 0);
    // 16 equal bytes are the first four pixels of four bytes, a run for the run-length writer. The
    // pixels after them differ from their neighbours, so the file is not all runs.
    std::fill(runs.bytes.begin(), runs.bytes.begin() + 16, uint8_t{200});
    Seed("tga", "rle.tga", tools::Tga32Bytes(runs, rle));
    // The surface caches are made by the game's own reader and writer from the BMP above. If
    // either step fails, that seed is left out and the run still counts as good.
    std::istringstream in(bmp24, std::ios::binary);
    BMPImage image;
    SurfaceCache cache;
    if (image.Read(in) == BMPImage::kOk && cache.FromBMP(image, false))
    {
        std::ostringstream out(std::ios::binary);
        cache.Write(out);
        Seed("surface_cache", "rgb.vkb", out.str());
    }
    // The picture is read afresh, so this cache does not depend on what FromBMP did with the first
    // image.
    std::istringstream again(bmp24, std::ios::binary);
    BMPImage second;
    SurfaceCache indexed;
    if (second.Read(again) == BMPImage::kOk && indexed.FromBMP(second, true))
    {
        std::ostringstream out(std::ios::binary);
        indexed.Write(out);
        Seed("surface_cache", "indexed.vkb", out.str());
    }

    // The smallest model with a surface: three vertices, one default face and one default
    // material.
    tools::SobModel sob;
    sob.materials.push_back({});
    sob.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    sob.faces.push_back({});
    Seed("sob", "triangle.sob", tools::SobBytes(sob));

    tools::Scene3ds scene;
    // One material for each way of storing a colour. The name takes the count before the push, so
    // they are M0 to M3 in this order; the Bytes one alone has a texture, and the Floats one alone
    // has float shininess and transparency.
    const tools::Color3dsKind kinds[] = {tools::Color3dsKind::Bytes, tools::Color3dsKind::Floats,
                                         tools::Color3dsKind::BytesAndGamma, tools::Color3dsKind::GammaFloatsOnly};
    for (tools::Color3dsKind kind : kinds)
    {
        tools::Material3ds material;
        material.name = "M" + std::to_string(scene.materials.size());
        material.colorKind = kind;
        material.floatShininess = material.floatTransparency = kind == tools::Color3dsKind::Floats;
        material.texture = kind == tools::Color3dsKind::Bytes ? "stone.bmp" : "";
        scene.materials.push_back(material);
    }
    tools::Object3ds object;
    object.name = "Square";
    object.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    object.texCoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Two triangles, 0-1-2 and 0-2-3, share the diagonal of the square. The group below names them
    // by index and its material by name, so "M0" has to stay the name of the first material above.
    object.faces = {{0, 1, 2, 7}, {0, 2, 3, 7}};
    object.groups = {{"M0", {0, 1}}};
    // Three unit axes followed by a zero offset: the object is left where its points put it.
    object.matrix = std::array<float, 12>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    object.writeMapping = true;
    object.smoothing = true;
    scene.objects = {object};
    scene.keyframer = true;
    Seed("model_3ds", "square.3ds", tools::Model3dsBytes(scene));

    // A single triangle again, with one default entry in each of the material, face, attribute and
    // group lists.
    tools::ModelCache model;
    model.name = "square";
    model.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    model.materials.push_back({});
    model.faces.push_back({});
    model.attributes.push_back({});
    model.groups.push_back({});
    Seed("model_cache", "square.cache", tools::ModelCacheBytes(model));

    tools::MaterialBlock block;
    block.name = "water";
    block.colorKey = std::array<int, 3>{0, 0, 0};
    block.textureFormat = std::array<int, 5>{0, 5, 6, 5, 0};
    block.mipmap = 3;
    block.scroll = tools::MaterialScroll{};
    block.animated = tools::MaterialAnimation{};
    Seed("material_script", "written.cxp", tools::MaterialScriptText({block}, "seed"));
}

void SeedSoundsAndTerrain()
{
    // 64 samples of 16 bits are 128 bytes, which at two channels make 32 stereo frames. The
    // extensible file below holds the same sound and differs in its format chunk.
    const platform::WaveFormat stereo = platform::MakePcmFormat(2, 22050, 16);
    const std::vector<uint8_t> samples = tools::Pcm16Bytes(std::vector<int16_t>(64, 1200));
    Seed("wave", "plain.wav", tools::WaveBytes(stereo, samples));
    Seed("wave", "extensible.wav",
         tools::WaveBuilder().Chunk("fmt ", tools::ExtensibleFormatBytes(stereo, 1, 16)).Data(samples).Bytes());
    // A LIST chunk stands before the format, so a reader has to step over it. Its body and the
    // sound data are both three bytes long, the odd size after which RIFF wants a padding byte.
    Seed("wave", "chunks.wav",
         tools::WaveBuilder().Chunk("LIST", "odd").Format(platform::MakePcmFormat(1, 11025, 8)).Data({1, 2, 3}).Bytes());

    // The file goes whole to its own reader, while at most its first 16384 bytes are compressed
    // for the other target. The min keeps the span inside a file that is shorter.
    const std::string quadrants = tools::QuadrantFileBytes(tools::DemoQuadrantMap(fuzz::kSmallQuadrants));
    Seed("quadrant_file", "small.tgf", quadrants);
    // The header and the start of the first quadrant: the decoder runs over every byte it makes.
    const std::string compressed = tools::HuffmanCompress(
        std::span(reinterpret_cast<const uint8_t*>(quadrants.data()), std::min<std::size_t>(quadrants.size(), 16384)));
    Seed("compressed_quadrant", "small.tgz", compressed);
    const std::string text = "a short text, compressed";
    Seed("compressed_quadrant", "text.tgz",
         tools::HuffmanCompress(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
}

void SeedAnimation()
{
    Seed("text_model", "crawler.poz", tools::PozText(tools::TwoBoneModel()));
    Seed("motion_text", "wave.mot", tools::MotText(tools::ArmMotion()));

    tools::DamMotion cache;
    cache.boneCount = 2;
    // Frames count from 0, so with 11 of them the last key sits on frame 10. The tracks are given
    // the same 11, and there is one rotation track for each of the two bones.
    cache.frameCount = 11;
    cache.name = "wave";
    cache.root = tools::PositionTrackOf(11, {{0, {0, 0, 0}}, {10, {0, 0, 2}}});
    // The first bone has one key and keeps its pose. The second turns from the identity to
    // (0.7071, 0, 0, 0.7071), a quarter turn about the first axis, as 0.7071 is the cosine of half
    // of 90 degrees.
    cache.rotations = {tools::RotationTrackOf(11, {{0, {0, 0, 0, 1}}}),
                       tools::RotationTrackOf(11, {{0, {0, 0, 0, 1}}, {10, {0.7071f, 0, 0, 0.7071f}}})};
    Seed("motion_cache", "wave.dam", tools::DamBytes(cache));

    // Two models, the crawler with two motions and the hive with one. "wave" is also the name of
    // the motion seeded above.
    Seed("motion_database", "motions.dat",
         tools::MotionDatabaseText({{"crawler", "Models\\Crawler", 0, "wave", 3, -1},
                                    {"crawler", "Models\\Crawler", 7, "walk", -1, 5},
                                    {"hive", "Models\\Hive", 1, "rise", 0, 0}},
                                   false));
}

// The obstacle sets of the small map and of the demo's own, as their quadrant files carry them; the small
// map's outlines as the console's outline file; the avatar's view over it as its saved camera.
bool SeedObstaclesAndConsoleFiles()
{
    const tools::QuadrantMap small = tools::DemoQuadrantMap(fuzz::kSmallQuadrants);
    const tools::QuadrantMap demo = tools::DemoQuadrantMap(tools::kDemoQuadrantsPerSide);
    // A map carries two obstacle sets, and each becomes a seed of its own: the first named for
    // walkers, the second for placing.
    Seed("obstacle_paths", "small-walkers", small.firstObstacles);
    Seed("obstacle_paths", "small-placing", small.secondObstacles);
    Seed("obstacle_paths", "demo-walkers", demo.firstObstacles);
    Seed("obstacle_paths", "demo-placing", demo.secondObstacles);

    // The set is read back with the game's own reader to get at its outlines. If that fails, false
    // makes the program end with code 1.
    ObstacleSet set;
    if (!set.Read(small.firstObstacles))
    {
        std::fprintf(stderr, "make_fuzz_seeds: the small map's obstacle set cannot be read\n");
        return false;
    }
    std::vector<tools::PolylinePoints> lines;
    for (const Polyline2& outline : set.mOutlines)
    {
        tools::PolylinePoints points;
        // The points are copied in order and in full, a repeated closing point included.
        for (int32_t i = 0; i < outline.GetPointCount(); ++i)
            points.emplace_back(outline.GetPoint(i).x, outline.GetPoint(i).y);
        lines.push_back(std::move(points));
    }
    Seed("console_files", "outlines.pts", tools::PolylineSetText(lines));
    // Outlines whose hulls once came out short: a far corner, a tiny square, corners on one line.
    const std::vector<tools::PolylinePoints> hostile = {
        {{0.0f, 0.0f}, {10.0f, 0.0f}, {10.0f, 10.0f}, {0.0f, 10.0f}, {1e20f, 5.0f}, {0.0f, 0.0f}},
        {{1e-36f, 1e-36f}, {2e-36f, 1e-36f}, {2e-36f, 2e-36f}, {1e-36f, 2e-36f}, {1e-36f, 1e-36f}},
        {{5.0f, 0.0f}, {0.0f, 0.0f}, {10.0f, 0.0f}, {7.0f, 0.0f}, {5.0f, 0.0f}},
    };
    // Squaring 1e20 gives 1e40, beyond the largest float of about 3.4e38, and multiplying two
    // sides of 1e-36 gives 1e-72, which a float rounds to zero. Each outline ends on the point it
    // starts with.
    Seed("console_files", "hostile-outlines.pts", tools::PolylineSetText(hostile));

    // A round obstacle with its ring graph (and the small map carrying it), and the console's outline file
    // of one round outline. Kept small: sets and outlines of many thousand corners are the tests' and
    // benchmarks' (each such input takes the fuzzers seconds).
    const std::string round = tools::RoundObstacleSetBytes(60);
    Seed("obstacle_paths", "round", round);
    // A copy, so `small` stays as it was. The first obstacle set is replaced, and the second is
    // still the small map's.
    tools::QuadrantMap roundMap = small;
    roundMap.firstObstacles = round;
    Seed("quadrant_file", "round.tgf", tools::QuadrantFileBytes(roundMap));
    tools::PolylinePoints ring;
    // 61 points for 60 corners: i % 60 takes the last point back to angle 0, so it equals the
    // first exactly and closes the ring. The centre is (1536, 1536) and the radius 1000; i = 15 is
    // a quarter turn and lands on (1536, 2536).
    for (int i = 0; i <= 60; ++i)
    {
        const double angle = 6.283185307179586 * (i % 60) / 60.0;
        ring.emplace_back(static_cast<float>(1536.0 + 1000.0 * std::cos(angle)),
                          static_cast<float>(1536.0 + 1000.0 * std::sin(angle)));
    }
    Seed("console_files", "round-outline.pts", tools::PolylineSetText({ring}));
    tools::SavedCamera camera;
    // The camera stands over the centre of the round outline.
    camera.position[0] = camera.position[1] = 1536.0f;
    camera.position[2] = 400.0f;
    // The sine and cosine of 22.5 degrees, half of the angle as a quaternion wants it: with the
    // other two parts at zero, a turn of 45 degrees about the second axis.
    camera.orientation[1] = 0.3826834f;
    camera.orientation[3] = 0.9238795f;
    Seed("console_files", "DBGcam.poo", tools::SavedCameraBytes(camera));
    return true;
}

// The demo crawler's caches as the text reader writes them.
bool SeedModelCaches()
{
    fuzz::WriteDemoCrawler();
    const fuzz::CrawlerCaches caches = fuzz::MakeCrawlerCaches();
    // Both caches must have bytes. One that is empty counts as a failure and is not written as an
    // empty seed.
    if (caches.skeleton.empty() || caches.level.empty())
    {
        std::fprintf(stderr, "make_fuzz_seeds: the demo crawler's caches cannot be made\n");
        return false;
    }
    Seed("skeleton_cache", "crawler.skl", caches.skeleton);
    Seed("level_cache", "crawler.crp", caches.level);
    return true;
}

// Small movies of our AVI writer: 24-bit pictures with stereo sound, 16-bit ones silent.
void SeedMovies()
{
    // A channel count of zero makes the silent movie. The loop below then adds no samples, and
    // AddFrame gets an empty list.
    for (const auto& [name, bits, channels] :
         {std::tuple{"sound24.avi", 24, uint16_t{2}}, std::tuple{"silent16.avi", 16, uint16_t{0}}})
    {
        tools::AviFormat format;
        format.width = 16;
        format.height = 12;
        format.bitsPerPixel = bits;
        format.audioChannels = channels;
        tools::AviWriter writer(format);
        for (int frame = 0; frame < 4; ++frame)
        {
            std::vector<uint32_t> pixels(static_cast<std::size_t>(format.width * format.height));
            // The mask keeps the colour to 24 bits, which the sum can pass: pixel 191 of frame 3
            // gives 0x150803D, cut to 0x50803D. The frame number shifts the colours, so no two
            // pictures are alike.
            for (std::size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = static_cast<uint32_t>(i * 0x010203 + frame * 0x300000) & 0xFFFFFF;
            std::vector<int16_t> samples;
            // 2940 values a picture, 1470 for each of the two channels. They form a sawtooth from
            // -4000 to 3999 that starts 1000 higher in each frame, so the sound changes from
            // picture to picture.
            for (int i = 0; channels && i < 2 * 1470; ++i)
                samples.push_back(static_cast<int16_t>((i * 37 + frame * 1000) % 8000 - 4000));
            writer.AddFrame(pixels, samples);
        }
        Seed("movie", name, writer.Bytes());
    }
}

// What the program's announcer sends, from one machine and from four, one of them leaving again.
bool SeedGameBrowser()
{
    // Exactly two datagrams are expected, the announcement first and the goodbye second; the order
    // gives them their meaning below.
    const std::vector<std::string> sent = fuzz::CaptureAnnouncements("Hollowmere battle");
    if (sent.size() != 2)
    {
        std::fprintf(stderr, "make_fuzz_seeds: the announcer's datagrams cannot be caught\n");
        return false;
    }
    const std::string& answer = sent[0];
    const std::string& goodbye = sent[1];
    Seed("game_browser", "one", fuzz::JoinBrowserInput({{0, answer}}));
    // The number before each datagram tells the machines apart. Machines 0 to 3 announce
    // themselves, 2 leaves, and 1 announces itself again, so the list meets an entry it already
    // has.
    Seed("game_browser", "four-one-leaves",
         fuzz::JoinBrowserInput({{0, answer}, {1, answer}, {2, answer}, {3, answer}, {2, goodbye}, {1, answer}}));
    return true;
}

// Messages for the server: u8 sending player, u16 length, the bytes.
void AppendMessage(std::string& out, uint8_t player, const std::string& bytes)
{
    // The length goes out low byte first: 300 bytes give 0x2C, 0x01. It has two bytes, so a
    // message may have at most 65535.
    out.push_back(static_cast<char>(player));
    out.push_back(static_cast<char>(bytes.size() & 0xFF));
    out.push_back(static_cast<char>(bytes.size() >> 8));
    out += bytes;
}

// A type byte followed by the words as they lie in memory, without alignment: two words make 9
// bytes. Floats are passed as their bit patterns, 0x3F800000 being 1.0 and 0x44000000 being 512.0.
std::string Words(uint8_t type, std::initializer_list<uint32_t> words)
{
    std::string bytes(1, static_cast<char>(type));
    for (uint32_t word : words)
        bytes.append(reinterpret_cast<const char*>(&word), 4);
    return bytes;
}

void SeedServerMessages()
{
    std::string messages;
    AppendMessage(messages, 1, Words(77, {1, 84, 5, 0}));
    AppendMessage(messages, 2, Words(80, {2, 0x44000000, 0x44000000, 0, 0x3F800000, 0, 0}));
    // Put together by hand, as a text stands between the words: type and one word (5 bytes),
    // "Spectre" with its closing zero (8), then three words (12), 25 bytes in all. substr(1) drops
    // the type byte that Words puts in front of the last three.
    std::string create = Words(39, {2});
    create += "Spectre";
    create.push_back('\0');
    create += Words(0, {0x44800000, 0x44800000, 0}).substr(1);
    AppendMessage(messages, 2, create);
    // One byte follows the word, so this message is 6 bytes long, a size that Words alone cannot
    // make.
    AppendMessage(messages, 3, Words(41, {3}) + std::string(1, '\x02'));
    AppendMessage(messages, 1, Words(101, {4, 2}));
    Seed("server_messages", "mixed", messages);
    // A rune power of player 2: kind, point, target, rune, player.
    std::string power;
    // Kind 11, the point (128, 128, 0) as three floats, target 2, rune 3 and player 2: seven words
    // and the type, 29 bytes.
    AppendMessage(power, 2, Words(38, {11, 0x43000000, 0x43000000, 0, 2, 3, 2}));
    Seed("server_messages", "power", power);
    // Each of these types gets the same four words whatever fields it has, in a file of its own,
    // so that the target starts with an input that reaches it.
    for (uint8_t type : {uint8_t{3}, uint8_t{33}, uint8_t{36}, uint8_t{40}, uint8_t{85}, uint8_t{96}, uint8_t{104}})
    {
        std::string one;
        AppendMessage(one, 1, Words(type, {1, 2, 3, 4}));
        Seed("server_messages", "type" + std::to_string(type), one);
    }
}

// A saved game's parts taken from a scenario read as a new game, or from one a save was read into.
class SeedParts : public SavedGameSource
{
public:
    // The set-up block of a game of the small scenario, as a save's reader accepts it.
    explicit SeedParts(fuzz::LoadedScenario& scenario) : mScenario(scenario)
    {
        // The set-up is reset before the name is put in, as the reset would otherwise undo it. The
        // name is that of the scenario file SeedScenariosAndSaves writes and loads.
        ResetGameSetup(mSetup);
        SetSetupText(mSetup.mScenario, "small.kst");
    }
    // The set-up block, game time and player tables of the save that was read.
    SeedParts(fuzz::LoadedScenario& scenario, const SavedGameHeader& read)
        : mSetup(read.mSetup), mScenario(scenario), mRead(read)
    {
    }
    const GameSetup& GetGameSetup() const override { return mSetup; }
    // 61000 ms, just over a minute of play, stands in when there is no save to take the time from.
    uint32_t GetElapsedMs() const override { return mRead ? mRead->mElapsedMs : 61000; }
    bool WritePlayerTables(std::ostream& out) override
    {
        // With no save read, the tables are made up: kPlayerTablesSize bytes, with a 1 at offsets
        // 0, 7, 14 and so on and 0 elsewhere.
        if (!mRead)
        {
            for (std::size_t i = 0; i < kPlayerTablesSize; ++i)
                out.put(static_cast<char>(i % 7 == 0 ? 1 : 0));
            return true;
        }
        std::string tables;
        // Player by player, the relations as 32-bit numbers and then the set-up bytes untouched.
        // The order has to match the one in which the header was read, or the new save's tables
        // would be shifted.
        for (const SavedPlayerTable& player : mRead->mPlayers)
        {
            for (uint32_t relation : player.mRelations)
                AppendU32(tables, relation);
            tables.append(reinterpret_cast<const char*>(player.mSetup.data()), player.mSetup.size());
        }
        out.write(tables.data(), static_cast<std::streamsize>(tables.size()));
        return true;
    }
    // A scenario without a script reports failure to the writer, and so does one without a terrain
    // below.
    bool SaveScriptingState(std::ostream& out) override { return mScenario.mScript && mScenario.mScript->SaveState(out); }
    bool WriteTerrainState(std::ostream& out) override { return mScenario.mTerrain && mScenario.mTerrain->WriteState(out); }
    bool SaveThings(std::ostream& out) override { return mScenario.mWorld.SaveThings(out); }
    bool SaveInterface(std::ostream& out) override { return mScenario.mInterface.Save(out); }
    // This source serves writing; the four loading calls refuse.
    bool LoadScriptingState(std::istream&) override { return false; }
    bool ReadTerrainState(std::istream&) override { return false; }
    bool LoadThings(std::istream&) override { return false; }
    bool LoadInterface(std::istream&) override { return false; }

    // Public, because the callers hand it to WriteSavedGame beside the parts themselves.
    GameSetup mSetup;

private:
    // Held by reference, so the scenario has to outlive the parts.
    fuzz::LoadedScenario& mScenario;
    // Set when the parts come from a save that was read; its presence decides between the save's
    // time and tables and the made-up ones.
    std::optional<SavedGameHeader> mRead;
};

// The skirmish saved mid-battle, resumed into the scenario as a game start resumes it.
bool ResumeSkirmish(fuzz::LoadedScenario& scenario, const fs::path& save, SavedGameHeader& header)
{
    // The scenario is written and loaded first, and the save is then read over it. `header` is
    // filled on the way for a caller that writes the game out again. After a false return the
    // scenario may be partly loaded, and the callers give it up.
    fuzz::PrepareScenarioFolders();
    tools::WriteKstFile("scenarios\\skirmish.kst", fuzz::SkirmishScenario());
    if (!scenario.Load("skirmish.kst", false))
    {
        std::fprintf(stderr, "make_fuzz_seeds: the skirmish cannot be read\n");
        return false;
    }
    scenario.mInterface.CreateMapGrid("skirmish.bmp");
    std::istringstream in(ReadAll(save), std::ios::binary);
    // The save is read into the parts of the running game that TheGame() holds.
    RunningGameParts parts(TheGame());
    if (!ReadSavedGame(in, header, parts, nullptr))
    {
        std::fprintf(stderr, "make_fuzz_seeds: the skirmish save %s cannot be resumed\n", save.string().c_str());
        return false;
    }
    return true;
}

// What a host sends about the skirmish saved mid-battle, resumed: all of it, and a few of each kind.
bool SeedHostMessages(const fs::path& save)
{
    fuzz::LoadedScenario scenario;
    SavedGameHeader header;
    if (!ResumeSkirmish(scenario, save, header))
        return false;
    const std::vector<std::string> messages = fuzz::HostMessagesOf(scenario.mWorld);
    // The host's messages sorted by type, 64 at most in a seed as the target reads them.
    std::map<uint8_t, std::vector<std::string>> byType;
    // The first byte of a message is its type, so each message must have at least one byte.
    for (const std::string& message : messages)
        byType[static_cast<uint8_t>(message[0])].push_back(message);
    for (const auto& [type, list] : byType)
    {
        // 130 messages of type 1 become type1-0 and type1-1 with 64 each, and type1-2 with the
        // last two. The min ends the last part at the end of the list.
        for (std::size_t first = 0; first < list.size(); first += 64)
        {
            const std::vector<std::string> part(list.begin() + static_cast<std::ptrdiff_t>(first),
                                                list.begin() + static_cast<std::ptrdiff_t>(std::min(first + 64, list.size())));
            Seed("thing_messages", "type" + std::to_string(type) + "-" + std::to_string(first / 64),
                 fuzz::JoinMessages(part));
        }
    }
    // The seeds are already written here. The result asks whether these five types turned up, so a
    // skirmish that no longer yields one of them stops the build.
    return byType.count(1) && byType.count(104) && byType.count(80) && byType.count(68) && byType.count(17);
}

// The skirmish saved mid-battle with every creature changed, saved again by the game's writers: once
// with the least damage of its first blow far out of range (the high byte of a damaged save), which the
// load refuses, and once with its numbers at the edges of what a save may give, which is played.
bool SeedCreaturesOutOfRange(const fs::path& save)
{
    using namespace thinglimit;
    // Each entry pairs a seed's file name with the change made to every creature before saving.
    // 0x92000000 | 12 is a small damage of 12 with its high byte overwritten; as a signed number
    // it is -1845493748.
    const std::vector<std::pair<const char*, std::function<void(Creature&)>>> changes = {
        {"creatures-melee-out-of-range.sav",
         [](Creature& c) { c.mMeleeMinDamage[0] = static_cast<int32_t>(0x92000000u | 12u); }},
        {"creatures-at-the-limits.sav",
         [](Creature& c)
         {
             // The first blow has its least and greatest damage equal at the upper limit, and the
             // second spans the whole range from the negative to the positive limit.
             c.mMeleeMinDamage[0] = c.mMeleeMaxDamage[0] = kStoredDamage;
             c.mMeleeMinDamage[1] = -kStoredDamage;
             c.mMeleeMaxDamage[1] = kStoredDamage;
             // `s` belongs to more than one base of a creature, so the base is named to pick the
             // right one, here and for Mover below.
             c.VObject::s.mTotalHitPoints = kStoredHitPoints;
             c.VObject::s.mCurHitPoints = kStoredHitPoints;
             c.mHealRate = static_cast<float>(kHitPoints);
             c.mEngageRange = kDistance;
             c.mRangedDamageFactor = kStoredFactor;
             c.mRequiredAnima[0] = kAnima;
             c.mMeleeRate[0] = c.mMeleeRate[1] = c.mProjPerSecond = kStoredRate;
             c.mAttackSpeed = kStoredFactor;
             c.mRunFactor = kFactor;
             c.mStrain = kStrain;
             // One component is negative, so both ends of the speed range are covered.
             c.SetVelocity(Vector3(kSpeed, -kSpeed, kSpeed));
             c.Mover::s.mMaxSpeed = Mover::kSpeedCap;
             c.Mover::s.mCurSpeed = kSpeed;
         }},
    };
    for (const auto& [name, change] : changes)
    {
        // Each file starts from a scenario resumed afresh, so the changes for the first do not
        // carry over into the second.
        fuzz::LoadedScenario scenario;
        SavedGameHeader header;
        if (!ResumeSkirmish(scenario, save, header))
            return false;
        int changed = 0;
        // AsCreature gives null for other things, which stay as the save had them. The count
        // guards against a skirmish without creatures, whose file would hold none of the changes
        // it is named for.
        for (GameThing* thing : scenario.mWorld.GetThingTable())
            if (Creature* creature = AsCreature(thing))
            {
                change(*creature);
                ++changed;
            }
        // With the header given, the new save takes over the set-up, game time and player tables
        // of the one that was read.
        SeedParts parts(scenario, header);
        std::ostringstream out(std::ios::binary);
        if (changed == 0 || !WriteSavedGame(out, parts.mSetup, parts.GetElapsedMs(), parts))
        {
            std::fprintf(stderr, "make_fuzz_seeds: the skirmish's creatures cannot be saved as %s\n", name);
            return false;
        }
        Seed("saved_game", name, out.str());
    }
    return true;
}

// False when a seed cannot be made: the build stops rather than fuzz a target blind.
bool SeedScenariosAndSaves(const fs::path& skirmishSaves)
{
    // The skirmish saved mid-battle: brains, tasks, orders, queues, hives and runes.
    int skirmishes = 0;
    // A folder that is missing leaves the count at zero and ends in the message below, where the
    // iterator would throw. The count goes up in the condition after the extension has matched, so
    // it counts the .sav files alone.
    if (fs::is_directory(skirmishSaves))
        for (const fs::directory_entry& entry : fs::directory_iterator(skirmishSaves))
            if (entry.path().extension() == ".sav" && ++skirmishes)
                Seed("saved_game", entry.path().filename().string(), ReadAll(entry.path()));
    if (skirmishes == 0)
    {
        std::fprintf(stderr, "make_fuzz_seeds: no skirmish saves in %s\n", skirmishSaves.string().c_str());
        return false;
    }
    // Both use the same save, so a file of this name has to be in the folder. If the first fails,
    // the second is not run.
    if (!SeedHostMessages(skirmishSaves / "skirmish-50s.sav") ||
        !SeedCreaturesOutOfRange(skirmishSaves / "skirmish-50s.sav"))
        return false;

    // All slots start zeroed. The first gets a name, while slot 19 is marked as used with its name
    // left empty.
    std::array<SaveSlots::Record, SaveSlots::kSlotCount> slots{};
    slots[0].mbUsed = true;
    std::snprintf(slots[0].mName, sizeof slots[0].mName, "first");
    slots[19].mbUsed = true;
    Seed("slot_index", "QR.svs", SaveSlots::SerializeIndex(slots));

    // The small scenario is seeded as a file and also written to the scenarios folder, from where
    // it is loaded below.
    fuzz::PrepareScenarioFolders();
    const tools::KstScenario small = fuzz::SmallDemoScenario();
    Seed("scenario", "small.kst", tools::KstFileBytes(small));
    Seed("scenario", "kestrune.kst", tools::KstFileBytes(tools::BuildKestruneScenario()));

    // A saved game of the small scenario's things, as the saved-game target resumes it.
    tools::WriteKstFile("scenarios\\small.kst", small);
    fuzz::LoadedScenario scenario;
    // Here the second argument is true, for a game begun anew; ResumeSkirmish passes false, as a
    // save is read on top.
    if (!scenario.Load("small.kst", true))
    {
        std::fprintf(stderr, "make_fuzz_seeds: the small demo scenario cannot be read\n");
        return false;
    }
    scenario.mInterface.CreateMapGrid("small.bmp");
    // An objective gives the saved scripting state something to hold.
    scenario.mScript->AddObjective("Hold the hill");
    // No header is given, so the time and the player tables in this save are the made-up ones.
    SeedParts parts(scenario);
    std::ostringstream out(std::ios::binary);
    if (!WriteSavedGame(out, parts.mSetup, parts.GetElapsedMs(), parts))
    {
        std::fprintf(stderr, "make_fuzz_seeds: the small scenario's saved game cannot be written\n");
        return false;
    }
    Seed("saved_game", "demo.sav", out.str());
    return true;
}
}  // namespace

// Exit codes: 0 when the seeds were made, 1 when a seed that must exist could not be, 2 for a
// wrong number of arguments.
int main(int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf(stderr,
                     "usage: make_fuzz_seeds <seeds folder> <demo content folder> <string table> <skirmish saves>\n");
        return 2;
    }
    // The paths are made absolute before anything else runs, so that they still hold if the
    // current folder changes later.
    gSeeds = fs::absolute(argv[1]);
    const fs::path content = fs::absolute(argv[2]);
    const fs::path table = fs::absolute(argv[3]);
    const fs::path skirmishSaves = fs::absolute(argv[4]);
    // Removes the whole folder with its contents, so no seed of an earlier run stays behind; the
    // folder given must hold nothing else of value.
    fs::remove_all(gSeeds);
    fuzz::Prepare(nullptr, nullptr);
    SeedDemoContent(content);
    SeedTexts(table);
    SeedJournal();
    SeedImagesAndModels();
    SeedSoundsAndTerrain();
    SeedServerMessages();
    SeedAnimation();
    SeedMovies();
    // Stops at the first failure, and the steps after it are not run. The seeders above return
    // nothing and do not affect the exit code.
    const bool made = SeedObstaclesAndConsoleFiles() && SeedModelCaches() && SeedGameBrowser();
    return made && SeedScenariosAndSaves(skirmishSaves) ? 0 : 1;
}
