// Little-endian fields read from a file held in memory. Every read checks what is left first, so a short
// or lying file ends in a failed read (the cursor then stays where it was), never in a read past the end.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/String.h"

class ByteCursor
{
public:
    explicit ByteCursor(std::string_view bytes, std::size_t base = 0) : mBytes(bytes), mBase(base) {}

    std::size_t Remaining() const { return mBytes.size() - mOffset; }
    bool AtEnd() const { return mOffset == mBytes.size(); }
    // Offset from the start of the file (for log lines).
    std::size_t FileOffset() const { return mBase + mOffset; }

    bool Skip(std::size_t count)
    {
        if (count > Remaining())
            return false;
        mOffset += count;
        return true;
    }

    bool ReadBytes(void* out, std::size_t count)
    {
        if (count > Remaining())
            return false;
        std::memcpy(out, mBytes.data() + mOffset, count);
        mOffset += count;
        return true;
    }

    bool ReadU8(uint8_t& out) { return ReadBytes(&out, 1); }

    bool ReadU16(uint16_t& out)
    {
        uint8_t b[2];
        if (!ReadBytes(b, 2))
            return false;
        out = static_cast<uint16_t>(b[0] | (b[1] << 8));
        return true;
    }

    bool ReadU32(uint32_t& out)
    {
        uint8_t b[4];
        if (!ReadBytes(b, 4))
            return false;
        out = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
              (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
        return true;
    }

    bool ReadI32(int32_t& out)
    {
        uint32_t value = 0;
        if (!ReadU32(value))
            return false;
        out = static_cast<int32_t>(value);
        return true;
    }

    bool ReadF32(float& out)
    {
        uint32_t value = 0;
        if (!ReadU32(value))
            return false;
        out = std::bit_cast<float>(value);
        return true;
    }

    // Text up to a NUL that lies within the bytes left (the NUL is consumed); false without one.
    bool ReadZString(std::string& out)
    {
        const void* nul = std::memchr(mBytes.data() + mOffset, '\0', Remaining());
        if (!nul)
            return false;
        const std::size_t length = static_cast<const char*>(nul) - (mBytes.data() + mOffset);
        out.assign(mBytes.data() + mOffset, length);
        mOffset += length + 1;
        return true;
    }

    // The String binary form: u32 byte count, then that many bytes holding the text and a NUL (a count
    // of 0 is the empty string). False for a count past the end or bytes without a NUL.
    bool ReadStoredString(String& out)
    {
        const std::size_t start = mOffset;
        uint32_t count = 0;
        if (!ReadU32(count))
            return false;
        if (count == 0)
        {
            out = "";
            return true;
        }
        if (count > Remaining() || !std::memchr(mBytes.data() + mOffset, '\0', count))
        {
            mOffset = start;
            return false;
        }
        out = mBytes.data() + mOffset;
        mOffset += count;
        return true;
    }

    // A cursor over the next `count` bytes (at most what is left); this one moves past them.
    ByteCursor Take(std::size_t count)
    {
        if (count > Remaining())
            count = Remaining();
        ByteCursor part(mBytes.substr(mOffset, count), mBase + mOffset);
        mOffset += count;
        return part;
    }

private:
    std::string_view mBytes;
    std::size_t mBase = 0;
    std::size_t mOffset = 0;
};
