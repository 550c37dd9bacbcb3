/*
 * Builds a mixer with sixteen playing buffers of mixed formats, then repeatedly times the mixing
 * of one period into the same output array.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/audio/Mixer.h"

using namespace platform;

// One output period (1024 frames) with sixteen buffers playing: eight plain at other rates, eight in 3D.
static void BM_MixSixteenBuffers(benchmark::State& state)
{
    Mixer mixer;
    std::vector<std::unique_ptr<SoundBuffer>> buffers;
    for (int i = 0; i < 16; ++i)
    {
        const bool is3D = i >= 8;
        // The remainders vary the formats: buffer 0 gets (2, 11025, 8) and buffer 9 gets (1,
        // 11025, 16) with the 3D flag.
        auto buffer =
            mixer.CreateBuffer(MakePcmFormat(i % 2 ? 1 : 2, i % 3 ? 22050 : 11025, i % 4 ? 16 : 8), 8192,
                               kBufferCtrlVolume | kBufferCtrlPan | (is3D ? kBufferCtrl3D : 0));
        buffer->SetVolume(-300);
        if (is3D)
            buffer->SetPosition({static_cast<float>(i * 10), 0.0f, 300.0f}, Apply3D::Immediate);
        buffer->Play(true);
        // The vector owns the buffers and keeps them alive during the timed loop; being declared
        // after the mixer, it is destroyed first.
        buffers.push_back(std::move(buffer));
    }
    std::vector<int16_t> out(1024 * 2);
    for (auto _ : state)
    {
        mixer.Mix(out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MixSixteenBuffers);
