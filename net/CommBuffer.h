// The bytes of one network message: little-endian fields written at the end and read from a read
// position. Every read is checked against what is left; the first failed read sets a sticky error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace net
{
class CommBuffer
{
public:
    static constexpr uint32_t kInitialCapacity = 64;
    static constexpr uint32_t kMaxLength = 65535;

    CommBuffer();

    // Replaces the contents with a copy of the bytes; read position 0, error clear.
    void Assign(const uint8_t* bytes, uint16_t length);
    void Clear();
    void Rewind();

    // Writers: false, with nothing written, when the field would take the length past 65535.
    bool WriteU8(uint8_t value);
    bool WriteU16(uint16_t value);
    bool WriteU32(uint32_t value);
    // A u16 length, then the characters without a terminator; null writes length 0.
    bool WriteString(const char* text);
    bool WriteString(const std::string& text);
    // A u16 length, then the bytes; a nonzero length without bytes fails.
    bool WriteBytes(const uint8_t* bytes, uint16_t length);

    bool ReadBool(bool& value);
    bool ReadU8(uint8_t& value);
    bool ReadU16(uint16_t& value);
    bool ReadU32(uint32_t& value);
    // A string of at most `maxLength` characters; a longer one fails and sets the error.
    bool ReadString(std::string& text, uint16_t maxLength = 0xFFFF);
    // A byte block into the caller's storage of `capacity` bytes; a longer block fails.
    bool ReadBytes(uint8_t* destination, uint16_t capacity, uint16_t& length);

    const uint8_t* Data() const { return mBytes.data(); }
    uint16_t Length() const { return static_cast<uint16_t>(mLength); }
    uint32_t Capacity() const { return static_cast<uint32_t>(mBytes.size()); }
    uint16_t ReadPosition() const { return static_cast<uint16_t>(mRead); }
    uint16_t Remaining() const { return static_cast<uint16_t>(mLength - mRead); }
    bool HasError() const { return mbError; }

private:
    bool Reserve(uint32_t count);
    bool Append(const void* bytes, uint32_t count);
    bool Take(void* destination, uint32_t count);

    std::vector<uint8_t> mBytes;
    uint32_t mLength = 0;
    uint32_t mRead = 0;
    bool mbError = false;
};
}  // namespace net
