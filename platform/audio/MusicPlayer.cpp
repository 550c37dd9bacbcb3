/*
 * Plays one numbered WAV track at a time through the audio device. Play finds the file, checks its
 * chunk sizes, has SDL decode and convert it to the mixer's format, copies the samples into a
 * sound buffer and starts it. When the buffer plays out, its end callback puts the player's id in
 * a process-wide queue guarded by a mutex, and TakeMusicNotice hands the ids out oldest first.
 */
#include "platform/audio/MusicPlayer.h"

#include <SDL.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/sys/FileSystem.h"

namespace platform
{
namespace
{
std::mutex gNoticeMutex;
std::deque<uint32_t> gNotices;
std::atomic<uint32_t> gNextDeviceId{1};

// Track 7 in the folder "music" gives music\track07.wav; an empty folder gives the bare file name.
std::string TrackPath(const std::string& folder, uint32_t track)
{
    char name[32];
    std::snprintf(name, sizeof(name), "track%02u.wav", track);
    return folder.empty() ? std::string(name) : folder + "\\" + name;
}

// Tracks are read whole; about 25 minutes of CD-quality sound.
constexpr std::size_t kMaxTrackBytes = 256u << 20;

// Reads four bytes, lowest first; the caller makes sure that at + 3 is inside the string. The
// casts through uint8_t keep bytes of 0x80 and up from sign-extending into the higher bits.
uint32_t Le32(const std::string& bytes, std::size_t at)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}

// A RIFF WAVE form whose every chunk lies inside the file, so that no chunk size read from it asks
// for more memory than the file holds.
bool ChunksFitTheFile(const std::string& bytes)
{
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return false;
    std::size_t at = 12;
    // The position never passes the end, so the subtraction cannot wrap. Fewer than 8 bytes left
    // hold no chunk header and are ignored.
    while (bytes.size() - at >= 8)
    {
        const uint64_t size = Le32(bytes, at + 4);
        if (size > bytes.size() - at - 8)
            return false;
        at += 8 + static_cast<std::size_t>(size);
        // A chunk of odd size is followed by a pad byte that its size leaves out: a first chunk of
        // 3 bytes ends at 23 and the next starts at 24. The pad may be missing at the end of the
        // file.
        if (size % 2 != 0 && at < bytes.size())
            ++at;
    }
    return true;
}

bool IsTrackName(const std::string& name)
{
    return name.size() == 11 && std::isdigit(static_cast<unsigned char>(name[5])) &&
           std::isdigit(static_cast<unsigned char>(name[6]));
}
}  // namespace

void PostMusicNotice(uint32_t deviceId)
{
    std::lock_guard lock(gNoticeMutex);
    gNotices.push_back(deviceId);
}

bool TakeMusicNotice(uint32_t& deviceId)
{
    std::lock_guard lock(gNoticeMutex);
    if (gNotices.empty())
        return false;
    deviceId = gNotices.front();
    gNotices.pop_front();
    return true;
}

MusicPlayer::MusicPlayer(AudioDevice& device, std::string folder)
    : mDevice(device), mFolder(std::move(folder)), mDeviceId(gNextDeviceId++)
{
}

MusicPlayer::~MusicPlayer() = default;

uint32_t MusicPlayer::TrackCount() const
{
    const std::string pattern = mFolder.empty() ? std::string("track??.wav") : mFolder + "\\track??.wav";
    uint32_t count = 0;
    for (const std::string& name : ListDirectory(pattern))
        if (IsTrackName(name))
            ++count;
    return count;
}

AudioResult MusicPlayer::Play(uint32_t track)
{
    // The old track goes first, so a call that fails below leaves nothing playing.
    mBuffer.reset();
    // The limit is the number of files, not the highest number: with only tracks 01 and 03
    // present, 2 is not found and 3 is out of range.
    if (track < 1 || track > TrackCount())
        return AudioResult::InvalidParam;
    const std::string name = TrackPath(mFolder, track);
    if (!FileExists(name))
        return AudioResult::NotFound;
    const std::optional<std::string> file = ReadWholeFile(name, kMaxTrackBytes);
    if (!file || !ChunksFitTheFile(*file))
        return AudioResult::BadFormat;

    SDL_AudioSpec spec{};
    Uint8* data = nullptr;
    Uint32 length = 0;
    SDL_RWops* memory = SDL_RWFromConstMem(file->data(), static_cast<int>(file->size()));
    if (!memory || !SDL_LoadWAV_RW(memory, 1, &spec, &data, &length))
        return AudioResult::BadFormat;
    SDL_AudioCVT convert;
    const int built = SDL_BuildAudioCVT(&convert, spec.format, spec.channels, spec.freq, AUDIO_S16LSB,
                                        kMixChannels, kMixRate);
    if (built < 0)
    {
        SDL_FreeWAV(data);
        return AudioResult::BadFormat;
    }
    // SDL converts in place, so the memory must hold len_mult times the source length.
    std::vector<uint8_t> pcm(static_cast<std::size_t>(length) *
                             (convert.len_mult > 0 ? convert.len_mult : 1));
    std::memcpy(pcm.data(), data, length);
    SDL_FreeWAV(data);
    convert.buf = pcm.data();
    convert.len = static_cast<int>(length);
    if (built > 0 && SDL_ConvertAudio(&convert) != 0)
        return AudioResult::BadFormat;
    // A result of 0 from the build step means that no conversion was needed and the source length
    // stands. Clearing the low two bits keeps whole 4-byte stereo frames: 1003 becomes 1000.
    const uint32_t bytes = static_cast<uint32_t>(built > 0 ? convert.len_cvt : convert.len) & ~3u;
    if (bytes == 0)
        return AudioResult::BadFormat;

    AudioResult result;
    mBuffer = mDevice.CreateBuffer(MakePcmFormat(kMixChannels, kMixRate, 16), bytes,
                                   kBufferCtrlVolume | kBufferGetCurrentPosition2, &result);
    if (!mBuffer)
        return result;
    LockedRegion region;
    mBuffer->Lock(0, bytes, region);
    std::memcpy(region.first, pcm.data(), region.firstBytes);
    mBuffer->Unlock(region);
    const uint32_t id = mDeviceId;
    // Set before Play so that even a very short track reports its end. The callback holds a copy
    // of the id and no pointer to the player.
    mBuffer->SetEndCallback([id] { PostMusicNotice(id); });
    return mBuffer->Play(false);
}

void MusicPlayer::Stop()
{
    if (mBuffer)
        mBuffer->Stop();
}

bool MusicPlayer::IsPlaying() const
{
    return mBuffer && (mBuffer->GetStatus() & kStatusPlaying);
}
}  // namespace platform
