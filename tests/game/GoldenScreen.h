// Screen dumps of whole-program runs compared with stored pictures (tests/game/golden/<name>.tga, run-
// length targa files), within a small tolerance. QUORRIN_UPDATE_GOLDEN=1 writes the pictures afresh
// (look at them before committing).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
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

// False when the file is not a 24-bit bitmap.
bool ReadScreenDump(const std::filesystem::path& path, ScreenPicture& out);

// A part of a picture, written as a 24-bit bitmap; what lies outside the picture is black.
bool WriteCrop(const ScreenPicture& in, int left, int top, int width, int height,
               const std::filesystem::path& path);

// Empty when the dump (a 24-bit bitmap) matches the stored picture; else what differs. A mismatch
// leaves the dump in the tests' build folder as <name>.actual.bmp.
std::string CompareWithGolden(const std::filesystem::path& dump, const std::string& name);
}  // namespace gametest
