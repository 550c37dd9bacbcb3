// Unscaled blits of a part of a surface that may reach past the target's edges: the part that lands on
// the target is drawn, the rest is cut off (a plain blit would refuse the whole rectangle).
#pragma once

#include "common/renderer/Surface.h"
#include "platform/gfx/SurfaceDesc.h"

// Draws `from` of `source` with its top-left corner at (x, y) of `target` (offset by the target's
// origin), with the source's colour key when it has one. False when nothing lands on the target or the
// blit fails.
bool BlitClipped(Surface& source, const platform::gfx::Rect& from, Surface& target, int x, int y);
