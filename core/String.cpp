/*
 * Keeps 8-bit text in one owned heap block whose capacity counts bytes including the NUL; a null
 * block and capacity 0 go together. Assignment ends in Assign, and both += and + end in Append;
 * each reuses the block when the text fits and otherwise fills a fresh one before deleting the
 * old. WriteString and ReadString move the block through a stream, not just the text.
 */
#include "core/String.h"

#include <cctype>
#include <cstring>
#include <istream>
#include <ostream>
#include <utility>

#include "core/BinaryStream.h"
#include "core/Debugger.h"

namespace
{
// Callers allocate through here before they delete the old block, so a new that throws leaves the
// string as it was.
char* AllocateZeroed(uint32_t bytes)
{
    char* buffer = new char[bytes];
    std::memset(buffer, 0, bytes);
    return buffer;
}
}  // namespace

String::String(const char* text)
{
    Assign(text);
}

String::String(const String& other)
{
    Assign(other.mBuffer);
}

String::String(String&& other) noexcept
    : mBuffer(std::exchange(other.mBuffer, nullptr)), mCapacity(std::exchange(other.mCapacity, 0))
{
}

String::~String()
{
    delete[] mBuffer;
}

String& String::operator=(const char* text)
{
    if (text != mBuffer)
        Assign(text);
    return *this;
}

String& String::operator=(const String& other)
{
    if (this != &other)
        Assign(other.mBuffer);
    return *this;
}

// Null drops the buffer, while empty text still keeps or gets one. Other text grows the capacity
// to just what it needs (4 bytes for "abc") and never shrinks it.
void String::Assign(const char* text)
{
    if (!text)
    {
        Free();
        return;
    }
    const uint32_t needed = static_cast<uint32_t>(std::strlen(text)) + 1;
    if (needed > mCapacity)
    {
        char* fresh = AllocateZeroed(needed);
        std::memcpy(fresh, text, needed);
        delete[] mBuffer;  // text may point into the old buffer
        mBuffer = fresh;
        mCapacity = needed;
        return;
    }
    // The text may lie inside our own buffer (a suffix of it): keep it before zero-filling.
    if (text >= mBuffer && text < mBuffer + mCapacity)
    {
        // With "hello" in 6 bytes and text at its "lo", 3 bytes move to the front and the last 3
        // are zeroed.
        std::memmove(mBuffer, text, needed);
        std::memset(mBuffer + needed, 0, mCapacity - needed);
        return;
    }
    // Zeroing first keeps bytes of a longer old text out of the tail, which WriteString also
    // stores.
    std::memset(mBuffer, 0, mCapacity);
    std::memcpy(mBuffer, text, needed);
}

void String::Append(const char* text)
{
    if (!text || !*text)
        return;
    const uint32_t own = static_cast<uint32_t>(Length());
    const uint32_t added = static_cast<uint32_t>(std::strlen(text));
    const uint32_t total = own + added + 1;
    if (total < mCapacity)
    {
        // memmove: the added text may be this very buffer (s += s).
        std::memmove(mBuffer + own, text, added);
        // For s += s the copy has overwritten the NUL that ended the source, so the end must be
        // set here.
        mBuffer[own + added] = '\0';
        return;
    }
    char* fresh = AllocateZeroed(total);
    if (own)
        std::memcpy(fresh, mBuffer, own);
    std::memcpy(fresh + own, text, added);
    delete[] mBuffer;
    mBuffer = fresh;
    mCapacity = total;
}

String& String::operator+=(const char* text)
{
    Append(text);
    return *this;
}

String& String::operator+=(const String& other)
{
    Append(other.mBuffer);
    return *this;
}

// A string without a buffer equals only null, not empty text, though Length gives 0 for both.
bool String::operator==(const char* text) const
{
    if (mBuffer == text)
        return true;
    if (!mBuffer || !text)
        return false;
    return std::strcmp(mBuffer, text) == 0;
}

bool String::operator==(const String& other) const
{
    return *this == other.mBuffer;
}

int String::Length() const
{
    return mBuffer ? static_cast<int>(std::strlen(mBuffer)) : 0;
}

void String::Clear()
{
    if (mBuffer)
        std::memset(mBuffer, 0, mCapacity);
}

void String::Free()
{
    delete[] mBuffer;
    mBuffer = nullptr;
    mCapacity = 0;
}

// Works on a copy: for "quarry", start 2 and count 3 move "arr" to the front and end it there. A
// start outside the text or a zero count gives empty text.
String String::SubString(int32_t start, uint32_t count) const
{
    String result(*this);
    if (!result.mBuffer)
        return result;
    const uint32_t length = static_cast<uint32_t>(Length());
    if (start < 0 || static_cast<uint32_t>(start) >= length || count == 0)
    {
        result.mBuffer[0] = '\0';
        return result;
    }
    // An over-long piece yields the whole string, as callers such as Left expect.
    if (static_cast<uint64_t>(start) + count > length)
        return result;
    std::memmove(result.mBuffer, result.mBuffer + start, count);
    result.mBuffer[count] = '\0';
    return result;
}

String String::Left(uint32_t count) const
{
    return SubString(0, count);
}

// For "hello" and 2 the start is 5 - 2 = 3, giving "lo". A count above the length leaves no valid
// start, so the result is empty.
String String::Right(uint32_t count) const
{
    return SubString(static_cast<int32_t>(Length() - static_cast<int64_t>(count)), count);
}

void String::ToLower()
{
    if (!mBuffer)
        return;
    for (char* c = mBuffer; *c; ++c)
        *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
}

void String::Reserve(uint32_t capacity)
{
    if (capacity <= mCapacity)
        return;
    char* fresh = AllocateZeroed(capacity);
    if (mBuffer)
        std::memcpy(fresh, mBuffer, mCapacity);
    delete[] mBuffer;
    mBuffer = fresh;
    mCapacity = capacity;
}

String operator+(const String& left, const char* right)
{
    String result(left);
    result += right;
    return result;
}

String operator+(const char* left, const String& right)
{
    String result(left);
    result += right;
    return result;
}

String operator+(const String& left, const String& right)
{
    String result(left);
    result += right;
    return result;
}

std::ostream& operator<<(std::ostream& out, const String& text)
{
    if (text.GetBuffer())
        out << text.GetBuffer();
    return out;
}

// "abc" in a 4-byte buffer gives 8 bytes: the capacity 4, then the three letters and the NUL.
void WriteString(std::ostream& out, const String& text)
{
    const uint32_t capacity = text.GetCapacity();
    binio::WriteU32(out, capacity);
    if (capacity)
        out.write(text.GetBuffer(), capacity);
}

bool ReadString(std::istream& in, String& text)
{
    uint32_t stored = 0;
    if (!binio::ReadU32(in, stored))
    {
        LogLine("ReadString: the stream ends inside a string's length");
        text.Clear();
        return false;
    }
    if (stored == 0)
    {
        text.Clear();
        return true;
    }
    // Checked before Reserve so a damaged length cannot cause a huge allocation.
    if (stored > kMaxStoredString)
    {
        LogLine("ReadString: a stored string of ", stored, " bytes is beyond the limit of ",
                kMaxStoredString);
        // The length itself was read well, so the stream is failed by hand to stop further reads
        // from the middle of this string.
        in.setstate(std::ios::failbit);
        text.Clear();
        return false;
    }
    // A larger buffer is fresh and zero-filled; a large enough one is read over, its tail kept.
    text.Reserve(stored);
    in.read(text.GetBuffer(), stored);
    if (static_cast<uint32_t>(in.gcount()) != stored)
    {
        LogLine("ReadString: the stream ends inside a string of ", stored, " bytes");
        text.Clear();
        return false;
    }
    // Length and the other text methods run to the NUL, so bytes without one must not stay in the
    // buffer.
    if (!std::memchr(text.GetBuffer(), '\0', stored))
    {
        LogLine("ReadString: a stored string of ", stored, " bytes has no terminating NUL");
        text.Clear();
        return false;
    }
    return true;
}
