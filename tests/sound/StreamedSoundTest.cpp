/*
 * Plays streamed sounds on the null output and compares the mixed frames with the samples written
 * to the file. The test thread moves the play cursor by mixing, while the stream's refill thread
 * loads the sections already passed; the fixture's Mix waits for that thread after each step. A
 * stream is loaded, started with Play, mixed, stopped and then unloaded. When the data runs out,
 * the refill thread marks the stream finished and the next device update stops it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/audio/Mixer.h"
#include "sound/SoundDevice.h"
#include "sound/StreamedSound.h"
#include "tests/sound/SoundFixture.h"

namespace
{
// Streams on the null output, mixed by hand in steps shorter than a section; after each step the
// test waits until the refill thread has served every section the cursor has passed.
class StreamedSoundTest : public soundtest::SoundFolder
{
protected:
    void SetUp() override
    {
        SoundFolder::SetUp();
        ASSERT_TRUE(mDevice.Init(nullptr, false));
        mDevice.SetSoundPath("Sounds");
    }

    // A 16-bit mono file whose samples count up, so every frame is distinct.
    std::vector<int16_t> Ramp(const std::string& name, uint32_t frames)
    {
        std::vector<int16_t> samples(frames);
        // Values run from 1 to 30000 and start again, so they fit 16 bits and are never 0, which
        // lets a test tell data from silence.
        for (uint32_t i = 0; i < frames; ++i)
            samples[i] = static_cast<int16_t>(i % 30000 + 1);
        EXPECT_TRUE(tools::WriteWave("Sounds\\" + name, platform::MakePcmFormat(1, 22050, 16),
                                     tools::Pcm16Bytes(samples)));
        return samples;
    }

    StreamedSound* Open(const std::string& name)
    {
        return static_cast<StreamedSound*>(mDevice.Load(name.c_str(), false, true, false, 0));
    }

    // Mixes `frames` in steps, keeping the refill thread in step; gives the left channel.
    std::vector<int16_t> Mix(StreamedSound& stream, uint32_t frames)
    {
        std::vector<int16_t> left;
        // Sizes are in bytes and a mono 16-bit frame takes 2: a section of 22050 bytes is 11025
        // frames, and a step is 2756. The mixer's output is stereo, hence two samples a frame in
        // `out`.
        const uint32_t sectionFrames = stream.GetSectionSize() / 2;
        const uint32_t step = sectionFrames / 4;
        std::vector<int16_t> out(step * 2);
        while (left.size() < frames)
        {
            mDevice.GetAudioDevice()->GetMixer().Mix(out.data(), step);
            for (uint32_t i = 0; i < step; ++i)
                left.push_back(out[i * 2]);
            mPlayed += step;
            WaitForRefill(stream, mPlayed / sectionFrames);
        }
        // Mixing goes in whole steps and the surplus is dropped here. Asking for 1000 frames moves
        // the cursor by 2756, so a following call does not go on from frame 1000.
        left.resize(frames);
        return left;
    }

    // Returns at once for a stream that has stopped, since its count will not grow. A missed
    // deadline fails the test but leaves just this function, so Mix carries on.
    void WaitForRefill(StreamedSound& stream, uint32_t sections)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (stream.IsStarted() && stream.GetSectionsServed() < sections)
        {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the refill thread fell behind";
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    SoundDevice mDevice;
    // Frames mixed since the stream's Play. Set it to 0 before playing again or playing another
    // stream, or WaitForRefill will wait for sections that were never passed.
    uint32_t mPlayed = 0;
};
}  // namespace

TEST_F(StreamedSoundTest, SectionsSplitTwoSecondsInFour)
{
    Ramp("a.wav", 100);
    StreamedSound* stream = Open("a.wav");
    ASSERT_TRUE(stream->Play(100, false));
    // The sizes are read after Play because that is when the file is opened and its format known.
    // They follow from the format, not the length: this file has just 100 frames.
    EXPECT_EQ(stream->GetSectionSize(), 22050u);  // 22050 x 2.0 x 2 / 4
    EXPECT_EQ(stream->GetBufferSize(), 88200u);
    stream->Stop();
}

TEST_F(StreamedSoundTest, ALongFileStreamsIntactAndEnds)
{
    // 110373 frames are ten sections of 11025 and 123 frames more, so the data ends early in a
    // section. The buffer holds four sections and is gone round more than twice.
    const std::vector<int16_t> samples = Ramp("long.wav", 5 * 22050 + 123);
    StreamedSound* stream = Open("long.wav");
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(stream->Play(100, false));
    const std::vector<int16_t> played = Mix(*stream, static_cast<uint32_t>(samples.size()));
    ASSERT_EQ(played.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(played[i], samples[i]) << "frame " << i;
    // Then silence, until the thread sees the data played out and the device stops the stream.
    for (int round = 0; round < 40 && !stream->IsFinished(); ++round)
        for (int16_t s : Mix(*stream, 2000))
            ASSERT_EQ(s, 0);
    // Being finished and being stopped are separate states: the refill thread sets the first, and
    // Update on the test's thread does the second.
    ASSERT_TRUE(stream->IsFinished());
    mDevice.Update(0.0f, false);
    EXPECT_FALSE(stream->IsPlaying());
    EXPECT_FALSE(stream->IsStarted());
    EXPECT_TRUE(mDevice.UnloadSound(stream));
}

TEST_F(StreamedSoundTest, AFileShorterThanASectionFinishes)
{
    const std::vector<int16_t> samples = Ramp("short.wav", 3000);
    StreamedSound* stream = Open("short.wav");
    ASSERT_TRUE(stream->Play(100, false));
    const std::vector<int16_t> played = Mix(*stream, 3000);
    EXPECT_EQ(played, samples);
    // The file ends inside the first section. Mixing at least 11035 more frames takes the cursor
    // past that section's end, so the refill thread runs and can see that the data has played out.
    Mix(*stream, stream->GetSectionSize() / 2 + 10);
    EXPECT_TRUE(stream->IsFinished());
    mDevice.Update(0.0f, false);
    EXPECT_FALSE(stream->IsPlaying());

    // Played again, it starts from the beginning of the file.
    mPlayed = 0;
    ASSERT_TRUE(stream->Play(100, false));
    EXPECT_FALSE(stream->IsFinished());
    EXPECT_EQ(Mix(*stream, 3000), samples);
}

TEST_F(StreamedSoundTest, ALoopingStreamGoesRoundAndNeverFinishes)
{
    // At 3000 frames the file repeats several times within one section; at 30000 it spans sections
    // and its end falls inside one. Both must join without a gap or a repeated frame.
    for (uint32_t frames : {3000u, 30000u})  // shorter than a section; longer than one
    {
        const std::string name = "loop" + std::to_string(frames) + ".wav";
        const std::vector<int16_t> samples = Ramp(name, frames);
        StreamedSound* stream = Open(name);
        mPlayed = 0;
        ASSERT_TRUE(stream->Play(100, true));
        const std::vector<int16_t> played = Mix(*stream, 5 * 22050);
        for (std::size_t i = 0; i < played.size(); ++i)
            ASSERT_EQ(played[i], samples[i % frames]) << frames << " frame " << i;
        mDevice.Update(0.0f, false);
        EXPECT_FALSE(stream->IsFinished());
        EXPECT_TRUE(stream->IsPlaying());
        EXPECT_TRUE(mDevice.UnloadSound(stream) == false);  // still playing
        stream->Stop();
        EXPECT_TRUE(mDevice.UnloadSound(stream));
    }
}

TEST_F(StreamedSoundTest, PlayOnAStartedStreamChangesNothing)
{
    Ramp("a.wav", 50000);
    StreamedSound* stream = Open("a.wav");
    ASSERT_TRUE(stream->Play(100, false));
    Mix(*stream, 1000);
    uint32_t before = 0, write = 0;
    stream->GetBuffer()->GetCurrentPosition(before, write);
    // The call reports success, but its volume and loop flag are ignored: the buffer stays at 0,
    // the level for 100.
    EXPECT_TRUE(stream->Play(10, true));
    uint32_t after = 0;
    stream->GetBuffer()->GetCurrentPosition(after, write);
    EXPECT_EQ(before, after);
    EXPECT_EQ(stream->GetBuffer()->GetVolume(), 0);
}

TEST_F(StreamedSoundTest, StopAndReleaseFromTheMainThreadNeverHang)
{
    Ramp("a.wav", 100000);
    // Variant 0 releases right after Play, variant 1 stops first, and variant 2 releases a looping
    // stream after more than two sections. Release alone must therefore end playback and the
    // refill thread's work.
    for (int variant = 0; variant < 3; ++variant)
    {
        StreamedSound* stream = Open("a.wav");
        mPlayed = 0;
        ASSERT_TRUE(stream->Play(100, variant == 2));
        Mix(*stream, 12000 * variant);
        auto done = std::async(std::launch::async,
                               [&]
                               {
                                   if (variant == 1)
                                       stream->Stop();
                                   stream->Release();
                               });
        ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready) << variant;
        EXPECT_FALSE(stream->IsPlaying());
        EXPECT_TRUE(mDevice.UnloadSound(stream));
    }
}

TEST_F(StreamedSoundTest, MissingOrEmptyFilesDoNotPlay)
{
    ASSERT_TRUE(tools::WriteWave("Sounds\\empty.wav", platform::MakePcmFormat(1, 22050, 16), {}));
    for (const char* name : {"empty.wav", "missing.wav"})
    {
        StreamedSound* stream = Open(name);
        ASSERT_NE(stream, nullptr) << name;  // the file is opened at the first Play
        EXPECT_FALSE(stream->Play(100, false)) << name;
        EXPECT_FALSE(stream->IsStarted()) << name;
        // A failed Play leaves the stream unstarted but still loaded, so it has to be unloaded
        // like any other.
        EXPECT_TRUE(mDevice.UnloadSound(stream));
    }
}
