/*
 * Mixes sound buffers in software into one stereo 16-bit stream, resampling, attenuating and
 * panning each on the way. CreateBuffer gives the caller a buffer to own and keeps a raw pointer
 * to it in the mixer's list until the buffer's destructor takes it out. Mix walks that list, adds
 * the playing buffers into a 32-bit accumulator and clips the sum. One mutex guards the list, the
 * play state and the 3D settings; Mix holds it for the whole call, so signals and end callbacks
 * fired from mixing run under it. Deferred 3D settings wait until the listener commits them
 * together.
 */
#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform
{
namespace
{
// Amplitude gain, hence the division by 20 dB: -600 gives 10^-0.3, about 0.5. The minimum is made
// true silence, not the tiny gain the formula would give.
float DbToGain(int32_t hundredthsDb)
{
    if (hundredthsDb <= kVolumeMin)
        return 0.0f;
    if (hundredthsDb >= 0)
        return 1.0f;
    return static_cast<float>(std::pow(10.0, hundredthsDb / 2000.0));
}

AudioVector Sub(const AudioVector& a, const AudioVector& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
float Dot(const AudioVector& a, const AudioVector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
AudioVector Cross(const AudioVector& a, const AudioVector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

bool FiniteVector(const AudioVector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Brings both sample sizes to the signed 16-bit range. 8-bit samples are unsigned around 128, so 0
// becomes -32768 and 255 becomes 32512. The 16-bit read goes through memcpy because the byte
// pointer promises no alignment.
int32_t SampleAt(const uint8_t* data, uint32_t frame, uint32_t channel, const WaveFormat& format)
{
    const uint8_t* p = data + static_cast<std::size_t>(frame) * format.blockAlign;
    if (format.bitsPerSample == 8)
        return (static_cast<int32_t>(p[channel]) - 128) * 256;
    int16_t value;
    std::memcpy(&value, p + channel * 2, 2);
    return value;
}
}  // namespace

// ---- SoundBuffer ----

SoundBuffer::SoundBuffer(Mixer& mixer, const WaveFormat& format, uint32_t bytes, uint32_t caps)
    : mMixer(mixer),
      mFormat(format),
      mCaps(caps),
      mData(bytes, format.bitsPerSample == 8 ? 0x80 : 0),
      mFrameCount(bytes / format.blockAlign),
      mFrequency(format.samplesPerSec)
{
}

// Unregister waits for the mixer's mutex, so a mix in progress finishes with the buffer before its
// memory goes. The mixer must outlive its buffers.
SoundBuffer::~SoundBuffer()
{
    mMixer.Unregister(this);
}

// Treats the data as a ring. In a buffer of 1000 bytes, 300 bytes from offset 900 come back as 100
// at the end and 200 at the start. A refused call leaves the region empty.
AudioResult SoundBuffer::Lock(uint32_t offset, uint32_t bytes, LockedRegion& region)
{
    region = LockedRegion{};
    const uint32_t size = Size();
    if (offset >= size || bytes == 0 || bytes > size)
        return AudioResult::InvalidParam;
    std::lock_guard lock(mMixer.mMutex);
    region.first = mData.data() + offset;
    region.firstBytes = std::min(bytes, size - offset);
    if (region.firstBytes < bytes)
    {
        region.second = mData.data();
        region.secondBytes = bytes - region.firstBytes;
    }
    return AudioResult::Ok;
}

void SoundBuffer::Unlock(const LockedRegion&)
{
    // Taking the lock publishes the written bytes to the mixing thread.
    std::lock_guard lock(mMixer.mMutex);
}

// Goes on from the current position without rewinding; on a playing buffer it changes only the
// looping flag.
AudioResult SoundBuffer::Play(bool looping)
{
    std::lock_guard lock(mMixer.mMutex);
    mbPlaying = true;
    mbLooping = looping;
    return AudioResult::Ok;
}

// The caller must hold the mixer's mutex, as Stop and MixBuffer do.
void SoundBuffer::FireStop()
{
    for (BufferNotification& n : mNotifications)
        if (n.offset == kNotifyOffsetStop && n.signal)
            n.signal();
}

// Keeps the position, so a later Play resumes there. The stop signals fire even if the buffer was
// not playing; the end callback is not called here.
AudioResult SoundBuffer::Stop()
{
    std::lock_guard lock(mMixer.mMutex);
    mbPlaying = false;
    FireStop();
    return AudioResult::Ok;
}

uint32_t SoundBuffer::GetStatus() const
{
    std::lock_guard lock(mMixer.mMutex);
    uint32_t status = 0;
    if (mbPlaying)
        status |= kStatusPlaying | (mbLooping ? kStatusLooping : 0);
    return status;
}

AudioResult SoundBuffer::SetCurrentPosition(uint32_t offset)
{
    if (offset >= Size())
        return AudioResult::InvalidParam;
    std::lock_guard lock(mMixer.mMutex);
    // The position is 32.32 fixed point: whole frames in the high half, the fraction of a frame in
    // the low half. An offset inside a frame is rounded down, so with 4-byte frames offset 10
    // becomes frame 2 and reads back as 8.
    mPosition = static_cast<uint64_t>(offset / mFormat.blockAlign) << 32;
    return AudioResult::Ok;
}

AudioResult SoundBuffer::GetCurrentPosition(uint32_t& play, uint32_t& write) const
{
    std::lock_guard lock(mMixer.mMutex);
    play = static_cast<uint32_t>(mPosition >> 32) * mFormat.blockAlign;
    // Mixing reads the data directly at the play position, so there is no separate write position
    // to report.
    write = play;
    return AudioResult::Ok;
}

// The capability is checked before the range, so a buffer made without it answers Unsupported
// whatever the value. A refused value leaves the old one in force.
template <typename T>
AudioResult SoundBuffer::SetControl(uint32_t cap, T value, T low, T high, T& member)
{
    if (!(mCaps & cap))
        return AudioResult::Unsupported;
    if (value < low || value > high)
        return AudioResult::InvalidParam;
    std::lock_guard lock(mMixer.mMutex);
    member = value;
    return AudioResult::Ok;
}

AudioResult SoundBuffer::SetVolume(int32_t hundredthsDb)
{
    // The upper limit is 0, so a volume can only attenuate.
    return SetControl<int32_t>(kBufferCtrlVolume, hundredthsDb, kVolumeMin, kVolumeMax, mVolume);
}

int32_t SoundBuffer::GetVolume() const
{
    std::lock_guard lock(mMixer.mMutex);
    return mVolume;
}

AudioResult SoundBuffer::SetPan(int32_t hundredthsDb)
{
    return SetControl<int32_t>(kBufferCtrlPan, hundredthsDb, kPanLeft, kPanRight, mPan);
}

int32_t SoundBuffer::GetPan() const
{
    std::lock_guard lock(mMixer.mMutex);
    return mPan;
}

AudioResult SoundBuffer::SetFrequency(uint32_t hz)
{
    return SetControl<uint32_t>(kBufferCtrlFrequency, hz, kMinFrequency, kMaxFrequency, mFrequency);
}

AudioResult SoundBuffer::GetFrequency(uint32_t& hz) const
{
    std::lock_guard lock(mMixer.mMutex);
    hz = mFrequency;
    return AudioResult::Ok;
}

AudioResult SoundBuffer::SetNotificationPositions(std::vector<BufferNotification> notifications)
{
    if (!(mCaps & kBufferCtrlPositionNotify))
        return AudioResult::Unsupported;
    // One bad offset refuses the whole list and leaves the old one in place.
    for (const BufferNotification& n : notifications)
        if (n.offset != kNotifyOffsetStop && n.offset >= Size())
            return AudioResult::InvalidParam;
    std::lock_guard lock(mMixer.mMutex);
    // The list is replaced only while the buffer is stopped; an empty list removes the
    // notifications.
    if (mbPlaying)
        return AudioResult::InvalidParam;
    mNotifications = std::move(notifications);
    return AudioResult::Ok;
}

// Called only when a buffer that does not loop runs out, on the thread that is mixing and with the
// mutex held, so it should be short.
void SoundBuffer::SetEndCallback(std::function<void()> callback)
{
    std::lock_guard lock(mMixer.mMutex);
    mEndCallback = std::move(callback);
}

template <typename T>
AudioResult SoundBuffer::Set3D(T Params3D::*field, const T& value, bool valid, Apply3D apply)
{
    if (!Is3D())
        return AudioResult::Unsupported;
    if (!valid)
        return AudioResult::InvalidParam;
    std::lock_guard lock(mMixer.mMutex);
    // The first change after a commit starts from the live settings, so the commit later
    // overwrites the other fields with current values and not stale ones.
    if (!mbDeferredPending)
        mDeferred3D = m3D;
    // Immediate changes go into the deferred copy too. Otherwise, with a deferred position
    // waiting, a minimum distance set immediately would be undone by the commit.
    mDeferred3D.*field = value;
    if (apply == Apply3D::Immediate)
        m3D.*field = value;
    else
        mbDeferredPending = true;
    return AudioResult::Ok;
}

// Reads the live settings; a deferred value does not show until it is committed.
template <typename T>
AudioResult SoundBuffer::Get3D(T Params3D::*field, T& value) const
{
    if (!Is3D())
        return AudioResult::Unsupported;
    std::lock_guard lock(mMixer.mMutex);
    value = m3D.*field;
    return AudioResult::Ok;
}

namespace
{
// NaN fails the comparison, so it is refused along with negative and infinite distances. Zero is
// allowed, and nothing here compares minimum with maximum; Gains3D settles that.
bool ValidDistance(float distance)
{
    return distance >= 0.0f && std::isfinite(distance);
}
}  // namespace

AudioResult SoundBuffer::SetPosition(const AudioVector& position, Apply3D apply)
{
    return Set3D(&Params3D::position, position, FiniteVector(position), apply);
}

AudioResult SoundBuffer::GetPosition(AudioVector& position) const
{
    return Get3D(&Params3D::position, position);
}

AudioResult SoundBuffer::SetMinDistance(float distance, Apply3D apply)
{
    return Set3D(&Params3D::minDistance, distance, ValidDistance(distance), apply);
}

AudioResult SoundBuffer::SetMaxDistance(float distance, Apply3D apply)
{
    return Set3D(&Params3D::maxDistance, distance, ValidDistance(distance), apply);
}

AudioResult SoundBuffer::GetMinDistance(float& distance) const
{
    return Get3D(&Params3D::minDistance, distance);
}

AudioResult SoundBuffer::GetMaxDistance(float& distance) const
{
    return Get3D(&Params3D::maxDistance, distance);
}

// ---- Listener3D ----

void Listener3D::SetPosition(const AudioVector& position, Apply3D apply)
{
    // A vector with NaN or infinity is dropped without notice, as it would spoil the gains of
    // every 3D buffer.
    if (!FiniteVector(position))
        return;
    std::lock_guard lock(mMixer.mMutex);
    if (!mbDeferredPending)
        mDeferred = mState;
    mDeferred.position = position;
    if (apply == Apply3D::Immediate)
        mState.position = position;
    else
        mbDeferredPending = true;
}

AudioVector Listener3D::GetPosition() const
{
    std::lock_guard lock(mMixer.mMutex);
    return mState.position;
}

// Both vectors change under one lock, so a mix cannot see a new front with an old top. They need
// not be unit length: Gains3D divides by the length of their cross product.
void Listener3D::SetOrientation(const AudioVector& front, const AudioVector& top, Apply3D apply)
{
    if (!FiniteVector(front) || !FiniteVector(top))
        return;
    std::lock_guard lock(mMixer.mMutex);
    if (!mbDeferredPending)
        mDeferred = mState;
    mDeferred.front = front;
    mDeferred.top = top;
    if (apply == Apply3D::Immediate)
    {
        mState.front = front;
        mState.top = top;
    }
    else
        mbDeferredPending = true;
}

void Listener3D::GetOrientation(AudioVector& front, AudioVector& top) const
{
    std::lock_guard lock(mMixer.mMutex);
    front = mState.front;
    top = mState.top;
}

void Listener3D::SetDopplerFactor(float factor, Apply3D apply)
{
    std::lock_guard lock(mMixer.mMutex);
    if (!mbDeferredPending)
        mDeferred = mState;
    mDeferred.dopplerFactor = factor;
    if (apply == Apply3D::Immediate)
        mState.dopplerFactor = factor;
    else
        mbDeferredPending = true;
}

void Listener3D::SetDistanceFactor(float factor, Apply3D apply)
{
    std::lock_guard lock(mMixer.mMutex);
    if (!mbDeferredPending)
        mDeferred = mState;
    mDeferred.distanceFactor = factor;
    if (apply == Apply3D::Immediate)
        mState.distanceFactor = factor;
    else
        mbDeferredPending = true;
}

float Listener3D::GetDistanceFactor() const
{
    std::lock_guard lock(mMixer.mMutex);
    return mState.distanceFactor;
}

// The listener and all buffers change under one hold of the mutex, so a Mix call sees either none
// of the deferred settings or all of them.
void Listener3D::CommitDeferredSettings()
{
    std::lock_guard lock(mMixer.mMutex);
    if (mbDeferredPending)
        mState = mDeferred;
    mbDeferredPending = false;
    for (SoundBuffer* buffer : mMixer.mBuffers)
    {
        if (buffer->mbDeferredPending)
            buffer->m3D = buffer->mDeferred3D;
        buffer->mbDeferredPending = false;
    }
}

// ---- Mixer ----

Mixer::Mixer() : mAccumulator(kChunkFrames * kMixChannels), mListener(*this)
{
    mBuffers.reserve(64);
}

Mixer::~Mixer() = default;

std::unique_ptr<SoundBuffer> Mixer::CreateBuffer(const WaveFormat& format, uint32_t bytes, uint32_t caps,
                                                 AudioResult* result)
{
    auto fail = [&](AudioResult why)
    {
        if (result)
            *result = why;
        return std::unique_ptr<SoundBuffer>();
    };
    // The mixing loop relies on these checks: SampleAt steps by blockAlign, so it must match the
    // channels and sample size (4 for 16-bit stereo). The average byte rate is not checked.
    if (format.formatTag != kWaveFormatPcm || (format.channels != 1 && format.channels != 2) ||
        (format.bitsPerSample != 8 && format.bitsPerSample != 16) ||
        format.blockAlign != format.channels * (format.bitsPerSample / 8) ||
        format.samplesPerSec < kMinFrequency || format.samplesPerSec > kMaxFrequency)
        return fail(AudioResult::BadFormat);
    // Whole frames and at least one of them: the mixer reads frame 0 without asking and divides by
    // the frame count when it wraps.
    if (bytes == 0 || bytes % format.blockAlign != 0)
        return fail(AudioResult::InvalidParam);
    std::unique_ptr<SoundBuffer> buffer;
    try
    {
        buffer.reset(new SoundBuffer(*this, format, bytes, caps));
        std::lock_guard lock(mMutex);
        // If this throws, the lock is released before the buffer is destroyed, so its destructor
        // can take the mutex, and it finds nothing to remove.
        mBuffers.push_back(buffer.get());
    }
    catch (const std::bad_alloc&)
    {
        return fail(AudioResult::OutOfMemory);
    }
    if (result)
        *result = AudioResult::Ok;
    return buffer;
}

void Mixer::Unregister(SoundBuffer* buffer)
{
    std::lock_guard lock(mMutex);
    mBuffers.erase(std::remove(mBuffers.begin(), mBuffers.end(), buffer), mBuffers.end());
}

void Mixer::Gains3D(const SoundBuffer& buffer, float& left, float& right) const
{
    const Listener3D::State& listener = mListener.mState;
    const AudioVector rel = Sub(buffer.m3D.position, listener.position);
    const float distance = std::sqrt(Dot(rel, rel));
    const float minDistance = buffer.m3D.minDistance;
    // std::clamp needs its lower bound not above the upper one, so a maximum below the minimum is
    // raised to it.
    const float maxDistance = std::max(buffer.m3D.maxDistance, minDistance);
    left = right = 0.0f;
    if ((buffer.mCaps & kBufferMute3DAtMaxDistance) && distance > maxDistance)
        return;
    const float clamped = std::clamp(distance, minDistance, maxDistance);
    // Full gain up to the minimum distance, then inverse to distance: with minimum 2 and maximum
    // 10, distance 4 gives 0.5, and 10 or more stays at 0.2 unless the buffer mutes there. The
    // test avoids 0/0 when both are zero.
    const float gain = clamped > 0.0f ? minDistance / clamped : 1.0f;
    float pan = 0.0f;
    // In the left-handed frame top × front points right: (0,1,0) × (0,0,1) is (1,0,0).
    AudioVector rightAxis = Cross(listener.top, listener.front);
    const float rightLength = std::sqrt(Dot(rightAxis, rightAxis));
    // The cosine of the angle between the source and the right axis: 1 is fully right, -1 fully
    // left. A source at the listener, or a front parallel to the top, has no direction and stays
    // centred.
    if (distance > 0.0f && rightLength > 0.0f)
        pan = std::clamp(Dot(rel, rightAxis) / (rightLength * distance), -1.0f, 1.0f);
    // Panning only lowers the far side: pan 0.5 halves the left and leaves the right, and a
    // centred source keeps both at full.
    left = gain * std::min(1.0f, 1.0f - pan);
    right = gain * std::min(1.0f, 1.0f + pan);
}

// Adds up to `frames` output frames to the accumulator; Mix holds the mutex. Gains and step are
// worked out once a call, so a changed setting is heard from a later Mix call on.
void Mixer::MixBuffer(SoundBuffer& buffer, uint32_t frames)
{
    float left = DbToGain(buffer.mVolume);
    float right = left;
    if (buffer.mPan > 0)
        left *= DbToGain(-buffer.mPan);
    else if (buffer.mPan < 0)
        right *= DbToGain(buffer.mPan);
    if (buffer.Is3D())
    {
        float left3D, right3D;
        Gains3D(buffer, left3D, right3D);
        left *= left3D;
        right *= right3D;
    }

    const WaveFormat& format = buffer.mFormat;
    const uint8_t* data = buffer.mData.data();
    const uint32_t total = buffer.mFrameCount;
    // Source frames per output frame in 32.32 fixed point: 44100 Hz steps by 2, 11025 Hz by one
    // half.
    const uint64_t step = (static_cast<uint64_t>(buffer.mFrequency) << 32) / kMixRate;
    const uint32_t rightChannel = format.channels == 2 ? 1 : 0;
    const bool notify = !buffer.mNotifications.empty();
    int32_t* out = mAccumulator.data();

    for (uint32_t i = 0; i < frames; ++i)
    {
        const uint32_t frame = static_cast<uint32_t>(buffer.mPosition >> 32);
        const int64_t fraction = static_cast<int64_t>(buffer.mPosition & 0xFFFFFFFFu);
        // The frame to interpolate towards. The last one leads to the first when looping, and
        // otherwise to itself, so nothing is read past the data.
        uint32_t next = frame + 1;
        if (next >= total)
            next = buffer.mbLooping ? 0 : frame;
        for (uint32_t channel = 0; channel < 2; ++channel)
        {
            const uint32_t source = channel == 0 ? 0 : rightChannel;
            const int64_t a = SampleAt(data, frame, source, format);
            const int64_t b = SampleAt(data, next, source, format);
            // Linear interpolation: halfway between 100 and 200 gives 150. The 64-bit type is
            // needed because the difference times a 32-bit fraction overflows 32 bits.
            const float sample = static_cast<float>(a + (((b - a) * fraction) >> 32));
            out[i * 2 + channel] += static_cast<int32_t>(std::lrint(sample * (channel == 0 ? left : right)));
        }

        uint64_t position = buffer.mPosition + step;
        uint32_t newFrame = static_cast<uint32_t>(position >> 32);
        const bool wrapped = newFrame >= total;
        if (notify)
        {
            for (BufferNotification& n : buffer.mNotifications)
            {
                if (n.offset == kNotifyOffsetStop || !n.signal)
                    continue;
                const uint32_t at = n.offset / format.blockAlign;
                // An offset fires when the position leaves its frame, so a slow step that stays in
                // one frame does not fire it twice. With 100 frames, going from 98 to 102 wraps
                // and covers 98, 99, 0 and 1.
                const bool passed =
                    wrapped ? (at >= frame || at < newFrame - total) : (at >= frame && at < newFrame);
                if (passed)
                    n.signal();
            }
        }
        if (wrapped)
        {
            if (!buffer.mbLooping)
            {
                // Rewound and marked stopped before the signals and the callback, so they find the
                // final state and the next Play starts from the beginning. The rest of the chunk
                // gets nothing from this buffer.
                buffer.mPosition = 0;
                buffer.mbPlaying = false;
                buffer.FireStop();
                if (buffer.mEndCallback)
                    buffer.mEndCallback();
                return;
            }
            position -= static_cast<uint64_t>(total) << 32;
            // One step can be longer than a tiny buffer: with 2 frames, position 5 less 2 is 3,
            // still past the end, and the remainder brings it to 1.
            position %= static_cast<uint64_t>(total) << 32;
        }
        buffer.mPosition = position;
    }
}

// `out` must have room for two samples a frame. With nothing playing it is filled with silence.
void Mixer::Mix(int16_t* out, uint32_t frames)
{
    std::lock_guard lock(mMutex);
    while (frames > 0)
    {
        // The accumulator holds one chunk, so longer requests are done in pieces, each buffer
        // carrying its position from one to the next.
        const uint32_t chunk = std::min(frames, kChunkFrames);
        std::fill(mAccumulator.begin(), mAccumulator.begin() + chunk * 2, 0);
        for (std::size_t i = 0; i < mBuffers.size(); ++i)
            if (mBuffers[i]->mbPlaying)
                MixBuffer(*mBuffers[i], chunk);
        // Clipping waits until all buffers are added, so loud sounds of opposite sign can still
        // cancel; two samples of 30000 sum to 60000 and come out as 32767.
        for (uint32_t i = 0; i < chunk * 2; ++i)
            out[i] = static_cast<int16_t>(std::clamp(mAccumulator[i], -32768, 32767));
        out += chunk * 2;
        frames -= chunk;
    }
}
}  // namespace platform
