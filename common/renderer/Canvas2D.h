// Lines, dotted lines, polylines, ellipse outlines, rectangle frames and dots drawn straight into the
// pixels of one of our surfaces, cut to a clip rectangle. Used by the panel's maps, lists and the drag
// box. Coordinates are offset by the surface's origin, as blits are.
#pragma once

#include <cstdint>

#include "platform/gfx/SurfaceDesc.h"

class Surface;

class Canvas2D
{
public:
    struct Point
    {
        int x = 0;
        int y = 0;
    };

    // Locks the surface for the canvas's lifetime; a surface that cannot be locked draws nothing.
    explicit Canvas2D(Surface& surface);
    ~Canvas2D();
    Canvas2D(const Canvas2D&) = delete;
    Canvas2D& operator=(const Canvas2D&) = delete;

    bool IsReady() const { return mPixels != nullptr; }
    // Drawing is cut to this rectangle (surface coordinates, before the origin); it never reaches past
    // the surface.
    void SetClip(const platform::gfx::Rect& clip);
    void ResetClip();

    // `value` is a raw pixel value of the surface's format (Surface::ColorToValue).
    void SetPixel(int x, int y, uint32_t value);
    void FillRect(const platform::gfx::Rect& rect, uint32_t value);
    // A one-pixel outline of the rectangle (right and bottom exclusive).
    void FrameRect(const platform::gfx::Rect& rect, uint32_t value);
    // Both ends drawn; `width` above 1 draws a square pen of that side centred on the line.
    void DrawLine(int x0, int y0, int x1, int y1, uint32_t value, int width = 1);
    // Every other pixel along the line, counted from the first end.
    void DrawDottedLine(int x0, int y0, int x1, int y1, uint32_t value);
    // Segments between consecutive points; nothing for fewer than two.
    void Polyline(const Point* points, int count, uint32_t value, int width = 1, bool dotted = false);
    // The outline of the ellipse inscribed in the rectangle (right and bottom exclusive).
    void Ellipse(const platform::gfx::Rect& bounds, uint32_t value, bool dotted = false);

private:
    void Plot(int x, int y, uint32_t value);
    void PlotPen(int x, int y, uint32_t value, int width);
    void Segment(int x0, int y0, int x1, int y1, uint32_t value, int width, bool dotted, int& phase);

    Surface& mSurface;
    uint8_t* mPixels = nullptr;
    int mPitch = 0;
    int mBytesPerPixel = 0;
    int mOriginX = 0;
    int mOriginY = 0;
    platform::gfx::Rect mBounds;
    platform::gfx::Rect mClip;
};
