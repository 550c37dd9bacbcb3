/*
 * Defines the named colours, colour arithmetic and a binary form of four 32-bit integers in the
 * order red, green, blue, alpha, which Read and Write must share.
 */
#include "common/renderer/Color.h"

#include "common/math/MathCore.h"
#include "core/BinaryStream.h"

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
    // Shifting by 8 divides by 256, not 255, so white times white gives 65025 >> 8 = 254, slightly
    // darker.
    return Color((GetRed() * other.GetRed()) >> 8, (GetGreen() * other.GetGreen()) >> 8,
                 (GetBlue() * other.GetBlue()) >> 8, (GetAlpha() * other.GetAlpha()) >> 8);
}

Color Color::Scale(float f) const
{
    // Alpha is passed on unscaled, so only the brightness changes.
    return Color(RoundFloatToInt(static_cast<float>(GetRed()) * f),
                 RoundFloatToInt(static_cast<float>(GetGreen()) * f),
                 RoundFloatToInt(static_cast<float>(GetBlue()) * f), GetAlpha());
}

std::istream& Color::Read(std::istream& in, Color& color)
{
    // The parts are gathered first, so a read that fails midway leaves the colour untouched.
    int32_t parts[4];
    for (int32_t& part : parts)
    {
        if (!binio::ReadI32(in, part))
        {
            return in;
        }
    }
    color.Set(parts[0], parts[1], parts[2], parts[3]);
    return in;
}

std::ostream& Color::Write(std::ostream& out, const Color& color)
{
    binio::WriteI32(out, color.GetRed());
    binio::WriteI32(out, color.GetGreen());
    binio::WriteI32(out, color.GetBlue());
    binio::WriteI32(out, color.GetAlpha());
    return out;
}
