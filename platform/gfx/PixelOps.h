// Pixel loops behind blits and fills, on raw rows of 4, 8, 16 or 32 bits a pixel (4-bit rows hold
// the left pixel of each pair in the low nibble). Rectangles are already checked by the caller.
#pragma once

#include <cstdint>

#include "platform/gfx/SurfaceDesc.h"

namespace platform::gfx::detail
{
struct RawPixels
{
    uint8_t* bits = nullptr;
    int pitch = 0;
    int bitsPerPixel = 16;
};

uint32_t ReadPixel(const uint8_t* row, int x, int bitsPerPixel);
void WritePixel(uint8_t* row, int x, int bitsPerPixel, uint32_t value);

void FillRect(const RawPixels& dest, const Rect& rect, uint32_t value);

// Copies `sourceRect` into `destRect`, stretching by nearest sampling when the sizes differ, writing only
// the destination pixels inside `visible` (a part of `destRect`). With a key, source pixels whose value
// lies in [low, high] leave the destination as it was.
void CopyRect(const RawPixels& dest, const Rect& destRect, const Rect& visible, const RawPixels& source,
              const Rect& sourceRect, const uint32_t* keyLow, const uint32_t* keyHigh);
}  // namespace platform::gfx::detail
