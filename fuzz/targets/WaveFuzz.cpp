// A WAVE file read by the sound reader in pieces, and played as a music track.
#include "fuzz/support/FuzzSupport.h"
#include "platform/audio/AudioDevice.h"
#include "platform/audio/MusicPlayer.h"
#include "sound/WaveFile.h"

namespace
{
// Opened once for the whole run; the player made for each input borrows it by reference.
std::unique_ptr<platform::AudioDevice> gDevice;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    gDevice = platform::AudioDevice::OpenNull();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WriteFile("music/track01.wav", fuzz::Bytes(data, size));
    WaveFile file;
    platform::WaveFormat format;
    if (file.OpenRead("music/track01.wav", format) >= 0)
    {
        char piece[1000];
        // A file longer than 1000 bytes takes several reads; a count of zero or less ends the
        // loop.
        while (file.Read(piece, sizeof piece) > 0)
        {
        }
        // Reading again after the end checks that the reader can start over.
        file.Rewind();
        file.Read(piece, 10);
        file.Close();
    }
    platform::MusicPlayer player(*gDevice, "music");
    // Stop is called only for a track that started.
    if (player.Play(1) == platform::AudioResult::Ok)
        player.Stop();
    return 0;
}
