/*
 * Places the source rectangle in target pixels, intersects it with the target and blits what
 * remains. Both rectangles are trimmed by the same amounts, so the picture is never scaled.
 */
#include "common/renderer/ClippedBlit.h"

#include <algorithm>

namespace gfx = platform::gfx;

bool BlitClipped(Surface& source, const gfx::Rect& from, Surface& target, int x, int y)
{
    if (!source.mSurface || !target.mSurface || from.Width() <= 0 || from.Height() <= 0)
    {
        return false;
    }
    // Where the rectangle lands, in the target's own pixels.
    const long left = static_cast<long>(x) + target.mOriginX;
    const long top = static_cast<long>(y) + target.mOriginY;
    const long right = left + from.Width();
    const long bottom = top + from.Height();
    const long visibleLeft = std::max(left, 0L);
    const long visibleTop = std::max(top, 0L);
    const long visibleRight = std::min(right, static_cast<long>(target.mSurface->Width()));
    const long visibleBottom = std::min(bottom, static_cast<long>(target.mSurface->Height()));
    if (visibleLeft >= visibleRight || visibleTop >= visibleBottom)
    {
        return false;
    }
    // Each side moves in by what was cut there. A rectangle 0..10 placed at x = -3 with origin 0
    // covers -3..7, so source columns 3..10 go to target columns 0..7.
    const gfx::Rect part{from.left + static_cast<int>(visibleLeft - left),
                         from.top + static_cast<int>(visibleTop - top),
                         from.right - static_cast<int>(right - visibleRight),
                         from.bottom - static_cast<int>(bottom - visibleBottom)};
    // The blit adds the target's origin back.
    const gfx::Rect onto{
        static_cast<int>(visibleLeft - target.mOriginX), static_cast<int>(visibleTop - target.mOriginY),
        static_cast<int>(visibleRight - target.mOriginX), static_cast<int>(visibleBottom - target.mOriginY)};
    return source.BlitFromRectToRect(part, target, onto, Surface::kBlitPlain);
}
