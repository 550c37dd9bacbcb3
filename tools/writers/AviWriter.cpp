/*
 * Collects frames and sound as finished byte strings and assembles the whole file from them on
 * request. AddFrame converts pixels straight away, so Bytes only measures, wraps and joins what is
 * stored. Small helpers nest the chunks from the inside out, because a chunk's size field comes
 * before its contents and must be known first. Bytes changes no state, so more frames can follow a
 * call to it; Write passes its result on to the file system.
 */
#include "tools/writers/AviWriter.h"

#include <algorithm>

#include "core/ByteOrder.h"
#include "platform/sys/FileSystem.h"

namespace tools
{
namespace
{
// The size field leaves out the padding byte that keeps the next chunk on an even offset: 3 bytes
// of content give a size of 3 and 12 bytes of output. The id must have four characters, since a
// shorter one would shift the size field.
std::string Chunk(std::string_view id, std::string_view bytes)
{
    std::string out(id.substr(0, 4));
    AppendU32(out, static_cast<uint32_t>(bytes.size()));
    out.append(bytes);
    if (bytes.size() % 2 != 0)
        out.push_back('\0');
    return out;
}

std::string List(std::string_view type, std::string_view body)
{
    return Chunk("LIST", std::string(type) + std::string(body));
}

// A stream header: type, handler, scale/rate, length in its units, sample size, frame rectangle.
std::string StreamHeader(std::string_view type, std::string_view handler, uint32_t scale, uint32_t rate,
                         uint32_t length, uint32_t bufferSize, uint32_t sampleSize, int width, int height)
{
    // Type and handler go in uncut, so each must be exactly four characters to keep the later
    // fields in place.
    std::string out(type);
    out.append(handler);
    AppendU32(out, 0);  // flags
    AppendU16(out, 0);  // priority
    AppendU16(out, 0);  // language
    AppendU32(out, 0);  // initial frames
    AppendU32(out, scale);
    AppendU32(out, rate);
    AppendU32(out, 0);  // start
    AppendU32(out, length);
    AppendU32(out, bufferSize);
    AppendU32(out, 0xFFFFFFFFu);  // quality
    AppendU32(out, sampleSize);
    AppendU16(out, 0);
    AppendU16(out, 0);
    AppendU16(out, static_cast<uint32_t>(width));
    AppendU16(out, static_cast<uint32_t>(height));
    return Chunk("strh", out);
}
}  // namespace

std::string AviWriter::FrameBytes(const std::vector<uint32_t>& pixels) const
{
    const int bytesPerPixel = mFormat.bitsPerPixel / 8;
    // Rounds a row up to a multiple of 4 bytes, as DIB rows require: 5 pixels at 24 bits are 15
    // bytes, stored as 16.
    const int rowBytes = (mFormat.width * bytesPerPixel + 3) & ~3;
    std::string out(static_cast<size_t>(rowBytes) * mFormat.height, '\0');
    for (int y = 0; y < mFormat.height; ++y)
    {
        // Rows are stored bottom-up.
        char* row = out.data() + static_cast<size_t>(mFormat.height - 1 - y) * rowBytes;
        for (int x = 0; x < mFormat.width; ++x)
        {
            const size_t index = static_cast<size_t>(y) * mFormat.width + x;
            // Pixels missing from a short list become black; surplus ones are ignored.
            const uint32_t rgb = index < pixels.size() ? pixels[index] : 0;
            const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
            if (bytesPerPixel == 3)
            {
                row[x * 3 + 0] = static_cast<char>(b);
                row[x * 3 + 1] = static_cast<char>(g);
                row[x * 3 + 2] = static_cast<char>(r);
            }
            else
            {
                // Keeps the top five bits of each channel: 0xFF8040 gives 31, 16 and 8, packed as
                // 0x7E08 and stored low byte first.
                const uint32_t value = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
                row[x * 2 + 0] = static_cast<char>(value & 0xFF);
                row[x * 2 + 1] = static_cast<char>(value >> 8);
            }
        }
    }
    return out;
}

void AviWriter::AddFrame(const std::vector<uint32_t>& pixels, const std::vector<int16_t>& samples)
{
    mFrames.push_back(FrameBytes(pixels));
    std::string sound;
    for (int16_t sample : samples)
        AppendU16(sound, static_cast<uint16_t>(sample));
    // Stored even when empty, so that mSounds[i] belongs to mFrames[i], which Bytes relies on.
    mSounds.push_back(std::move(sound));
}

std::string AviWriter::Bytes() const
{
    const bool audio = mFormat.audioChannels != 0;
    const uint32_t frameBytes = mFrames.empty() ? 0 : static_cast<uint32_t>(mFrames.front().size());
    const uint32_t blockAlign = 2u * mFormat.audioChannels;
    uint32_t audioBytes = 0;
    uint32_t largestSound = 0;
    for (const std::string& sound : mSounds)
    {
        audioBytes += static_cast<uint32_t>(sound.size());
        largestSound = std::max<uint32_t>(largestSound, static_cast<uint32_t>(sound.size()));
    }

    std::string mainHeader;
    // Microseconds per frame, 66666 at 15 frames a second; the rate must not be zero.
    AppendU32(mainHeader, 1000000u / static_cast<uint32_t>(mFormat.framesPerSecond));
    AppendU32(mainHeader,
              frameBytes * mFormat.framesPerSecond + (audio ? mFormat.audioRate * blockAlign : 0));
    AppendU32(mainHeader, 0);     // padding granularity
    AppendU32(mainHeader, 0x10);  // has an index
    AppendU32(mainHeader, static_cast<uint32_t>(mFrames.size()));
    AppendU32(mainHeader, 0);  // initial frames
    AppendU32(mainHeader, audio ? 2 : 1);
    AppendU32(mainHeader, std::max(frameBytes, largestSound));
    AppendU32(mainHeader, static_cast<uint32_t>(mFormat.width));
    AppendU32(mainHeader, static_cast<uint32_t>(mFormat.height));
    for (int i = 0; i < 4; ++i)
        AppendU32(mainHeader, 0);

    std::string bitmap;
    AppendU32(bitmap, 40);
    AppendU32(bitmap, static_cast<uint32_t>(mFormat.width));
    AppendU32(bitmap, static_cast<uint32_t>(mFormat.height));  // positive: bottom-up
    AppendU16(bitmap, 1);
    AppendU16(bitmap, static_cast<uint32_t>(mFormat.bitsPerPixel));
    AppendU32(bitmap, 0);  // uncompressed
    AppendU32(bitmap, frameBytes);
    for (int i = 0; i < 4; ++i)
        AppendU32(bitmap, 0);

    std::string streams =
        List("strl", StreamHeader("vids", "DIB ", 1, static_cast<uint32_t>(mFormat.framesPerSecond),
                                  static_cast<uint32_t>(mFrames.size()), frameBytes, 0, mFormat.width,
                                  mFormat.height) +
                         Chunk("strf", bitmap));
    if (audio)
    {
        std::string wave;
        AppendU16(wave, 1);  // PCM
        AppendU16(wave, mFormat.audioChannels);
        AppendU32(wave, mFormat.audioRate);
        AppendU32(wave, mFormat.audioRate * blockAlign);
        AppendU16(wave, blockAlign);
        AppendU16(wave, 16);
        // Rate over scale is the number of sample frames a second: 22050 Hz mono gives 44100 / 2.
        // The length is counted in the same units, hence the division by blockAlign.
        streams += List("strl",
                        StreamHeader("auds", std::string(4, '\0'), blockAlign, mFormat.audioRate * blockAlign,
                                     audioBytes / blockAlign, largestSound, blockAlign, 0, 0) +
                            Chunk("strf", wave));
    }

    // The frames, each followed by its sound, and the index (offsets from the "movi" type).
    std::string movie = "movi";
    std::string index;
    auto add = [&](std::string_view id, const std::string& bytes)
    {
        // The entry must be written before the chunk is appended, while movie.size() is still the
        // chunk's offset; the first is 4, just past "movi".
        index.append(id);
        AppendU32(index, 0x10);  // key frame
        AppendU32(index, static_cast<uint32_t>(movie.size()));
        AppendU32(index, static_cast<uint32_t>(bytes.size()));
        movie += Chunk(id, bytes);
    };
    for (size_t i = 0; i < mFrames.size(); ++i)
    {
        add("00db", mFrames[i]);
        if (audio && !mSounds[i].empty())
            add("01wb", mSounds[i]);
    }

    std::string body = "AVI ";
    body += List("hdrl", Chunk("avih", mainHeader) + streams);
    // The string already begins with its list type, so List would add a second one.
    body += Chunk("LIST", movie);
    body += Chunk("idx1", index);
    std::string out = "RIFF";
    // Counts "AVI " and all after it, but not the eight bytes of "RIFF" and this field.
    AppendU32(out, static_cast<uint32_t>(body.size()));
    return out + body;
}

bool AviWriter::Write(std::string_view dosPath) const
{
    return platform::WriteFileAtomically(dosPath, Bytes());
}
}  // namespace tools
