/*
 * Writes wave files into a temporary music folder and plays them through a null-output device, so
 * track time passes only when the test pumps it. The player finds tracks by file name and reads
 * the contents on Play, which is why a broken file can be counted and still fail to start. A track
 * that ends posts a notice carrying its player's device id to a queue shared by the players, and
 * the test takes it from there.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>

#include "platform/audio/MusicPlayer.h"
#include "platform/sys/FileSystem.h"
#include "tests/support/TempDir.h"
#include "tools/writers/WaveWriter.h"

using namespace platform;

namespace
{
// The largest block SDL asks for while alive; every request is still served by SDL's own functions.
class LargestSdlAllocation
{
public:
    LargestSdlAllocation()
    {
        // The current functions must be saved before the hooks go in, because the hooks forward to
        // them. SDL takes plain function pointers, so the lambdas capture nothing and the state is
        // static; only one of these objects may live at a time.
        SDL_GetMemoryFunctions(&sMalloc, &sCalloc, &sRealloc, &sFree);
        sLargest = 0;
        SDL_SetMemoryFunctions(
            [](size_t size) { return sMalloc(Note(size)); },
            [](size_t count, size_t size)
            {
                Note(count * size);
                return sCalloc(count, size);
            },
            [](void* block, size_t size) { return sRealloc(block, Note(size)); }, [](void* block) { sFree(block); });
    }
    // Blocks handed out while the hooks were in place came from these same functions, so they can
    // be freed after the hooks are gone.
    ~LargestSdlAllocation() { SDL_SetMemoryFunctions(sMalloc, sCalloc, sRealloc, sFree); }
    size_t Bytes() const { return sLargest; }

private:
    static size_t Note(size_t size)
    {
        size_t seen = sLargest;
        // Raises the maximum without a lock. A failed exchange reloads seen with the value another
        // thread stored, and the loop ends once that is at least size or the store succeeds.
        while (size > seen && !sLargest.compare_exchange_weak(seen, size))
        {
        }
        return size;
    }
    static inline SDL_malloc_func sMalloc;
    static inline SDL_calloc_func sCalloc;
    static inline SDL_realloc_func sRealloc;
    static inline SDL_free_func sFree;
    static inline std::atomic<size_t> sLargest;
};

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
    // The folder on disk is Music and the second track has an upper-case extension, so names have
    // to match without regard to case.
    MusicPlayer player(*device, "music");
    MusicPlayer other(*device, "music");
    EXPECT_NE(player.DeviceId(), 0u);
    EXPECT_NE(player.DeviceId(), other.DeviceId());
    // notes.txt and track3.wav do not count; a track needs exactly the two-digit form.
    EXPECT_EQ(player.TrackCount(), 2u);
    // Tracks are numbered from 1, so with two of them both 0 and 3 are out of range.
    EXPECT_EQ(player.Play(0), AudioResult::InvalidParam);
    EXPECT_EQ(player.Play(3), AudioResult::InvalidParam);

    // The queue outlives a single test, so leftovers are removed before notices are counted.
    DrainNotices();
    ASSERT_EQ(player.Play(1), AudioResult::Ok);
    EXPECT_TRUE(player.IsPlaying());
    device->Pump(0.05);
    uint32_t id = 0;
    // 0.05 s is half of the 0.1 s track; the next pump carries it past the end.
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
    // Pumped well past the quarter second the track would have lasted, so a late notice would show
    // up.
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
    // The file has the right name, so it counts as a track, and fails only when Play reads it.
    EXPECT_EQ(player.Play(1), AudioResult::BadFormat);
    EXPECT_FALSE(player.IsPlaying());
    MusicPlayer nowhere(*device, "NoMusic");
    EXPECT_EQ(nowhere.TrackCount(), 0u);
}

TEST(MusicPlayerTest, ChunkSizesBeyondTheFileAreRefusedBeforeAnythingIsAllocated)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDir cwd(dir.Path());
    const WaveFormat format = MakePcmFormat(2, 22050, 16);
    // A 44-byte header and 12 bytes of samples. The data chunk's size field sits at offset 40, low
    // byte first, so the bytes below read 0x7ffffff0.
    std::string lying = tools::WaveBytes(format, std::vector<uint8_t>(12, 0));  // 56 bytes
    lying.replace(40, 4, std::string("\xf0\xff\xff\x7f", 4));               // a data chunk of 2 GB
    const std::string cases[] = {
        lying,
        tools::WaveBuilder().Format(format).Chunk("LIST", "x").Bytes() + "JUNK\xff\xff\xff\xff",
    };
    auto device = AudioDevice::OpenNull();
    for (const std::string& bytes : cases)
    {
        dir.Write("Music/track01.wav", bytes);
        MusicPlayer player(*device, "Music");
        // Created after the player so that only what Play asks for is measured; each case starts
        // again from zero.
        LargestSdlAllocation largest;
        EXPECT_EQ(player.Play(1), AudioResult::BadFormat);
        // A size taken from the file unchecked would ask for gigabytes; a refusal made first stays
        // under 1 MiB.
        EXPECT_LT(largest.Bytes(), 1u << 20);
    }
}

TEST(MusicPlayerTest, ExtensiblePcmTracksPlay)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDir cwd(dir.Path());
    const WaveFormat format = MakePcmFormat(2, 22050, 16);
    dir.Write("Music/track01.wav", tools::WaveBuilder()
                                       .Chunk("fmt ", tools::ExtensibleFormatBytes(format, 1, 16))
                                       .Data(tools::Pcm16Bytes(std::vector<int16_t>(2205, 500)))
                                       .Bytes());
    auto device = AudioDevice::OpenNull();
    MusicPlayer player(*device, "Music");
    // A format chunk in the longer extensible layout is accepted like the plain one when it
    // describes PCM.
    EXPECT_EQ(player.Play(1), AudioResult::Ok);
    player.Stop();
}
