/*
 * Reads uncompressed 8 and 24-bit bitmaps into memory and writes the held record out again. Read
 * works strictly forward through the stream: headers, any extra header bytes, palette, then
 * pixels, checking each part before the next depends on it. Rows are turned from the file's
 * bottom-up order to top first and stripped of padding. Write performs none of these conversions
 * in reverse, so a Read followed by a Write does not reproduce the row order.
 */
#include "common/renderer/BMPImage.h"

#include <new>

#include "core/BinaryStream.h"
#include "core/Debugger.h"

using namespace binio;

namespace
{
// Fields are read one by one because the compiler pads the structs in memory: the 2-byte type is
// followed by a 4-byte size. The && chain stops at the first short read.
bool ReadHeaders(std::istream& in, BitmapFileHeader& file, BitmapInfoHeader& info)
{
    return ReadU16(in, file.type) && ReadU32(in, file.size) && ReadU16(in, file.reserved1) &&
           ReadU16(in, file.reserved2) && ReadU32(in, file.offBits) && ReadU32(in, info.size) &&
           ReadI32(in, info.width) && ReadI32(in, info.height) && ReadU16(in, info.planes) &&
           ReadU16(in, info.bitCount) && ReadU32(in, info.compression) && ReadU32(in, info.sizeImage) &&
           ReadI32(in, info.xPelsPerMeter) && ReadI32(in, info.yPelsPerMeter) && ReadU32(in, info.clrUsed) &&
           ReadU32(in, info.clrImportant);
}
}  // namespace

uint32_t BMPImage::Read(std::istream& in)
{
    // Cleared first so that every early return leaves it false; by then the headers or palette may
    // already hold values from the failed file.
    loaded = false;
    if (!in || in.peek() == std::char_traits<char>::eof())
    {
        LogLine("BMPImage::Read() : the file is empty or cannot be read");
        return kBadStream;
    }
    if (!ReadHeaders(in, fileHeader, infoHeader))
    {
        LogLine("BMPImage::Read() : the file ends inside its headers");
        return kBadStream;
    }
    if (infoHeader.planes != 1)
    {
        LogLine("BMPImage::Read() : ", infoHeader.planes, " planes (1 expected)");
        return kBadStream;
    }
    if (infoHeader.bitCount != 8 && infoHeader.bitCount != 24)
    {
        LogLine("BMPImage::Read() : ", infoHeader.bitCount, " bits per pixel (8 or 24 expected)");
        return kBadBitCount;
    }
    if (infoHeader.compression != 0)
    {
        LogLine("BMPImage::Read() : compressed bitmaps are not read (compression ", infoHeader.compression,
                ")");
        return kCompressed;
    }
    const int32_t width = infoHeader.width;
    const int32_t height = infoHeader.height;
    // The upper limit also keeps the 32-bit sums below from overflowing: 8192 · 3 · 8192 is about
    // 201 million.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
    {
        LogLine("BMPImage::Read() : unsupported size ", width, " x ", height);
        return kBadSize;
    }
    // More entries would overrun the fixed palette array.
    if (infoHeader.bitCount == 8 && infoHeader.clrUsed > 256)
    {
        LogLine("BMPImage::Read() : ", infoHeader.clrUsed, " palette colours (at most 256)");
        return kBadSize;
    }

    // Later header versions add fields after the first 40 bytes; the palette and pixels follow them.
    if (infoHeader.size < 40 || infoHeader.size > kMaxInfoHeader)
    {
        LogLine("BMPImage::Read() : unsupported info header of ", infoHeader.size, " bytes");
        return kBadSize;
    }
    if (infoHeader.size > 40)
    {
        const std::streamsize extra = static_cast<std::streamsize>(infoHeader.size - 40);
        in.ignore(extra);
        // Running out of data in ignore sets only the eof flag, so the count must be compared as
        // well.
        if (in.gcount() != extra || in.fail())
        {
            LogLine("BMPImage::Read() : the file ends inside its headers");
            return kBadStream;
        }
    }

    const uint32_t bytesPerPixel = infoHeader.bitCount == 8 ? 1u : 3u;
    // A zero size is allowed for uncompressed bitmaps. The value filled in exceeds the packed size
    // when the width is not a multiple of 4, which makes the padding test below come out true: a
    // 24-bit row of 5 pixels counts 8 · 3 = 24 bytes against 15.
    if (infoHeader.sizeImage == 0)
    {
        infoHeader.sizeImage = ((static_cast<uint32_t>(width) + 3u) & ~3u) * static_cast<uint32_t>(height) *
                               (bytesPerPixel == 3 ? 3u : 1u);
    }

    colorCount = 0;
    if (infoHeader.bitCount == 8)
    {
        // Zero colours used means the full table of 256.
        const int32_t count = infoHeader.clrUsed == 0 ? 256 : static_cast<int32_t>(infoHeader.clrUsed);
        if (!ReadBytes(in, palette, static_cast<std::size_t>(count) * 4))
        {
            LogLine("BMPImage::Read() : the file ends inside its palette");
            return kBadStream;
        }
        colorCount = count;
    }

    const uint32_t rowBytes = static_cast<uint32_t>(width) * bytesPerPixel;
    // The outer remainder turns 4 into 0 for rows already aligned: 15 bytes need 1, 16 need none.
    const uint32_t padding = (4u - rowBytes % 4u) % 4u;
    // Some files store rows without padding, and the image size tells them apart. For 8 bits at 5
    // x 2, a size of 10 gives 5 bytes a row, so nothing is skipped; 16 gives 8, so padding is
    // skipped.
    const bool skipPadding = infoHeader.sizeImage / static_cast<uint32_t>(height) > rowBytes;
    // The last row needs no padding after it.
    const uint64_t needed =
        static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(height) +
        (skipPadding ? static_cast<uint64_t>(padding) * static_cast<uint64_t>(height - 1) : 0);
    // Checked before allocating, so a short file cannot cause a large allocation.
    if (!HasBytes(in, needed))
    {
        LogLine("BMPImage::Read() : the file is too short for ", width, " x ", height, " pixels");
        return kBadStream;
    }

    // Frees the previous image first, so both are not held at once; if a later step fails, pixels
    // stays empty.
    pixels.reset();
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow)
                                          uint8_t[static_cast<std::size_t>(rowBytes) * height]);
    if (!buffer)
    {
        LogLine("BMPImage::Read() : no memory for ", width, " x ", height, " pixels");
        return kNoMemory;
    }
    for (int32_t i = 0; i < height; ++i)
    {
        // The file's first row is the bottom one: with height 3, row 0 of the file lands at index
        // 2.
        uint8_t* row = buffer.get() + static_cast<std::size_t>(height - 1 - i) * rowBytes;
        if (!ReadBytes(in, row, rowBytes))
        {
            LogLine("BMPImage::Read() : the file ends at row ", i, " of ", height);
            return kBadStream;
        }
        // The result is not checked, because the last row may end the file without its padding.
        if (skipPadding && padding != 0)
            in.ignore(padding);
    }
    // Handed over only when every row has been read, so a partial image is never exposed.
    pixels = std::move(buffer);
    loaded = true;
    return kOk;
}

uint32_t BMPImage::Write(std::ostream& out) const
{
    if (!out)
        return kBadStream;
    WriteU16(out, fileHeader.type);
    WriteU32(out, fileHeader.size);
    WriteU16(out, fileHeader.reserved1);
    WriteU16(out, fileHeader.reserved2);
    WriteU32(out, fileHeader.offBits);
    WriteU32(out, infoHeader.size);
    // The cast keeps the bit pattern, so a negative value is written as the same four bytes.
    WriteU32(out, static_cast<uint32_t>(infoHeader.width));
    WriteU32(out, static_cast<uint32_t>(infoHeader.height));
    WriteU16(out, infoHeader.planes);
    WriteU16(out, infoHeader.bitCount);
    WriteU32(out, infoHeader.compression);
    WriteU32(out, infoHeader.sizeImage);
    WriteU32(out, static_cast<uint32_t>(infoHeader.xPelsPerMeter));
    WriteU32(out, static_cast<uint32_t>(infoHeader.yPelsPerMeter));
    WriteU32(out, infoHeader.clrUsed);
    WriteU32(out, infoHeader.clrImportant);
    if (infoHeader.bitCount == 8)
    {
        // colorCount is a public field, so it is clamped to the size of the palette array.
        const int32_t count = colorCount < 0 ? 0 : (colorCount > 256 ? 256 : colorCount);
        out.write(reinterpret_cast<const char*>(palette), static_cast<std::streamsize>(count) * 4);
    }
    // Without pixels only the headers and any palette are written, and that still counts as
    // success.
    if (pixels && infoHeader.width > 0 && infoHeader.height > 0)
    {
        const std::size_t bytes = static_cast<std::size_t>(infoHeader.width) *
                                  static_cast<std::size_t>(infoHeader.height) *
                                  static_cast<std::size_t>(BytesPerPixel());
        out.write(reinterpret_cast<const char*>(pixels.get()), static_cast<std::streamsize>(bytes));
    }
    // One test at the end is enough, because a stream that has failed ignores further writes and
    // stays failed.
    return out ? kOk : kBadStream;
}
