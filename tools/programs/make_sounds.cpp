// make_sounds <sound folder> <music folder>: writes a short synthesised WAVE file for every
// standard sound cue and two music tracks.
#include <cstdio>
#include <string>
#include <vector>

#include "sound/SoundManager.h"
#include "tools/writers/DemoEffects.h"
#include "tools/writers/SoundSynth.h"

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: make_sounds <sound folder> <music folder>\n");
        return 2;
    }
    std::vector<std::string> files;
    for (int i = 0; i < kStandardCueCount; ++i)
    {
        char name[SoundCue::kNameSize];
        float minDistance, maxDistance;
        if (SoundManager::ParseCueSpec(kStandardCues[i].spec, name, minDistance, maxDistance))
            files.push_back(name);
    }
    for (const std::string& cue : tools::EffectCueFiles())
        files.push_back(cue);
    std::string error;
    if (!tools::WriteDemoSounds(argv[1], files, argv[2], 2, error))
    {
        std::fprintf(stderr, "make_sounds: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
