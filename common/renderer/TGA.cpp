/*
 * Reads a targa stream into a freshly allocated pixel array. Read checks the header, passes the id
 * field, keeps a colour map if there is one and tests the remaining length before it allocates. It
 * then has DecodeRow fill one row at a time, in file order. The run-length packet state lives in
 * members, because a packet may cross the end of a row. The pixels stay in a local buffer until
 * the last row is decoded, so a failed read leaves no pixels and a size of 0 x 0.
 */
#include "common/renderer/TGA.h"

#include <new>

#include "core/BinaryStream.h"
#include "core/Debugger.h"

using namespace binio;

namespace
{
struct Header
{
    uint8_t idLength = 0;
    uint8_t colorMapType = 0;
    uint8_t imageType = 0;
    uint16_t firstEntry = 0;
    uint16_t colorMapLength = 0;
    uint8_t colorMapEntrySize = 0;
    uint16_t xOrigin = 0;
    uint16_t yOrigin = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t depth = 0;
    uint8_t descriptor = 0;
};

// The fields are read one by one in file order, 18 bytes in all. Copying the whole struct would
// not work, since firstEntry starts at the odd offset 3 in the file and the compiler pads the
// struct.
bool ReadHeader(std::istream& in, Header& h)
{
    return ReadU8(in, h.idLength) && ReadU8(in, h.colorMapType) && ReadU8(in, h.imageType) &&
           ReadU16(in, h.firstEntry) && ReadU16(in, h.colorMapLength) && ReadU8(in, h.colorMapEntrySize) &&
           ReadU16(in, h.xOrigin) && ReadU16(in, h.yOrigin) && ReadU16(in, h.width) &&
           ReadU16(in, h.height) && ReadU8(in, h.depth) && ReadU8(in, h.descriptor);
}

// One file pixel (blue, green, red, alpha) as memory's alpha, blue, green, red.
bool ReadPixel(std::istream& in, uint8_t* out)
{
    uint8_t b[4];
    if (!ReadBytes(in, b, 4))
        return false;
    out[0] = b[3];
    out[1] = b[0];
    out[2] = b[1];
    out[3] = b[2];
    return true;
}
}  // namespace

bool TGA::Read(std::istream& in)
{
    mPixels.reset();
    mWidth = mHeight = 0;
    mPixelKind = 0;
    Header h;
    if (!ReadHeader(in, h))
    {
        LogLine("TGA::Read() : the file ends inside its header");
        return false;
    }
    mBytesPerPixel = h.depth / 8u;
    // Bit 5 of the descriptor set means that the file's first row is the top one.
    mbBottomUp = (h.descriptor & 0x20) == 0;
    if (h.colorMapType >= 2 || h.depth < 8 || h.depth % 8 != 0 || h.depth > 32 || h.descriptor > 63)
    {
        LogLine("TGA::Read() : unsupported header (colour map type ", static_cast<int>(h.colorMapType),
                ", depth ", static_cast<int>(h.depth), ", descriptor ", static_cast<int>(h.descriptor), ")");
        return false;
    }
    uint32_t type = h.imageType;
    // Run-length types are the plain types plus 8, so type 10 becomes 2 here with the flag set.
    mbRunLengthEncoded = type > 8;
    if (mbRunLengthEncoded)
        type -= 8;
    // Every pixel is decoded as four bytes: only 32-bit true colour is read, plain or run-length encoded.
    if (type != 2 || mBytesPerPixel != 4)
    {
        LogLine("TGA::Read() : only 32-bit true-colour images are read (type ", static_cast<int>(h.imageType),
                ", depth ", static_cast<int>(h.depth), ")");
        return false;
    }
    // This limit also bounds the allocation below: 8192 x 8192 x 4 bytes is 256 MiB.
    if (h.width == 0 || h.height == 0 || h.width > kMaxSide || h.height > kMaxSide)
    {
        LogLine("TGA::Read() : unsupported size ", h.width, " x ", h.height);
        return false;
    }
    in.ignore(h.idLength);
    // Reaching the end of the stream in ignore() does not set failbit, so the count is what shows
    // a short id field.
    if (in.gcount() != h.idLength || in.fail())
    {
        LogLine("TGA::Read() : the file ends inside its id field");
        return false;
    }

    mColorMapLength = 0;
    // The pixels never use the map, but its bytes stand before them and have to be consumed. Type
    // 1 with length 0 is refused in the last branch.
    if (h.colorMapLength == 0 && h.colorMapType == 0)
    {
        // no colour map
    }
    else if (h.colorMapLength >= 1 && h.colorMapLength <= 256 && h.firstEntry == 0 &&
             h.colorMapEntrySize == 24)
    {
        for (uint32_t i = 0; i < h.colorMapLength; ++i)
        {
            uint8_t entry[3];
            if (!ReadBytes(in, entry, 3))
            {
                LogLine("TGA::Read() : the file ends inside its colour map");
                return false;
            }
            mColorMap[i][0] = entry[2];
            mColorMap[i][1] = entry[1];
            mColorMap[i][2] = entry[0];
            mColorMap[i][3] = 0;
        }
        mColorMapLength = h.colorMapLength;
    }
    else
    {
        LogLine("TGA::Read() : unsupported colour map (type ", static_cast<int>(h.colorMapType), ", first ",
                h.firstEntry, ", length ", h.colorMapLength, ", entry bits ",
                static_cast<int>(h.colorMapEntrySize), ")");
        return false;
    }

    // The fewest bytes the pixels can take, tested before allocating so that a tiny file cannot
    // claim a huge picture. For 300 pixels that is 1200 bytes plain, or 3 packets and 15 bytes
    // run-length encoded.
    const uint64_t pixelCount = static_cast<uint64_t>(h.width) * h.height;
    // A run-length packet covers at most 128 pixels in five bytes.
    const uint64_t needed = mbRunLengthEncoded ? (pixelCount + 127) / 128 * 5 : pixelCount * 4;
    if (!HasBytes(in, needed))
    {
        LogLine("TGA::Read() : the file is too short for ", h.width, " x ", h.height, " pixels");
        return false;
    }
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[pixelCount * 4]());
    if (!buffer)
    {
        LogLine("TGA::Read() : no memory for ", h.width, " x ", h.height, " pixels");
        return false;
    }
    mWidth = h.width;
    mHeight = h.height;
    mCurrentPacketLength = 0;
    mbRepeatPacket = false;
    for (mCurrentRow = 0; mCurrentRow < mHeight; ++mCurrentRow)
    {
        // In a bottom-up file of 4 rows, file row 0 lands in memory row 3.
        const uint32_t memoryRow = mbBottomUp ? mHeight - 1 - mCurrentRow : mCurrentRow;
        if (!DecodeRow(in, buffer.get() + static_cast<std::size_t>(memoryRow) * mWidth * 4))
        {
            LogLine("TGA::Read() : the file ends at row ", mCurrentRow, " of ", mHeight);
            mWidth = mHeight = 0;
            return false;
        }
    }
    mPixels = std::move(buffer);
    mPixelKind = kTrueColor;
    return true;
}

bool TGA::DecodeRow(std::istream& in, uint8_t* row)
{
    for (mCurrentColumn = 0; mCurrentColumn < mWidth; ++mCurrentColumn)
    {
        uint8_t* out = row + static_cast<std::size_t>(mCurrentColumn) * 4;
        if (!mbRunLengthEncoded)
        {
            if (!ReadPixel(in, out))
                return false;
            continue;
        }
        // A packet left over from the row before goes on into this one.
        if (mCurrentPacketLength == 0)
        {
            uint8_t header = 0;
            if (!ReadU8(in, header))
                return false;
            // The low seven bits hold the pixel count less one and the top bit marks a repeat:
            // 0x83 is one pixel repeated 4 times, 0x03 is 4 separate pixels.
            mCurrentPacketLength = (header & 127u) + 1;
            mbRepeatPacket = (header & 128u) != 0;
            // The repeated pixel is kept in a member, since the rest of the packet may belong to
            // the next call.
            if (mbRepeatPacket && !ReadPixel(in, mRepeatPixel))
                return false;
        }
        if (mbRepeatPacket)
        {
            for (int i = 0; i < 4; ++i)
                out[i] = mRepeatPixel[i];
        }
        else if (!ReadPixel(in, out))
        {
            return false;
        }
        --mCurrentPacketLength;
    }
    return true;
}
