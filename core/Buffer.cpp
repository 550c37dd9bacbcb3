/*
 * Moves raw fields in and out of a fixed block through one cursor that Write and Read share. A
 * filled buffer therefore has to be rewound before it is read back, and its length taken before
 * that, since GetLength is measured from the cursor.
 */
#include "core/Buffer.h"

#include <bit>
#include <cstring>

#include "core/Debugger.h"

Buffer::Buffer(uint16_t capacity) : capacity(capacity), data(new uint8_t[capacity]()), cursor(data) {}

Buffer::Buffer(const uint8_t* bytes, uint16_t length)
    : ownsData(0), capacity(length), data(const_cast<uint8_t*>(bytes)), cursor(data)
{
}

Buffer::~Buffer()
{
    if (ownsData)
        delete[] data;
}

bool Buffer::Write(uint16_t length, const void* source)
{
    if (!cursor || !source)
        return false;
    if (length > capacity - GetLength())
    {
        LogLine("Buffer: a write of ", length, " bytes does not fit");
        return false;
    }
    std::memcpy(cursor, source, length);
    cursor += length;
    return true;
}

bool Buffer::Read(uint16_t length, void* destination)
{
    if (!cursor || !destination || length > capacity - GetLength())
        return false;
    std::memcpy(destination, cursor, length);
    cursor += length;
    return true;
}

bool Buffer::WriteF32(float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    // Shifting the low byte out first fixes the order on any host: 1.0f has the bits 0x3F800000
    // and goes out as 00 00 80 3F.
    const uint8_t bytes[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                              static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
    return Write(4, bytes);
}
