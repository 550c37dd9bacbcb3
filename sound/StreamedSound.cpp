/*
 * Feeds a looping sound buffer from a wave file piece by piece. Open records the path; the first
 * Play opens the file, fills the whole buffer, arms notifications and starts the refill thread.
 * The buffer sets one event when the play cursor reaches a section mark and another when it stops.
 * The thread waits on both, writes new data at mWritePosition and, once the data has ended,
 * watches the cursor pass mEndPosition to set mbFinished. Stop halts the buffer, whose stop
 * notification ends the thread.
 */
#include "sound/StreamedSound.h"

#include <cstring>

StreamedSound::StreamedSound() = default;

StreamedSound::~StreamedSound()
{
    StreamedSound::Release();
    mReader.CloseHandle();
}

bool StreamedSound::Open(const char* name, const char* folder, platform::AudioDevice* device, bool,
                         uint32_t flags)
{
    if (!name || !*name)
        return false;
    platform::CriticalSectionLock lock(mSection);
    mDevice = device;
    mFlags = flags;
    std::string path = folder ? folder : "";
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += '\\';
    path += name;
    mName = name;
    mSource = path.c_str();
    mbLoaded = true;
    return true;
}

void StreamedSound::Silence(uint8_t* into, uint32_t n) const
{
    // Eight-bit PCM is unsigned with its middle at 0x80; 16-bit PCM is signed with its middle at
    // 0.
    std::memset(into, mFormat.bitsPerSample == 8 ? 0x80 : 0, n);
}

uint32_t StreamedSound::ReadData(uint8_t* into, uint32_t n)
{
    // A looping 1000-byte file asked for 2500 bytes gives 1000, 1000 and 500, with a rewind after
    // each empty read. Two reads without data in a row end the loop, so a file that yields nothing
    // cannot keep it spinning.
    uint32_t total = 0;
    bool rewound = false;
    while (total < n)
    {
        const int32_t got = mReader.Read(into + total, static_cast<int32_t>(n - total));
        if (got > 0)
        {
            total += static_cast<uint32_t>(got);
            rewound = false;
            continue;
        }
        // At the end: a looping stream goes on from the start of the data, once per empty read.
        if (!mbLooping || rewound || !mReader.Rewind())
            break;
        rewound = true;
    }
    return total;
}

bool StreamedSound::CreateBuffer()
{
    if (!mDevice)
        return false;
    // OpenRead refuses a reader that is already open, so each failure from here on closes it;
    // otherwise a later Play could not try again. Zero means an empty data chunk and is refused
    // like an error.
    mDataSize = mReader.OpenRead(mSource.CStr(), mFormat);
    if (mDataSize <= 0)
    {
        mReader.CloseHandle();
        return false;
    }
    const uint32_t align = mFormat.blockAlign;
    mSectionSize = static_cast<uint32_t>(mFormat.samplesPerSec * mBufferSeconds * align) / 4;
    // Rounds up to whole sample frames, so that no section splits one. At 11025 Hz, 16-bit stereo,
    // align is 4: 88200 / 4 gives 22050, rounded up to 22052, and a buffer of 88208 bytes.
    mSectionSize = (mSectionSize + align - 1) / align * align;
    mBufferSize = mSectionSize * 4;
    mBuffer = mDevice->CreateBuffer(mFormat, mBufferSize,
                                    platform::kBufferGetCurrentPosition2 |
                                        platform::kBufferCtrlPositionNotify | platform::kBufferCtrlVolume |
                                        platform::kBufferCtrlPan | platform::kBufferCtrlFrequency);
    if (!mBuffer)
    {
        mReader.CloseHandle();
        return false;
    }
    mbEndOfData = false;
    mWritePosition = 0;
    mWritten = 0;
    if (!FillBuffer())
    {
        mBuffer.reset();
        mReader.CloseHandle();
        return false;
    }
    mbFinished = false;
    mbFileOpen = true;
    mSize = static_cast<uint32_t>(mDataSize);
    mSampleRate = mFormat.samplesPerSec;
    mDuration = mSize / mFormat.avgBytesPerSec;
    return true;
}

bool StreamedSound::FillBuffer()
{
    platform::LockedRegion region;
    if (mBuffer->Lock(0, mBufferSize, region) != platform::AudioResult::Ok)
        return false;
    const uint32_t read = ReadData(region.first, region.firstBytes);
    if (read < region.firstBytes)
    {
        // Data that fills the first section but not the buffer leaves the flag clear: the first
        // refill then reads nothing and marks the end itself.
        if (!mbLooping && read < mSectionSize)
        {
            mbEndOfData = true;
            // The data ends inside the first section: the end is known before the first refill.
            mEndPosition = read;
            mLastPlayPosition = 0;
        }
        Silence(region.first + read, region.firstBytes - read);
    }
    mBuffer->Unlock(region);
    mWritePosition = (mWritePosition + region.firstBytes) % mBufferSize;
    mWritten += region.firstBytes;
    mBytesRead = read;
    return true;
}

bool StreamedSound::StartThread()
{
    mSectionEvent = std::make_unique<platform::AutoResetEvent>();
    mStopEvent = std::make_unique<platform::AutoResetEvent>();
    platform::AutoResetEvent* section = mSectionEvent.get();
    platform::AutoResetEvent* stop = mStopEvent.get();
    std::vector<platform::BufferNotification> notes;
    // The last mark is one byte before the end, since an offset equal to the buffer size lies
    // outside the buffer.
    for (uint32_t offset : {mSectionSize, 2 * mSectionSize, 3 * mSectionSize, 4 * mSectionSize - 1})
        notes.push_back({offset, [section] { section->Set(); }});
    notes.push_back({platform::kNotifyOffsetStop, [stop] { stop->Set(); }});
    if (mBuffer->SetNotificationPositions(std::move(notes)) != platform::AudioResult::Ok)
    {
        CloseEvents();
        return false;
    }
    return mThread.Start([this] { RefillThread(); });
}

void StreamedSound::CloseEvents()
{
    // The callbacks hold bare pointers to the events, so they are removed before the events are
    // destroyed.
    if (mBuffer)
        mBuffer->SetNotificationPositions({});
    mSectionEvent.reset();
    mStopEvent.reset();
}

void StreamedSound::RefillThread()
{
    // Play holds mSection while it starts this thread, so the loop begins after Play has set
    // everything up.
    platform::CriticalSectionLock lock(mSection);
    if (!mBuffer)
        return;
    for (;;)
    {
        const int woke = platform::WaitForEither(*mSectionEvent, *mStopEvent);
        if (woke < 0)
            return;
        if (woke == 1)
        {
            mBuffer->Stop();
            CloseEvents();
            return;
        }
        platform::LockedRegion region;
        // mWritePosition moves in whole sections modulo four of them, so the locked range does not
        // run past the buffer's end.
        if (mBuffer->Lock(mWritePosition, mSectionSize, region) != platform::AudioResult::Ok)
            return;
        uint32_t play = 0, write = 0;
        if (!mbEndOfData)
        {
            const uint32_t read = ReadData(region.first, region.firstBytes);
            if (read < region.firstBytes)
            {
                mbEndOfData = true;
                Silence(region.first + read, region.firstBytes - read);
                mEndPosition = mWritePosition + read;
                mBuffer->GetCurrentPosition(play, write);
                mLastPlayPosition = play;
            }
            mBuffer->Unlock(region);
            mWritten += read;
            mWritePosition = (mWritePosition + mSectionSize) % mBufferSize;
        }
        else
        {
            Silence(region.first, region.firstBytes);
            mBuffer->Unlock(region);
            mWritten += mSectionSize;
            mBuffer->GetCurrentPosition(play, write);
            const uint32_t end = mEndPosition;
            const uint32_t last = mLastPlayPosition;
            // The cursor wraps, so passing the end takes two forms. With end 3000, last 2000 and
            // play 4000 the first applies. With last 7000 the cursor must wrap first: play 1000 is
            // not yet past the end, but a next position of 3500, with last now 1000, is.
            const bool playedOut = last < end ? (play > end || play < last) : (end < play && play < last);
            if (playedOut)
                mbFinished = true;
            mLastPlayPosition = play;
        }
        ++mSectionsServed;
    }
}

bool StreamedSound::Play(float volume, bool loop)
{
    // A sound already started keeps its volume and loop setting.
    if (mbStarted)
        return true;
    // A thread of an earlier play has been told to stop; it needs the critical section to end.
    mThread.Join();
    platform::CriticalSectionLock lock(mSection);
    mbStopped = false;
    mbStarted = true;
    // Known before the first fill, so a looping file shorter than the buffer wraps inside it.
    mbLooping = loop;
    const bool fresh = !mbFileOpen;
    if (fresh && !CreateBuffer())
    {
        mbStarted = false;
        return false;
    }
    if (!mBuffer)
    {
        mbStarted = false;
        return false;
    }
    if (!fresh && mbEndOfData)
    {
        // The file ran out before: start it again rather than replay stale sections.
        mReader.Rewind();
        mbEndOfData = false;
        mWritePosition = 0;
        if (!FillBuffer())
        {
            mbStarted = false;
            return false;
        }
    }
    if (!StartThread())
    {
        mbStarted = false;
        return false;
    }
    mBuffer->SetCurrentPosition(0);
    mbFinished = false;
    mSectionsServed = 0;
    SetVolume(volume);
    mBuffer->Play(true);
    mIdleTime = 0.0f;
    return true;
}

bool StreamedSound::Stop()
{
    if (mbStopped)
        return true;
    mbStopped = true;
    if (!mBuffer || mBuffer->Stop() != platform::AudioResult::Ok)
        return false;
    mbStarted = false;
    return true;
}

void StreamedSound::Release()
{
    if (!mbLoaded)
        return;
    // Stop comes before the lock: the running thread gives up mSection after the stop notification
    // wakes it, so locking first would wait on a thread not yet told to end.
    if (mbStarted)
        Stop();
    {
        // After the refill thread, or before it ever ran: then it finds no buffer and ends at once.
        platform::CriticalSectionLock lock(mSection);
        CloseEvents();
        mReader.CloseHandle();
        mbFileOpen = false;
        Sound::Release();
        mbFinished = false;
        mbEndOfData = false;
        mbStarted = false;
    }
    // Joined outside the lock, because a thread that has not yet entered needs mSection to reach
    // its end.
    mThread.Join();
}
