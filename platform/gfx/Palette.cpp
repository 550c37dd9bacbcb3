/*
 * Creates palettes and copies ranges of entries in or out, checking each range before anything is
 * touched.
 */
#include "platform/gfx/Palette.h"

#include <algorithm>

namespace platform::gfx
{
Result Palette::Create(uint32_t caps, std::span<const PaletteEntry> entries, std::shared_ptr<Palette>& out)
{
    out.reset();
    const bool four = (caps & kPalette4Bit) != 0;
    const bool eight = (caps & kPalette8Bit) != 0;
    // Exactly one of the two size flags must be given; both or neither is refused, and `out` stays
    // null.
    if (four == eight)
        return Result::InvalidParams;
    const int size = eight ? 256 : 16;
    std::shared_ptr<Palette> palette(new Palette(caps, size));
    if (caps & kPaletteInitialize)
    {
        // Extra entries are ignored, but too few fail the whole creation.
        if (entries.size() < static_cast<std::size_t>(size))
            return Result::InvalidParams;
        std::copy_n(entries.begin(), size, palette->mEntries.begin());
    }
    out = std::move(palette);
    return Result::Ok;
}

Result Palette::GetEntries(int start, std::span<PaletteEntry> out) const
{
    // Testing `start` first keeps the subtraction from going negative. With 16 entries, start 14
    // takes at most 2, and start 16 only an empty span.
    if (start < 0 || start > Size() || out.size() > static_cast<std::size_t>(Size() - start))
        return Result::InvalidParams;
    std::copy_n(mEntries.begin() + start, out.size(), out.begin());
    return Result::Ok;
}

Result Palette::SetEntries(int start, std::span<const PaletteEntry> in)
{
    if (start < 0 || start > Size() || in.size() > static_cast<std::size_t>(Size() - start))
        return Result::InvalidParams;
    std::copy(in.begin(), in.end(), mEntries.begin() + start);
    return Result::Ok;
}
}  // namespace platform::gfx
