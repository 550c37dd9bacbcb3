// A frame's draws, recorded, and drawn by a fixed set of threads while the recording goes on. The target's
// rows are cut into bands; a thread takes a band that has draws it has not drawn yet, draws them in order
// with its own rasterizer limited to the band's rows, and lets it go. One band is held by one thread at a
// time and its draws go in recorded order, so every pixel gets what one thread would give it.
#pragma once

#include "platform/gfx/raster/RasterTypes.h"
#include "platform/gfx/raster/Rasterizer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace platform::gfx::raster
{
class BandPool
{
public:
    // `threads` counts the calling thread, which records and joins the drawing at Run.
    explicit BandPool(int threads);
    // Draws recorded and not yet drawn are dropped.
    ~BandPool();
    BandPool(const BandPool&) = delete;
    BandPool& operator=(const BandPool&) = delete;

    int Threads() const { return static_cast<int>(mWorkers.size()); }
    int Bands() const { return mBandCount; }
    bool Empty() const { return mCount == 0; }

    // Where the draws go and how; only with nothing recorded. The bands follow the target's height.
    void SetTarget(const RenderTargetView& target, const DepthBufferView& depth, SimdLevel simd,
                   bool referenceOnly);
    // Notes the states the next command is drawn with, recording them when they changed.
    void Sync(const RasterState& state, const SampledTexture* texture, const Rasterizer::Scissor& scissor);
    // Each draw follows a Sync. Draws may land before Run: the target and textures must hold still until then.
    void AddTriangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c);
    void AddLine(const RasterVertex& a, const RasterVertex& b);
    void AddPoint(const RasterVertex& a);
    void AddClear(int left, int top, int right, int bottom, bool target, uint32_t argb, bool depth, float z);

    // Draws everything recorded, waits for every thread, then forgets it (keeping its memory).
    void Run();

private:
    static constexpr int kMaxBands = 64;  // one bit each in a command's mask
    static constexpr uint32_t kChunkSize = 256;
    static constexpr uint32_t kMaxChunks = 1024;  // a frame with more commands is drawn in parts
    static constexpr uint32_t kCapacity = kChunkSize * kMaxChunks;
    static constexpr uint32_t kPublishStep = 128;  // commands recorded before the threads see them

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
        uint32_t argb;
        float z;
        int rect[4];
        RasterVertex v[3];
    };
    struct StateRecord
    {
        RasterState state;
        const SampledTexture* texture;
        Rasterizer::Scissor scissor;
    };
    // Commands stay where they are written for the whole frame, as the threads read them meanwhile.
    struct Chunk
    {
        uint64_t masks[kChunkSize];  // the bands each command reaches
        Command commands[kChunkSize];
        StateRecord states[kChunkSize];  // for State commands
    };
    struct alignas(64) Band
    {
        std::atomic<bool> busy{false};
        std::atomic<uint32_t> cursor{0};  // commands before it are drawn; written by the holder
        const StateRecord* state = nullptr;  // in force at the cursor; the holder's
        int top = 0;
        int bottom = 0;
    };
    struct alignas(64) Worker
    {
        Rasterizer rasterizer;
        uint8_t owned[Rasterizer::kMaxTargetSize] = {};  // the rows of the band held last
        int band = -1;
        const StateRecord* applied = nullptr;  // the rasterizer's states, or null for none known
        uint64_t frame = 0;
    };

    // The place of the next command, reaching the bands of `mask`; Commit makes it count.
    Command& Append(uint64_t mask);
    void Commit();
    void Publish();
    uint64_t RowMask(int top, int bottom) const;
    // Takes bands with draws not yet drawn and draws them, until none is left to take; true if any was.
    bool Drain(Worker& worker);
    void Replay(Worker& worker, int bandIndex);
    void Work(int index);

    // The recording, the calling thread's.
    std::unique_ptr<Chunk> mChunks[kMaxChunks];
    uint32_t mCount = 0;
    uint32_t mPublishedCount = 0;
    const StateRecord* mLastState = nullptr;
    int mHeight = 0;
    uint8_t mBandOfRow[Rasterizer::kMaxTargetSize] = {};

    Band mBands[kMaxBands];
    int mBandCount = 1;
    std::vector<std::unique_ptr<Worker>> mWorkers;  // the calling thread's first
    std::vector<std::thread> mThreads;

    std::atomic<uint32_t> mPublished{0};  // commands the threads may draw
    std::atomic<bool> mOpen{false};       // a frame is being recorded or drawn
    uint64_t mFrame = 0;                  // counts frames; written before mOpen is set
    std::atomic<int> mActive{0};          // threads looking at the frame
    std::atomic<uint32_t> mSignal{0};     // changes whenever there is more to draw or the pool stops
    std::atomic<int> mSleepers{0};
    std::atomic<bool> mStop{false};
};
}  // namespace platform::gfx::raster
