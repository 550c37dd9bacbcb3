// One movie frame decoded and stretched over a 640 x 480 16-bit screen, as each game frame does
// while a movie plays.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/gfx/Display.h"
#include "platform/gfx/NullPresenter.h"
#include "platform/gfx/Surface.h"
#include "platform/movie/MovieStream.h"
#include "platform/sys/Clock.h"
#include "tools/writers/AviWriter.h"

namespace
{
// Writes a movie of 60 frames to the temporary folder, then times one stream update per iteration.
void FrameOntoTheScreen(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    // Keeps the picture at 4:3: 160 gives 120, so both sides grow fourfold on the screen, while
    // 640 gives 480, the screen's own size.
    const int height = width * 3 / 4;
    const std::string path = (std::filesystem::temp_directory_path() / "quorrin-movie-bench.avi").string();
    tools::AviFormat format;
    format.width = width;
    format.height = height;
    format.framesPerSecond = 30;
    tools::AviWriter writer(format);
    for (int f = 0; f < 60; ++f)
    {
        std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
        // The frame number shifts the pattern, so no two neighbouring frames are alike; pixel 0 is
        // 0 in frame 0 and 977 in frame 1. The mask keeps the low 24 bits.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint32_t>(i * 2654435761u + f * 977u) & 0xFFFFFF;
        writer.AddFrame(pixels);
    }
    if (!writer.Write(path))
    {
        state.SkipWithError("cannot write the movie");
        return;
    }

    platform::gfx::Display display(std::make_unique<platform::gfx::NullPresenter>());
    platform::gfx::SurfaceDesc desc;
    desc.caps = platform::gfx::kCapsOffscreenPlain | platform::gfx::kCapsSystemMemory;
    desc.width = 640;
    desc.height = 480;
    desc.format = platform::gfx::PixelFormat::Rgb565;
    std::shared_ptr<platform::gfx::Surface> screen;
    display.CreateSurface(desc, screen);

    // Each step of the fixed clock is one movie frame.
    platform::UseFixedClock(34);
    std::unique_ptr<platform::MovieStream> stream;
    std::string error;
    for (auto _ : state)
    {
        // True on the first pass, when there is no stream, and again when an update gives anything
        // but Ok, as at the end of the movie. The reopening is not timed, but the first update
        // after it is.
        if (!stream || stream->Update(*screen, error) != platform::MovieResult::Ok)
        {
            state.PauseTiming();
            platform::MovieStream::Open(path, stream, error);
            stream->Run();
            state.ResumeTiming();
            stream->Update(*screen, error);
        }
        // A step of 34 ms is just over the 33.3 ms a frame lasts at 30 a second.
        platform::AdvanceFrame();
    }
    platform::UseRealClock();
    std::filesystem::remove(path);
}
BENCHMARK(FrameOntoTheScreen)->Arg(160)->Arg(640)->Unit(benchmark::kMicrosecond);
}  // namespace
