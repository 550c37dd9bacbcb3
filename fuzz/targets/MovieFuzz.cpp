// A movie file opened through FFmpeg and played against the fixed clock: its frames drawn into a
// 16-bit surface and its sound mixed, to its end or a second and a half, then rewound once.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/support/FuzzSupport.h"
#include "platform/audio/Mixer.h"
#include "platform/gfx/Display.h"
#include "platform/gfx/NullPresenter.h"
#include "platform/gfx/Surface.h"
#include "platform/movie/MovieStream.h"
#include "platform/sys/Clock.h"

namespace
{
platform::gfx::Display* gDisplay = nullptr;  // kept for the whole run
std::shared_ptr<platform::gfx::Surface> gTarget;
platform::Mixer* gMixer = nullptr;

// Steps of 33 ms; false once the movie is over or fails.
bool Play(platform::MovieStream& stream, int steps)
{
    std::vector<int16_t> chunk(2 * 512);
    for (int step = 0; step < steps; ++step)
    {
        std::string error;
        if (stream.Update(*gTarget, error) != platform::MovieResult::Ok)
            return false;
        gMixer->Mix(chunk.data(), 512);
        platform::AdvanceFrame();
    }
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    platform::UseFixedClock(33, 1000);
    gDisplay = new platform::gfx::Display(std::make_unique<platform::gfx::NullPresenter>());
    platform::gfx::SurfaceDesc desc;
    desc.caps = platform::gfx::kCapsOffscreenPlain | platform::gfx::kCapsSystemMemory;
    desc.width = 40;
    desc.height = 30;
    desc.format = platform::gfx::PixelFormat::Rgb565;
    if (gDisplay->CreateSurface(desc, gTarget) != platform::gfx::Result::Ok)
        gTarget.reset();
    gMixer = new platform::Mixer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!gTarget || size > (1u << 20))
        return 0;
    fuzz::WriteFile("movie.avi", fuzz::Bytes(data, size));
    std::unique_ptr<platform::MovieStream> stream;
    std::string error;
    if (platform::MovieStream::Open("movie.avi", stream, error) != platform::MovieResult::Ok)
        return 0;
    stream->AttachSound(*gMixer, error);
    stream->Run();
    Play(*stream, 45);
    if (stream->Rewind(error) == platform::MovieResult::Ok)
        Play(*stream, 3);
    stream.reset();
    return 0;
}
