/*
 * Feeds small PCM buffers to the mixer and checks the exact samples, cursor positions and
 * callbacks that come out, then checks the devices that drive it. In the fixture tests Make
 * creates and fills a buffer, Constant builds its bytes, and Pull mixes a number of frames on the
 * calling thread, so results can be checked as soon as it returns. The device tests use no Pull:
 * the null output moves on by the time given to Pump, and the SDL output runs by its own clock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/Mixer.h"

using namespace platform;

namespace
{
// A null-output mixer and helpers to fill buffers and pull frames.
class MixerTest : public ::testing::Test
{
protected:
    std::unique_ptr<SoundBuffer> Make(const WaveFormat& format, const std::vector<uint8_t>& bytes,
                                      uint32_t caps)
    {
        AudioResult result;
        auto buffer = mMixer.CreateBuffer(format, static_cast<uint32_t>(bytes.size()), caps, &result);
        EXPECT_EQ(result, AudioResult::Ok);
        LockedRegion region;
        // Locking the full size from offset 0 yields one region, so copying firstBytes fills the
        // buffer. The checks are EXPECT because an ASSERT returns no value and cannot be used in a
        // function that returns a pointer.
        EXPECT_EQ(buffer->Lock(0, buffer->Size(), region), AudioResult::Ok);
        std::memcpy(region.first, bytes.data(), region.firstBytes);
        buffer->Unlock(region);
        return buffer;
    }

    // A 16-bit stereo buffer at the mix rate holding `frames` frames of (left, right).
    std::unique_ptr<SoundBuffer> Constant(int16_t left, int16_t right, uint32_t frames, uint32_t caps)
    {
        std::vector<uint8_t> bytes;
        for (uint32_t i = 0; i < frames; ++i)
            for (int16_t s : {left, right})
            {
                // Samples are stored low byte first. Going through uint16_t keeps the shift on a
                // non-negative value: -8000 is 0xE0C0 and becomes C0, E0.
                bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) & 0xFF));
                bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
            }
        return Make(MakePcmFormat(2, kMixRate, 16), bytes, caps);
    }

    std::vector<int16_t> Pull(uint32_t frames)
    {
        // Prefilled with 12345 so that frames the mixer fails to write are not mistaken for
        // silence. Frame i has its left sample at i * 2 and its right one at i * 2 + 1.
        std::vector<int16_t> out(frames * 2, 12345);
        mMixer.Mix(out.data(), frames);
        return out;
    }

    Mixer mMixer;
};

// The 3D control is left out, so buffers made with this set are plain stereo or mono ones.
constexpr uint32_t kAllControls = kBufferCtrlVolume | kBufferCtrlPan | kBufferCtrlFrequency |
                                  kBufferCtrlPositionNotify | kBufferGetCurrentPosition2;
}  // namespace

TEST_F(MixerTest, SilenceWithNothingPlaying)
{
    // The buffer holds sound but is never started, so silence here shows that existing is not
    // enough to be heard.
    auto buffer = Constant(1000, 1000, 64, kAllControls);
    for (int16_t s : Pull(16))
        EXPECT_EQ(s, 0);
}

TEST_F(MixerTest, VolumeAndPanScaleExactly)
{
    struct Case
    {
        int32_t volume;
        int32_t pan;
        int16_t left;
        int16_t right;
    };
    // Volume and pan count in hundredths of a decibel, so the factor is 10^(value / 2000): -600
    // gives 0.5012, and 10000 becomes 5012. A negative pan lowers only the right side, which is
    // why {0, -600} keeps the left at 10000 and takes -8000 to -4009.
    const Case cases[] = {
        {0, 0, 10000, -8000}, {-600, 0, 5012, -4009},  // 10^(-0.3)
        {-10000, 0, 0, 0},    {0, kPanLeft, 10000, 0}, {0, kPanRight, 0, -8000}, {0, -600, 10000, -4009},
    };
    for (const Case& c : cases)
    {
        // A fresh buffer for each case, destroyed at the end of the pass, keeps the cases from
        // summing.
        auto buffer = Constant(10000, -8000, 64, kAllControls);
        ASSERT_EQ(buffer->SetVolume(c.volume), AudioResult::Ok);
        ASSERT_EQ(buffer->SetPan(c.pan), AudioResult::Ok);
        buffer->Play(true);
        const std::vector<int16_t> out = Pull(4);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(out[i * 2], c.left) << "volume " << c.volume << " pan " << c.pan;
            EXPECT_EQ(out[i * 2 + 1], c.right) << "volume " << c.volume << " pan " << c.pan;
        }
    }
}

TEST_F(MixerTest, TwoBuffersSumAndSaturate)
{
    auto a = Constant(20000, -20000, 64, kAllControls);
    auto b = Constant(15000, -15000, 64, kAllControls);
    auto c = Constant(-1000, 500, 64, kAllControls);
    a->Play(true);
    b->Play(true);
    std::vector<int16_t> out = Pull(2);
    // 20000 + 15000 = 35000 has to stop at the 16-bit limit; wrapping round would give -30536 and
    // an audible crack.
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);
    c->Play(true);
    // With b stopped only a and c remain: 20000 - 1000 = 19000 and -20000 + 500 = -19500.
    b->Stop();
    out = Pull(2);
    EXPECT_EQ(out[0], 19000);
    EXPECT_EQ(out[1], -19500);
}

TEST_F(MixerTest, ResamplesEightBitMonoAtHalfRate)
{
    // 11025 Hz: every input frame spans two output frames, the second halfway to the next sample.
    const std::vector<uint8_t> bytes = {128 + 10, 128 + 20, 128 - 40, 128};
    auto buffer = Make(MakePcmFormat(1, 11025, 8), bytes, kAllControls);
    buffer->Play(false);
    const std::vector<int16_t> out = Pull(10);
    // Eight-bit samples are unsigned around 128 and scale by 256, so 138 gives 10 * 256 = 2560 and
    // 148 gives 5120, with 3840 between them. Four input frames last eight output frames; the last
    // two must be silence.
    const int16_t expected[] = {2560, 3840, 5120, -2560, -10240, -5120, 0, 0, 0, 0};
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(out[i * 2], expected[i]) << "frame " << i;
        // A mono source goes to both sides at full level.
        EXPECT_EQ(out[i * 2 + 1], expected[i]) << "frame " << i;
    }
    // The one-shot buffer ran out during the Pull, which must clear its playing status without a
    // call to Stop.
    EXPECT_EQ(buffer->GetStatus() & kStatusPlaying, 0u);
}

TEST_F(MixerTest, FrequencyChangesPlaybackRate)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 8; ++i)
    {
        // Sample i has the value i * 100, so an output value tells which input sample it came
        // from.
        bytes.push_back(static_cast<uint8_t>((i * 100) & 0xFF));
        bytes.push_back(static_cast<uint8_t>((i * 100) >> 8));
    }
    auto buffer = Make(MakePcmFormat(1, kMixRate, 16), bytes, kAllControls);
    ASSERT_EQ(buffer->SetFrequency(kMixRate * 2), AudioResult::Ok);
    uint32_t hz = 0;
    buffer->GetFrequency(hz);
    EXPECT_EQ(hz, kMixRate * 2);
    buffer->Play(false);
    // At twice the mix rate each output frame moves on two samples, so the left channel reads
    // samples 0, 2, 4 and 6.
    const std::vector<int16_t> out = Pull(4);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 200);
    EXPECT_EQ(out[4], 400);
    EXPECT_EQ(out[6], 600);
}

TEST_F(MixerTest, LoopingWrapsAndOneShotStopsWithNotices)
{
    auto looping = Constant(1, 1, 4, kAllControls);
    auto once = Constant(2, 2, 4, kAllControls);
    int onceStops = 0;
    int onceEnds = 0;
    // Set before Play, because a playing buffer refuses new notifications.
    once->SetNotificationPositions({{kNotifyOffsetStop, [&] { ++onceStops; }}});
    once->SetEndCallback([&] { ++onceEnds; });
    looping->Play(true);
    once->Play(false);
    EXPECT_EQ(looping->GetStatus(), kStatusPlaying | kStatusLooping);
    const std::vector<int16_t> out = Pull(6);
    // Index 6 is the left sample of frame 3, the last one where both buffers sound: 1 + 2. In
    // frame 4 the one-shot has ended and the loop has wrapped, leaving 1.
    EXPECT_EQ(out[6], 3);
    EXPECT_EQ(out[8], 1);
    EXPECT_EQ(once->GetStatus(), 0u);
    // Running out on its own raises the stop notification and the end callback once each.
    EXPECT_EQ(onceStops, 1);
    EXPECT_EQ(onceEnds, 1);
    uint32_t play = 0, write = 0;
    looping->GetCurrentPosition(play, write);
    // Six frames into a loop of four leave the cursor at frame 2, and a 16-bit stereo frame is 4
    // bytes.
    EXPECT_EQ(play, 2u * 4u);
}

TEST_F(MixerTest, StopAlwaysSignalsStopNotification)
{
    auto buffer = Constant(1, 1, 16, kAllControls);
    std::atomic<int> stops{0};
    ASSERT_EQ(buffer->SetNotificationPositions({{kNotifyOffsetStop, [&] { ++stops; }}}), AudioResult::Ok);
    buffer->Stop();  // not playing: still signalled
    buffer->Play(true);
    Pull(3);
    buffer->Stop();
    // One signal from stopping the idle buffer and one from stopping it while it played.
    EXPECT_EQ(stops.load(), 2);
    uint32_t play = 0, write = 0;
    buffer->GetCurrentPosition(play, write);
    EXPECT_EQ(play, 12u);  // the cursor stays where it stopped
}

TEST_F(MixerTest, PositionNotificationsFireAsTheCursorPasses)
{
    auto buffer = Constant(0, 0, 16, kAllControls);  // 64 bytes
    std::vector<uint32_t> fired;
    std::vector<BufferNotification> notes;
    // Each callback takes its offset by value, since the loop variable is gone by the time the
    // callback runs.
    for (uint32_t offset : {16u, 32u, 48u, 63u})
        notes.push_back({offset, [&fired, offset] { fired.push_back(offset); }});
    ASSERT_EQ(buffer->SetNotificationPositions(notes), AudioResult::Ok);
    buffer->Play(true);
    Pull(4);
    // Four frames put the cursor exactly on byte 16. Reaching an offset is not passing it, so
    // nothing fires until the next frame covers bytes 16 to 19.
    EXPECT_TRUE(fired.empty());
    Pull(1);
    EXPECT_EQ(fired, (std::vector<uint32_t>{16}));
    Pull(11);
    // These 11 frames finish the 16-frame lap. Offset 63 is not on a frame boundary, yet it fires
    // with the last frame, bytes 60 to 63.
    EXPECT_EQ(fired, (std::vector<uint32_t>{16, 32, 48, 63}));
    Pull(16);
    // A second lap fires the same four again, so notifications survive the wrap.
    EXPECT_EQ(fired.size(), 8u);
    // Not while playing, and offsets must lie inside the buffer.
    EXPECT_NE(buffer->SetNotificationPositions({}), AudioResult::Ok);
    buffer->Stop();
    // The last valid offset in 64 bytes is 63; an empty list is still accepted.
    EXPECT_EQ(buffer->SetNotificationPositions({{64, [] {}}}), AudioResult::InvalidParam);
    EXPECT_EQ(buffer->SetNotificationPositions({}), AudioResult::Ok);
}

TEST_F(MixerTest, LockSplitsAtTheEndAndRejectsBadRanges)
{
    auto buffer = Constant(0, 0, 16, kAllControls);
    LockedRegion region;
    // From byte 48 only 16 bytes remain before the end, so the other 16 of the 32 come from the
    // start of the buffer as the second region.
    ASSERT_EQ(buffer->Lock(48, 32, region), AudioResult::Ok);
    EXPECT_EQ(region.firstBytes, 16u);
    EXPECT_EQ(region.secondBytes, 16u);
    ASSERT_NE(region.second, nullptr);
    std::memset(region.first, 0, region.firstBytes);
    const int16_t value = 777;
    std::memcpy(region.second, &value, 2);
    buffer->Unlock(region);
    buffer->Play(false);
    // The value was written through the second region and is the first sample played, which proves
    // that region begins at byte 0.
    EXPECT_EQ(Pull(1)[0], 777);

    ASSERT_EQ(buffer->Lock(0, 64, region), AudioResult::Ok);
    EXPECT_EQ(region.firstBytes, 64u);
    EXPECT_EQ(region.second, nullptr);
    // The start must lie inside the buffer and the length must be between 1 and its size; an
    // offset equal to the size is already outside.
    EXPECT_EQ(buffer->Lock(64, 4, region), AudioResult::InvalidParam);
    EXPECT_EQ(buffer->Lock(0, 65, region), AudioResult::InvalidParam);
    EXPECT_EQ(buffer->Lock(0, 0, region), AudioResult::InvalidParam);
    EXPECT_EQ(buffer->SetCurrentPosition(64), AudioResult::InvalidParam);
}

TEST_F(MixerTest, RefusesFormatsAndValuesItCannotPlay)
{
    WaveFormat adpcm = MakePcmFormat(1, 22050, 16);
    adpcm.formatTag = 2;
    WaveFormat wide = MakePcmFormat(2, 22050, 24);
    WaveFormat surround = MakePcmFormat(6, 22050, 16);
    WaveFormat lying = MakePcmFormat(2, 22050, 16);
    // Two channels of 16 bits need 4 bytes a frame, so a block of 2 contradicts the other fields.
    lying.blockAlign = 2;
    for (const WaveFormat& format : {adpcm, wide, surround, lying})
    {
        // Preset to Ok so that a refusal which forgets to report its reason fails the test.
        AudioResult result = AudioResult::Ok;
        EXPECT_EQ(mMixer.CreateBuffer(format, 64, 0, &result), nullptr);
        EXPECT_EQ(result, AudioResult::BadFormat);
    }
    AudioResult result = AudioResult::Ok;
    // The format is fine here, but 6 bytes is one and a half stereo frames, so the size is what
    // gets refused.
    EXPECT_EQ(mMixer.CreateBuffer(MakePcmFormat(2, 22050, 16), 6, 0, &result), nullptr);
    EXPECT_EQ(result, AudioResult::InvalidParam);

    // A buffer made without a control answers Unsupported even for a value in range; one made with
    // it answers InvalidParam for a value out of range.
    auto plain = mMixer.CreateBuffer(MakePcmFormat(1, 22050, 16), 64, 0);
    EXPECT_EQ(plain->SetVolume(-100), AudioResult::Unsupported);
    EXPECT_EQ(plain->SetPan(100), AudioResult::Unsupported);
    EXPECT_EQ(plain->SetFrequency(11025), AudioResult::Unsupported);
    EXPECT_EQ(plain->SetPosition({}, Apply3D::Immediate), AudioResult::Unsupported);
    auto controlled = mMixer.CreateBuffer(MakePcmFormat(1, 22050, 16), 64, kAllControls);
    EXPECT_EQ(controlled->SetVolume(1), AudioResult::InvalidParam);
    EXPECT_EQ(controlled->SetVolume(-10001), AudioResult::InvalidParam);
    EXPECT_EQ(controlled->SetPan(10001), AudioResult::InvalidParam);
    EXPECT_EQ(controlled->SetFrequency(50), AudioResult::InvalidParam);
}

TEST(AudioDeviceTest, NullOutputAdvancesWithPumpedTime)
{
    auto device = AudioDevice::OpenNull();
    ASSERT_TRUE(device->IsNullOutput());
    // One second of sound, so the cursor cannot wrap during the short pumps below.
    auto buffer = device->CreateBuffer(MakePcmFormat(2, kMixRate, 16), kMixRate * 4, kBufferCtrlVolume);
    buffer->Play(true);
    device->Pump(0.1);
    uint32_t play = 0, write = 0;
    buffer->GetCurrentPosition(play, write);
    // 0.1 s at 22050 Hz is 2205 frames.
    EXPECT_EQ(play, 2205u * 4u);
    device->Pump(0.00002);  // less than a frame: held back, not lost
    // The two pumps are worth 0.44 and 0.66 of a frame; together they pass one whole frame, so the
    // cursor moves from 2205 to 2206.
    device->Pump(0.00003);
    buffer->GetCurrentPosition(play, write);
    EXPECT_EQ(play, 2206u * 4u);
}

TEST(AudioDeviceTest, EnvironmentChoosesTheNullOutput)
{
    // The test main sets QUORRIN_AUDIO=null.
    std::unique_ptr<AudioDevice> device;
    EXPECT_EQ(AudioDevice::Open(device), AudioResult::Ok);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->IsNullOutput());
}

TEST(AudioDeviceTest, SdlOutputMixesInRealTime)
{
    // SDL's own silent driver stands in for a sound card, so the real output path runs anywhere.
    const std::string previous = std::getenv("QUORRIN_AUDIO") ? std::getenv("QUORRIN_AUDIO") : "";
    setenv("QUORRIN_AUDIO", "sdl", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::unique_ptr<AudioDevice> device;
    const AudioResult result = AudioDevice::Open(device);
    // Put back straight after Open, before an assertion can leave the test, so later tests do not
    // inherit the SDL choice.
    setenv("QUORRIN_AUDIO", previous.c_str(), 1);
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_NE(device, nullptr);
    // NoDevice still comes with a usable device, the null output, so the pointer is checked before
    // the result.
    if (result == AudioResult::NoDevice)
    {
        EXPECT_TRUE(device->IsNullOutput());
        GTEST_SKIP() << "no SDL audio driver here; the null output stood in";
    }
    ASSERT_EQ(result, AudioResult::Ok);
    EXPECT_FALSE(device->IsNullOutput());
    auto buffer = device->CreateBuffer(MakePcmFormat(2, kMixRate, 16), kMixRate * 4, kBufferCtrlVolume);
    buffer->Play(true);
    device->Pump(10.0);  // ignored: the device keeps its own time
    uint32_t play = 0, write = 0;
    // The cursor moves without any call from this test, so it has to be polled; the deadline keeps
    // a stalled output from hanging the run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (play == 0 && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        buffer->GetCurrentPosition(play, write);
    }
    EXPECT_GT(play, 0u);
    EXPECT_LT(play, kMixRate * 4u);
}
