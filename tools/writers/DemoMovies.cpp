/*
 * Paints each movie frame by frame into one reused picture and hands it to the writer with that
 * frame's slice of sound. Every frame repaints the whole picture before drawing over it, so
 * nothing of the last one shows through. Tones works out its samples from the frame's number, so
 * frames must be added in playing order.
 */
#include "tools/writers/DemoMovies.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tools
{
namespace
{
constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr int kFps = 15;
constexpr uint32_t kRate = 22050;
// Divides exactly, 22050 / 15 = 1470; a frame rate that left a remainder would let sound and
// picture drift apart.
constexpr int kSamplesPerFrame = kRate / kFps;
constexpr double kPi = 3.14159265358979323846;

struct Picture
{
    std::vector<uint32_t> pixels = std::vector<uint32_t>(kWidth * kHeight);

    void Fill(uint32_t rgb) { pixels.assign(pixels.size(), rgb); }
    void Set(int x, int y, uint32_t rgb)
    {
        // Points outside the picture are dropped, so a shape may hang over an edge.
        if (x >= 0 && y >= 0 && x < kWidth && y < kHeight)
            pixels[static_cast<size_t>(y) * kWidth + x] = rgb;
    }
    void Box(int left, int top, int size, uint32_t rgb)
    {
        for (int y = top; y < top + size; ++y)
            for (int x = left; x < left + size; ++x)
                Set(x, y, rgb);
    }
};

// Stereo samples of the frame's share of a sum of tones (Hz), quiet at both ends of the movie.
std::vector<int16_t> Tones(int frame, int frames, const std::vector<double>& hz)
{
    std::vector<int16_t> samples;
    samples.reserve(kSamplesPerFrame * 2);
    const int total = frames * kSamplesPerFrame;
    for (int i = 0; i < kSamplesPerFrame; ++i)
    {
        // Counted from the start of the movie, not of the frame, so a steady tone carries on in
        // phase from one frame to the next.
        const int n = frame * kSamplesPerFrame + i;
        const double t = static_cast<double>(n) / kRate;
        // 2205 samples are a tenth of a second: the volume climbs from 0 over that time and falls
        // again before the end.
        const double fade = std::min({1.0, n / 2205.0, (total - n) / 2205.0});
        double value = 0.0;
        for (double f : hz)
            value += std::sin(2.0 * kPi * f * t);
        const auto sample = static_cast<int16_t>(value / hz.size() * 8000.0 * fade);
        samples.push_back(sample);
        samples.push_back(sample);
    }
    return samples;
}
}  // namespace

AviWriter MakeDemoMovie(DemoMovie movie)
{
    AviFormat format;
    format.width = kWidth;
    format.height = kHeight;
    format.framesPerSecond = kFps;
    format.bitsPerPixel = 24;
    format.audioChannels = 2;
    format.audioRate = kRate;
    AviWriter writer(format);
    Picture picture;
    switch (movie)
    {
    case DemoMovie::Logo:
    {
        constexpr int frames = 2 * kFps;
        for (int f = 0; f < frames; ++f)
        {
            picture.Fill(0x101040);
            // The square's left edge goes from 0 in the first frame to 136 in the last, where its
            // right side meets the picture's.
            picture.Box(f * (kWidth - 24) / (frames - 1), kHeight / 2 - 12, 24, 0xE0C020);
            writer.AddFrame(picture.pixels, Tones(f, frames, {440.0}));
        }
        break;
    }
    case DemoMovie::Intro:
    {
        constexpr int frames = 3 * kFps;
        const uint32_t bars[] = {0xC0C0C0, 0xC0C000, 0x00C0C0, 0x00C000, 0xC000C0, 0xC00000, 0x0000C0};
        for (int f = 0; f < frames; ++f)
        {
            // Seven bars of 23 pixels make 161, just over the width; each frame shifts them 4
            // pixels to the left.
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    picture.Set(x, y, bars[((x + f * 4) / 23) % 7]);
            // One bounce takes 15 frames, a second; the ball's top moves between 95 at rest and 6.
            const int bounce = static_cast<int>(std::abs(std::sin(f * kPi / 15.0)) * (kHeight - 30));
            picture.Box(kWidth / 2 - 10, kHeight - 25 - bounce, 20, 0x20FF20);
            writer.AddFrame(picture.pixels, Tones(f, frames, {330.0 + 10.0 * f}));
        }
        break;
    }
    case DemoMovie::WonCampaign:
    {
        constexpr int frames = 2 * kFps;
        for (int f = 0; f < frames; ++f)
        {
            picture.Fill(0x400050);
            // The radius grows from 5 to 63, so the ring ends up cut off above and below.
            const double radius = 5.0 + f * 2.0;
            for (int y = 0; y < kHeight; ++y)
            {
                for (int x = 0; x < kWidth; ++x)
                {
                    const double d = std::hypot(x - kWidth / 2.0, y - kHeight / 2.0);
                    if (std::abs(d - radius) < 4.0)
                        picture.Set(x, y, 0xFFD700);
                }
            }
            writer.AddFrame(picture.pixels, Tones(f, frames, {261.63, 329.63, 392.0}));
        }
        break;
    }
    }
    return writer;
}
}  // namespace tools
