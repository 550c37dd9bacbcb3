/*
 * Reads or writes a wave file through an object that does one of the two at a time, as mbReading
 * and mbWriting tell. OpenRead walks the chunks, accepts 8 or 16-bit PCM and leaves the file at
 * its first data byte; Read then counts through the data and Rewind starts it over. Writing
 * collects the sound in memory until Close puts a header before it and writes the file.
 * CloseHandle returns the object to its unopened state, and CopyWaveFile passes blocks from one
 * object to another.
 */
#include "sound/WaveFile.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/ByteOrder.h"
#include "core/Debugger.h"
#include "platform/sys/FileSystem.h"

namespace
{
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;
// The sub-format GUID of PCM in the extensible layout.
constexpr uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

uint32_t Get32(const uint8_t* p)
{
    // Little-endian whatever the host's byte order. The cast keeps a top byte of 0x80 or more from
    // being shifted into the sign bit of an int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Get16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

bool ReadAt(std::FILE* file, uint32_t offset, void* buffer, std::size_t n)
{
    return std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0 && std::fread(buffer, 1, n, file) == n;
}

// Finds the chunk `id` from `offset` on within [.., end); gives its body offset and size.
bool FindChunk(std::FILE* file, uint32_t offset, uint32_t end, const char* id, uint32_t& body, uint32_t& size)
{
    while (offset + 8 <= end)
    {
        uint8_t header[8];
        if (!ReadAt(file, offset, header, 8))
            return false;
        size = Get32(header + 4);
        body = offset + 8;
        // A match is returned before its size is tested, so the caller checks that the body fits.
        if (std::memcmp(header, id, 4) == 0)
            return true;
        // A chunk of odd size is followed by a pad byte: a body at 20 with size 17 puts the next
        // header at 38. The 64-bit sum keeps a huge size from wrapping round to an earlier offset.
        const uint64_t next = static_cast<uint64_t>(body) + size + (size & 1);
        if (next > end)
            return false;
        offset = static_cast<uint32_t>(next);
    }
    return false;
}
}  // namespace

WaveFile::~WaveFile()
{
    CloseHandle();
}

int32_t WaveFile::OpenRead(const char* path, platform::WaveFormat& format)
{
    if (mbReading || mbWriting || !path)
        return -1;
    const std::optional<std::string> native = platform::ResolveExistingPath(path);
    if (!native)
        return -1;
    mFile = std::fopen(native->c_str(), "rb");
    if (!mFile)
        return -1;
    auto fail = [&](const char* why)
    {
        if (why)
            LogLine("WaveFile: ", path, ": ", why);
        CloseHandle();
        return -1;
    };

    std::fseek(mFile, 0, SEEK_END);
    const long length = std::ftell(mFile);
    if (length < 12 || length > 0x7FFFFFFF)
        return fail("not a RIFF WAVE file");
    uint8_t riff[12];
    if (!ReadAt(mFile, 0, riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return fail("not a RIFF WAVE file");
    // The RIFF size leaves out the first 8 bytes of the file. One missing byte is tolerated, such
    // as a final pad byte: size 38 declares an end at 46, a 45-byte file still passes, and end
    // becomes 45.
    const uint64_t declaredEnd = 8ull + Get32(riff + 4);
    if (declaredEnd > static_cast<uint64_t>(length) + 1)
        return fail("the file is shorter than its RIFF size");
    const uint32_t end =
        static_cast<uint32_t>(std::min<uint64_t>(declaredEnd, static_cast<uint64_t>(length)));

    uint32_t body = 0, size = 0;
    if (!FindChunk(mFile, 12, end, "fmt ", body, size))
        return fail("no format chunk");
    uint8_t raw[16];
    if (size < 16 || body + 16 > end || !ReadAt(mFile, body, raw, 16))
        return fail("format chunk too short");
    platform::WaveFormat read;
    read.formatTag = Get16(raw);
    read.channels = Get16(raw + 2);
    read.samplesPerSec = Get32(raw + 4);
    read.avgBytesPerSec = Get32(raw + 8);
    read.blockAlign = Get16(raw + 12);
    read.bitsPerSample = Get16(raw + 14);
    if (read.formatTag == kWaveFormatExtensible)
    {
        // The extensible layout carries the real format as a GUID; plain PCM in it plays as PCM.
        uint8_t extra[24];
        // 24 bytes follow the common 16; within extra, the valid bits are at 2 and the GUID at 8.
        if (size < 40 || body + 40 > end || !ReadAt(mFile, body + 16, extra, sizeof extra))
            return fail("extensible format chunk too short");
        const uint16_t validBits = Get16(extra + 2);
        if (std::memcmp(extra + 8, kPcmSubFormat, sizeof kPcmSubFormat) != 0)
            return fail("not PCM (extensible format of another kind)");
        if (validBits != read.bitsPerSample)
            return fail("only 8 or 16-bit mono or stereo PCM plays");
        read.formatTag = platform::kWaveFormatPcm;
    }
    if (read.formatTag != platform::kWaveFormatPcm)
        return fail("not PCM (compressed or extended format)");
    if ((read.bitsPerSample != 8 && read.bitsPerSample != 16) || (read.channels != 1 && read.channels != 2))
        return fail("only 8 or 16-bit mono or stereo PCM plays");
    // These checks leave blockAlign at 1, 2 or 4, so StreamedSound can divide by it. For 16-bit
    // stereo at 22050 Hz it is 4, with 88200 bytes per second.
    if (read.blockAlign != read.channels * read.bitsPerSample / 8 ||
        read.samplesPerSec < platform::kMinFrequency || read.samplesPerSec > platform::kMaxFrequency ||
        read.avgBytesPerSec != read.samplesPerSec * read.blockAlign)
        return fail("inconsistent format fields");

    const uint32_t afterFormat = body + size + (size & 1);
    if (!FindChunk(mFile, afterFormat, end, "data", body, size))
        return fail("no data chunk after the format chunk");
    if (static_cast<uint64_t>(body) + size > static_cast<uint64_t>(length))
        return fail("the data chunk runs past the end of the file");
    if (size > 0x7FFFFFFF)
        return fail("data chunk too large");
    // The chunk search moved the file position, and Read does not seek, so the position must be
    // set to the data here.
    if (std::fseek(mFile, static_cast<long>(body), SEEK_SET) != 0)
        return fail(nullptr);
    mDataStart = body;
    mDataSize = size;
    mDataRead = 0;
    mPath = path;
    mbReading = true;
    format = read;
    return static_cast<int32_t>(size);
}

int32_t WaveFile::OpenWrite(const char* path, const platform::WaveFormat& format)
{
    if (mbReading || mbWriting || !path || !*path)
        return -1;
    mPath = path;
    mFormat = format;
    mWritten.clear();
    mbWriting = true;
    return 0;
}

int32_t WaveFile::Read(void* buffer, int32_t n)
{
    if (!mbReading || n < 0 || (n > 0 && !buffer))
        return -1;
    // mDataRead stays at or below mDataSize, so the difference cannot wrap. With 1000 bytes of
    // data and 900 read, a request for 256 gives 100, and the next gives 0.
    const uint32_t want = std::min<uint32_t>(static_cast<uint32_t>(n), mDataSize - mDataRead);
    const std::size_t got = want ? std::fread(buffer, 1, want, mFile) : 0;
    mDataRead += static_cast<uint32_t>(got);
    return static_cast<int32_t>(got);
}

int32_t WaveFile::Write(const void* buffer, int32_t n)
{
    if (!mbWriting || n < 0 || (n > 0 && !buffer))
        return -1;
    // Tested before appending, so a refused block leaves the collected sound as it was. The limit
    // leaves room for the header sizes in 32 bits.
    if (mWritten.size() + static_cast<std::size_t>(n) > 0x7FFFFFF0u)
        return -1;
    mWritten.append(static_cast<const char*>(buffer), static_cast<std::size_t>(n));
    return n;
}

bool WaveFile::Rewind()
{
    if (!mbReading || std::fseek(mFile, static_cast<long>(mDataStart), SEEK_SET) != 0)
        return false;
    mDataRead = 0;
    return true;
}

bool WaveFile::Close()
{
    bool ok = mbReading || mbWriting;
    if (mbWriting)
    {
        const uint32_t size = static_cast<uint32_t>(mWritten.size());
        std::string file = "RIFF";
        // Counts what follows this field: for 5 data bytes, 4 + 8 + 16 + 8 + 5 + 1 = 42, in a file
        // of 50 bytes.
        AppendU32(file, 4 + 8 + 16 + 8 + size + (size & 1));
        file += "WAVEfmt ";
        AppendU32(file, 16);
        AppendU16(file, mFormat.formatTag);
        AppendU16(file, mFormat.channels);
        AppendU32(file, mFormat.samplesPerSec);
        AppendU32(file, mFormat.avgBytesPerSec);
        AppendU16(file, mFormat.blockAlign);
        AppendU16(file, mFormat.bitsPerSample);
        file += "data";
        // The pad byte is left out here, though the RIFF size includes it.
        AppendU32(file, size);
        file += mWritten;
        if (size & 1)
            file.push_back('\0');
        ok = platform::WriteFileAtomically(mPath, file);
    }
    CloseHandle();
    return ok;
}

void WaveFile::CloseHandle()
{
    if (mFile)
        std::fclose(mFile);
    mFile = nullptr;
    mbReading = mbWriting = false;
    mWritten.clear();
    mWritten.shrink_to_fit();
    mDataSize = mDataRead = mDataStart = 0;
}

bool CopyWaveFile(const char* destination, const char* source)
{
    WaveFile in;
    platform::WaveFormat format;
    const int32_t size = in.OpenRead(source, format);
    if (size < 1)
        return false;
    WaveFile out;
    if (out.OpenWrite(destination, format) != 0)
        return false;
    int32_t left = size;
    char block[256];
    bool ok = true;
    while (left > 0)
    {
        const int32_t got = in.Read(block, std::min<int32_t>(left, sizeof(block)));
        // A source that runs short ends the loop with left above 0, which counts as failure below.
        if (got < 1)
            break;
        if (out.Write(block, got) != got)
        {
            ok = false;
            break;
        }
        left -= got;
    }
    if (!ok || left != 0)
    {
        // CloseHandle rather than Close, so a partial copy does not reach the destination.
        out.CloseHandle();
        return false;
    }
    const bool inClosed = in.Close();
    // out.Close() stands first so that it runs whatever inClosed holds.
    return out.Close() && inClosed;
}
