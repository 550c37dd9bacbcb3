// The game's own 8-bit character string: a zero-filled heap buffer and its capacity.
// Its binary form (capacity, then the whole buffer) is stored in model files and caches.
#pragma once

#include <cstdint>
#include <iosfwd>

class String
{
public:
    String() = default;
    String(const char* text);
    String(const String& other);
    String(String&& other) noexcept;
    virtual ~String();

    String& operator=(const char* text);
    // Assignment reuses the buffer whenever the text fits (also from a temporary), so there is no
    // move assignment: the capacity and the zeroed tail stay as the binary form expects.
    String& operator=(const String& other);

    String& operator+=(const char* text);
    String& operator+=(const String& other);

    bool operator==(const char* text) const;
    bool operator==(const String& other) const;
    bool operator!=(const char* text) const { return !(*this == text); }
    bool operator!=(const String& other) const { return !(*this == other); }

    // Null when the string has no buffer.
    const char* GetBuffer() const { return mBuffer; }
    char* GetBuffer() { return mBuffer; }
    // Never null: "" when there is no buffer.
    const char* CStr() const { return mBuffer ? mBuffer : ""; }
    uint32_t GetCapacity() const { return mCapacity; }

    int Length() const;
    bool IsEmpty() const { return Length() == 0; }
    void Clear();
    void Free();

    String SubString(int32_t start, uint32_t count) const;
    String Left(uint32_t count) const;
    String Right(uint32_t count) const;
    void ToLower();

    // Reallocates to exactly `capacity` zero-filled bytes when larger than now (used by the binary reader).
    void Reserve(uint32_t capacity);

private:
    void Assign(const char* text);
    void Append(const char* text);

    char* mBuffer = nullptr;
    uint32_t mCapacity = 0;
};

String operator+(const String& left, const char* right);
String operator+(const char* left, const String& right);
String operator+(const String& left, const String& right);

std::ostream& operator<<(std::ostream& out, const String& text);

// Binary form: little-endian u32 capacity, then the whole buffer.
void WriteString(std::ostream& out, const String& text);
// Fails (false, the string left empty and terminated) on a short stream, a stored capacity above
// kMaxStoredString or stored bytes without a NUL.
bool ReadString(std::istream& in, String& text);

constexpr uint32_t kMaxStoredString = 1u << 20;
