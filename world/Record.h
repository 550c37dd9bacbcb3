// Little-endian byte records of brains, orders and tasks: a growing writer, and a reader that never
// reads past its bytes and remembers the first failure.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/math/Vector3.h"

namespace ai
{
// Appends values back to back with no padding, tags or lengths, so a reader must ask for the same
// types in the same order.
class RecordWriter
{
public:
    // Copies the raw bytes in the machine's own order, so T must be trivially copyable.
    template <typename T>
    void Put(const T& value)
    {
        char raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        mBytes.append(raw, sizeof(T));
    }
    void PutU8(uint8_t value) { Put(value); }
    void PutU16(uint16_t value) { Put(value); }
    void PutU32(uint32_t value) { Put(value); }
    void PutI32(int32_t value) { Put(value); }
    void PutF32(float value) { Put(value); }
    void PutVector(const Vector3& v)
    {
        PutF32(v.x);
        PutF32(v.y);
        PutF32(v.z);
    }

    std::string& Bytes() { return mBytes; }
    const std::string& Bytes() const { return mBytes; }

private:
    std::string mBytes;
};

class RecordReader
{
public:
    // Nesting of child tasks deeper than this is refused.
    static constexpr int kMaxDepth = 8;

    // Only a view is kept: the bytes must outlive the reader.
    explicit RecordReader(std::string_view bytes) : mBytes(bytes) {}

    template <typename T>
    bool Get(T& value)
    {
        // mOffset never passes the size, so the subtraction cannot wrap. After one failure each
        // later Get fails too, which lets callers check Ok() once at the end.
        if (!mOk || mBytes.size() - mOffset < sizeof(T))
            return Fail();
        std::memcpy(&value, mBytes.data() + mOffset, sizeof(T));
        mOffset += sizeof(T);
        return true;
    }
    bool GetU8(uint8_t& v) { return Get(v); }
    bool GetU16(uint16_t& v) { return Get(v); }
    bool GetU32(uint32_t& v) { return Get(v); }
    bool GetI32(int32_t& v) { return Get(v); }
    bool GetF32(float& v) { return Get(v); }
    // Stops at the first short component, so a failed read may leave v partly filled.
    bool GetVector(Vector3& v) { return GetF32(v.x) && GetF32(v.y) && GetF32(v.z); }
    bool GetFlag(bool& v)
    {
        uint8_t byte = 0;
        if (!GetU8(byte))
            return false;
        v = byte != 0;
        return true;
    }

    bool Fail()
    {
        mOk = false;
        return false;
    }
    bool Ok() const { return mOk; }
    std::string_view Rest() const { return mBytes.substr(mOffset); }
    size_t Remaining() const { return mBytes.size() - mOffset; }
    size_t Offset() const { return mOffset; }
    // Skipping too far marks the failure and leaves the offset where it was.
    void Skip(size_t n)
    {
        if (n > Remaining())
            Fail();
        else
            mOffset += n;
    }

    // The reader itself neither counts nor checks this.
    int mDepth = 0;

private:
    std::string_view mBytes;
    size_t mOffset = 0;
    bool mOk = true;
};
}  // namespace ai
