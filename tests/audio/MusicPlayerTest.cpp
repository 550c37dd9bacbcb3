#include <gtest/gtest.h>

#include "platform/audio/MusicPlayer.h"
#include "platform/sys/FileSystem.h"
#include "tests/support/TempDir.h"
#include "tools/writers/WaveWriter.h"

using namespace platform;

namespace
{
void DrainNotices()
{
    uint32_t id;
    while (TakeMusicNotice(id))
    {
    }
}
}  // namespace

TEST(MusicPlayerTest, TracksAreNumberedFilesAndAnEndedTrackPostsOneNotice)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDir cwd(dir.Path());
    ASSERT_TRUE(platform::CreateDirectory("Music"));
    // A tenth of a second of 8-bit mono 11025 Hz, and a quarter second of 16-bit stereo.
    ASSERT_TRUE(
        tools::WriteWave("Music\\track01.wav", MakePcmFormat(1, 11025, 8), std::vector<uint8_t>(1103, 0x90)));
    ASSERT_TRUE(tools::WriteWave("Music\\Track02.WAV", MakePcmFormat(2, 22050, 16),
                                 tools::Pcm16Bytes(std::vector<int16_t>(22050 / 2, 1000))));
    dir.Write("Music/notes.txt", "not a track");
    dir.Write("Music/track3.wav", "not numbered with two digits");

    auto device = AudioDevice::OpenNull();
    MusicPlayer player(*device, "music");
    MusicPlayer other(*device, "music");
    EXPECT_NE(player.DeviceId(), 0u);
    EXPECT_NE(player.DeviceId(), other.DeviceId());
    EXPECT_EQ(player.TrackCount(), 2u);
    EXPECT_EQ(player.Play(0), AudioResult::InvalidParam);
    EXPECT_EQ(player.Play(3), AudioResult::InvalidParam);

    DrainNotices();
    ASSERT_EQ(player.Play(1), AudioResult::Ok);
    EXPECT_TRUE(player.IsPlaying());
    device->Pump(0.05);
    uint32_t id = 0;
    EXPECT_FALSE(TakeMusicNotice(id));
    device->Pump(0.2);
    EXPECT_FALSE(player.IsPlaying());
    ASSERT_TRUE(TakeMusicNotice(id));
    EXPECT_EQ(id, player.DeviceId());
    EXPECT_FALSE(TakeMusicNotice(id));

    // A stopped track posts nothing.
    ASSERT_EQ(player.Play(2), AudioResult::Ok);
    device->Pump(0.1);
    player.Stop();
    device->Pump(1.0);
    EXPECT_FALSE(TakeMusicNotice(id));
}

TEST(MusicPlayerTest, MissingOrBrokenTracksFail)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDir cwd(dir.Path());
    dir.Write("Music/track01.wav", "RIFF\x04\x00\x00\x00WAVE");
    auto device = AudioDevice::OpenNull();
    MusicPlayer player(*device, "Music");
    EXPECT_EQ(player.TrackCount(), 1u);
    EXPECT_EQ(player.Play(1), AudioResult::BadFormat);
    EXPECT_FALSE(player.IsPlaying());
    MusicPlayer nowhere(*device, "NoMusic");
    EXPECT_EQ(nowhere.TrackCount(), 0u);
}
