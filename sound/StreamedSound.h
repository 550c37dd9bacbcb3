// A sound that plays a WAVE file of any length through a two-second buffer of four sections,
// refilled by a thread of its own as the play cursor passes each section. The refill thread holds
// the stream's critical section for its whole life, so Release waits for it to end.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/sys/CriticalSection.h"
#include "platform/sys/Event.h"
#include "platform/sys/Thread.h"
#include "sound/Sound.h"
#include "sound/WaveFile.h"

class StreamedSound : public Sound
{
public:
    StreamedSound();
    ~StreamedSound() override;

    // Names the file; it is opened at the first Play.
    bool Open(const char* name, const char* folder, platform::AudioDevice* device, bool lazy, uint32_t flags);
    bool Load(const char* name, const char* folder, platform::AudioDevice* device, bool lazy,
              uint32_t flags) override
    {
        return Open(name, folder, device, lazy, flags);
    }
    void Release() override;
    // Always plays the buffer looped; `loop` says whether the file starts again at its end.
    bool Play(float volume, bool loop) override;
    bool Stop() override;
    bool Is3D() const override { return false; }

    // Set by the refill thread once the file's data has been played out.
    bool IsFinished() const { return mbFinished.load(); }
    bool IsStarted() const { return mbStarted; }
    uint32_t GetSectionSize() const { return mSectionSize; }
    uint32_t GetBufferSize() const { return mBufferSize; }
    // Bytes put into the buffer so far, data and silence.
    uint32_t GetBytesWritten() const { return mWritten.load(); }
    // Section notifications the refill thread has handled since the last Play.
    uint32_t GetSectionsServed() const { return mSectionsServed.load(); }

private:
    bool CreateBuffer();
    bool FillBuffer();
    bool StartThread();
    void RefillThread();
    // Reads up to `n` bytes; a looping stream starts the file again at its end. Gives the bytes read.
    uint32_t ReadData(uint8_t* into, uint32_t n);
    void Silence(uint8_t* into, uint32_t n) const;
    void CloseEvents();

    WaveFile mReader;
    platform::WaveFormat mFormat;
    int32_t mDataSize = 0;
    std::unique_ptr<platform::AutoResetEvent> mSectionEvent;
    std::unique_ptr<platform::AutoResetEvent> mStopEvent;
    bool mbStarted = false;
    std::atomic<bool> mbFinished{false};
    bool mbFileOpen = false;
    bool mbEndOfData = false;
    uint32_t mBufferSize = 0;
    uint32_t mSectionSize = 0;
    uint32_t mWritePosition = 0;
    float mBufferSeconds = 2.0f;
    std::atomic<uint32_t> mWritten{0};
    std::atomic<uint32_t> mSectionsServed{0};
    uint32_t mEndPosition = 0;
    uint32_t mLastPlayPosition = 0;
    uint32_t mBytesRead = 0;
    platform::CriticalSection mSection;
    bool mbStopped = false;
    platform::Thread mThread;
};
