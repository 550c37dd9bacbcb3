#include "common/math/MathStream.h"

#include <cstdint>
#include <cstring>

#include "core/Debugger.h"

void WriteFloats(std::ostream& out, const float* values, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        uint32_t bits;
        std::memcpy(&bits, &values[i], 4);
        const char bytes[4] = {static_cast<char>(bits & 0xff), static_cast<char>((bits >> 8) & 0xff),
                               static_cast<char>((bits >> 16) & 0xff), static_cast<char>(bits >> 24)};
        out.write(bytes, 4);
    }
}

bool ReadFloats(std::istream& in, float* values, std::size_t count)
{
    float read[16];
    if (count > 16)
    {
        LogLine("ReadFloats: too many values asked (", count, ")");
        return false;
    }
    for (std::size_t i = 0; i < count; ++i)
    {
        unsigned char bytes[4];
        if (!in.read(reinterpret_cast<char*>(bytes), 4))
        {
            LogLine("ReadFloats: stream ended after ", i, " of ", count, " values");
            return false;
        }
        const uint32_t bits = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                              (static_cast<uint32_t>(bytes[2]) << 16) |
                              (static_cast<uint32_t>(bytes[3]) << 24);
        std::memcpy(&read[i], &bits, 4);
    }
    std::memcpy(values, read, count * sizeof(float));
    return true;
}

void ReadNumberSkippingPunctuation(std::istream& in, float& value)
{
    if (!in.good() || in.eof())
    {
        return;
    }
    float number;
    while (!(in >> number))
    {
        if (in.eof())
        {
            return;
        }
        in.clear();
        in.ignore(1);
    }
    value = number;
}

void ExpectCloseBracket(std::istream& in, char c)
{
    in >> std::ws;
    if (in.good() && in.peek() == c)
    {
        in.get();
    }
}
