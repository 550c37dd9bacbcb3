// Small untextured opaque triangles drawn as one block of eight columns a row: coverage from edge functions
// in 16-bit lanes, depth in 32-bit lanes, colours in 16-bit lanes of 8.8. Every instruction set steps the
// values in the same wrapping integer operations, so all give the same pixels.
#pragma once

#include "platform/gfx/PixelFormat.h"
#include "platform/gfx/raster/TexturedSpan.h"

#include <cstddef>
#include <cstdint>

namespace platform::gfx::raster::detail
{
// Vertex spreads (1/16 pixel) that keep the edge functions of the box within 16 bits.
constexpr int kSmallWidth = 16 * 16;
constexpr int kSmallHeight = 24 * 16;

struct SmallTriangle
{
    // Depth (16.16) and red, green, blue (8.8, in the low words) at the box's first pixel, and their steps a
    // column and a row, all wrapping.
    alignas(16) uint32_t start[4];
    alignas(16) uint32_t dx[4];
    alignas(16) uint32_t dy[4];
    uint8_t* target;  // the box's first pixel
    long targetPitch;
    uint8_t* depth;  // null without a depth test
    long depthPitch;
    const uint8_t* owned;  // a byte a row: drawn where set; null draws every row
    int firstRow;
    int columns;  // 1 to 8; the eight columns from `target` may be read and written back
    int rows;
    // Edge functions in pixel steps: a pixel is inside where all three are at least 0. The fourth words are
    // not used; the set-up stores the three arrays together.
    alignas(8) int16_t edge[4];
    int16_t edgeDx[4];
    int16_t edgeDy[4];
};
static_assert(offsetof(SmallTriangle, edgeDx) == offsetof(SmallTriangle, edge) + 8 &&
              offsetof(SmallTriangle, edgeDy) == offsetof(SmallTriangle, edge) + 16);

// A small triangle as a band pool keeps it, in one line, without what the target gives: a band puts that
// back to walk it. The walks take only the low words of the colours' lanes, so each value keeps its low words
// and depth its high words apart.
struct alignas(64) PackedSmall
{
    uint16_t low[3][4];  // of start, dx and dy: depth, red, green, blue
    int16_t edge[4];
    int16_t edgeDx[4];
    int16_t edgeDy[4];
    uint16_t depthHigh[3];  // of start, dx and dy
    int16_t firstRow;
    int16_t originX;
    uint8_t columns;
    uint8_t rows;
    bool depth;
};
// The pool writes it and the walks read it in whole 16-byte words.
static_assert(sizeof(PackedSmall) == 64 && offsetof(PackedSmall, edge) == 24 &&
              offsetof(PackedSmall, edgeDx) == 32 && offsetof(PackedSmall, edgeDy) == 40 &&
              offsetof(PackedSmall, depthHigh) == 48 && offsetof(PackedSmall, firstRow) == 54 &&
              offsetof(PackedSmall, originX) == 56 && offsetof(PackedSmall, columns) == 58 &&
              offsetof(PackedSmall, rows) == 59 && offsetof(PackedSmall, depth) == 60);

// The row walk's limits on values and gradients, and its colour bias (checked against it where it is).
constexpr double kSmallValueLimit = 268435456.0;
constexpr double kSmallGradientLimit = 65536.0;
constexpr double kSmallColorBias = 0.125;

// What a small triangle's planes are made from: the vertex values and the triangle's frame, as the row walk
// takes them (edges from vertex 0 in pixels, 256 / area, the box origin relative to vertex 0).
struct SmallPlanes
{
    const double* values[3];  // per vertex: depth (z16), red, green, blue
    double ex1, ey1, ex2, ey2;
    double inverseArea;
    double ox, oy;
};

// Fills in the triangle's depth and colour steps from its planes; false where a plane leaves the limits
// within which the row walk takes it unclamped (the caller draws it as rows).
using SmallSetUpFunction = bool (*)(SmallTriangle& t, const SmallPlanes& planes);
// Draws a triangle the set-up filled in.
using SmallWalkFunction = void (*)(const SmallTriangle& t);

// Draws a packed triangle from `skip` rows on, `rows` rows, at the target and depth rows given.
using PackedWalkFunction = void (*)(const PackedSmall& p, int skip, int rows, uint8_t* target,
                                    long targetPitch, uint8_t* depth, long depthPitch);

struct SmallFunctions
{
    SmallSetUpFunction setUp = nullptr;
    SmallWalkFunction walk = nullptr;
    PackedWalkFunction packedWalk = nullptr;
};

// The functions for a level (levels the processor lacks take the SSE2 ones), or nulls for None and off x86;
// zmode 0 no test, 1 less-equal, 2 less.
SmallFunctions SimdSmallFunctions(SimdLevel level, int zmode, PixelFormat format);

}  // namespace platform::gfx::raster::detail
