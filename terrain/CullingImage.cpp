/*
 * Builds a complete 8-bit bitmap in memory, headers first, then the grey palette and the padded
 * rows, and hands it over in one write.
 */
#include "terrain/CullingImage.h"

#include <string>

#include "core/ByteOrder.h"
#include "core/Debugger.h"
#include "platform/sys/FileSystem.h"

bool WriteCullingImageBmp(const Filename& name, const uint8_t* pixels, int side)
{
    if (!pixels || side <= 0)
        return false;
    // Rounds up to a multiple of four: side 33 gives rows of 36 bytes.
    const uint32_t rowBytes = (static_cast<uint32_t>(side) + 3u) & ~3u;
    const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(side);
    // 14 bytes of file header, 40 of image header and 256 palette entries of 4 bytes.
    const uint32_t pixelOffset = 54 + 1024;

    std::string out;
    out.reserve(pixelOffset + imageBytes);
    out += "BM";
    AppendU32(out, pixelOffset + imageBytes);
    AppendU32(out, 0);
    AppendU32(out, pixelOffset);
    AppendU32(out, 40);
    AppendI32(out, side);
    // A positive height means bottom-up rows, so row 0 of pixels is the bottom one.
    AppendI32(out, side);
    AppendU16(out, 1);
    AppendU16(out, 8);
    AppendU32(out, 0);
    AppendU32(out, imageBytes);
    AppendI32(out, 1);
    AppendI32(out, 1);
    AppendU32(out, 0);
    AppendU32(out, 0);
    for (int i = 0; i < 256; ++i)
    {
        const char grey = static_cast<char>(i);
        out.append({grey, grey, grey, '\0'});
    }
    for (int y = 0; y < side; ++y)
    {
        out.append(reinterpret_cast<const char*>(pixels) + static_cast<std::size_t>(y) * side,
                   static_cast<std::size_t>(side));
        out.append(rowBytes - static_cast<uint32_t>(side), '\0');
    }
    if (!platform::WriteFileAtomically(name.GetBuffer(), out))
    {
        LogLine("*** couldn't write ", name.GetBuffer());
        return false;
    }
    return true;
}
