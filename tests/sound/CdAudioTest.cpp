/*
 * Plays short wave files as disc tracks through a null audio device and checks how the end of a
 * track is reported. Audio time moves when a test calls Pump, so a track ends at a known point.
 * The end posts a notice, which the test takes from the queue before calling OnNotify; that call
 * then stops the player or starts the track again, depending on the mode.
 */
#include <gtest/gtest.h>

#include "platform/audio/AudioDevice.h"
#include "platform/audio/MusicPlayer.h"
#include "platform/sys/FileSystem.h"
#include "sound/CdAudio.h"
#include "tests/support/TempDir.h"
#include "tools/writers/WaveWriter.h"

namespace
{
// Two tracks of a tenth of a second in "Music", a null output and the notices drained.
class CdAudioTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::CreateDirectory("Music"));
        // 4410 bytes of 16-bit mono are 2205 samples, a tenth of a second at 22050 Hz.
        for (const char* name : {"Music\\track01.wav", "Music\\track02.wav"})
            ASSERT_TRUE(
                tools::WriteWave(name, platform::MakePcmFormat(1, 22050, 16), std::vector<uint8_t>(4410, 0)));
        uint32_t id;
        while (platform::TakeMusicNotice(id))
        {
        }
    }

    // Empties the queue, including notices for other devices, so a count covers what arrived since
    // the last call.
    int Notices(uint32_t deviceId)
    {
        int count = 0;
        uint32_t id;
        while (platform::TakeMusicNotice(id))
            count += id == deviceId ? 1 : 0;
        return count;
    }

    // Must come before mCwd, which enters this folder so that the relative "Music" paths resolve
    // inside it.
    testsupport::TempDir mDir;
    testsupport::ScopedCurrentDir mCwd{mDir.Path()};
    std::unique_ptr<platform::AudioDevice> mDevice = platform::AudioDevice::OpenNull();
};
}  // namespace

TEST_F(CdAudioTest, LastTrackPlaysToItsEndAndNotifiesOnce)
{
    CdAudio cd(mDevice.get(), "Music");
    EXPECT_NE(cd.GetDeviceId(), 0u);
    EXPECT_EQ(cd.GetNumberOfTracks(), 2u);
    ASSERT_TRUE(cd.Play(2, CdAudio::PlayOnce));
    EXPECT_TRUE(cd.IsPlaying());
    EXPECT_EQ(cd.GetCurrentTrack(), 2);
    mDevice->Pump(0.5);
    ASSERT_EQ(Notices(cd.GetDeviceId()), 1);
    cd.OnNotify();
    EXPECT_FALSE(cd.IsPlaying());
    mDevice->Pump(0.5);
    EXPECT_EQ(Notices(cd.GetDeviceId()), 0);
}

TEST_F(CdAudioTest, RepeatModeReplaysOnNotify)
{
    CdAudio cd(mDevice.get(), "Music");
    ASSERT_TRUE(cd.Play(1, CdAudio::RepeatTrack));
    for (int round = 0; round < 3; ++round)
    {
        // Longer than one track but shorter than two. Still one notice comes, since the replay
        // waits for OnNotify.
        mDevice->Pump(0.15);
        ASSERT_EQ(Notices(cd.GetDeviceId()), 1) << round;
        cd.OnNotify();
        EXPECT_TRUE(cd.IsPlaying());
        EXPECT_EQ(cd.GetMode(), CdAudio::RepeatTrack);
    }
    EXPECT_TRUE(cd.Stop());
    EXPECT_EQ(cd.GetMode(), CdAudio::Stopped);
    mDevice->Pump(0.5);
    EXPECT_EQ(Notices(cd.GetDeviceId()), 0);  // a stopped track sends nothing
}

TEST_F(CdAudioTest, RefusesTracksOutOfRangeAndWorksDisabledWithoutDevice)
{
    CdAudio cd(mDevice.get(), "Music");
    EXPECT_FALSE(cd.Play(0, CdAudio::PlayOnce));
    EXPECT_FALSE(cd.Play(3, CdAudio::PlayOnce));
    EXPECT_FALSE(cd.IsPlaying());
    CdAudio none(nullptr, "Music");
    EXPECT_EQ(none.GetDeviceId(), 0u);
    EXPECT_FALSE(none.Play(1, CdAudio::PlayOnce));
    EXPECT_FALSE(none.Stop());
    CdAudio empty(mDevice.get(), "NoSuchFolder");
    EXPECT_EQ(empty.GetNumberOfTracks(), 0u);
    EXPECT_FALSE(empty.Play(1, CdAudio::PlayOnce));
}
