/*
 * Computes sound effects and music as 16-bit samples and saves them as WAVE files. A cue takes its
 * whole character from a hash of its name, while a music track is built from a chord table chosen
 * by its index. Both add up phase sample by sample, shape it through Wave and store it through
 * PutSample. No clock or global random state is used, so a rerun repeats the same sounds.
 */
#include "tools/writers/SoundSynth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/sys/FileSystem.h"
#include "tools/writers/WaveWriter.h"

namespace tools
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kRate = 22050;

uint32_t HashName(std::string_view name)
{
    uint32_t h = 2166136261u;
    // Lower-casing makes "Hit.wav" and "hit.wav" share a sound. The inner cast matters because
    // tolower is undefined for negative char values.
    for (char c : name)
        h = (h ^ static_cast<uint8_t>(std::tolower(static_cast<unsigned char>(c)))) * 16777619u;
    return h;
}

// A tiny deterministic noise source.
struct Noise
{
    uint32_t state;
    double Next()
    {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits of the state, 0 to 16777215, map to the range from -1 up to but not
        // including 1.
        return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
    }
};

double Wave(int shape, double phase, Noise& noise)
{
    // Only the fraction of a cycle counts, so callers may let the phase grow without wrapping it.
    const double t = phase - std::floor(phase);
    switch (shape)
    {
    case 0: return std::sin(2.0 * kPi * t);
    case 1: return t < 0.5 ? 0.6 : -0.6;
    case 2: return 2.0 * t - 1.0;
    default: return 0.5 * std::sin(2.0 * kPi * t) + 0.5 * noise.Next();
    }
}

void PutSample(std::vector<uint8_t>& out, double value)
{
    // Clamping comes before scaling, so a loud mix flattens instead of wrapping round in 16 bits.
    // Full scale 1.0 becomes 30000, stored low byte first as 0x30, 0x75.
    const int16_t s = static_cast<int16_t>(std::lrint(std::clamp(value, -1.0, 1.0) * 30000.0));
    out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) & 0xFF));
    out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
}
}  // namespace

SynthSound SynthesiseCue(std::string_view name)
{
    const uint32_t h = HashName(name);
    const int shape = static_cast<int>(h % 4);
    const double startHz = 180.0 + (h >> 2) % 900;
    // Different bits of the hash feed each trait. The remainder 0 to 99 over 66 gives a factor of
    // 0.5 to 2, so the pitch glides at most an octave down or up.
    const double endHz = startHz * (0.5 + ((h >> 12) % 100) / 66.0);
    const double seconds = 0.12 + ((h >> 20) % 49) / 100.0;
    const double vibrato = ((h >> 26) % 8) * 2.0;
    const uint32_t frames = static_cast<uint32_t>(seconds * kRate);

    SynthSound sound;
    sound.format = platform::MakePcmFormat(1, kRate, 16);
    sound.data.reserve(frames * 2);
    Noise noise{h | 1};
    double phase = 0.0;
    for (uint32_t i = 0; i < frames; ++i)
    {
        const double t = static_cast<double>(i) / frames;
        const double hz = startHz + (endHz - startHz) * t + vibrato * std::sin(2.0 * kPi * 6.0 * i / kRate);
        // Adding each sample's own step keeps the wave continuous while the pitch moves; computing
        // phase as hz times time would bend the glide.
        phase += hz / kRate;
        const double attack = std::min(1.0, i / (0.005 * kRate));
        // Rises over about 110 samples to avoid a click, then falls with the square of the time
        // left: a quarter of full level at halfway.
        const double envelope = attack * (1.0 - t) * (1.0 - t);
        PutSample(sound.data, 0.8 * envelope * Wave(shape, phase, noise));
    }
    return sound;
}

SynthSound SynthesiseMusic(int index, double seconds)
{
    static const double kChords[2][4][3] = {
        {{0, 4, 7}, {-3, 0, 4}, {-7, -3, 0}, {-5, -1, 2}},
        {{0, 3, 7}, {-4, 0, 3}, {-2, 2, 5}, {-5, -2, 2}},
    };
    // The index must not be negative, as its remainder also picks the row of kChords.
    const double rootHz = index % 2 ? 196.0 : 220.0;
    const double beat = index % 2 ? 0.3 : 0.25;
    const uint32_t frames = static_cast<uint32_t>(std::max(0.1, seconds) * kRate);
    SynthSound sound;
    sound.format = platform::MakePcmFormat(2, kRate, 16);
    sound.data.reserve(frames * 4);
    Noise noise{static_cast<uint32_t>(index) * 7919u + 1u};
    double phase[3] = {0, 0, 0};
    double bass = 0.0;
    for (uint32_t i = 0; i < frames; ++i)
    {
        const double time = static_cast<double>(i) / kRate;
        const int step = static_cast<int>(time / beat);
        const double inBeat = time / beat - step;
        // A chord lasts four steps while the notes cycle in threes. Step 5 takes chord 1 and note
        // 2, which is 4 semitones, raised an octave to about 554 Hz over a 220 Hz root.
        const double(&chord)[3] = kChords[index % 2][(step / 4) % 4];
        const int note = step % 3;
        const double hz = rootHz * std::pow(2.0, (chord[note] + 12.0) / 12.0);
        phase[note] += hz / kRate;
        bass += rootHz * std::pow(2.0, (chord[0] - 12.0) / 12.0) / kRate;
        const double arp = 0.35 * std::exp(-4.0 * inBeat) * std::sin(2.0 * kPi * phase[note]);
        const double low = 0.25 * Wave(2, bass, noise);
        // Ramps over 50 ms at both ends, so the track starts and stops without a click.
        const double fade = std::min(1.0, std::min(time, (frames - i) / static_cast<double>(kRate)) / 0.05);
        PutSample(sound.data, fade * (low + arp * (note == 1 ? 0.6 : 1.0)));
        PutSample(sound.data, fade * (low + arp * (note == 2 ? 0.6 : 1.0)));
    }
    return sound;
}

bool WriteDemoSounds(std::string_view folder, const std::vector<std::string>& cueFiles,
                     std::string_view musicFolder, int musicTracks, std::string& error)
{
    auto join = [](std::string_view dir, std::string_view name)
    { return dir.empty() ? std::string(name) : std::string(dir) + "\\" + std::string(name); };
    for (std::string_view dir : {folder, musicFolder})
        if (!dir.empty() && !platform::IsDirectory(dir) && !platform::CreateDirectory(dir))
        {
            error = "cannot make the folder " + std::string(dir);
            return false;
        }
    for (const std::string& file : cueFiles)
    {
        // The whole file name, extension included, is hashed. A failure stops the run at once and
        // leaves earlier files in place.
        const SynthSound sound = SynthesiseCue(file);
        if (!WriteWave(join(folder, file), sound.format, sound.data))
        {
            error = "cannot write " + join(folder, file);
            return false;
        }
    }
    for (int track = 1; track <= musicTracks; ++track)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "track%02d.wav", track);
        const SynthSound sound = SynthesiseMusic(track - 1, 12.0);
        if (!WriteWave(join(musicFolder, name), sound.format, sound.data))
        {
            error = std::string("cannot write ") + join(musicFolder, name);
            return false;
        }
    }
    return true;
}
}  // namespace tools
