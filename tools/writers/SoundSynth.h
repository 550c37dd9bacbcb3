// A small synthesiser for the demo content: a short, distinct cue for any name (the name picks pitch,
// waveform and length) and simple music tracks. Output is PCM ready for the WAVE writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/AudioTypes.h"

namespace tools
{
struct SynthSound
{
    platform::WaveFormat format;
    std::vector<uint8_t> data;
};

// 16-bit mono at 22050 Hz, 0.12 to 0.6 seconds; the same name always gives the same sound.
SynthSound SynthesiseCue(std::string_view name);
// 16-bit stereo at 22050 Hz: a looped four-chord phrase; `index` picks key and tempo.
SynthSound SynthesiseMusic(int index, double seconds);

// Writes "<folder>\<file name>" for each cue file name and "<musicFolder>\trackNN.wav" for
// `musicTracks` tracks from 01. False (with what failed in `error`) when a file cannot be written.
bool WriteDemoSounds(std::string_view folder, const std::vector<std::string>& cueFiles,
                     std::string_view musicFolder, int musicTracks, std::string& error);
}  // namespace tools
