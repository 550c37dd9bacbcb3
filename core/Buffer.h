// A game message: a block of raw little-endian fields behind a type byte, written and read
// through one cursor.
#pragma once

#include <cstdint>

class Buffer
{
public:
    explicit Buffer(uint16_t capacity);
    // A view of bytes that stay the caller's, for reading.
    Buffer(const uint8_t* bytes, uint16_t length);
    virtual ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // Copies bytes at the cursor and moves it on; a write past the capacity is refused (false).
    bool Write(uint16_t length, const void* source);
    // Copies bytes from the cursor and moves it on; false when fewer are left.
    bool Read(uint16_t length, void* destination);
    bool WriteU8(uint8_t value) { return Write(1, &value); }
    bool WriteF32(float value);

    void Rewind() { cursor = data; }
    // Bytes from the start to the cursor.
    uint16_t GetLength() const { return static_cast<uint16_t>(cursor - data); }
    const uint8_t* GetData() const { return data; }

    uint8_t ownsData = 1;
    uint16_t capacity;
    uint8_t* data;
    uint8_t* cursor;
};
