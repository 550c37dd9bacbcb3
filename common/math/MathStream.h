// Stream helpers shared by the math types: raw little-endian floats for the binary forms, and the
// forgiving number reader of the text forms.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>

// Writes count floats as 4-byte little-endian IEEE values.
void WriteFloats(std::ostream& out, const float* values, std::size_t count);
// Reads count floats; on a short stream logs it, leaves values unchanged and returns false.
bool ReadFloats(std::istream& in, float* values, std::size_t count);

// Reads one number, skipping any characters that cannot start one. Nothing is read (value
// unchanged) when the stream is not good or at its end.
void ReadNumberSkippingPunctuation(std::istream& in, float& value);
// Skips white space and consumes c when it comes next.
void ExpectCloseBracket(std::istream& in, char c);
