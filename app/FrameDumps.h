// Test machinery: QUORRIN_DUMP_FRAMES=<n>[,<n>...] saves the finished picture of those frames of the
// main loop as "frame<n>.bmp" (five digits) in the current folder.
#pragma once

#include <cstdint>
#include <string>

// Reads the frames asked for from the environment (at each start of the program).
void LoadFrameDumpRequests();
// The next finished picture is saved under this name as well.
void DumpNextFrameAs(const std::string& name);
// True when this frame's picture is to be saved (by its number or as the next picture).
bool IsFrameDumpAsked(uint32_t frame);
// Saves the back buffer when this frame was asked for.
void DumpFrameIfAsked(uint32_t frame);
