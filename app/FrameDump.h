// Test machinery: QUORRIN_DUMP_FRAME=<frame>:<file>[,<frame>:<file>...] writes the whole picture of those
// frames (numbered as the event journal numbers them) as 24-bit bitmaps, taken when the frame is finished
// and before it is shown.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The dumps asked for by a switch's text, in its order; malformed entries are left out.
std::vector<std::pair<uint32_t, std::string>> ParseFrameDumps(const char* text);
// Writes the back buffer to the files asked for this frame.
void DumpFrameIfAsked(uint32_t frame);
