/*
 * Packs message fields into one growing byte block and unpacks them again. Writers pass through
 * Reserve and Append at mLength, readers through Take at mRead, and the two positions move
 * independently. The vector's size is the capacity, not the message length, so bytes past mLength
 * are leftovers. Fields carry no type marks: a reader must ask for them in the order and widths in
 * which they were written.
 */
#include "net/CommBuffer.h"

#include <cstring>

namespace net
{
CommBuffer::CommBuffer() : mBytes(kInitialCapacity) {}

void CommBuffer::Assign(const uint8_t* bytes, uint16_t length)
{
    if (mBytes.size() < length)
        mBytes.resize(length);
    if (length)
        std::memcpy(mBytes.data(), bytes, length);
    mLength = length;
    mRead = 0;
    mbError = false;
}

void CommBuffer::Clear()
{
    // The block keeps its size, so a reused buffer need not grow again.
    mLength = 0;
    mRead = 0;
    mbError = false;
}

void CommBuffer::Rewind()
{
    mRead = 0;
    mbError = false;
}

bool CommBuffer::Reserve(uint32_t count)
{
    // Subtracting from the limit avoids a sum that could wrap: at length 65530 a count of 5 passes
    // and 6 is refused.
    if (count > kMaxLength - mLength)
        return false;
    const uint32_t capacity = static_cast<uint32_t>(mBytes.size());
    if (capacity - mLength >= count)
        return true;
    // The block at least doubles, which keeps repeated small writes cheap. With 60 of 64 bytes
    // used, 10 more make it 128; 100 more make it 64 + 164 = 228.
    uint32_t growth = count < capacity ? capacity : count + capacity;
    if (growth < kInitialCapacity)
        growth = kInitialCapacity;
    mBytes.resize(capacity + growth);
    return true;
}

bool CommBuffer::Append(const void* bytes, uint32_t count)
{
    if (!Reserve(count))
        return false;
    if (count)
        std::memcpy(mBytes.data() + mLength, bytes, count);
    mLength += count;
    return true;
}

bool CommBuffer::WriteU8(uint8_t value)
{
    return Append(&value, 1);
}

bool CommBuffer::WriteU16(uint16_t value)
{
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    return Append(bytes, 2);
}

bool CommBuffer::WriteU32(uint32_t value)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return Append(bytes, 4);
}

bool CommBuffer::WriteString(const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    // Room for the length and the text is checked together, so a refused string leaves no lone
    // length behind. In an empty buffer 65533 characters just fit.
    if (length > 0xFFFF || !Reserve(static_cast<uint32_t>(2 + length)))
        return false;
    return WriteU16(static_cast<uint16_t>(length)) && Append(text, static_cast<uint32_t>(length));
}

bool CommBuffer::WriteString(const std::string& text)
{
    if (text.size() > 0xFFFF || !Reserve(static_cast<uint32_t>(2 + text.size())))
        return false;
    return WriteU16(static_cast<uint16_t>(text.size())) && Append(text.data(), static_cast<uint32_t>(text.size()));
}

bool CommBuffer::WriteBytes(const uint8_t* bytes, uint16_t length)
{
    if (length && !bytes)
        return false;
    // The whole field is one request, so the block grows once.
    if (!Reserve(2u + length))
        return false;
    return WriteU16(length) && Append(bytes, length);
}

bool CommBuffer::Take(void* destination, uint32_t count)
{
    // A failed read moves nothing and leaves the destination untouched. Later reads fail too until
    // Assign, Clear or Rewind resets the flag, so several fields can be read before one check.
    if (mbError || mRead >= mLength || mLength - mRead < count)
    {
        mbError = true;
        return false;
    }
    std::memcpy(destination, mBytes.data() + mRead, count);
    mRead += count;
    return true;
}

bool CommBuffer::ReadBool(bool& value)
{
    uint8_t byte = 0;
    if (!Take(&byte, 1))
        return false;
    value = byte != 0;
    return true;
}

bool CommBuffer::ReadU8(uint8_t& value)
{
    return Take(&value, 1);
}

bool CommBuffer::ReadU16(uint16_t& value)
{
    uint8_t bytes[2];
    if (!Take(bytes, 2))
        return false;
    value = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    return true;
}

bool CommBuffer::ReadU32(uint32_t& value)
{
    uint8_t bytes[4];
    if (!Take(bytes, 4))
        return false;
    // Each byte is widened first: it would otherwise promote to int, and a top byte of 0x80 or
    // more would shift into the sign bit.
    value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
            (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return true;
}

bool CommBuffer::ReadString(std::string& text, uint16_t maxLength)
{
    uint16_t length = 0;
    if (!ReadU16(length))
        return false;
    // The length is already consumed here, so mRead stays behind it on failure; the error flag
    // stops later reads from taking the text as fields.
    if (length > maxLength || mLength - mRead < length)
    {
        mbError = true;
        return false;
    }
    text.assign(reinterpret_cast<const char*>(mBytes.data() + mRead), length);
    mRead += length;
    return true;
}

bool CommBuffer::ReadBytes(uint8_t* destination, uint16_t capacity, uint16_t& length)
{
    // Cleared first, so a failed read reports no bytes.
    length = 0;
    uint16_t size = 0;
    if (!ReadU16(size))
        return false;
    if (size > capacity || mLength - mRead < size)
    {
        mbError = true;
        return false;
    }
    if (size)
        std::memcpy(destination, mBytes.data() + mRead, size);
    mRead += size;
    length = size;
    return true;
}
}  // namespace net
