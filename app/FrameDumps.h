// Test machinery: QUORRIN_DUMP_FRAMES=<n>[,<n>...] saves the finished picture of those frames of the
// main loop as "frame<n>.bmp" (five digits) in the current folder.
#pragma once

#include <cstdint>

// Reads the frames asked for from the environment (at each start of the program).
void LoadFrameDumpRequests();
// Saves the back buffer when this frame was asked for.
void DumpFrameIfAsked(uint32_t frame);
