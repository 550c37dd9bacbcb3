/*
 * Moves floats through binary streams and picks numbers and brackets out of loosely punctuated
 * text.
 */
#include "common/math/MathStream.h"

#include <cstdint>
#include <cstring>

#include "core/BinaryStream.h"
#include "core/Debugger.h"

void WriteFloats(std::ostream& out, const float* values, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        binio::WriteF32(out, values[i]);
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
        if (!binio::ReadF32(in, read[i]))
        {
            LogLine("ReadFloats: stream ended after ", i, " of ", count, " values");
            return false;
        }
    }
    // Values are copied only after the whole read succeeds, so a short stream leaves the caller's
    // array intact.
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
        // A failed extraction blocks further input until the state is cleared, so clear must come
        // before ignore. For ", 4.5" the comma is dropped and the next pass reads 4.5.
        in.clear();
        in.ignore(1);
    }
    value = number;
}

void ExpectCloseBracket(std::istream& in, char c)
{
    in >> std::ws;
    // A different character stays in the stream and raises no error.
    if (in.good() && in.peek() == c)
    {
        in.get();
    }
}
