#include "platform/gfx/raster/BandPool.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace platform::gfx::raster
{
namespace
{
// Every draw checks: the states as bytes, up to the last member (there is no padding before it).
bool SameState(const RasterState& a, const RasterState& b)
{
    static_assert(offsetof(RasterState, cullMode) + sizeof(CullMode) == 18);
    return std::memcmp(&a, &b, offsetof(RasterState, cullMode) + sizeof(CullMode)) == 0;
}
}  // namespace

BandPool::BandPool(int threads)
{
    const int count = std::clamp(threads, 1, Rasterizer::kMaxThreads);
    for (int i = 0; i < count; ++i)
    {
        auto band = std::make_unique<Band>();
        for (int b = 0; b < static_cast<int>(sizeof(band->owned)); ++b)
            band->owned[b] = b % count == i ? 1 : 0;
        band->rasterizer.SetBands(band->owned);
        mBands.push_back(std::move(band));
    }
    mThreads.reserve(count - 1);
    for (int i = 1; i < count; ++i)
        mThreads.emplace_back([this, i] { Work(i); });
}

BandPool::~BandPool()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mbStop = true;
    }
    mStart.notify_all();
    for (std::thread& t : mThreads)
        t.join();
}

void BandPool::Sync(const RasterState& state, const SampledTexture* texture,
                    const Rasterizer::Scissor& scissor)
{
    if (mbSynced)
    {
        const StateRecord& last = mStates.back();
        if (SameState(last.state, state) && last.texture == texture && last.scissor.left == scissor.left &&
            last.scissor.top == scissor.top && last.scissor.right == scissor.right &&
            last.scissor.bottom == scissor.bottom)
            return;
    }
    mStates.push_back({state, texture, scissor});
    Command c{};
    c.kind = Kind::State;
    c.first = static_cast<uint32_t>(mStates.size() - 1);
    AddForAll(c);
    mbSynced = true;
}

void BandPool::AddForAll(const Command& command)
{
    const uint32_t index = static_cast<uint32_t>(mCommands.size());
    mCommands.push_back(command);
    for (auto& band : mBands)
        band->commands.push_back(index);
}

void BandPool::AddTriangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c)
{
    // The rows the triangle may touch: threads owning none of them skip it.
    int top = 0;
    int bottom = 0;
    Rasterizer::TriangleRows(a, b, c, top, bottom);
    const int first = std::max(top, 0);
    const int last = std::min(bottom, Rasterizer::kMaxTargetSize);
    if (first >= last)
        return;
    const uint32_t index = static_cast<uint32_t>(mCommands.size());
    // Written in place: a command built aside and copied waits for its own stores to land.
    Command& command = mCommands.emplace_back();
    command.kind = Kind::Triangle;
    command.first = static_cast<uint32_t>(mVertices.size());
    command.rect[1] = first;
    command.rect[3] = last;
    mVertices.push_back(a);
    mVertices.push_back(b);
    mVertices.push_back(c);
    // Bands go to the threads in turn: a triangle over as many bands as threads reaches them all.
    const int threads = Threads();
    const int firstBand = first >> Rasterizer::kBandShift;
    const int bands = ((last - 1) >> Rasterizer::kBandShift) - firstBand + 1;
    if (bands >= threads)
    {
        for (auto& band : mBands)
            band->commands.push_back(index);
        return;
    }
    for (int k = 0; k < bands; ++k)
        mBands[(firstBand + k) % threads]->commands.push_back(index);
}

void BandPool::AddLine(const RasterVertex& a, const RasterVertex& b)
{
    Command command{};
    command.kind = Kind::Line;
    command.first = static_cast<uint32_t>(mVertices.size());
    mVertices.push_back(a);
    mVertices.push_back(b);
    AddForAll(command);
}

void BandPool::AddPoint(const RasterVertex& a)
{
    Command command{};
    command.kind = Kind::Point;
    command.first = static_cast<uint32_t>(mVertices.size());
    mVertices.push_back(a);
    AddForAll(command);
}

void BandPool::AddClear(int left, int top, int right, int bottom, bool target, uint32_t argb, bool depth,
                        float z)
{
    Command command{};
    command.kind = Kind::Clear;
    command.clearTarget = target;
    command.clearDepth = depth;
    command.argb = argb;
    command.z = z;
    command.rect[0] = left, command.rect[1] = top, command.rect[2] = right, command.rect[3] = bottom;
    AddForAll(command);
}

void BandPool::Replay(Band& band) const
{
    Rasterizer& r = band.rasterizer;
    const Command* const commands = mCommands.data();
    const RasterVertex* const vertices = mVertices.data();
    for (const uint32_t index : band.commands)
    {
        const Command& c = commands[index];
        const RasterVertex* v = vertices + c.first;
        switch (c.kind)
        {
        case Kind::State:
        {
            const StateRecord& s = mStates[c.first];
            r.SetState(s.state);
            r.SetTexture(s.texture);
            r.SetScissor(s.scissor.left, s.scissor.top, s.scissor.right, s.scissor.bottom);
            break;
        }
        case Kind::Triangle:
            if (r.OwnsRows(c.rect[1], c.rect[3]))
                r.DrawTriangle(v[0], v[1], v[2]);
            break;
        case Kind::Line: r.DrawLine(v[0], v[1]); break;
        case Kind::Point: r.DrawPoint(v[0]); break;
        case Kind::Clear:
            r.Clear(c.rect[0], c.rect[1], c.rect[2], c.rect[3], c.clearTarget, c.argb, c.clearDepth, c.z);
            break;
        }
    }
}

void BandPool::Work(int index)
{
    uint64_t seen = 0;
    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock(mMutex);
            mStart.wait(lock, [&] { return mbStop || mGeneration != seen; });
            if (mbStop)
                return;
            seen = mGeneration;
        }
        Replay(*mBands[index]);
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (--mPending == 0)
                mFinished.notify_one();
        }
    }
}

void BandPool::Run(const RenderTargetView& target, const DepthBufferView& depth, SimdLevel simd)
{
    if (mCommands.empty())
        return;
    for (auto& band : mBands)
    {
        band->rasterizer.SetSimdLevel(simd);
        band->rasterizer.SetRenderTarget(target);
        band->rasterizer.SetDepthBuffer(depth);
    }
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mPending = static_cast<int>(mThreads.size());
        ++mGeneration;
    }
    mStart.notify_all();
    Replay(*mBands[0]);
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mFinished.wait(lock, [&] { return mPending == 0; });
    }
    mCommands.clear();
    for (auto& band : mBands)
        band->commands.clear();
    mVertices.clear();
    mStates.clear();
    mbSynced = false;
}
}  // namespace platform::gfx::raster
