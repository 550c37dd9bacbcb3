/*
 * Checks platform::MovieStream with small AVI files that tools::AviWriter makes in the fixture's
 * directory. The usual path is to open a file, attach its sound to a mixer if the test needs it,
 * call Run, and let Update draw the frame that is due onto a target surface. Playback moves on two
 * separate hands: platform::AdvanceFrame steps the movie's clock by 33 ms, and Mixer::Mix takes
 * the next stretch of sound. The tests turn both by hand, which makes the expected frames and
 * samples exact. Damaged input has to end in a result other than Ok, with a reason whenever that
 * result is a failure.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/ByteOrder.h"
#include "platform/audio/Mixer.h"
#include "tests/movie/MovieFixture.h"

namespace
{
using namespace movietest;
using platform::MovieResult;

// A 4 x 2 picture whose pixels all differ, with low bits that the 16-bit formats drop.
const std::vector<uint32_t> kPattern = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF,
                                        0x1F2E3D, 0x4C5B6A, 0x798897, 0xA6B5C4};

// What an 8-bit channel becomes after a 5-bit store: its top five bits, repeated into the low ones.
uint32_t Through555(uint32_t rgb)
{
    uint32_t out = 0;
    for (int shift : {16, 8, 0})
    {
        // For 0x1F2E3D the channels 0x1F, 0x2E and 0x3D give 3, 5 and 7 here, and come out as
        // 0x18, 0x29 and 0x39. Repeating the top bits keeps the ends of the range exact: 0xFF
        // gives 31, then 248 | 7 = 0xFF again.
        const uint32_t five = ((rgb >> shift) & 0xFF) >> 3;
        out |= ((five << 3) | (five >> 2)) << shift;
    }
    return out;
}

TEST_F(MovieFixture, FramesArriveInTheTargetFormatWithExactColoursStretchedOverIt)
{
    struct Case
    {
        int bitsPerPixel;
        PixelFormat target;
        int scale;  // target size = movie size x scale
    };
    // Both movie depths meet targets of other layouts, so the conversion is tested as well as the
    // plain copy. The last two cases enlarge by whole factors, which lets each target pixel be
    // traced back to one source pixel.
    const Case cases[] = {
        {24, PixelFormat::Rgb565, 1},   {24, PixelFormat::Xrgb1555, 1}, {24, PixelFormat::Argb1555, 1},
        {24, PixelFormat::Argb4444, 1}, {16, PixelFormat::Rgb565, 1},   {16, PixelFormat::Xrgb1555, 1},
        {24, PixelFormat::Rgb565, 3},   {16, PixelFormat::Xrgb1555, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bitsPerPixel << "-bit movie, format "
                                        << static_cast<int>(c.target) << ", x" << c.scale);
        tools::AviFormat format;
        format.width = 4;
        format.height = 2;
        format.bitsPerPixel = c.bitsPerPixel;
        tools::AviWriter writer(format);
        writer.AddFrame(kPattern);
        ASSERT_TRUE(writer.Write(PathOf("pattern.avi")));
        auto stream = OpenMovie("pattern.avi");
        ASSERT_TRUE(stream);
        auto target = Target(4 * c.scale, 2 * c.scale, c.target);
        // The clock is not advanced after Run, so the movie's time is 0 and the first and only
        // frame is the one due.
        stream->Run();
        std::string error;
        ASSERT_EQ(stream->Update(*target, error), MovieResult::Ok) << error;
        for (int y = 0; y < target->Height(); ++y)
        {
            for (int x = 0; x < target->Width(); ++x)
            {
                // Integer division maps a block of scale x scale target pixels to one movie pixel.
                // At x3 the target is 12 x 6, and its last pixel (11, 5) maps to column 3 of row
                // 1, which is kPattern[7]. Blending between neighbours would fail here.
                uint32_t rgb = kPattern[(y / c.scale) * 4 + x / c.scale];
                // A 16-bit movie has lost the low three bits of each channel before the target is
                // drawn, so the expected colour has to take the same loss first.
                if (c.bitsPerPixel == 16)
                    rgb = Through555(rgb);
                EXPECT_EQ(PixelAt(*target, x, y), Packed(rgb, c.target)) << x << ", " << y;
            }
        }
    }
}

TEST_F(MovieFixture, ReportsSizeAndFrameRate)
{
    tools::AviFormat format;
    format.width = 40;
    format.height = 30;
    format.framesPerSecond = 12;
    tools::AviWriter writer(format);
    writer.AddFrame(Solid(format, 0));
    ASSERT_TRUE(writer.Write(PathOf("info.avi")));
    auto stream = OpenMovie("info.avi");
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->Info().width, 40);
    EXPECT_EQ(stream->Info().height, 30);
    // Only the ratio is checked, so 12/1 and 12000/1000 both pass. The factor 1.0 turns the
    // integer division into a floating-point one, which would otherwise hide a fraction.
    EXPECT_EQ(stream->Info().rateNumerator * 1.0 / stream->Info().rateDenominator, 12.0);
    EXPECT_FALSE(stream->Info().hasAudio);
}

// Five frames at 15 a second, each its own colour.
class TimedMovie : public MovieFixture
{
protected:
    // Step tells the frames apart by colour alone, so these must stay different from each other
    // after packing to Rgb565, and different from the fill value 0x1234.
    static constexpr uint32_t kColours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF};

    void SetUp() override
    {
        // The frame rate is left at AviFormat's default. The timings in the tests below rest on
        // that being 15.
        tools::AviFormat format;
        format.width = 8;
        format.height = 8;
        tools::AviWriter writer(format);
        for (uint32_t colour : kColours)
            writer.AddFrame(Solid(format, colour));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use
        // mStream without checking it.
        ASSERT_TRUE(writer.Write(PathOf("timed.avi")));
        mStream = OpenMovie("timed.avi");
        ASSERT_TRUE(mStream);
    }

    // The colour index on show after an update, -1 for none, -2 at the end, -3 on a failure.
    int Step()
    {
        std::string error;
        // Wiping the surface first keeps the previous frame from being taken for a new one: if
        // Update returns Ok but draws nothing, 0x1234 is left and the result is -1.
        mTarget->ColorFill(nullptr, 0x1234);
        const MovieResult result = mStream->Update(*mTarget, error);
        if (result == MovieResult::EndOfStream)
            return -2;
        if (result != MovieResult::Ok)
            return -3;
        for (int i = 0; i < 5; ++i)
        {
            // One pixel is enough because each frame is a single colour. The comparison packs to
            // Rgb565, so mTarget must have that format.
            if (PixelAt(*mTarget, 3, 3) == Packed(kColours[i], PixelFormat::Rgb565))
                return i;
        }
        return -1;
    }

    std::unique_ptr<platform::MovieStream> mStream;
    std::shared_ptr<platform::gfx::Surface> mTarget = Target(8, 8);
};

TEST_F(TimedMovie, FramesFollowTheFixedClockAndTheEndComesAfterTheLastFrameHasHadItsTime)
{
    mStream->Run();
    // Frame n is due at n x 66.7 ms; the last one lasts until 333.3 ms. One clock step is 33 ms.
    const int expected[] = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, -2, -2};
    for (int step = 0; step < 13; ++step)
    {
        EXPECT_EQ(Step(), expected[step]) << "at " << step * 33 << " ms";
        platform::AdvanceFrame();
    }
}

TEST_F(TimedMovie, StoppedTimeStandsStillAndRewindStartsAgain)
{
    // Not running yet: the movie's time is 0, so its first frame is shown and no other.
    EXPECT_EQ(Step(), 0);
    platform::AdvanceFrame();
    platform::AdvanceFrame();
    platform::AdvanceFrame();
    EXPECT_EQ(Step(), 0);
    mStream->Run();
    for (int i = 0; i < 3; ++i)
        platform::AdvanceFrame();
    EXPECT_EQ(Step(), 1);  // 99 ms
    mStream->Stop();
    // Twenty steps are 660 ms, well past the movie's 333.3 ms, so counting any large part of the
    // stopped time would show up as a later frame or the end.
    for (int i = 0; i < 20; ++i)
        platform::AdvanceFrame();
    EXPECT_EQ(mStream->PositionMs(), 99u);
    EXPECT_EQ(Step(), 1);
    // Running resumes from 99 ms: one step gives 132 ms, still before frame 2 is due at 133.3 ms,
    // and the next gives 165 ms.
    mStream->Run();
    platform::AdvanceFrame();
    EXPECT_EQ(Step(), 1);  // 132 ms
    platform::AdvanceFrame();
    EXPECT_EQ(Step(), 2);  // 165 ms

    std::string error;
    ASSERT_EQ(mStream->Rewind(error), MovieResult::Ok) << error;
    EXPECT_TRUE(mStream->IsRunning());
    EXPECT_EQ(mStream->PositionMs(), 0u);
    EXPECT_EQ(Step(), 0);
    // Twelve steps from the rewound start are 396 ms, past the end at 333.3 ms.
    for (int i = 0; i < 12; ++i)
        platform::AdvanceFrame();
    EXPECT_EQ(Step(), -2);
}

TEST_F(TimedMovie, AClockJumpSkipsToTheFrameDueAndPastTheEnd)
{
    mStream->Run();
    for (int i = 0; i < 8; ++i)
        platform::AdvanceFrame();
    EXPECT_EQ(Step(), 3);  // 264 ms: frames 0 to 2 are never drawn
    for (int i = 0; i < 100; ++i)
        platform::AdvanceFrame();
    EXPECT_EQ(Step(), -2);
}

TEST_F(MovieFixture, SoundReachesTheMixerSampleForSampleAndSilenceFollowsIt)
{
    // 20 frames at 15 a second with 1470 stereo frames of sound each: longer than the mixer
    // buffer, so the sound has to be refilled as it plays.
    tools::AviFormat format;
    format.width = 4;
    format.height = 4;
    format.audioChannels = 2;
    // Sound at the mixer's own rate and in stereo needs no conversion, which is why the output can
    // be compared sample for sample.
    format.audioRate = platform::kMixRate;
    tools::AviWriter writer(format);
    std::vector<int16_t> expected;
    for (int f = 0; f < 20; ++f)
    {
        std::vector<int16_t> samples;
        for (int i = 0; i < 1470; ++i)
        {
            // n runs on across the movie frames. The left ramp repeats after 20000 and the right
            // after 3000, so a pair of both values recurs only after 60000, more than the 29400
            // written. A chunk that is lost, repeated or out of order therefore cannot match.
            const int n = f * 1470 + i;
            samples.push_back(static_cast<int16_t>((n * 7) % 20000 - 10000));  // left: a ramp
            samples.push_back(static_cast<int16_t>(-(n % 3000)));              // right: another
        }
        expected.insert(expected.end(), samples.begin(), samples.end());
        writer.AddFrame(Solid(format, 0), samples);
    }
    ASSERT_TRUE(writer.Write(PathOf("sound.avi")));
    // Declared before the stream, so it is destroyed after it and outlives the sound attached to
    // it.
    platform::Mixer mixer;
    auto stream = OpenMovie("sound.avi");
    ASSERT_TRUE(stream);
    std::string error;
    ASSERT_TRUE(stream->AttachSound(mixer, error)) << error;
    EXPECT_TRUE(stream->Info().hasAudio);
    auto target = Target(4, 4);

    std::vector<int16_t> heard;
    std::vector<int16_t> chunk(2 * 2000);
    stream->Run();
    // Two thousand frames a step, refilled in between, until well past the end of the sound.
    while (heard.size() < expected.size() + 2 * 5000)
    {
        // The clock stands still here, so the picture stays at time 0 and the result is of no
        // interest. The call is made to keep the sound supplied between mixes.
        stream->Update(*target, error);
        mixer.Mix(chunk.data(), 2000);
        heard.insert(heard.end(), chunk.begin(), chunk.end());
    }
    ASSERT_GE(heard.size(), expected.size());
    // ASSERT stops at the first wrong sample; one slip would otherwise report thousands of
    // mismatches.
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(heard[i], expected[i]) << "sample " << i;
    for (size_t i = expected.size(); i < heard.size(); ++i)
        ASSERT_EQ(heard[i], 0) << "sample " << i;
}

TEST_F(MovieFixture, SoundStopsWithTheMovieAndStartsAgainWithARewind)
{
    tools::AviFormat format;
    format.width = 4;
    format.height = 4;
    format.audioChannels = 1;
    format.audioRate = 11025;  // converted to the mixer's stereo 22050 Hz
    tools::AviWriter writer(format);
    for (int f = 0; f < 10; ++f)
    {
        std::vector<int16_t> samples;
        for (int i = 0; i < 735; ++i)
            samples.push_back(static_cast<int16_t>(8000 * std::sin((f * 735 + i) * 0.2)));
        writer.AddFrame(Solid(format, 0), samples);
    }
    ASSERT_TRUE(writer.Write(PathOf("mono.avi")));
    platform::Mixer mixer;
    auto stream = OpenMovie("mono.avi");
    ASSERT_TRUE(stream);
    std::string error;
    ASSERT_TRUE(stream->AttachSound(mixer, error)) << error;

    std::vector<int16_t> first(2 * 1000);
    std::vector<int16_t> again(2 * 1000);
    mixer.Mix(first.data(), 1000);
    EXPECT_EQ(first, std::vector<int16_t>(first.size(), 0)) << "nothing before Run";

    // This test makes no call to Update, so Run, and later Rewind, must have enough sound ready
    // for 1000 mixer frames on their own.
    stream->Run();
    mixer.Mix(first.data(), 1000);
    int loud = 0;
    for (size_t i = 0; i < first.size(); i += 2)
    {
        EXPECT_EQ(first[i], first[i + 1]) << "mono sound on both sides";
        loud += std::abs(first[i]) > 1000;
    }
    // A sine of height 8000 is above 1000 in size for about nine tenths of the time, so some 900
    // of the 1000 frames should count. The limit of 300 leaves ample room for the rate conversion.
    EXPECT_GT(loud, 300);

    stream->Stop();
    mixer.Mix(again.data(), 1000);
    EXPECT_EQ(again, std::vector<int16_t>(again.size(), 0)) << "silent while stopped";

    stream->Run();
    ASSERT_EQ(stream->Rewind(error), MovieResult::Ok) << error;
    mixer.Mix(again.data(), 1000);
    // Exact equality means that Rewind must drop whatever was queued at the stop and begin the
    // conversion afresh, not just move the read position.
    EXPECT_EQ(again, first) << "the same sound from the start";
}

TEST_F(MovieFixture, MissingFilesAndFoldersAreNotFound)
{
    std::unique_ptr<platform::MovieStream> stream;
    std::string error;
    // NotFound is kept apart from Failed, which a file that exists but cannot be used as a movie
    // gives in the tests below.
    EXPECT_EQ(platform::MovieStream::Open(PathOf("none.avi"), stream, error), MovieResult::NotFound);
    EXPECT_FALSE(stream);
    EXPECT_EQ(platform::MovieStream::Open(mDir.Path().string(), stream, error), MovieResult::NotFound);
    EXPECT_EQ(platform::MovieStream::Open("", stream, error), MovieResult::NotFound);
}

// A movie of 6 frames of 16 x 16 with sound, as bytes to damage.
std::string GoodMovieBytes()
{
    tools::AviFormat format;
    format.width = 16;
    format.height = 16;
    format.audioChannels = 2;
    tools::AviWriter writer(format);
    for (int f = 0; f < 6; ++f)
        writer.AddFrame(Solid(format, 0x808080), std::vector<int16_t>(2 * 1470, 1000));
    return writer.Bytes();
}

TEST_F(MovieFixture, DamagedFilesFailToOpenWithAReason)
{
    const std::string good = GoodMovieBytes();
    std::string hugeFrames = good;
    // The frame size in the video stream's bitmap header.
    const size_t bitmap = good.find("strf") + 8;
    // Each side fits in 32 bits, but their product of 10,000,000,000 pixels does not, so a size
    // worked out in 32 bits would wrap to a smaller number.
    StoreU32(hugeFrames, bitmap + 4, 100000);
    StoreU32(hugeFrames, bitmap + 8, 100000);
    std::string garbage(4000, '\0');
    // A fixed formula instead of random bytes, so a failure can be repeated.
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>((i * 131 + 7) % 251);
    // The first 12 bytes are the RIFF tag, the size and the form type, with no chunk after them.
    // The size in the "RIFF AVI garbage" case is given its length of 4 because the zero bytes
    // would otherwise end the string early.
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"header only", good.substr(0, 12)},
        {"cut in the headers", good.substr(0, 100)},
        {"garbage", garbage},
        {"RIFF AVI garbage", "RIFF" + std::string("\x10\x00\x00\x00", 4) + "AVI " + garbage},
        {"frames too big", hugeFrames},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        mDir.Write("bad.avi", c.bytes);
        std::unique_ptr<platform::MovieStream> stream;
        std::string error;
        EXPECT_EQ(platform::MovieStream::Open(PathOf("bad.avi"), stream, error), MovieResult::Failed);
        EXPECT_FALSE(stream);
        EXPECT_FALSE(error.empty());
    }
}

// A damaged header's sound rate is refused at once instead of stalling the resampler's set-up.
TEST_F(MovieFixture, SoundAtARateNoMovieHasIsRefused)
{
    // Values on both sides of the accepted range, too high and too low.
    for (uint32_t rate : {400000u, 1476395109u, 999u})
    {
        SCOPED_TRACE(rate);
        tools::AviFormat format;
        format.width = 4;
        format.height = 4;
        format.audioChannels = 2;
        format.audioRate = rate;
        tools::AviWriter writer(format);
        writer.AddFrame(Solid(format, 0), std::vector<int16_t>(2 * 100, 1000));
        ASSERT_TRUE(writer.Write(PathOf("rate.avi")));
        platform::Mixer mixer;
        auto stream = OpenMovie("rate.avi");
        // The rate is judged in AttachSound and not in Open, so the movie itself still opens.
        ASSERT_TRUE(stream);
        std::string error;
        EXPECT_FALSE(stream->AttachSound(mixer, error));
        // Checks that the refusal is about the rate and not some other fault in the file.
        EXPECT_NE(error.find("sample rate"), std::string::npos) << error;
        EXPECT_FALSE(stream->Info().hasAudio);
    }
}

TEST_F(MovieFixture, DamagedFramesEndTheMovieWithoutReadingPastTheFile)
{
    const std::string good = GoodMovieBytes();
    const size_t movie = good.find("movi");
    std::string lyingChunk = good;
    // The second video chunk claims far more bytes than the file has.
    const size_t second = good.find("00db", good.find("00db", movie) + 8);
    // This size is still positive as a signed 32-bit number, but adding an offset of 16 or more to
    // it overflows one.
    StoreU32(lyingChunk, second + 4, 0x7FFFFFF0u);
    std::string scribbled = good;
    // XOR with a value other than zero changes each byte it touches. Starting 200 bytes into the
    // movie data leaves the headers whole, so the damage falls on chunks and what follows them.
    for (size_t i = movie + 200; i < scribbled.size(); i += 97)
        scribbled[i] = static_cast<char>(scribbled[i] ^ 0x5A);
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cut in the second frame", good.substr(0, second + 300)},
        {"cut before the index", good.substr(0, good.find("idx1"))},
        {"lying chunk size", lyingChunk},
        {"scribbled frames", scribbled},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        mDir.Write("bad.avi", c.bytes);
        platform::Mixer mixer;
        std::unique_ptr<platform::MovieStream> stream;
        std::string error;
        // Refusing the file at once is as good as failing later, provided there is a reason.
        if (platform::MovieStream::Open(PathOf("bad.avi"), stream, error) != MovieResult::Ok)
        {
            EXPECT_FALSE(error.empty());
            continue;
        }
        // The result is not checked, because the damage may have reached the sound; the loop has
        // to end with or without it.
        stream->AttachSound(mixer, error);
        auto target = Target(16, 16);
        std::vector<int16_t> sound(2 * 1000);
        stream->Run();
        MovieResult result = MovieResult::Ok;
        int steps = 0;
        // Six frames at 15 a second last 400 ms, about 13 steps, so 100 steps are only reached if
        // the stream goes on returning Ok without end.
        for (; steps < 100 && result == MovieResult::Ok; ++steps)
        {
            result = stream->Update(*target, error);
            mixer.Mix(sound.data(), 1000);
            platform::AdvanceFrame();
        }
        EXPECT_NE(result, MovieResult::Ok) << "a six-frame movie is over within 100 steps";
        if (result == MovieResult::Failed)
        {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST_F(MovieFixture, PalettisedTargetsAreRefused)
{
    tools::AviFormat format;
    format.width = 4;
    format.height = 2;
    tools::AviWriter writer(format);
    writer.AddFrame(kPattern);
    ASSERT_TRUE(writer.Write(PathOf("pattern.avi")));
    auto stream = OpenMovie("pattern.avi");
    ASSERT_TRUE(stream);
    auto target = Target(4, 2, PixelFormat::Palette8);
    std::string error;
    // Run is not needed: a stopped movie still shows its first frame, so the failure comes from
    // the target's format. Opening could not have reported it, as the target is first seen here.
    EXPECT_EQ(stream->Update(*target, error), MovieResult::Failed);
    EXPECT_FALSE(error.empty());
}
}  // namespace
