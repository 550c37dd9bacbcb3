/*
 * Rasterises simple shapes by writing straight into a locked surface. The constructor takes the
 * lock and the destructor gives it back, so the surface stays locked as long as the canvas lives.
 * Every shape ends in Plot, which adds the origin and tests the clip rectangle; the callers
 * therefore pass coordinates without the origin. If the lock fails, mPixels stays null and Plot
 * draws nothing.
 */
#include "common/renderer/Canvas2D.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/renderer/Surface.h"

namespace gfx = platform::gfx;

Canvas2D::Canvas2D(Surface& surface) : mSurface(surface)
{
    const int bits = surface.mDescription.pixelFormat.bitCount;
    // Plot writes whole bytes, so other depths leave the canvas not ready.
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return;
    uint8_t* pixels = nullptr;
    if (!surface.Lock(pixels) || !pixels)
        return;
    mPixels = pixels;
    mPitch = surface.mDescription.pitch;
    mBytesPerPixel = bits / 8;
    mOriginX = surface.mOriginX;
    mOriginY = surface.mOriginY;
    mBounds = {0, 0, surface.mWidth, surface.mHeight};
    mClip = mBounds;
}

Canvas2D::~Canvas2D()
{
    if (mPixels)
        mSurface.Unlock();
}

void Canvas2D::SetClip(const gfx::Rect& clip)
{
    // A rectangle wholly outside the surface gives an empty or inverted clip, which no pixel
    // passes.
    mClip = {std::max(clip.left, mBounds.left), std::max(clip.top, mBounds.top),
             std::min(clip.right, mBounds.right), std::min(clip.bottom, mBounds.bottom)};
}

void Canvas2D::ResetClip()
{
    mClip = mBounds;
}

void Canvas2D::Plot(int x, int y, uint32_t value)
{
    x += mOriginX;
    y += mOriginY;
    if (!mPixels || x < mClip.left || x >= mClip.right || y < mClip.top || y >= mClip.bottom)
        return;
    uint8_t* p = mPixels + static_cast<std::ptrdiff_t>(y) * mPitch + static_cast<std::ptrdiff_t>(x) * mBytesPerPixel;
    // The lowest byte goes first: 0x112233 at 24 bits is stored as 33, 22, 11.
    for (int i = 0; i < mBytesPerPixel; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

void Canvas2D::PlotPen(int x, int y, uint32_t value, int width)
{
    if (width <= 1)
    {
        Plot(x, y, value);
        return;
    }
    // Width 3 covers offsets -1..1; an even width leans up and left, so 4 covers -2..1.
    const int start = -(width / 2);
    for (int dy = start; dy < start + width; ++dy)
        for (int dx = start; dx < start + width; ++dx)
            Plot(x + dx, y + dy, value);
}

void Canvas2D::SetPixel(int x, int y, uint32_t value)
{
    Plot(x, y, value);
}

void Canvas2D::FillRect(const gfx::Rect& rect, uint32_t value)
{
    // Clipping before the loops avoids walking pixels that Plot would reject. The origin is added
    // for the comparison and taken off again because Plot adds it itself.
    const int left = std::max(rect.left + mOriginX, mClip.left) - mOriginX;
    const int right = std::min(rect.right + mOriginX, mClip.right) - mOriginX;
    const int top = std::max(rect.top + mOriginY, mClip.top) - mOriginY;
    const int bottom = std::min(rect.bottom + mOriginY, mClip.bottom) - mOriginY;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            Plot(x, y, value);
}

void Canvas2D::FrameRect(const gfx::Rect& rect, uint32_t value)
{
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    FillRect({rect.left, rect.top, rect.right, rect.top + 1}, value);
    FillRect({rect.left, rect.bottom - 1, rect.right, rect.bottom}, value);
    // The sides leave out the top and bottom rows, which are already drawn, and vanish for a
    // rectangle one or two pixels high.
    FillRect({rect.left, rect.top + 1, rect.left + 1, rect.bottom - 1}, value);
    FillRect({rect.right - 1, rect.top + 1, rect.right, rect.bottom - 1}, value);
}

void Canvas2D::Segment(int x0, int y0, int x1, int y1, uint32_t value, int width, bool dotted, int& phase)
{
    // Bresenham; a line far off the surface still ends, as every step moves one pixel closer.
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    for (;;)
    {
        if (!dotted || (phase & 1) == 0)
            PlotPen(x0, y0, value, width);
        // The phase counts skipped pixels too, and the caller holds it so that a pattern can
        // continue into another segment.
        ++phase;
        if (x0 == x1 && y0 == y1)
            break;
        const int e2 = 2 * error;
        if (e2 >= dy)
        {
            error += dy;
            x0 += sx;
        }
        if (e2 <= dx)
        {
            error += dx;
            y0 += sy;
        }
    }
}

void Canvas2D::DrawLine(int x0, int y0, int x1, int y1, uint32_t value, int width)
{
    int phase = 0;
    Segment(x0, y0, x1, y1, value, width, false, phase);
}

void Canvas2D::DrawDottedLine(int x0, int y0, int x1, int y1, uint32_t value)
{
    int phase = 0;
    Segment(x0, y0, x1, y1, value, 1, true, phase);
}

void Canvas2D::Polyline(const Point* points, int count, uint32_t value, int width, bool dotted)
{
    if (!points || count < 2)
        return;
    int phase = 0;
    for (int i = 1; i < count; ++i)
    {
        // Both segments at a corner visit its pixel, so the phase steps back by one. A first
        // segment of 4 pixels uses phases 0..3, and the next starts at 3 again, giving the corner
        // the same dot state.
        Segment(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, value, width, dotted, phase);
        // The dot pattern runs on across corners.
        --phase;
    }
}

void Canvas2D::Ellipse(const gfx::Rect& bounds, uint32_t value, bool dotted)
{
    const int w = bounds.right - bounds.left;
    const int h = bounds.bottom - bounds.top;
    if (w <= 0 || h <= 0)
        return;
    // Walks the outline by angle with one step a pixel of circumference; each point is plotted in
    // all four quadrants from the quarter arc, so the outline is symmetric.
    const double a = (w - 1) / 2.0;
    const double b = (h - 1) / 2.0;
    const int steps = std::max(4, static_cast<int>(std::ceil(2.0 * (a + b))));
    int lastX = -1, lastY = -1, phase = 0;
    for (int i = 0; i <= steps; ++i)
    {
        const double t = (3.14159265358979323846 / 2.0) * i / steps;
        // Pixel offsets from the left and top edges of the lower-right quarter, mirrored to the others.
        const int ox = std::clamp(static_cast<int>(std::floor(a + a * std::cos(t) + 0.5)), 0, w - 1);
        const int oy = std::clamp(static_cast<int>(std::floor(b + b * std::sin(t) + 0.5)), 0, h - 1);
        // Neighbouring angles can round to the same pixel; skipping repeats keeps the dots counted
        // by pixel and not by step.
        if (ox == lastX && oy == lastY)
            continue;
        lastX = ox;
        lastY = oy;
        if (dotted && (phase++ & 1))
            continue;
        // For a width of 5, a is 2 and the first offset is 4, mirrored to 0, so the outline
        // touches both edge columns of the rectangle.
        const int right = bounds.left + ox;
        const int left = bounds.left + (w - 1 - ox);
        const int bottom = bounds.top + oy;
        const int top = bounds.top + (h - 1 - oy);
        Plot(right, bottom, value);
        Plot(left, bottom, value);
        Plot(right, top, value);
        Plot(left, top, value);
    }
}
