/*
 * Turns numbers, vectors and texts into bytes on a Buffer and back. Signed integers and floats
 * travel as the bits of a 32-bit word, so the numeric fields all end in WriteU32 or ReadU32.
 * Nothing in the bytes names a field, so a reader must ask for the fields in the order they were
 * written.
 */
#include "world/ThingCursor.h"

#include <bit>
#include <cstring>

#include "core/Buffer.h"
#include "world/ThingMessage.h"

namespace thingio
{
bool WriteU32(Buffer& cursor, uint32_t value)
{
    // Shifts put the low byte first whatever the machine's own order: 0x01020304 goes out as 04 03
    // 02 01.
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    return cursor.Write(4, bytes);
}

bool WriteI32(Buffer& cursor, int32_t value)
{
    return WriteU32(cursor, static_cast<uint32_t>(value));
}

bool WriteF32(Buffer& cursor, float value)
{
    return WriteU32(cursor, std::bit_cast<uint32_t>(value));
}

bool WriteVector3(Buffer& cursor, const Vector3& value)
{
    // Room for all three floats is checked up front; otherwise a short buffer could take x and y
    // and then refuse z.
    if (!cursor.cursor || cursor.capacity - cursor.GetLength() < 12)
        return false;
    return WriteF32(cursor, value.x) && WriteF32(cursor, value.y) && WriteF32(cursor, value.z);
}

bool WriteText(Buffer& cursor, const String& text)
{
    const char* chars = text.CStr();
    // The NUL is counted, so "abc" needs 4 bytes and an empty text 1.
    const std::size_t length = std::strlen(chars) + 1;
    if (!cursor.cursor || length > static_cast<std::size_t>(cursor.capacity - cursor.GetLength()))
        return false;
    return cursor.Write(static_cast<uint16_t>(length), chars);
}

bool ReadU32(Buffer& cursor, uint32_t& value)
{
    uint8_t bytes[4];
    if (!cursor.Read(4, bytes))
        return false;
    value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
            (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return true;
}

bool ReadI32(Buffer& cursor, int32_t& value)
{
    uint32_t word = 0;
    if (!ReadU32(cursor, word))
        return false;
    value = static_cast<int32_t>(word);
    return true;
}

bool ReadF32(Buffer& cursor, float& value)
{
    uint32_t word = 0;
    if (!ReadU32(cursor, word))
        return false;
    value = std::bit_cast<float>(word);
    return true;
}

bool ReadVector3(Buffer& cursor, Vector3& value)
{
    if (!cursor.cursor || cursor.capacity - cursor.GetLength() < 12)
        return false;
    // Read into a local, so the caller's vector keeps its old value when a read fails.
    Vector3 read(0.0f, 0.0f, 0.0f);
    if (!ReadF32(cursor, read.x) || !ReadF32(cursor, read.y) || !ReadF32(cursor, read.z))
        return false;
    value = read;
    return true;
}

bool ReadText(Buffer& cursor, String& text)
{
    if (!cursor.cursor)
        return false;
    const std::size_t left = static_cast<std::size_t>(cursor.capacity - cursor.GetLength());
    // The search is bounded by the bytes left; the assignment below relies on the NUL it finds to
    // stop inside the buffer.
    const void* end = std::memchr(cursor.cursor, 0, left);
    if (!end)
        return false;
    text = reinterpret_cast<const char*>(cursor.cursor);
    cursor.cursor = static_cast<uint8_t*>(const_cast<void*>(end)) + 1;
    return true;
}

Buffer* StateToWrite(uint32_t message, void* payload)
{
    // The cast waits for the message number, because other messages carry integers or other
    // pointers in the same payload.
    return IsStateWrite(message) ? static_cast<Buffer*>(payload) : nullptr;
}

Buffer* StateToRead(uint32_t message, void* payload)
{
    return IsStateRead(message) ? static_cast<Buffer*>(payload) : nullptr;
}
}  // namespace thingio
