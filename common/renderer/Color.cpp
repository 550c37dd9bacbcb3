#include "common/renderer/Color.h"

#include "common/math/MathCore.h"

const Color Color::White(255, 255, 255, 255);
const Color Color::Red(255, 0, 0, 255);
const Color Color::Green(0, 255, 0, 255);
const Color Color::Blue(0, 0, 255, 255);
const Color Color::Yellow(255, 255, 0, 255);
const Color Color::Cyan(0, 255, 255, 255);
const Color Color::Magenta(255, 0, 255, 255);
const Color Color::Black(0, 0, 0, 255);

Color Color::Modulate(const Color& other) const
{
    return Color((GetRed() * other.GetRed()) >> 8, (GetGreen() * other.GetGreen()) >> 8,
                 (GetBlue() * other.GetBlue()) >> 8, (GetAlpha() * other.GetAlpha()) >> 8);
}

Color Color::Scale(float f) const
{
    return Color(RoundFloatToInt(static_cast<float>(GetRed()) * f),
                 RoundFloatToInt(static_cast<float>(GetGreen()) * f),
                 RoundFloatToInt(static_cast<float>(GetBlue()) * f), GetAlpha());
}

namespace
{
bool ReadInt32(std::istream& in, int32_t& value)
{
    unsigned char bytes[4];
    if (!in.read(reinterpret_cast<char*>(bytes), 4))
    {
        return false;
    }
    value = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                                 (static_cast<uint32_t>(bytes[2]) << 16) |
                                 (static_cast<uint32_t>(bytes[3]) << 24));
    return true;
}

void WriteInt32(std::ostream& out, int32_t value)
{
    const uint32_t u = static_cast<uint32_t>(value);
    const char bytes[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                           static_cast<char>((u >> 16) & 0xFF), static_cast<char>((u >> 24) & 0xFF)};
    out.write(bytes, 4);
}
}  // namespace

std::istream& Color::Read(std::istream& in, Color& color)
{
    int32_t parts[4];
    for (int32_t& part : parts)
    {
        if (!ReadInt32(in, part))
        {
            return in;
        }
    }
    color.Set(parts[0], parts[1], parts[2], parts[3]);
    return in;
}

std::ostream& Color::Write(std::ostream& out, const Color& color)
{
    WriteInt32(out, color.GetRed());
    WriteInt32(out, color.GetGreen());
    WriteInt32(out, color.GetBlue());
    WriteInt32(out, color.GetAlpha());
    return out;
}
