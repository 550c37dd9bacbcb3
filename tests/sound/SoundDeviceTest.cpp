/*
 * Loads constant-valued wave files through SoundDevice and checks the mixer's output, the cache
 * and the memory held by sounds. A constant sample makes volume and panning readable as one number
 * from the next mixed frame. Sounds move between resident and suspended: lazy ones start without a
 * buffer, idle ones are spilled to a temporary file as Update counts time, and Play brings the
 * data back. Unloading needs a stopped sound and also removes its spill file. Listener changes
 * likewise wait for Update before they take effect.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "common/math/Quat.h"
#include "platform/audio/Mixer.h"
#include "platform/sys/TempFiles.h"
#include "sound/Sound.h"
#include "sound/Sound3D.h"
#include "sound/SoundCache.h"
#include "sound/SoundDevice.h"
#include "sound/StreamedSound.h"
#include "tests/sound/SoundFixture.h"

namespace
{
class SoundDeviceTest : public soundtest::SoundFolder
{
protected:
    void SetUp() override
    {
        SoundFolder::SetUp();
        // Two spellings of one name, so the cache's case handling can be tested even where the
        // file system tells them apart.
        Constant("bang.wav", 8000, 2205);
        Constant("Bang.WAV", 8000, 2205);
        ASSERT_TRUE(mDevice.Init(nullptr, true));
        mDevice.SetSoundPath("Sounds\\");
    }

    platform::Mixer& Mixer() { return mDevice.GetAudioDevice()->GetMixer(); }

    SoundDevice mDevice;
};
}  // namespace

TEST(SoundVolumeTest, VolumesBecomeTruncatedAttenuations)
{
    // In hundredths of a decibel, 5000 x log10(volume / 100): 50 gives -1505.15, truncated to
    // -1505. Above 100 the result stays 0, and 0.5 would give about -11505 but is held at -10000,
    // as are zero and negative volumes, which have no logarithm.
    const std::pair<float, int32_t> cases[] = {{100, 0},    {150, 0},       {50, -1505}, {10, -5000},
                                               {1, -10000}, {0.5f, -10000}, {0, -10000}, {-3, -10000}};
    for (const auto& [volume, attenuation] : cases)
        EXPECT_EQ(Sound::VolumeToAttenuation(volume), attenuation) << volume;
}

TEST_F(SoundDeviceTest, LoadsPlaysAndSetsVolume)
{
    Sound* sound = mDevice.Load("bang.wav", false, false, false, 0);
    ASSERT_NE(sound, nullptr);
    EXPECT_FALSE(sound->IsSuspended());
    // 2205 samples of two bytes each.
    EXPECT_EQ(sound->GetSize(), 4410u);
    EXPECT_EQ(mDevice.GetResidentBytes(), 4410u);
    ASSERT_TRUE(sound->Play(50.0f, false));
    EXPECT_EQ(sound->GetBuffer()->GetVolume(), -1505);
    EXPECT_EQ(soundtest::NextFrame(Mixer()).first, 1414);  // 8000 x 10^(-1505/2000)
    EXPECT_TRUE(sound->IsPlaying());
    EXPECT_FALSE(mDevice.UnloadSound(sound));  // playing
    sound->Stop();
    EXPECT_TRUE(mDevice.UnloadSound(sound));
    EXPECT_EQ(mDevice.GetResidentBytes(), 0u);
    EXPECT_EQ(mDevice.Load("missing.wav", false, false, false, 0), nullptr);
    EXPECT_EQ(mDevice.Load("", false, false, false, 0), nullptr);
}

TEST_F(SoundDeviceTest, NamesAreCachedLowerCaseAndIdleSoundsReused)
{
    Sound* upper = mDevice.Load("Bang.WAV", false, false, false, 0);
    Sound* lower = mDevice.Load("bang.wav", false, false, false, 0);
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(lower, nullptr);
    // Load makes a new sound each time even when the name is already cached; LoadSoundEx below
    // first looks for an idle one of the same kind.
    EXPECT_NE(upper, lower);
    EXPECT_EQ(mDevice.GetCachedCount(), 2u);
    Sound* reused = mDevice.LoadSoundEx("bang.wav", false, false, 0);
    EXPECT_TRUE(reused == upper || reused == lower);
    // Busy sounds and the other kind are not reused.
    upper->Play(100, true);
    lower->Play(100, true);
    Sound* fresh = mDevice.LoadSoundEx("BANG.wav", false, false, 0);
    EXPECT_NE(fresh, upper);
    EXPECT_NE(fresh, lower);
    Sound* positional = mDevice.LoadSoundEx("bang.wav", true, false, 0);
    ASSERT_NE(positional, nullptr);
    EXPECT_TRUE(positional->Is3D());
    EXPECT_EQ(mDevice.GetCachedCount(), 4u);
}

TEST_F(SoundDeviceTest, LazyPositionalSoundKeepsItsPositionUntilPlayed)
{
    auto* sound = static_cast<Sound3D*>(mDevice.LoadSound("bang.wav", false, true, 0));
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(sound->IsSuspended());
    EXPECT_EQ(sound->GetBuffer(), nullptr);
    EXPECT_FALSE(sound->IsPlaying());
    // False because there is no buffer to apply it to yet, but the value is kept and takes effect
    // when Play creates the buffer.
    EXPECT_FALSE(sound->SetPosition(Vector3(0.0f, 600.0f, 0.0f), true));
    EXPECT_FALSE(sound->SetMinDistance(500.0f, true));
    EXPECT_EQ(mDevice.GetResidentBytes(), 0u);
    ASSERT_TRUE(sound->Play(100, true));
    ASSERT_NE(sound->GetBuffer(), nullptr);
    EXPECT_FLOAT_EQ(sound->GetPosition().y, 600.0f);
    // Game +y is the listener's left (front is game x, top game z): 8000 x 500 / 600 on the left.
    EXPECT_EQ(soundtest::NextFrame(Mixer()), std::make_pair(6667, 0));
    EXPECT_EQ(mDevice.LoadSound("missing.wav", false, true, 0), nullptr);
}

TEST_F(SoundDeviceTest, ListenerFollowsGameAxes)
{
    mDevice.SetListenerPosition(Vector3(1.0f, 2.0f, 3.0f));
    // A quarter turn about the vertical axis, which points the listener along game y.
    mDevice.SetListenerOrientation(Quat(Vector3(0.0f, 0.0f, 1.0f), 1.5707963f));
    Vector3 position(0, 0, 0);
    mDevice.GetListenerPosition(position);
    EXPECT_FLOAT_EQ(position.x, 0.0f);  // deferred until the update commits it
    mDevice.Update(0.0f, false);
    mDevice.GetListenerPosition(position);
    EXPECT_FLOAT_EQ(position.x, 1.0f);
    EXPECT_FLOAT_EQ(position.y, 2.0f);
    EXPECT_FLOAT_EQ(position.z, 3.0f);
    const platform::AudioVector mixerPosition = Mixer().Listener().GetPosition();
    // The mixer's axes are game -y, game z and game x in that order, so (1, 2, 3) becomes (-2, 3,
    // 1).
    EXPECT_FLOAT_EQ(mixerPosition.x, -2.0f);
    EXPECT_FLOAT_EQ(mixerPosition.y, 3.0f);
    EXPECT_FLOAT_EQ(mixerPosition.z, 1.0f);
    platform::AudioVector front, top;
    Mixer().Listener().GetOrientation(front, top);
    EXPECT_NEAR(front.x, -1.0f, 1e-5f);  // game x turned to game y
    EXPECT_NEAR(front.z, 0.0f, 1e-5f);
    EXPECT_NEAR(top.y, 1.0f, 1e-5f);
}

TEST_F(SoundDeviceTest, IdleSoundsAreSpilledAndRestored)
{
    Sound* sound = mDevice.Load("bang.wav", false, false, false, 0);
    ASSERT_NE(sound, nullptr);
    for (int i = 0; i < 145; ++i)
        mDevice.Update(0.1f, true);  // 14.5 s: not yet
    EXPECT_FALSE(sound->IsSuspended());
    // Six more steps bring the idle time to 15.1 s. Stepping past the limit, not exactly onto it,
    // keeps rounding in the summed 0.1 steps from deciding the result.
    for (int i = 0; i < 6; ++i)
        mDevice.Update(0.1f, true);
    ASSERT_TRUE(sound->IsSuspended());
    EXPECT_EQ(sound->GetBuffer(), nullptr);
    EXPECT_EQ(mDevice.GetResidentBytes(), 0u);
    const std::string spill = sound->GetSpillFile();
    ASSERT_FALSE(spill.empty());
    EXPECT_TRUE(std::filesystem::exists(spill));
    EXPECT_NE(std::filesystem::path(spill).filename().string().find(kSpillPrefix), std::string::npos);

    // Playing restores from the spill copy even when the source is gone.
    std::filesystem::remove(mDir.Path() / "Sounds" / "bang.wav");
    ASSERT_TRUE(sound->Play(100, false));
    EXPECT_EQ(soundtest::NextFrame(Mixer()).first, 8000);
    sound->Stop();
    EXPECT_TRUE(mDevice.UnloadSound(sound));
    EXPECT_FALSE(std::filesystem::exists(spill));
}

TEST_F(SoundDeviceTest, PlayingSoundsAreNotSuspended)
{
    Sound* sound = mDevice.Load("bang.wav", false, false, false, 0);
    sound->Play(100, true);
    // 20 s in all, longer than an idle sound would stay resident.
    for (int i = 0; i < 40; ++i)
        mDevice.Update(0.5f, true);
    EXPECT_FALSE(sound->IsSuspended());
    EXPECT_TRUE(sound->IsPlaying());
}

TEST_F(SoundDeviceTest, CacheResizeKeepsSoundsAndAFullCacheRefuses)
{
    Sound* first = mDevice.Load("bang.wav", false, false, false, 0);
    // Shrinking rebuilds the table around the sound already in it, which leaves room for one more.
    mDevice.SetCacheSize(2);
    EXPECT_EQ(mDevice.GetCache()->GetCapacity(), 2);
    EXPECT_EQ(mDevice.GetCachedCount(), 1u);
    Sound* second = mDevice.Load("Bang.WAV", false, false, false, 0);
    ASSERT_NE(second, nullptr);
    // Cleared so that the message found below must come from the refused load.
    mLog.Reset();
    EXPECT_EQ(mDevice.Load("bang.wav", false, false, false, 0), nullptr);
    EXPECT_TRUE(mLog.Contains("Sound cache full"));
    EXPECT_EQ(mDevice.GetResidentBytes(), 2u * 4410u);
    EXPECT_TRUE(mDevice.UnloadSound(first));
    EXPECT_TRUE(mDevice.UnloadSound(second));
    EXPECT_EQ(mDevice.GetCachedCount(), 0u);
}

TEST(SoundCacheTest, HashStaysInsideTheTable)
{
    SoundCache cache(731);
    // The length times the sum of the character codes, modulo the table size: 8 x 788 = 6304,
    // which leaves 456.
    EXPECT_EQ(cache.Hash("bang.wav"), (8 * 788) % 731);
    // Bytes above 127 are negative where char is signed, and a negative sum would give a negative
    // slot.
    const String high("\xe9\xe8\xff.wav");
    const int slot = cache.Hash(high);
    EXPECT_GE(slot, 0);
    EXPECT_LT(slot, 731);
    // In an empty table the entry lands in its hash slot. A null sound is accepted, and the key
    // alone is enough to find it.
    EXPECT_EQ(cache.Insert(high, nullptr), slot);
    EXPECT_EQ(cache.FindKey(0, high), slot);
}

TEST_F(SoundDeviceTest, StartUpRemovesSpillFilesOfEarlierRuns)
{
    const std::optional<std::string> old = platform::CreateTempFile(kSpillPrefix);
    ASSERT_TRUE(old.has_value());
    // The clean-up is tested on a name with the spill prefix and a .TMP ending, while the KEEP
    // file shows that other prefixes are left alone.
    std::filesystem::rename(*old, *old + ".TMP");
    const std::optional<std::string> other = platform::CreateTempFile("KEEP");
    SoundDevice second;
    ASSERT_TRUE(second.Init(nullptr, false));
    EXPECT_FALSE(std::filesystem::exists(*old + ".TMP"));
    EXPECT_TRUE(std::filesystem::exists(*other));
    Vector3 position(0, 0, 0);
    EXPECT_FALSE(second.SetListenerPosition(position));  // no 3D listener
}

TEST_F(SoundDeviceTest, SixthStreamIsReturnedButNotServiced)
{
    Constant("long.wav", 100, 22050);
    // One more than the number of stream slots, so the last stream is created but gets no slot.
    StreamedSound* streams[6];
    for (auto*& stream : streams)
    {
        stream = static_cast<StreamedSound*>(mDevice.Load("long.wav", false, true, false, 0));
        ASSERT_NE(stream, nullptr);
    }
    for (int i = 0; i < SoundDevice::kStreamSlots; ++i)
        EXPECT_EQ(mDevice.GetStream(i), streams[i]);
    EXPECT_TRUE(mDevice.UnloadSound(streams[0]));
    EXPECT_EQ(mDevice.GetStream(0), nullptr);
    // The sixth stream holds no slot in the device, so the test frees it itself.
    delete streams[5];
}
