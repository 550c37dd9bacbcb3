/*
 * Plays a movie by decoding each frame into an off-screen surface and blitting that over the whole
 * back buffer. Open needs a running renderer and builds the stream, its sound output and the frame
 * surface. After Play, repeated Update calls drive both sound and picture until the stream ends or
 * fails. Failures leave their text in mLastError.
 */
#include "sound/MoviePlayer.h"

#include "common/renderer/Renderer.h"
#include "platform/audio/AudioDevice.h"
#include "platform/gfx/Display.h"
#include "platform/gfx/Surface.h"
#include "platform/movie/MovieStream.h"
#include "platform/sys/Clock.h"

MoviePlayer::MoviePlayer() = default;

MoviePlayer::~MoviePlayer()
{
    Close();
}

bool MoviePlayer::Open(const char* path)
{
    Close();
    if (!OpenStream(path) || !CreateSample())
    {
        // mbOpen is still false here, so Close would skip these parts; they are released by hand.
        mStream.reset();
        mSample.reset();
        mSound.reset();
        return false;
    }
    mbPlaying = false;
    mbOpen = true;
    return true;
}

bool MoviePlayer::OpenStream(const char* path)
{
    if (!TheRenderer().mDisplay || !TheRenderer().mBackBuffer)
    {
        mLastError = "the renderer is not running";
        return false;
    }
    if (!path || platform::MovieStream::Open(path, mStream, mLastError) != platform::MovieResult::Ok)
    {
        if (!path)
            mLastError = "no file name";
        return false;
    }
    // The movie's own output; where there is no audio device the null output stands in, silent.
    platform::AudioDevice::Open(mSound);
    std::string soundError;
    // The result is ignored and the error text stays local, so a movie whose sound cannot be
    // attached still opens.
    mStream->AttachSound(mSound->GetMixer(), soundError);
    return true;
}

bool MoviePlayer::CreateSample()
{
    Renderer& renderer = TheRenderer();
    platform::gfx::SurfaceDesc desc;
    desc.caps = platform::gfx::kCapsOffscreenPlain | platform::gfx::kCapsSystemMemory;
    // The size comes from the stream, which is why OpenStream has to succeed first.
    desc.width = mStream->Info().width;
    desc.height = mStream->Info().height;
    desc.format = renderer.mBackBuffer->Format();
    const platform::gfx::Result result = renderer.mDisplay->CreateSurface(desc, mSample);
    if (result != platform::gfx::Result::Ok)
    {
        mLastError = "cannot make the frame surface (" + std::to_string(static_cast<uint32_t>(result)) + ")";
        return false;
    }
    return true;
}

bool MoviePlayer::Play()
{
    if (!mbOpen)
        return true;
    // Calling Play during playback starts the movie over; after Stop the stream runs on without a
    // rewind.
    if (mbPlaying)
    {
        if (!Stop())
            return false;
        if (mStream->Rewind(mLastError) != platform::MovieResult::Ok)
            return false;
    }
    mStream->Run();
    // Restarting the interval here keeps time spent before Play out of the first sound pump.
    mLastPumpMs = platform::ClockMs();
    mbPlaying = true;
    return true;
}

void MoviePlayer::PumpSound()
{
    // The null output mixes only as far as the game clock has moved.
    const uint32_t now = platform::ClockMs();
    // Milliseconds become seconds: from 1000 to 1016 the output is pumped for 0.016.
    if (mSound)
        mSound->Pump((now - mLastPumpMs) / 1000.0);
    mLastPumpMs = now;
}

bool MoviePlayer::Update()
{
    if (!mbOpen || !mbPlaying)
        return true;
    PumpSound();
    const platform::MovieResult result = mStream->Update(*mSample, mLastError);
    if (result != platform::MovieResult::Ok)
    {
        // The end of the movie, or a file that cannot be decoded further: either way it is over.
        const bool stopped = Stop();
        // A normal end gives true and a decoding failure false; both clear mbPlaying, so further
        // updates do nothing until Play.
        return result == platform::MovieResult::EndOfStream && stopped;
    }
    platform::gfx::Surface* backBuffer = TheRenderer().mBackBuffer.get();
    // Failing here or in the blit leaves mbPlaying set, so the next Update carries on with the
    // stream.
    if (!backBuffer)
    {
        mLastError = "the renderer has no back buffer";
        return false;
    }
    const platform::gfx::Rect whole{0, 0, backBuffer->Width(), backBuffer->Height()};
    const platform::gfx::Result blit = backBuffer->Blit(&whole, *mSample, nullptr, platform::gfx::kBlitWait);
    if (blit != platform::gfx::Result::Ok)
    {
        mLastError = "cannot draw the frame (" + std::to_string(static_cast<uint32_t>(blit)) + ")";
        return false;
    }
    return true;
}

bool MoviePlayer::Stop()
{
    if (!mbOpen)
        return true;
    mbPlaying = false;
    mStream->Stop();
    return true;
}

bool MoviePlayer::Close()
{
    if (!mbOpen)
        return true;
    Stop();
    // The stream goes before mSound because it was attached to that output's mixer.
    mStream.reset();
    mSample.reset();
    mSound.reset();
    mbOpen = false;
    return true;
}
