// Screen dumps of whole-program runs compared with stored pictures (tests/game/golden/<name>.tga, run-
// length targa files), within a small tolerance. QUORRIN_UPDATE_GOLDEN=1 writes the pictures afresh
// (look at them before committing).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace gametest
{
// A screen dump's pixels.
struct ScreenPicture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes;  // red, green, blue; rows top first
};

// The file a run writes its screen dump of the frame to (the frames named in QUORRIN_DUMP_FRAMES).
std::string DumpFileName(uint32_t frame);

// False when the file is not a 24-bit bitmap.
bool ReadScreenDump(const std::filesystem::path& path, ScreenPicture& out);

// A part of a picture, written as a 24-bit bitmap; what lies outside the picture is black.
bool WriteCrop(const ScreenPicture& in, int left, int top, int width, int height,
               const std::filesystem::path& path);

// Empty when the dump (a 24-bit bitmap) matches the stored picture; else what differs. A mismatch
// leaves the dump in the tests' build folder as <name>.actual.bmp.
std::string CompareWithGolden(const std::filesystem::path& dump, const std::string& name);

// Each frame's dump in the folder matches the stored picture of the name.
void ExpectDumpsMatchGolden(const std::filesystem::path& folder,
                            const std::vector<std::pair<uint32_t, std::string>>& dumps);

// Menu pages reached with the keys: each step's keys are pressed in turn, two frames each, from frame 10,
// and the page then shown is dumped a few frames later.
struct PageStep
{
    std::vector<uint32_t> keys;
    const char* page;  // the name of its stored picture; null for none
};

struct PageWalk
{
    std::string journal;     // the whole journal, its first line too
    std::string dumpFrames;  // for QUORRIN_DUMP_FRAMES
    std::vector<std::pair<uint32_t, std::string>> dumps;
    uint32_t end = 0;  // the frame after the last step
};

PageWalk WalkPages(const std::vector<PageStep>& steps);
}  // namespace gametest
