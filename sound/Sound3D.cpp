/*
 * Adds a position and two distances to a sound, kept in members in the game's axes and sent to the
 * buffer in the mixer's. Each setter stores its value before trying the buffer, and Apply3D sends
 * all three to a newly made buffer after a load or a restore.
 */
#include "sound/Sound3D.h"

#include "sound/SoundAxes.h"

namespace
{
platform::Apply3D Mode(bool immediate)
{
    return immediate ? platform::Apply3D::Immediate : platform::Apply3D::Deferred;
}
}  // namespace

// Both references map to the mixer's forward axis (0, 0, 1): (1, 0, 0) through ToMixerAxes with
// the flag, (0, 0, 1) unchanged without it.
Sound3D::Sound3D(bool axisFlag)
    : mbAxisFlag(axisFlag), mReference(axisFlag ? Vector3(1.0f, 0.0f, 0.0f) : Vector3(0.0f, 0.0f, 1.0f))
{
}

Sound3D::~Sound3D() = default;

uint32_t Sound3D::BufferCaps() const
{
    return Sound::BufferCaps() | platform::kBufferCtrl3D | platform::kBufferMute3DAtMaxDistance;
}

bool Sound3D::Load(const char* name, const char* folder, platform::AudioDevice* device, bool lazy,
                   uint32_t flags)
{
    if (!Sound::Load(name, folder, device, lazy, flags))
        return false;
    Apply3D();
    return true;
}

bool Sound3D::LoadFrom(const SoundBlock& block, platform::AudioDevice* device,
                       const platform::WaveFormat& format)
{
    if (!Sound::LoadFrom(block, device, format))
        return false;
    Apply3D();
    return true;
}

bool Sound3D::Suspend(bool spill)
{
    return Sound::Suspend(spill);
}

bool Sound3D::Restore()
{
    // Read before Sound::Restore clears it; a sound that was not suspended got no new buffer, so
    // nothing is sent again.
    const bool wasSuspended = IsSuspended();
    if (!Sound::Restore())
        return false;
    if (wasSuspended)
        Apply3D();
    return true;
}

// After a lazy load there is no buffer and nothing is sent. Otherwise a position of (10, 20, 5)
// with the flag goes out as (-20, 5, 10).
void Sound3D::Apply3D()
{
    if (!mBuffer)
        return;
    mBuffer->SetMinDistance(mMinDistance, platform::Apply3D::Immediate);
    mBuffer->SetMaxDistance(mMaxDistance, platform::Apply3D::Immediate);
    mBuffer->SetPosition(ToMixerAxes(mPosition, mbAxisFlag), platform::Apply3D::Immediate);
}

bool Sound3D::SetMinDistance(float distance, bool immediate)
{
    mMinDistance = distance;
    return mBuffer && mBuffer->SetMinDistance(distance, Mode(immediate)) == platform::AudioResult::Ok;
}

bool Sound3D::SetMaxDistance(float distance, bool immediate)
{
    mMaxDistance = distance;
    return mBuffer && mBuffer->SetMaxDistance(distance, Mode(immediate)) == platform::AudioResult::Ok;
}

bool Sound3D::SetPosition(const Vector3& position, bool immediate)
{
    mPosition = position;
    return mBuffer && mBuffer->SetPosition(ToMixerAxes(position, mbAxisFlag), Mode(immediate)) ==
                          platform::AudioResult::Ok;
}

Vector3 Sound3D::GetPosition() const
{
    platform::AudioVector v;
    if (mBuffer && mBuffer->GetPosition(v) == platform::AudioResult::Ok)
        return FromMixerAxes(v, mbAxisFlag);
    return mPosition;
}
