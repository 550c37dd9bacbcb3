/*
 * Copies each presented frame and its palette into its own buffers, so the picture can be read
 * after the caller's pixels change.
 */
#include "platform/gfx/NullPresenter.h"

#include <algorithm>
#include <cstring>

namespace platform::gfx
{
NullPresenter::NullPresenter(Size client, Size desktop) : mClient(client), mDesktop(desktop) {}

void NullPresenter::Present(const PixelView& frame)
{
    ++mPresentCount;
    // Rounded up to whole bytes: five 4-bit pixels take (20 + 7) / 8 = 3.
    const int rowBytes = (frame.width * BitsPerPixel(frame.format) + 7) / 8;
    // Same-sized frames reuse the buffers: presenting allocates nothing in steady state.
    mPixels.resize(static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(std::max(frame.height, 0)));
    for (int y = 0; y < frame.height; ++y)
        std::memcpy(mPixels.data() + static_cast<std::size_t>(y) * rowBytes, frame.Row(y), rowBytes);
    mPalette.assign(frame.palette.begin(), frame.palette.end());
    // Rebuilt after both buffers are filled, as resizing may move them. The next Present
    // overwrites what earlier views show.
    mFrame = PixelView{mPixels.data(), rowBytes, frame.width, frame.height, frame.format, mPalette};
}

PixelView NullPresenter::LastFrame()
{
    return mFrame;
}
}  // namespace platform::gfx
