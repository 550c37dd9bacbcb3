// The sound manager as things use it: cues by id, nothing at all while no sound manager exists (id 0 is
// no cue).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iosfwd>

#include "sound/StandardCues.h"

class String;
class Vector3;

namespace thingsound
{
SoundCueId Register(const char* spec);
void Acquire(SoundCueId cue);
void Release(SoundCueId cue);
// A thing's own cues, held while it is in play: acquired, or released, once however often asked;
// `held` says which they are.
void AcquireOnce(bool& held, std::initializer_list<SoundCueId> cues);
void ReleaseOnce(bool& held, std::initializer_list<SoundCueId> cues);
void PlayAt(SoundCueId cue, const Vector3& position);
void StartLoop(SoundCueId cue, int32_t emitter);
void StopLoop(SoundCueId cue, int32_t emitter);
// The cue's file name; empty for no cue.
const char* Name(SoundCueId cue);
// Reads a class record's 32-byte cue name and registers it; false when the record ends first.
bool ReadCue(std::istream& in, SoundCueId& cue);

// While one lives, things see no sound manager: their cues are 0 and nothing is registered, acquired,
// played or released (things read aside from the game, which must leave its cues as they are).
class Silence
{
public:
    Silence();
    ~Silence();
    Silence(const Silence&) = delete;
    Silence& operator=(const Silence&) = delete;
};
}  // namespace thingsound
