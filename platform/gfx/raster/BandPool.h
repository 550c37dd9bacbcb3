// A frame's draws, recorded, then drawn by a fixed set of threads: each thread replays, in order, the draws
// that reach its own bands of rows (and every state change and clear) with its own rasterizer, so the
// threads never touch the same pixel.
#pragma once

#include "platform/gfx/raster/RasterTypes.h"
#include "platform/gfx/raster/Rasterizer.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::gfx::raster
{
class BandPool
{
public:
    // `threads` counts the calling thread, which draws the first share at Run.
    explicit BandPool(int threads);
    ~BandPool();
    BandPool(const BandPool&) = delete;
    BandPool& operator=(const BandPool&) = delete;

    int Threads() const { return static_cast<int>(mBands.size()); }
    bool Empty() const { return mCommands.empty(); }

    // Notes the states the next command is drawn with, recording them when they changed.
    void Sync(const RasterState& state, const SampledTexture* texture, const Rasterizer::Scissor& scissor);
    void AddTriangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c);
    void AddLine(const RasterVertex& a, const RasterVertex& b);
    void AddPoint(const RasterVertex& a);
    void AddClear(int left, int top, int right, int bottom, bool target, uint32_t argb, bool depth, float z);

    // Draws everything recorded into the target and depth buffer, then forgets it (keeping its memory).
    void Run(const RenderTargetView& target, const DepthBufferView& depth, SimdLevel simd);

private:
    enum class Kind : uint8_t
    {
        State,
        Triangle,
        Line,
        Point,
        Clear,
    };
    struct Command
    {
        Kind kind;
        bool clearTarget;
        bool clearDepth;
        uint32_t first;  // the first vertex, or the state record
        uint32_t argb;
        float z;
        int rect[4];
    };
    struct StateRecord
    {
        RasterState state;
        const SampledTexture* texture;
        Rasterizer::Scissor scissor;
    };
    struct Band
    {
        Rasterizer rasterizer;
        uint8_t owned[(Rasterizer::kMaxTargetSize >> Rasterizer::kBandShift) + 1] = {};
        std::vector<uint32_t> commands;  // what this thread replays, by index
    };

    // Records a command every thread replays.
    void AddForAll(const Command& command);

    void Replay(Band& band) const;
    void Work(int index);

    std::vector<Command> mCommands;
    std::vector<RasterVertex> mVertices;
    std::vector<StateRecord> mStates;
    bool mbSynced = false;

    std::vector<std::unique_ptr<Band>> mBands;
    std::vector<std::thread> mThreads;
    std::mutex mMutex;
    std::condition_variable mStart;
    std::condition_variable mFinished;
    uint64_t mGeneration = 0;
    int mPending = 0;
    bool mbStop = false;
};
}  // namespace platform::gfx::raster
