/*
 * Checks WaveFile as reader and writer, and CopyWaveFile on top of both. Input comes from the sox
 * program, where it is installed, and from bytes built in memory, so that layouts sox would not
 * write can be tried as well. Files go through a temporary folder, and most refusals are checked
 * twice, by the -1 from OpenRead and by a logged message. Reading goes from OpenRead through Read
 * to Close; writing goes from OpenWrite through Write to Close, which puts the file on disk.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "sound/WaveFile.h"
#include "tests/support/TempDir.h"
#include "tools/writers/WaveWriter.h"

using platform::MakePcmFormat;
using platform::WaveFormat;

namespace
{
std::string ReadAll(const std::filesystem::path& path)
{
    // Binary mode keeps the bytes from being translated. A file that cannot be opened gives an
    // empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads a whole WAVE file's data through WaveFile in small pieces; empty on failure.
std::string ReadData(const std::string& path, WaveFormat& format, int32_t& size)
{
    WaveFile file;
    // `size` also carries failure to the caller: a negative value means refused, which an empty
    // string alone could not tell from a file without data.
    size = file.OpenRead(path.c_str(), format);
    if (size < 0)
        return {};
    std::string data;
    // 37 is no multiple of a 2-byte or 4-byte frame, so reads end in the middle of frames and the
    // last one is usually short.
    char piece[37];
    int32_t got;
    while ((got = file.Read(piece, sizeof(piece))) > 0)
        data.append(piece, got);
    EXPECT_TRUE(file.Close());
    return data;
}

bool HaveSox()
{
    // The shell's exit status is 0 when it finds sox. Tests that need the program skip themselves
    // otherwise.
    return std::system("command -v sox >/dev/null 2>&1") == 0;
}

class WaveFileTest : public ::testing::Test
{
protected:
    std::string Put(const std::string& name, const std::string& bytes)
    {
        return mDir.Write(name, bytes).string();
    }

    testsupport::TempDir mDir;
    testsupport::LogCapture mLog;
};
}  // namespace

TEST_F(WaveFileTest, ReadsEveryPcmLayoutWrittenBySox)
{
    if (!HaveSox())
        GTEST_SKIP() << "sox is not installed";
    struct Case
    {
        const char* options;
        uint16_t channels;
        uint32_t rate;
        uint16_t bits;
    };
    const Case cases[] = {
        {"-r 11025 -c 1 -b 8 -e unsigned-integer", 1, 11025, 8},
        {"-r 22050 -c 2 -b 8 -e unsigned-integer", 2, 22050, 8},
        {"-r 22050 -c 1 -b 16 -e signed-integer", 1, 22050, 16},
        {"-r 44100 -c 2 -b 16 -e signed-integer", 2, 44100, 16},
        {"-r 8000 -c 1 -b 8 -e unsigned-integer", 1, 8000, 8},  // odd data length, with its pad byte
    };
    for (const Case& c : cases)
    {
        const std::string wav = (mDir.Path() / "sox.wav").string();
        const std::string raw = (mDir.Path() / "sox.raw").string();
        // The first command synthesises a tone into a WAVE file, the second has sox strip it to
        // bare samples. The expected data thus comes from another reader, not from WaveFile.
        const std::string make = std::string("sox -n ") + c.options + " " + wav +
                                 " synth 0.0123 sine 300-900 &&" + " sox " + wav + " -t raw " + raw;
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
        WaveFormat format;
        int32_t size = 0;
        const std::string data = ReadData(wav, format, size);
        const WaveFormat expected = MakePcmFormat(c.channels, c.rate, c.bits);
        EXPECT_EQ(format.channels, expected.channels) << c.options;
        EXPECT_EQ(format.samplesPerSec, expected.samplesPerSec) << c.options;
        EXPECT_EQ(format.bitsPerSample, expected.bitsPerSample) << c.options;
        EXPECT_EQ(format.blockAlign, expected.blockAlign) << c.options;
        EXPECT_EQ(static_cast<std::size_t>(size), data.size()) << c.options;
        EXPECT_EQ(data, ReadAll(raw)) << c.options;
    }
}

TEST_F(WaveFileTest, RefusesWhatSoxWritesButCannotPlay)
{
    if (!HaveSox())
        GTEST_SKIP() << "sox is not installed";
    // These are valid files, but with 24-bit, floating-point, compressed or four-channel sound,
    // which OpenRead must turn down rather than misread.
    for (const char* options : {"-b 24", "-b 32 -e floating-point", "-e ima-adpcm", "-e u-law", "-c 4 -b 16"})
    {
        const std::string wav = (mDir.Path() / "refused.wav").string();
        const std::string make =
            std::string("sox -n -r 22050 ") + options + " " + wav + " synth 0.01 sine 440";
        ASSERT_EQ(std::system(make.c_str()), 0) << make;
        mLog.Reset();
        WaveFile file;
        WaveFormat format;
        EXPECT_EQ(file.OpenRead(wav.c_str(), format), -1) << options;
        EXPECT_TRUE(mLog.Contains("WaveFile: ")) << options;
    }
}

TEST_F(WaveFileTest, SkipsExtraChunksAndOddSizes)
{
    const WaveFormat format = MakePcmFormat(1, 11025, 8);
    const std::vector<uint8_t> samples = {1, 2, 3, 4, 5};
    // The explicit length of 4 is needed, because a string made from the literal alone would end
    // at its first zero byte. The 16 format bytes grow to 20, and the reader must skip the rest.
    const std::string longFormat =
        tools::FormatBytes(format) + std::string("\0\0\0\0", 4);  // fmt of 20 bytes
    // The first file has chunks of 3 and 7 bytes around the format, each followed by a pad byte
    // that is not counted in its size. A reader that forgot the pad would look for the next chunk
    // one byte early.
    const std::string files[] = {
        tools::WaveBuilder()
            .Chunk("LIST", "odd")
            .Format(format)
            .Chunk("fact", "1234567")
            .Data(samples)
            .Bytes(),
        tools::WaveBuilder().Format(format).Data(samples).Chunk("LIST", "after the data").Bytes(),
        tools::WaveBuilder().Chunk("fmt ", longFormat).Data(samples).Bytes(),
    };
    for (const std::string& bytes : files)
    {
        WaveFormat read;
        int32_t size = 0;
        EXPECT_EQ(ReadData(Put("x.wav", bytes), read, size), "\1\2\3\4\5");
        EXPECT_EQ(size, 5);
        EXPECT_EQ(read.samplesPerSec, 11025u);
    }
}

TEST_F(WaveFileTest, ExtensibleLayoutPlaysOnlyForPlainPcm)
{
    const std::vector<uint8_t> samples = {1, 2, 3, 4};
    struct Case
    {
        WaveFormat format;
        uint16_t subFormat;
        uint16_t validBits;
        bool plays;
    };
    // To play, a row needs sub-format 1, valid bits equal to the stored bits, and 8 or 16 of them.
    // The last row meets the first two conditions but has 32 bits.
    const Case cases[] = {
        {MakePcmFormat(2, 22050, 16), 1, 16, true},
        {MakePcmFormat(1, 11025, 8), 1, 8, true},
        {MakePcmFormat(2, 22050, 16), 3, 16, false},  // float
        {MakePcmFormat(2, 22050, 16), 1, 12, false},  // fewer valid bits than stored
        {MakePcmFormat(1, 22050, 32), 1, 32, false},
    };
    for (const Case& c : cases)
    {
        mLog.Reset();
        const std::string bytes = tools::WaveBuilder()
                                      .Chunk("fmt ", tools::ExtensibleFormatBytes(c.format, c.subFormat, c.validBits))
                                      .Data(samples)
                                      .Bytes();
        WaveFormat read;
        int32_t size = 0;
        const std::string data = ReadData(Put("x.wav", bytes), read, size);
        EXPECT_EQ(size >= 0, c.plays) << c.subFormat << "/" << c.validBits;
        if (!c.plays)
        {
            EXPECT_TRUE(mLog.Contains("WaveFile: "));
            continue;
        }
        EXPECT_EQ(data, "\1\2\3\4");
        // The caller is given the plain PCM tag, so code after OpenRead need not know the
        // extensible layout.
        EXPECT_EQ(read.formatTag, platform::kWaveFormatPcm);
        EXPECT_EQ(read.bitsPerSample, c.format.bitsPerSample);
        EXPECT_EQ(read.channels, c.format.channels);
    }
    // Cut inside its extension.
    const std::string cut = tools::ExtensibleFormatBytes(MakePcmFormat(2, 22050, 16), 1, 16).substr(0, 24);
    WaveFile file;
    WaveFormat read;
    EXPECT_EQ(file.OpenRead(Put("cut.wav", tools::WaveBuilder().Chunk("fmt ", cut).Data(samples).Bytes()).c_str(),
                            read),
              -1);
}

TEST_F(WaveFileTest, RejectsBrokenAndLyingFiles)
{
    const WaveFormat format = MakePcmFormat(2, 22050, 16);
    const std::vector<uint8_t> samples(64, 7);
    const std::string good = tools::WaveBytes(format, samples);
    std::string longRiff = good;
    // Sizes are stored low byte first, at offset 4 for RIFF and 40 for the data. With 64 data
    // bytes they are 100 and 64; 0x7f makes either one 127, more than the file holds.
    longRiff[4] = '\x7f';
    std::string longData = good;
    longData[40] = '\x7f';
    WaveFormat lying = format;
    // Stereo 16-bit at 22050 Hz is 88200 bytes a second, so 1 contradicts the other fields.
    lying.avgBytesPerSec = 1;
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    // The last row gives a chunk size of 0xffffffff, which would wrap a 32-bit offset if simply
    // added to it.
    const Case cases[] = {
        {"empty", ""},
        {"not riff", "RIFX" + good.substr(4)},
        {"truncated in the data", good.substr(0, good.size() - 10)},
        {"truncated in the header", good.substr(0, 30)},
        {"RIFF size beyond the file", longRiff},
        {"data size beyond the file", longData},
        {"data before fmt", tools::WaveBuilder().Data(samples).Format(format).Bytes()},
        {"no data", tools::WaveBuilder().Format(format).Bytes()},
        {"no fmt", tools::WaveBuilder().Data(samples).Bytes()},
        {"short fmt", tools::WaveBuilder().Chunk("fmt ", "12345678").Data(samples).Bytes()},
        {"inconsistent fmt", tools::WaveBytes(lying, samples)},
        {"huge chunk size", tools::WaveBuilder().Format(format).Bytes() + "JUNK\xff\xff\xff\xff"},
    };
    for (const Case& c : cases)
    {
        mLog.Reset();
        WaveFile file;
        WaveFormat read;
        EXPECT_EQ(file.OpenRead(Put("bad.wav", c.bytes).c_str(), read), -1) << c.what;
        EXPECT_TRUE(mLog.Contains("WaveFile: ")) << c.what;
        // A failed OpenRead must not leave the object half open.
        EXPECT_FALSE(file.IsOpenForReading()) << c.what;
    }
    WaveFile file;
    WaveFormat read;
    EXPECT_EQ(file.OpenRead((mDir.Path() / "missing.wav").c_str(), read), -1);
}

TEST_F(WaveFileTest, WritesAWholeFileOnCloseAndCopies)
{
    const std::string source =
        Put("source.wav", tools::WaveBytes(MakePcmFormat(1, 22050, 16), std::vector<uint8_t>(1000, 0x21)));
    const std::string copy = (mDir.Path() / "copy.wav").string();
    ASSERT_TRUE(CopyWaveFile(copy.c_str(), source.c_str()));
    // The copy can match byte for byte because the source has nothing but its format and data.
    EXPECT_EQ(ReadAll(copy), ReadAll(source));

    // Nothing is on disk before Close; an odd data size gets its pad byte.
    WaveFile out;
    const std::string odd = (mDir.Path() / "odd.wav").string();
    ASSERT_EQ(out.OpenWrite(odd.c_str(), MakePcmFormat(1, 11025, 8)), 0);
    // A second OpenWrite on an open object is refused without harming the first, as the Write that
    // follows shows. Read is refused as well while the file is open for writing.
    EXPECT_EQ(out.OpenWrite(odd.c_str(), MakePcmFormat(1, 11025, 8)), -1);
    EXPECT_EQ(out.Write("abc", 3), 3);
    EXPECT_EQ(out.Read(nullptr, 0), -1);
    EXPECT_FALSE(std::filesystem::exists(odd));
    ASSERT_TRUE(out.Close());
    EXPECT_EQ(ReadAll(odd), tools::WaveBytes(MakePcmFormat(1, 11025, 8), {'a', 'b', 'c'}));
    // The first Close ended the job, so there is nothing left to close and the result is false.
    EXPECT_FALSE(out.Close());
}

TEST_F(WaveFileTest, CopyFailsForEmptyDataAndLeavesNoFile)
{
    // The header is valid and just the data is missing. The copy must fail without leaving a file
    // behind.
    const std::string empty = Put("empty.wav", tools::WaveBytes(MakePcmFormat(1, 22050, 16), {}));
    const std::string copy = (mDir.Path() / "copy.wav").string();
    EXPECT_FALSE(CopyWaveFile(copy.c_str(), empty.c_str()));
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_FALSE(CopyWaveFile(copy.c_str(), (mDir.Path() / "missing.wav").c_str()));
}

TEST_F(WaveFileTest, ReadStopsAtTheDataEndAndRewinds)
{
    const std::string path = Put("r.wav", tools::WaveBuilder()
                                              .Format(MakePcmFormat(1, 11025, 8))
                                              .Data({10, 20, 30})
                                              .Chunk("LIST", "trailing bytes that are not sound")
                                              .Bytes());
    WaveFile file;
    WaveFormat format;
    // The size counts the data chunk alone, without the LIST chunk after it. A Read of 16
    // therefore gives 3, and the next gives 0, which marks the end and not an error.
    ASSERT_EQ(file.OpenRead(path.c_str(), format), 3);
    char buffer[16];
    EXPECT_EQ(file.Read(buffer, 16), 3);
    EXPECT_EQ(file.Read(buffer, 16), 0);
    // Goes back to the first sample, not to the start of the file, so the next byte read is 10
    // again.
    ASSERT_TRUE(file.Rewind());
    EXPECT_EQ(file.Read(buffer, 2), 2);
    EXPECT_EQ(buffer[0], 10);
    EXPECT_EQ(file.OpenRead(path.c_str(), format), -1);  // already open
}
