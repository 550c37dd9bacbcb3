// Game messages as a joining machine puts them on the wire, built byte by byte for peers of the tests'
// own, and the fields read back from what the host sends.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace nettest
{
using Bytes = std::vector<uint8_t>;

template <typename T>
void Put(Bytes& bytes, T value)
{
    const auto* raw = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

inline void PutText(Bytes& bytes, const std::string& text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
}

template <typename T>
T Get(const Bytes& bytes, size_t offset)
{
    T value{};
    if (offset + sizeof(T) <= bytes.size())
        std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

inline Bytes Join(const std::string& name)
{
    Bytes bytes{18};
    PutText(bytes, name);
    return bytes;
}

inline Bytes Rename(int16_t player, const std::string& name)
{
    Bytes bytes{26};
    Put<int16_t>(bytes, player);
    PutText(bytes, name);
    return bytes;
}

inline Bytes Chat(int16_t player, const std::string& text)
{
    Bytes bytes{16};
    Put<int16_t>(bytes, player);
    PutText(bytes, text);
    return bytes;
}

// Message 80: where the thing is and how fast it goes.
inline Bytes MoveUpdate(uint32_t id, float x, float y, float z, float vx = 0.0f)
{
    Bytes bytes{80};
    Put<uint32_t>(bytes, id);
    for (float value : {x, y, z, vx, 0.0f, 0.0f})
        Put<float>(bytes, value);
    return bytes;
}

// Message 77: a thing message with its value.
inline Bytes ThingMessageBytes(uint32_t id, uint32_t message, uint32_t payload)
{
    Bytes bytes{77};
    for (uint32_t field : {id, message, payload, 0u})
        Put<uint32_t>(bytes, field);
    return bytes;
}

// The message a joining machine sends for every other machine.
inline Bytes ForAll(const Bytes& inner)
{
    Bytes bytes{33};
    bytes.insert(bytes.end(), inner.begin(), inner.end());
    return bytes;
}
}  // namespace nettest
