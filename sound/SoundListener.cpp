/*
 * Converts the listener's position and its front and top vectors between the game's axes and the
 * mixer's, with one flag governing both directions, and passes settings on as deferred, to be
 * applied by CommitDeferredSettings.
 */
#include "sound/SoundListener.h"

#include "sound/SoundAxes.h"

// The vectors are chosen by the parameter because mbAxisFlag, declared after them, is not yet set.
SoundListener::SoundListener(platform::Listener3D& listener, bool axisFlag)
    : mListener(listener),
      mTop(axisFlag ? Vector3(0.0f, 0.0f, 1.0f) : Vector3(0.0f, 1.0f, 0.0f)),
      mFront(axisFlag ? Vector3(1.0f, 0.0f, 0.0f) : Vector3(0.0f, 0.0f, 1.0f)),
      mbAxisFlag(axisFlag)
{
    mListener.SetOrientation(ToMixerAxes(mFront, mbAxisFlag), ToMixerAxes(mTop, mbAxisFlag), mApply);
}

SoundListener::~SoundListener() = default;

void SoundListener::SetPosition(const Vector3& position)
{
    mListener.SetPosition(ToMixerAxes(position, mbAxisFlag), mApply);
}

Vector3 SoundListener::GetPosition() const
{
    return FromMixerAxes(mListener.GetPosition(), mbAxisFlag);
}

void SoundListener::SetOrientation(const Quat& orientation)
{
    // The starting vectors are rotated but never overwritten, so an orientation is absolute:
    // passing the same one twice does not turn the listener twice.
    mListener.SetOrientation(ToMixerAxes(orientation.Rotate(mFront), mbAxisFlag),
                             ToMixerAxes(orientation.Rotate(mTop), mbAxisFlag), mApply);
}

void SoundListener::SetDopplerFactor(float factor)
{
    mListener.SetDopplerFactor(factor, mApply);
}

void SoundListener::SetDistanceFactor(float factor)
{
    mListener.SetDistanceFactor(factor, mApply);
}

void SoundListener::CommitDeferredSettings()
{
    mListener.CommitDeferredSettings();
}
