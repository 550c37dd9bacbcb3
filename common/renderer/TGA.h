// A targa image of 32-bit true-colour pixels, plain or run-length encoded, decoded to rows top first.
// Each pixel is held as the file's blue, green, red, alpha word rotated left by 8 (alpha, blue, green, red
// in memory order).
#pragma once

#include <cstdint>
#include <istream>
#include <memory>

class TGA
{
public:
    static constexpr uint32_t kTrueColor = 3;
    static constexpr uint32_t kMaxSide = 8192;

    TGA() = default;
    virtual ~TGA() = default;
    TGA(const TGA&) = delete;
    TGA& operator=(const TGA&) = delete;

    bool Read(std::istream& in);

    std::unique_ptr<uint8_t[]> mPixels;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    uint32_t mPixelKind = 0;
    uint32_t mCurrentRow = 0;
    uint32_t mCurrentColumn = 0;
    uint32_t mCurrentPacketLength = 0;
    uint32_t mBytesPerPixel = 0;
    bool mbRunLengthEncoded = false;
    bool mbBottomUp = false;
    uint8_t mColorMap[256][4] = {};
    uint32_t mColorMapLength = 0;

private:
    // Decodes one row; a run-length packet may carry on into the next row. False on a short file.
    bool DecodeRow(std::istream& in, uint8_t* row);

    bool mbRepeatPacket = false;
    uint8_t mRepeatPixel[4] = {};
};
