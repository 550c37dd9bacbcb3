// The listener of positional sounds, in the game's axes: front and top vectors turned by the
// listener's orientation, position, Doppler and distance factors, set in deferred or immediate mode.
#pragma once

#include "common/math/Quat.h"
#include "common/math/Vector3.h"
#include "platform/audio/Mixer.h"

class SoundListener
{
public:
    SoundListener(platform::Listener3D& listener, bool axisFlag);
    virtual ~SoundListener();

    void SetPosition(const Vector3& position);
    Vector3 GetPosition() const;
    // Turns the front and top vectors by the orientation.
    void SetOrientation(const Quat& orientation);
    void SetDopplerFactor(float factor);
    void SetDistanceFactor(float factor);
    void CommitDeferredSettings();
    bool IsDeferred() const { return mApply == platform::Apply3D::Deferred; }

private:
    platform::Listener3D& mListener;
    platform::Apply3D mApply = platform::Apply3D::Deferred;
    Vector3 mTop;
    Vector3 mFront;
    bool mbAxisFlag;
};
