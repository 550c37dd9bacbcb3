/*
 * Stores a lit vertex as 28 bytes and loads it back, with floats kept as their bit patterns. Words
 * are built byte by byte, so the stored order does not depend on the machine. Write and Read must
 * keep the same field order.
 */
#include "common/renderer/Direct3DLitVertex.h"

#include <cstring>

namespace
{
void PutWord(unsigned char* at, uint32_t word)
{
    at[0] = static_cast<unsigned char>(word & 0xFF);
    at[1] = static_cast<unsigned char>((word >> 8) & 0xFF);
    at[2] = static_cast<unsigned char>((word >> 16) & 0xFF);
    at[3] = static_cast<unsigned char>((word >> 24) & 0xFF);
}

uint32_t GetWord(const unsigned char* at)
{
    // Widened before shifting, since a top byte of 0x80 or more would reach the sign bit of an
    // int.
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

uint32_t BitsOf(float f)
{
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

float FloatOf(uint32_t w)
{
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}
}  // namespace

void Direct3DLitVertex::Write(std::ostream& out) const
{
    unsigned char bytes[28];
    const uint32_t words[7] = {BitsOf(x), BitsOf(y), BitsOf(z), color, specular, BitsOf(u), BitsOf(v)};
    for (int i = 0; i < 7; ++i)
    {
        PutWord(bytes + 4 * i, words[i]);
    }
    out.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

bool Direct3DLitVertex::Read(std::istream& in)
{
    unsigned char bytes[28];
    // Fields are assigned only after all 28 bytes have arrived; reserved keeps its old value.
    if (!in.read(reinterpret_cast<char*>(bytes), sizeof bytes))
    {
        return false;
    }
    x = FloatOf(GetWord(bytes));
    y = FloatOf(GetWord(bytes + 4));
    z = FloatOf(GetWord(bytes + 8));
    color = GetWord(bytes + 12);
    specular = GetWord(bytes + 16);
    u = FloatOf(GetWord(bytes + 20));
    v = FloatOf(GetWord(bytes + 24));
    return true;
}
