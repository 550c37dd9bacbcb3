// A colour table of 16 or 256 entries that palettised surfaces index into.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/gfx/Result.h"

namespace platform::gfx
{
struct PaletteEntry
{
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t flags = 0;

    friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

// Palette creation flags.
enum PaletteCaps : uint32_t
{
    kPalette4Bit = 0x1,       // 16 entries
    kPalette8Bit = 0x4,       // 256 entries
    kPaletteAllow256 = 0x40,  // entries 0 and 255 may be set too
    kPaletteInitialize = 0x8  // take the given entries
};

class Palette
{
public:
    // A palette of 16 (kPalette4Bit) or 256 (kPalette8Bit) entries, black unless kPaletteInitialize
    // gives at least that many entries.
    static Result Create(uint32_t caps, std::span<const PaletteEntry> entries, std::shared_ptr<Palette>& out);

    uint32_t Caps() const { return mCaps; }
    int Size() const { return static_cast<int>(mEntries.size()); }
    std::span<const PaletteEntry> Entries() const { return mEntries; }

    // Reads or writes `count` entries from `start`; a range outside the palette is refused.
    Result GetEntries(int start, std::span<PaletteEntry> out) const;
    Result SetEntries(int start, std::span<const PaletteEntry> in);

private:
    Palette(uint32_t caps, int size) : mCaps(caps), mEntries(static_cast<std::size_t>(size)) {}

    uint32_t mCaps;
    std::vector<PaletteEntry> mEntries;
};
}  // namespace platform::gfx
