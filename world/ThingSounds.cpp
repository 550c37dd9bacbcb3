/*
 * Passes the things' sound requests on to the world's sound manager. Manager() is the common gate:
 * it gives null while a Silence lives or no manager is set, and a request then does nothing or
 * returns an empty answer.
 */
#include "world/ThingSounds.h"

#include "sound/SoundManager.h"
#include "world/GameThing.h"
#include "world/WorldContext.h"

namespace thingsound
{
namespace
{
// The number of Silence objects alive. A count lets them nest: the end of an inner one leaves the
// outer in force.
int gSilences = 0;

SoundManager* Manager()
{
    return gSilences == 0 ? TheWorldContext().mSoundManager : nullptr;
}
}  // namespace

SoundCueId Register(const char* spec)
{
    SoundManager* sound = Manager();
    return sound && spec && *spec ? sound->RegisterCue(spec) : 0;
}

void Acquire(SoundCueId cue)
{
    if (SoundManager* sound = Manager(); sound && cue)
        sound->AcquireCue(cue);
}

void Release(SoundCueId cue)
{
    if (SoundManager* sound = Manager(); sound && cue)
        sound->ReleaseCue(cue);
}

void AcquireOnce(bool& held, std::initializer_list<SoundCueId> cues)
{
    if (held)
        return;
    // Only the flag is remembered, not the cues, so ReleaseOnce must be given the same list for
    // the counts to balance.
    held = true;
    for (SoundCueId cue : cues)
        Acquire(cue);
}

void ReleaseOnce(bool& held, std::initializer_list<SoundCueId> cues)
{
    if (!held)
        return;
    held = false;
    for (SoundCueId cue : cues)
        Release(cue);
}

void PlayAt(SoundCueId cue, const Vector3& position)
{
    if (SoundManager* sound = Manager(); sound && cue)
        sound->PlayCueAt(cue, position);
}

void StartLoop(SoundCueId cue, int32_t emitter)
{
    if (SoundManager* sound = Manager(); sound && cue)
        sound->StartLoop(cue, static_cast<uint32_t>(emitter));
}

void StopLoop(SoundCueId cue, int32_t emitter)
{
    if (SoundManager* sound = Manager(); sound && cue)
        sound->StopLoop(cue, static_cast<uint32_t>(emitter));
}

const char* Name(SoundCueId cue)
{
    SoundManager* sound = Manager();
    const char* name = sound && cue ? sound->GetCueName(cue) : nullptr;
    return name ? name : "";
}

bool ReadCue(std::istream& in, SoundCueId& cue)
{
    String name;
    if (!ReadFixedString32(in, name))
        return false;
    // The name has been taken from the stream even when a Silence makes the cue 0, so the fields
    // after it still read correctly. An empty name also gives 0 and counts as read.
    cue = Register(name.CStr());
    return true;
}

Silence::Silence()
{
    ++gSilences;
}

Silence::~Silence()
{
    --gSilences;
}
}  // namespace thingsound
