/*
 * Turns whole-program screen dumps into pass or fail by comparing them pixel by pixel with stored
 * pictures, and scripts the key presses that lead to those dumps. Both file formats are first
 * brought to one packed red, green, blue layout, so the comparison needs a single index. WalkPages
 * comes before a run, giving the journal and the frame numbers to dump; ExpectDumpsMatchGolden
 * comes after it, finding each file again through DumpFileName. The results are texts in which
 * empty means a match, so a test can print the reason directly.
 */
#include "tests/game/GoldenScreen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/renderer/BMPImage.h"
#include "common/renderer/TGA.h"
#include "tests/game/ProgramRun.h"
#include "tools/writers/ImageWriter.h"

namespace gametest
{
namespace
{
// A channel may be this far off...
constexpr int kChannelTolerance = 24;
// ...and this share of the pixels may be off by more.
constexpr double kPixelShare = 0.002;

using Rgb = ScreenPicture;

bool ReadGolden(const std::filesystem::path& path, Rgb& out)
{
    std::ifstream in(path, std::ios::binary);
    TGA tga;
    if (!in || !tga.Read(in))
        return false;
    out.width = static_cast<int>(tga.mWidth);
    out.height = static_cast<int>(tga.mHeight);
    out.bytes.resize(static_cast<size_t>(out.width) * out.height * 3);
    // Held as alpha, blue, green, red.
    for (size_t p = 0; p < static_cast<size_t>(out.width) * out.height; ++p)
    {
        // The stored alpha at p * 4 is skipped, so it never affects a comparison.
        out.bytes[p * 3] = tga.mPixels[p * 4 + 3];
        out.bytes[p * 3 + 1] = tga.mPixels[p * 4 + 2];
        out.bytes[p * 3 + 2] = tga.mPixels[p * 4 + 1];
    }
    return true;
}

bool WriteGolden(const std::filesystem::path& path, const Rgb& picture)
{
    tools::ImagePixels bgra;
    bgra.width = picture.width;
    bgra.height = picture.height;
    bgra.bytes.resize(static_cast<size_t>(picture.width) * picture.height * 4);
    for (size_t p = 0; p < static_cast<size_t>(picture.width) * picture.height; ++p)
    {
        bgra.bytes[p * 4] = picture.bytes[p * 3 + 2];
        bgra.bytes[p * 4 + 1] = picture.bytes[p * 3 + 1];
        bgra.bytes[p * 4 + 2] = picture.bytes[p * 3];
        bgra.bytes[p * 4 + 3] = 255;
    }
    tools::TgaOptions options;
    options.runLength = true;
    options.topFirst = true;
    const std::string bytes = tools::Tga32Bytes(bgra, options);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state and turns the write into a no-op, so this
    // one test covers both.
    return static_cast<bool>(out);
}
}  // namespace

std::string DumpFileName(uint32_t frame)
{
    char name[32];
    // Frame 10 gives "frame00010.bmp"; numbers beyond five digits simply widen the name, and even
    // ten digits fit the buffer.
    std::snprintf(name, sizeof(name), "frame%05u.bmp", frame);
    return name;
}

bool ReadScreenDump(const std::filesystem::path& path, ScreenPicture& out)
{
    std::ifstream in(path, std::ios::binary);
    BMPImage bitmap;
    if (!in || bitmap.Read(in) != BMPImage::kOk || bitmap.infoHeader.bitCount != 24)
        return false;
    out.width = bitmap.infoHeader.width;
    // A bitmap's height is negative when its rows are stored top first, and only the size matters
    // here.
    out.height = std::abs(bitmap.infoHeader.height);
    out.bytes.resize(static_cast<size_t>(out.width) * out.height * 3);
    for (size_t i = 0; i < out.bytes.size(); i += 3)
    {
        // Swaps blue and red. The same index walks both arrays, so the pixels are taken as packed,
        // without the row padding of a bitmap file.
        out.bytes[i] = bitmap.pixels[i + 2];
        out.bytes[i + 1] = bitmap.pixels[i + 1];
        out.bytes[i + 2] = bitmap.pixels[i];
    }
    return true;
}

std::string CompareWithGolden(const std::filesystem::path& dump, const std::string& name)
{
    Rgb actual;
    if (!ReadScreenDump(dump, actual))
        return "no screen dump " + dump.string();
    const std::filesystem::path golden = std::filesystem::path(QUORRIN_GAME_GOLDEN_DIR) / (name + ".tga");
    const char* update = std::getenv("QUORRIN_UPDATE_GOLDEN");
    // Only the exact value "1" counts. The dump has already been read by now, so a missing or
    // unreadable one cannot replace a stored picture.
    if (update && std::string(update) == "1")
        return WriteGolden(golden, actual) ? "" : "cannot write " + golden.string();

    Rgb expected;
    if (!ReadGolden(golden, expected))
        return "no stored picture " + golden.string() + " (QUORRIN_UPDATE_GOLDEN=1 writes it)";
    // Must come before the loop, which indexes the expected bytes by the actual picture's size.
    if (expected.width != actual.width || expected.height != actual.height)
        return name + ": the sizes differ";
    size_t off = 0;
    for (size_t i = 0; i < actual.bytes.size(); i += 3)
    {
        for (int c = 0; c < 3; ++c)
        {
            if (std::abs(int(actual.bytes[i + c]) - int(expected.bytes[i + c])) > kChannelTolerance)
            {
                ++off;
                // One bad channel condemns the pixel, so it counts once even if all three are off.
                // Against a stored 100, 124 still passes and 125 does not.
                break;
            }
        }
    }
    const size_t pixels = actual.bytes.size() / 3;
    // The allowance is rounded down: 640 x 480 is 307200 pixels, so 614 may be off and 615 fail.
    // Pictures under 500 pixels allow none.
    if (off <= static_cast<size_t>(kPixelShare * static_cast<double>(pixels)))
        return "";
    // Without overwrite_existing the copy would throw when an earlier failure had left its file
    // there.
    std::filesystem::copy_file(dump, std::filesystem::path(QUORRIN_GAME_ACTUAL_DIR) / (name + ".actual.bmp"),
                               std::filesystem::copy_options::overwrite_existing);
    std::ostringstream text;
    text << name << ": " << off << " of " << pixels << " pixels differ from the stored picture";
    return text.str();
}

bool WriteCrop(const ScreenPicture& in, int left, int top, int width, int height,
               const std::filesystem::path& path)
{
    tools::ImagePixels out = tools::SolidImage(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const int sx = left + x;
            const int sy = top + y;
            // The corner may be negative or the crop may overhang: with left at -5, the first five
            // columns keep the fill from SolidImage.
            if (sx < 0 || sy < 0 || sx >= in.width || sy >= in.height)
                continue;
            const uint8_t* p = &in.bytes[(static_cast<size_t>(sy) * in.width + sx) * 3];
            tools::SetPixel(out, x, y, p[0], p[1], p[2]);
        }
    return tools::WriteBmp24(path.string(), out);
}

void ExpectDumpsMatchGolden(const std::filesystem::path& folder,
                            const std::vector<std::pair<uint32_t, std::string>>& dumps)
{
    // EXPECT rather than ASSERT, so one mismatch does not keep the later dumps from being
    // compared.
    for (const auto& [frame, name] : dumps)
        EXPECT_EQ(CompareWithGolden(folder / DumpFileName(frame), name), "") << name << ", frame " << frame;
}

// Keeps one running frame counter for keys and dumps. A first step with two keys presses them at
// frames 10 and 12, dumps at 18, and the next step starts at 20.
PageWalk WalkPages(const std::vector<PageStep>& steps)
{
    PageWalk walk;
    walk.journal = "QuorrinJournal 1\n";
    uint32_t frame = 10;
    for (const PageStep& step : steps)
    {
        for (uint32_t key : step.keys)
        {
            walk.journal += KeyPressLines(frame, key);
            frame += 2;
        }
        frame += 4;
        // A step without a page still uses up its keys and the wait, but adds no dump; a null name
        // must not reach the string built below.
        if (!step.page)
            continue;
        walk.dumps.emplace_back(frame, step.page);
        walk.dumpFrames += (walk.dumpFrames.empty() ? "" : ",") + std::to_string(frame);
        frame += 2;
    }
    walk.end = frame;
    return walk;
}
}  // namespace gametest
