#include "platform/gfx/raster/BandPool.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform::gfx::raster
{
namespace
{
// Bands a thread: enough that a thread slowed by other work leaves little behind, few enough that small
// triangles seldom cross between bands.
constexpr int kBandsPerThread = 2;
// How long an idle thread watches for more work before it sleeps, and how often it looks again meanwhile.
constexpr auto kSpinTime = std::chrono::microseconds(50);
constexpr auto kLookAgain = std::chrono::microseconds(10);

// The lines of two addresses, into the cache.
inline void Prefetch(const char* a, const char* b)
{
#if defined(__SSE2__)
    _mm_prefetch(a, _MM_HINT_T0);
    _mm_prefetch(b, _MM_HINT_T0);
#else
    (void)a;
    (void)b;
#endif
}

#if defined(__x86_64__) || defined(__i386__)
// Whether the processor has PREFETCHW, which takes a line to be written before the stores come.
bool HasPrefetchForWrite()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(0x80000001u, &a, &b, &c, &d) && (c & (1u << 8)) != 0;
}
const bool kPrefetchForWrite = HasPrefetchForWrite();
#endif

// The lines of `bytes` from `address` on, taken for writing ahead of the stores, where the processor can.
inline void PrefetchForWrite(const void* address, int bytes)
{
#if defined(__x86_64__) || defined(__i386__)
    if (kPrefetchForWrite)
        for (int k = 0; k < bytes; k += 64)
            asm volatile("prefetchw %0" ::"m"(static_cast<const char*>(address)[k]));
#else
    (void)address;
    (void)bytes;
#endif
}

// Copies one word of kBytes, loaded whole.
template <size_t kBytes>
inline void MoveWord(uint8_t* to, const uint8_t* from)
{
    using Word =
        std::conditional_t<kBytes == 8, uint64_t, std::conditional_t<kBytes == 4, uint32_t, uint16_t>>;
    static_assert(sizeof(Word) == kBytes);
    Word word;
    std::memcpy(&word, from, kBytes);
    std::memcpy(to, &word, kBytes);
}

inline void Pause()
{
#if defined(__SSE2__)
    _mm_pause();
#endif
}

// Every draw checks: the states as bytes, up to the last member (there is no padding before it).
bool SameState(const RasterState& a, const RasterState& b)
{
    static_assert(offsetof(RasterState, cullMode) + sizeof(CullMode) == 18);
    return std::memcmp(&a, &b, offsetof(RasterState, cullMode) + sizeof(CullMode)) == 0;
}

int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Rows from a float coordinate, held to [-1, limit] so that anything drawable converts.
int RowOf(float y, int limit)
{
    return static_cast<int>(std::floor(std::clamp(y, -1.0f, static_cast<float>(limit))));
}
}  // namespace

void BandPool::FenceWrites()
{
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

void BandPool::CopyAround(const LitVertex* from, int count, LitVertex* to)
{
#if defined(__SSE2__)
    static_assert(sizeof(LitVertex) == 32);
    if (reinterpret_cast<uintptr_t>(to) % 16 == 0)
    {
        const char* source = reinterpret_cast<const char*>(from);
        __m128i* target = reinterpret_cast<__m128i*>(to);
        for (int k = 0; k < 2 * count; ++k)
            _mm_stream_si128(target + k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 16 * k)));
        FenceWrites();  // before the pieces are published
        return;
    }
#endif
    std::copy(from, from + count, to);
}

void BandPool::CopyIndices(const uint16_t* from, int count, uint16_t* to, int& low, int& high)
{
    int k = 0;
    uint16_t least = 0xFFFF;
    uint16_t most = 0;
#if defined(__SSE2__)
    // Signed comparisons of the indices less 0x8000 order them as unsigned.
    const __m128i bias = _mm_set1_epi16(INT16_MIN);
    __m128i lows = _mm_set1_epi16(INT16_MAX);
    __m128i highs = _mm_set1_epi16(INT16_MIN);
    for (; k + 8 <= count; k += 8)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), v);
        const __m128i biased = _mm_xor_si128(v, bias);
        lows = _mm_min_epi16(lows, biased);
        highs = _mm_max_epi16(highs, biased);
    }
    alignas(16) uint16_t lanes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_xor_si128(lows, bias));
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 8), _mm_xor_si128(highs, bias));
    for (int lane = 0; lane < 8; ++lane)
    {
        least = std::min(least, lanes[lane]);
        most = std::max(most, lanes[8 + lane]);
    }
#endif
    for (; k < count; ++k)
    {
        to[k] = from[k];
        least = std::min(least, from[k]);
        most = std::max(most, from[k]);
    }
    low = least;
    high = most;
}

BandPool::BandPool(int threads)
{
    const int count = std::clamp(threads, 1, Rasterizer::kMaxThreads);
    for (int i = 0; i < count; ++i)
    {
        mWorkers.push_back(std::make_unique<Worker>());
        mWorkers.back()->index = i;
        mWorkers.back()->rasterizer.SetBands(mWorkers.back()->owned, 0, 0);
        mWorkers.back()->standIn = std::make_unique<Piece>();
        mWorkers.back()->standIn->pool = this;
    }
    mLargest = std::make_unique<Piece>();
    SetTarget({}, {}, SupportedSimdLevel(), false);
    mThreads.reserve(count - 1);
    for (int i = 1; i < count; ++i)
        mThreads.emplace_back([this, i] { Work(i); });
}

BandPool::~BandPool()
{
    // Nothing more is published; the threads finish the band they hold and go.
    mStop.store(true);
    mSignal.fetch_add(1);
    mSignal.notify_all();
    for (std::thread& t : mThreads)
        t.join();
}

void BandPool::SetTarget(const RenderTargetView& target, const DepthBufferView& depth, SimdLevel simd,
                        bool referenceOnly)
{
    mTarget = target;
    mDepth = depth;
    for (auto& worker : mWorkers)
    {
        worker->rasterizer.SetSimdLevel(simd);
        worker->rasterizer.SetReferenceOnly(referenceOnly);
        worker->rasterizer.SetRenderTarget(target);
        worker->rasterizer.SetDepthBuffer(depth);
        worker->recorder.SetSimdLevel(simd);
        worker->recorder.SetReferenceOnly(referenceOnly);
        worker->recorder.SetRenderTarget(target);
        worker->recorder.SetDepthBuffer(depth);
        // The bands move: no rows held, no states known.
        std::fill(std::begin(worker->owned), std::end(worker->owned), 0);
        worker->rasterizer.SetBands(worker->owned, 0, 0);
        worker->band = -1;
        worker->applied = nullptr;
    }
    // Bands of equal height but for a row, so that even work comes out even.
    mHeight = target.pixels ? target.height : 0;
    mBandCount = std::clamp(kBandsPerThread * Threads(), 1, std::clamp(mHeight, 1, kMaxBands));
    for (int i = 0; i < Threads(); ++i)
        mWorkers[i]->firstBand = mBandCount * i / Threads();
    for (int b = 0, i = 0; b < mBandCount; ++b)
    {
        while (i + 1 < Threads() && mWorkers[i + 1]->firstBand <= b)
            ++i;
        mOwnerOfBand[b] = i;
    }
    // Which thread a piece's draws reach is known again after a frame.
    for (uint32_t p = 0; p < mOwnedPieces; ++p)
        mPieces[p]->owner = -1;
    mOwnedPieces = 0;
    for (int b = 0; b < mBandCount; ++b)
    {
        Band& band = mBands[b];
        band.top = static_cast<int>(static_cast<int64_t>(mHeight) * b / mBandCount);
        band.bottom = static_cast<int>(static_cast<int64_t>(mHeight) * (b + 1) / mBandCount);
        for (int row = band.top; row < band.bottom; ++row)
            mBandOfRow[row] = static_cast<uint8_t>(b);
    }
}

uint64_t BandPool::RowMask(int top, int bottom) const
{
    top = std::max(top, 0);
    bottom = std::min(bottom, mHeight);
    if (top >= bottom)
        return 0;
    const int first = mBandOfRow[top];
    const int last = mBandOfRow[bottom - 1];
    // Bits first..last; at last = 63 the shift wraps to 0 and the difference still holds.
    return (uint64_t{2} << last) - (uint64_t{1} << first);
}

uint64_t BandPool::LineMask(const RasterVertex& a, const RasterVertex& b) const
{
    // A row either side of the ends' rows covers the rounding of the line's pixels.
    return RowMask(RowOf(std::min(a.y, b.y), mHeight) - 1, RowOf(std::max(a.y, b.y), mHeight) + 2);
}

uint64_t BandPool::PointMask(const RasterVertex& a) const
{
    return RowMask(RowOf(a.y, mHeight) - 1, RowOf(a.y, mHeight) + 2);
}

BandPool::Command& BandPool::Append(uint64_t mask)
{
    if (mCount == 0)
    {
        // A frame begins: the threads may look at it from now on, and sleeping ones wake meanwhile.
        ++mFrame;
        mOpen.store(true);
        Signal();
    }
    const uint32_t chunk = mCount / kChunkSize;
    const uint32_t slot = mCount % kChunkSize;
    if (!mChunks[chunk])
        mChunks[chunk] = std::make_unique<Chunk>();  // only while frames grow
    mChunks[chunk]->masks[slot] = mask;
    return mChunks[chunk]->commands[slot];
}

void BandPool::Commit()
{
    ++mCount;
    if (mCount - mPublishedCount >= kPublishStep)
        Publish();
}

void BandPool::Publish()
{
    mPublishedCount = mCount;
    mPublishedPieces.store(mPieceCount, std::memory_order_release);
    mPublished.store(mCount, std::memory_order_release);
    Signal();
}

void BandPool::Signal()
{
    mSignal.fetch_add(1);
    // A thread counted as a sleeper before the change is woken by it; one counted after sees the change and
    // does not sleep. Each sleeper takes itself off the count once awake: a count taken here, by a signal
    // that changed the value before the thread read it, would leave it asleep on the new value.
    if (mSleepers.load() > 0)
        mSignal.notify_all();
}

void BandPool::Sync(const RasterState& state, const SampledTexture* texture,
                    const Rasterizer::Scissor& scissor)
{
    // Room for the states and the draw after them.
    if (mCount + 2 > kCapacity)
        Run();
    if (mLastState)
    {
        const StateRecord& last = *mLastState;
        if (SameState(last.state, state) && last.texture == texture && last.scissor.left == scissor.left &&
            last.scissor.top == scissor.top && last.scissor.right == scissor.right &&
            last.scissor.bottom == scissor.bottom)
            return;
    }
    Command& c = Append(~uint64_t{0});
    c.kind = Kind::State;
    StateRecord& record = mChunks[mCount / kChunkSize]->states[mCount % kChunkSize];
    record = {state, texture, scissor};
    mLastState = &record;
    Commit();
}

void BandPool::AddTriangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c, int top,
                           int bottom)
{
    // Bands owning none of the rows skip it.
    const uint64_t mask = RowMask(top, bottom);
    if (mask == 0)
        return;
    // Written in place: a command built aside and copied waits for its own stores to land.
    Command& command = Append(mask);
    command.kind = Kind::Triangle;
    command.v[0] = a;
    command.v[1] = b;
    command.v[2] = c;
    Commit();
}

void BandPool::AddSmall(const detail::SmallTriangle&, detail::PackedWalkFunction)
{
    // The calling thread records triangles as they come; the threads set them up.
}

void BandPool::AddBlock(const detail::TexturedBlock&, detail::TexturedBlockFunction)
{
    // As AddSmall: the calling thread does not set up.
}

void BandPool::AddLine(const RasterVertex& a, const RasterVertex& b)
{
    const uint64_t mask = LineMask(a, b);
    if (mask == 0)
        return;
    Command& command = Append(mask);
    command.kind = Kind::Line;
    command.v[0] = a;
    command.v[1] = b;
    Commit();
}

void BandPool::AddPoint(const RasterVertex& a)
{
    const uint64_t mask = PointMask(a);
    if (mask == 0)
        return;
    Command& command = Append(mask);
    command.kind = Kind::Point;
    command.v[0] = a;
    Commit();
}

void BandPool::AddClear(int left, int top, int right, int bottom, bool target, uint32_t argb, bool depth,
                        float z)
{
    const uint64_t mask = RowMask(top, bottom);
    if (mask == 0)
        return;
    Command& command = Append(mask);
    command.kind = Kind::Clear;
    command.clearTarget = target;
    command.clearDepth = depth;
    command.argb = argb;
    command.z = z;
    command.rect[0] = left, command.rect[1] = top, command.rect[2] = right, command.rect[3] = bottom;
    Commit();
}

template <typename T>
T* BandPool::Reserve(std::vector<std::unique_ptr<T[]>>& blocks, int& block, int& used, int blockSize, int count)
{
    if (count > blockSize)
        return nullptr;
    if (used + count > blockSize)
    {
        ++block;
        used = 0;
    }
    if (block >= kMaxBlocks)
        return nullptr;
    if (block == static_cast<int>(blocks.size()))
        blocks.push_back(std::make_unique<T[]>(static_cast<size_t>(blockSize)));  // only while frames grow
    T* out = blocks[block].get() + used;
    used += count;
    return out;
}

bool BandPool::AddLitList(const LitList& list, const RasterState& state, const SampledTexture* texture,
                          const Rasterizer::Scissor& scissor)
{
    const int triangles = (list.indices ? list.indexCount : list.vertexCount) / 3;
    // Single triangles, and indexed lists with many more vertices than they use, go as they come.
    if (triangles < kMinListTriangles || (list.indices && list.vertexCount > 4 * triangles + 64))
        return false;
    // Pieces of an indexed list transform the vertices their indices reach, those at their ends twice.
    const int pieceSize = list.indices ? 2 * kPieceTriangles : kPieceTriangles;
    const uint32_t pieces = static_cast<uint32_t>((triangles + pieceSize - 1) / pieceSize);
    if (pieces > kMaxPieces)
        return false;
    const int indexCount = list.indices ? 3 * triangles : 0;
    const int vertexCount = list.indices ? list.vertexCount : 3 * triangles;
    if (indexCount > kIndexBlock)
        return false;
    // Room for everything, or a part drawn to make it.
    auto full = [&]
    {
        return mListCount + 1 > kMaxLists || mPieceCount + pieces > kMaxPieces || mCount + pieces + 1 > kCapacity ||
               (mVertexUsed + vertexCount > kVertexBlock && mVertexBlock + 1 >= kMaxBlocks) ||
               (mIndexUsed + indexCount > kIndexBlock && mIndexBlock + 1 >= kMaxBlocks);
    };
    if (full())
        Run();
    LitVertex* vertices = Reserve(mVertexBlocks, mVertexBlock, mVertexUsed, kVertexBlock, vertexCount);
    uint16_t* indices =
        list.indices ? Reserve(mIndexBlocks, mIndexBlock, mIndexUsed, kIndexBlock, indexCount) : nullptr;
    if (!vertices || (list.indices && !indices))
        return false;
    // Lists are copied piece by piece, each piece published once what it reads is copied: an indexed piece
    // needs every vertex up to the highest it reaches.
    int copiedVertices = 0;
    if (!mLists[mListCount])
        mLists[mListCount] = std::make_unique<List>();  // only while frames grow
    List& copy = *mLists[mListCount++];
    copy.list = list;
    copy.list.vertices = vertices;
    copy.list.vertexCount = vertexCount;
    copy.list.indices = indices;
    copy.list.indexCount = indexCount;
    copy.state = {state, texture, scissor};
    for (uint32_t p = 0; p < pieces; ++p)
    {
        if (!mPieces[mPieceCount])
        {
            mPieces[mPieceCount] = std::make_unique<Piece>();  // only while frames grow
            mPieces[mPieceCount]->pool = this;
        }
        Piece& piece = *mPieces[mPieceCount++];
        piece.list = &copy;
        piece.first = static_cast<int>(p) * pieceSize;
        piece.count = std::min(pieceSize, triangles - piece.first);
        piece.done.store(nullptr, std::memory_order_relaxed);
        piece.standingIn.store(false, std::memory_order_relaxed);
        piece.takenAt.store(0, std::memory_order_relaxed);
        piece.readyAt = Now();
        if (indices)
        {
            const int firstIndex = 3 * piece.first;
            const int endIndex = 3 * (piece.first + piece.count);
            CopyIndices(list.indices + firstIndex, endIndex - firstIndex, indices + firstIndex, piece.low,
                        piece.high);
            if (piece.high >= copiedVertices)
            {
                CopyAround(list.vertices + copiedVertices, piece.high + 1 - copiedVertices,
                           vertices + copiedVertices);
                copiedVertices = piece.high + 1;
            }
            mScratchVertices = std::max(mScratchVertices, piece.high - piece.low + 1);
        }
        else
        {
            CopyAround(list.vertices + 3 * piece.first, 3 * piece.count, vertices + 3 * piece.first);
            mScratchVertices = std::max(mScratchVertices, 3 * piece.count);
        }
        mScratchIndices = std::max(mScratchIndices, 3 * piece.count);
        // Every band waits for the piece: which rows it reaches is known once it is recorded.
        Command& command = Append(~uint64_t{0});
        command.kind = Kind::Piece;
        command.piece = &piece;
        ++mCount;
        // The threads start on the first pieces while the rest are copied.
        if (pieces > 1)
            Publish();
    }
    // A piece leaves the bands with the states of its last draw, or of the draw before it.
    mLastState = nullptr;
    // Short lists wait to be published with what follows them, as single draws do.
    if (triangles >= kPieceTriangles || mCount - mPublishedCount >= kPublishStep)
        Publish();
    return true;
}

bool BandPool::Piece::Grow(const Piece& other)
{
    bool grew = false;
    const auto most = [&grew](uint32_t& size, uint32_t other)
    {
        grew |= other > size;
        size = std::max(size, other);
    };
    for (int b = 0; b < kMaxBands; ++b)
        most(lists[b].size, other.lists[b].size);
    most(smallCount, other.smallCount);
    most(triangleCount, other.triangleCount);
    most(blockCount, other.blockCount);
    most(otherCount, other.otherCount);
    return grew;
}

void BandPool::Piece::Reserve(const Piece& largest)
{
    const auto grow = [](auto& array, size_t size)
    {
        if (array.size() < size)
            array.resize(size);  // only while frames grow
    };
    for (int b = 0; b < kMaxBands; ++b)
        grow(lists[b].entries, largest.lists[b].size);
    grow(smalls, largest.smallCount);
    grow(triangles, largest.triangleCount);
    grow(blocks, largest.blockCount);
    grow(others, largest.otherCount);
}

void BandPool::Piece::Clear()
{
    bands = 0;
    for (BandList& l : lists)
        l.size = 0;
    smallCount = triangleCount = blockCount = otherCount = 0;
    synced = false;
}

void BandPool::Piece::Touch(const uint32_t* entries, uint32_t size) const
{
    // A load of each line; their sum goes nowhere.
    uint32_t sum = 0;
    const auto lines = [&sum](const void* record, size_t bytes)
    {
        const auto* p = static_cast<const uint8_t*>(record);
        sum += p[0] + p[bytes - 1];
    };
    for (uint32_t k = 0; k < size; ++k)
    {
        const uint32_t index = IndexOf(entries[k]);
        switch (KindOf(entries[k]))
        {
        case Kind::Small: lines(&smalls[index], sizeof(PackedSmall)); break;
        case Kind::Block: lines(&blocks[index], sizeof(PackedBlock)); break;
        case Kind::Triangle:
        {
            lines(&triangles[index], sizeof(TriangleRecord));
            sum += reinterpret_cast<const uint8_t*>(&triangles[index])[sizeof(TriangleRecord) / 2];
            break;
        }
        default: break;
        }
    }
    asm volatile("" ::"r"(sum));
}

void BandPool::Piece::Sync(const RasterState& state, const SampledTexture* texture,
                           const Rasterizer::Scissor& scissor)
{
    if (synced)
        return;
    Append(pool->AllBands(), Kind::State, others, otherCount);
    record = {state, texture, scissor};
    synced = true;
}

void BandPool::Piece::AddTriangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c, int top,
                                  int bottom)
{
    const uint64_t mask = pool->RowMask(top, bottom);
    if (mask == 0)
        return;
    bands |= mask;
    TriangleRecord& record = Append(mask, Kind::Triangle, triangles, triangleCount);
#if defined(__SSE2__)
    // Straight from the vertices into whole words written around the cache: a record put together on the
    // stack first would be read back in words that straddle its narrow stores, waiting for them.
    static_assert(sizeof(RasterVertex) == 36 && sizeof(TriangleRecord) == 112);
    const auto load = [](const RasterVertex& v, int offset)
    { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(reinterpret_cast<const char*>(&v) + offset)); };
    __m128i* to = reinterpret_cast<__m128i*>(&record);
    _mm_stream_si128(to, load(a, 0));
    _mm_stream_si128(to + 1, load(a, 16));
    _mm_stream_si128(to + 2, _mm_or_si128(_mm_srli_si128(load(a, 20), 12), _mm_slli_si128(load(b, 0), 4)));
    _mm_stream_si128(to + 3, load(b, 12));
    _mm_stream_si128(to + 4,
                     _mm_or_si128(_mm_srli_si128(load(b, 20), 8),
                                  _mm_slli_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&c)), 8)));
    _mm_stream_si128(to + 5, load(c, 8));
    _mm_stream_si128(to + 6, _mm_srli_si128(load(c, 20), 4));
#else
    record.v[0] = a;
    record.v[1] = b;
    record.v[2] = c;
#endif
}

void BandPool::Piece::AddSmall(const detail::SmallTriangle& t, detail::PackedWalkFunction walkFunction)
{
    const uint64_t mask = pool->RowMask(t.firstRow, t.firstRow + t.rows);
    if (mask == 0)
        return;
    bands |= mask;
    walk = walkFunction;  // the same for every small triangle of a piece
    const RenderTargetView& target = pool->mTarget;
    const auto originX = static_cast<int16_t>(
        (t.target - reinterpret_cast<uint8_t*>(target.pixels) - static_cast<long>(t.firstRow) * target.pitch) / 2);
    PackedSmall& p = Append(mask, Kind::Small, smalls, smallCount);
#if defined(__SSE2__) && defined(__x86_64__)
    // Built in registers and written whole, from loads the width of the set-up's stores: words put together
    // from narrower stores would wait for them.
    const __m128i start = _mm_load_si128(reinterpret_cast<const __m128i*>(t.start));
    const __m128i dx = _mm_load_si128(reinterpret_cast<const __m128i*>(t.dx));
    const __m128i dy = _mm_load_si128(reinterpret_cast<const __m128i*>(t.dy));
    const __m128i edges = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.edge));  // and edgeDx
    const __m128i edgeDy = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t.edgeDy));
    // Each lane's low word, sign-extended so that packing keeps it.
    const auto lowWords = [](__m128i v) { return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16); };
    const __m128i lowDy = lowWords(dy);
    const auto high = [](__m128i v) { return uint64_t{static_cast<uint32_t>(_mm_cvtsi128_si32(v)) >> 16}; };
    const uint64_t highs = high(start) | high(dx) << 16 | high(dy) << 32 |
                           uint64_t{static_cast<uint16_t>(t.firstRow)} << 48;
    const uint64_t rest = uint64_t{static_cast<uint16_t>(originX)} |
                          uint64_t{static_cast<uint8_t>(t.columns)} << 16 |
                          uint64_t{static_cast<uint8_t>(t.rows)} << 24 | uint64_t{t.depth != nullptr} << 32;
    __m128i* to = reinterpret_cast<__m128i*>(&p);
    _mm_store_si128(to, _mm_packs_epi32(lowWords(start), lowWords(dx)));
    _mm_store_si128(to + 1, _mm_unpacklo_epi64(_mm_packs_epi32(lowDy, lowDy), edges));
    _mm_store_si128(to + 2, _mm_unpacklo_epi64(_mm_srli_si128(edges, 8), edgeDy));
    _mm_store_si128(to + 3, _mm_set_epi64x(static_cast<long long>(rest), static_cast<long long>(highs)));
#else
    const uint32_t* values[3] = {t.start, t.dx, t.dy};
    for (int v = 0; v < 3; ++v)
    {
        for (int lane = 0; lane < 4; ++lane)
            p.low[v][lane] = static_cast<uint16_t>(values[v][lane]);
        p.depthHigh[v] = static_cast<uint16_t>(values[v][0] >> 16);
    }
    std::memcpy(p.edge, t.edge, sizeof p.edge);
    std::memcpy(p.edgeDx, t.edgeDx, sizeof p.edgeDx);
    std::memcpy(p.edgeDy, t.edgeDy, sizeof p.edgeDy);
    p.firstRow = static_cast<int16_t>(t.firstRow);
    p.originX = originX;
    p.columns = static_cast<uint8_t>(t.columns);
    p.rows = static_cast<uint8_t>(t.rows);
    p.depth = t.depth != nullptr;
#endif
    // As with blocks, the lines a few records on are taken for writing ahead: written around the cache
    // instead, the stores filled the store queue and held up every store after them.
    constexpr uint32_t kWriteAhead = 4;
    if (smallCount + kWriteAhead < smalls.size())
        PrefetchForWrite(&smalls[smallCount + kWriteAhead], sizeof(PackedSmall));
}

void BandPool::Piece::AddBlock(const detail::TexturedBlock& block, detail::TexturedBlockFunction walkFunction)
{
    // Its planes and steps are copied whole, in the block's own layout.
    static_assert(offsetof(detail::TexturedBlock, colourDy) + sizeof(detail::TexturedBlock::colourDy) -
                          offsetof(detail::TexturedBlock, z) ==
                      sizeof(PackedBlock::planes) &&
                  offsetof(detail::TexturedBlock, dvq) + sizeof(float) - offsetof(detail::TexturedBlock, q) ==
                      sizeof(PackedBlock::steps));
    static_assert(sizeof(PackedBlock) == 128);
    const uint64_t mask = pool->RowMask(block.firstRow, block.firstRow + block.rows);
    if (mask == 0)
        return;
    bands |= mask;
    blockWalk = walkFunction;
    if (blockCount == 0)
        blockFields = block;
    const RenderTargetView& target = pool->mTarget;
    const auto originX = static_cast<uint16_t>(
        (block.target - reinterpret_cast<uint8_t*>(target.pixels) - static_cast<long>(block.firstRow) * target.pitch) /
        2);
    static_assert(std::endian::native == std::endian::little);
    // Written in place, in whole words: a record put together on the stack and copied would be read back in
    // words that straddle its narrow stores, waiting for them.
    static_assert(offsetof(PackedBlock, edges) == 6 && offsetof(PackedBlock, planes) == 24 &&
                  offsetof(PackedBlock, steps) == 66);
    uint64_t edge, edgeDx, edgeDy;
    std::memcpy(&edge, block.edge, 8);
    std::memcpy(&edgeDx, block.edgeDx, 8);
    std::memcpy(&edgeDy, block.edgeDy, 8);
    const uint64_t head = uint64_t{static_cast<uint16_t>(block.firstRow)} | uint64_t{originX} << 16 |
                          uint64_t{static_cast<uint8_t>(block.columns)} << 32 |
                          uint64_t{static_cast<uint8_t>(block.rows)} << 40 | edge << 48;
    const uint64_t middle = (edge >> 16 & 0xFFFFFFFFu) | edgeDx << 32;
    const uint64_t tail = (edgeDx >> 32 & 0xFFFFu) | edgeDy << 16;
    // Written through the cache, unlike the triangles: a band reads the blocks soon after.
    PackedBlock& packed = Append(mask, Kind::Block, blocks, blockCount);
    auto* bytes = reinterpret_cast<uint8_t*>(&packed);
    std::memcpy(bytes, &head, 8);
    std::memcpy(bytes + 8, &middle, 8);
    std::memcpy(bytes + 16, &tail, 8);
    // The planes and steps in the widths the set-up stored them in, for the same reason.
    using Fields = detail::TexturedBlock;
    const auto* from = reinterpret_cast<const uint8_t*>(&block);
    constexpr size_t kZ = offsetof(Fields, z);
    constexpr size_t kQ = offsetof(Fields, q);
    for (const size_t at : {offsetof(Fields, z), offsetof(Fields, zDx), offsetof(Fields, zDy)})
        MoveWord<4>(packed.planes + (at - kZ), from + at);
    for (const size_t at : {offsetof(Fields, colour), offsetof(Fields, colourDx), offsetof(Fields, colourDy)})
    {
        MoveWord<8>(packed.planes + (at - kZ), from + at);
        MoveWord<2>(packed.planes + (at + 8 - kZ), from + at + 8);
    }
    for (const size_t at : {offsetof(Fields, q), offsetof(Fields, uq), offsetof(Fields, vq),
                            offsetof(Fields, qDy), offsetof(Fields, uqDy), offsetof(Fields, vqDy)})
        MoveWord<8>(packed.steps + (at - kQ), from + at);
    for (const size_t at : {offsetof(Fields, dq), offsetof(Fields, duq), offsetof(Fields, dvq)})
        MoveWord<4>(packed.steps + (at - kQ), from + at);
    // The lines of a record a few on were last read by the threads that drew it a frame ago: asked for now,
    // they are this thread's by the time it writes them, and the stores do not queue up behind them.
    constexpr uint32_t kWriteAhead = 3;
    if (blockCount + kWriteAhead < blocks.size())
        PrefetchForWrite(&blocks[blockCount + kWriteAhead], sizeof(PackedBlock));
}

void BandPool::FetchRows(const PackedBlock& block, bool depthTest, const Band& band) const
{
    // A row's 16 bytes reach a second line only from the last 15 bytes of one.
    const int first = std::max<int>(block.firstRow, band.top);
    const int end = std::min(block.firstRow + block.rows, band.bottom);
    const char* target = reinterpret_cast<const char*>(mTarget.pixels) + static_cast<long>(first) * mTarget.pitch +
                         2 * block.originX;
    const char* depth = depthTest ? reinterpret_cast<const char*>(mDepth.depth) +
                                        static_cast<long>(first) * mDepth.pitch + 2 * block.originX
                                  : nullptr;
    for (int row = first; row < end; ++row, target += mTarget.pitch)
    {
        Prefetch(target, target + 15);
        if (depth)
        {
            Prefetch(depth, depth + 15);
            depth += mDepth.pitch;
        }
    }
}

void BandPool::Unpack(const PackedBlock& packed, detail::TexturedBlock& block) const
{
    block.columns = packed.columns;
    block.rows = packed.rows;
    block.firstRow = packed.firstRow;
    block.target = reinterpret_cast<uint8_t*>(mTarget.pixels) + static_cast<long>(packed.firstRow) * mTarget.pitch +
                   2 * packed.originX;
    if (block.depth)
        block.depth = reinterpret_cast<uint8_t*>(mDepth.depth) + static_cast<long>(packed.firstRow) * mDepth.pitch +
                      2 * packed.originX;
    for (int k = 0; k < 3; ++k)
    {
        block.edge[k] = packed.edges[0][k];
        block.edgeDx[k] = packed.edges[1][k];
        block.edgeDy[k] = packed.edges[2][k];
    }
    std::memcpy(&block.z, packed.planes, sizeof packed.planes);
    std::memcpy(&block.q, packed.steps, sizeof packed.steps);
}

void BandPool::Walk(const Piece& piece, const PackedSmall& p, const Band& band) const
{
    const int first = std::max<int>(p.firstRow, band.top);
    const int rows = std::min<int>(p.firstRow + p.rows, band.bottom) - first;
    if (rows <= 0)
        return;
    const long x = 2 * p.originX;
    piece.walk(p, first - p.firstRow, rows,
               reinterpret_cast<uint8_t*>(mTarget.pixels) + static_cast<long>(first) * mTarget.pitch + x,
               mTarget.pitch,
               p.depth ? reinterpret_cast<uint8_t*>(mDepth.depth) + static_cast<long>(first) * mDepth.pitch + x
                       : nullptr,
               mDepth.pitch);
}

void BandPool::Piece::AddLine(const RasterVertex& a, const RasterVertex& b)
{
    const uint64_t mask = pool->LineMask(a, b);
    if (mask == 0)
        return;
    bands |= mask;
    Command& command = Append(mask, Kind::Line, others, otherCount);
    command.kind = Kind::Line;
    command.v[0] = a;
    command.v[1] = b;
}

void BandPool::Piece::AddPoint(const RasterVertex& a)
{
    const uint64_t mask = pool->PointMask(a);
    if (mask == 0)
        return;
    bands |= mask;
    Command& command = Append(mask, Kind::Point, others, otherCount);
    command.kind = Kind::Point;
    command.v[0] = a;
}

void BandPool::Piece::AddClear(int left, int top, int right, int bottom, bool target, uint32_t argb, bool depth,
                               float z)
{
    const uint64_t mask = pool->RowMask(top, bottom);
    if (mask == 0)
        return;
    bands |= mask;
    Command& command = Append(mask, Kind::Clear, others, otherCount);
    command.kind = Kind::Clear;
    command.clearTarget = target;
    command.clearDepth = depth;
    command.argb = argb;
    command.z = z;
    command.rect[0] = left, command.rect[1] = top, command.rect[2] = right, command.rect[3] = bottom;
}

void BandPool::Apply(Worker& worker, const StateRecord& state)
{
    if (worker.applied == &state)
        return;
    Rasterizer& r = worker.rasterizer;
    r.SetState(state.state);
    r.SetTexture(state.texture);
    r.SetScissor(state.scissor.left, state.scissor.top, state.scissor.right, state.scissor.bottom);
    worker.applied = &state;
}

void BandPool::Draw(Worker& worker, const StateRecord& state, const Command& c)
{
    Apply(worker, state);
    Rasterizer& r = worker.rasterizer;
    switch (c.kind)
    {
    case Kind::Triangle: r.DrawTriangle(c.v[0], c.v[1], c.v[2]); break;
    case Kind::Line: r.DrawLine(c.v[0], c.v[1]); break;
    case Kind::Point: r.DrawPoint(c.v[0]); break;
    case Kind::Clear:
        r.Clear(c.rect[0], c.rect[1], c.rect[2], c.rect[3], c.clearTarget, c.argb, c.clearDepth, c.z);
        break;
    case Kind::State:
    case Kind::Piece:
    case Kind::Small:
    case Kind::Block: break;
    }
}

bool BandPool::Replay(Worker& worker, int bandIndex)
{
    Band& band = mBands[bandIndex];
    Rasterizer& r = worker.rasterizer;
    if (worker.band != bandIndex)
    {
        if (worker.band >= 0)
        {
            const Band& old = mBands[worker.band];
            std::fill(worker.owned + old.top, worker.owned + old.bottom, 0);
        }
        std::fill(worker.owned + band.top, worker.owned + band.bottom, 1);
        r.SetBands(worker.owned, band.top, band.bottom);
        worker.band = bandIndex;
    }
    const uint64_t bit = uint64_t{1} << bandIndex;
    const StateRecord* state = band.state;
    const uint32_t end = mPublished.load(std::memory_order_acquire);
    const uint32_t start = band.cursor.load(std::memory_order_relaxed);
    uint32_t i = start;
    detail::TexturedBlock blocks[2];
    r.BeginBatch();
    while (i < end)
    {
        const Chunk& chunk = *mChunks[i / kChunkSize];
        const uint32_t base = i / kChunkSize * kChunkSize;
        const uint32_t stop = std::min(end, base + kChunkSize);
        for (; i < stop; ++i)
        {
            const uint32_t slot = i - base;
            if (!(chunk.masks[slot] & bit))
                continue;
            const Command& c = chunk.commands[slot];
            if (c.kind == Kind::State)
            {
                state = &chunk.states[slot];
                continue;
            }
            if (c.kind != Kind::Piece)
            {
                Draw(worker, *state, c);
                continue;
            }
            const Piece* recorded = c.piece->done.load(std::memory_order_acquire);
            if (!recorded)
                goto blocked;  // the band waits here until the piece is recorded
            const Piece& piece = *recorded;
            if (!(piece.bands & bit))
            {
                // Nothing to draw here; the piece's last states hold after it all the same.
                if (piece.synced)
                    state = &piece.record;
                continue;
            }
            // The rows of the target and depth buffer a small textured triangle draws, two ahead.
            constexpr uint32_t kRowsAhead = 2;
            const Piece::BandList& l = piece.lists[bandIndex];
            const uint32_t* entries = l.entries.data();
            const uint32_t size = l.size;
            // What the piece's blocks share, once for the piece. A block is walked once the next is unpacked,
            // so that the walk's loads do not wait for the stores that unpacked it.
            if (piece.blockCount != 0)
                blocks[0] = blocks[1] = piece.blockFields;
            int pending = -1;
            int free = 0;
            const auto walkPending = [&]
            {
                if (pending >= 0)
                    piece.blockWalk(blocks[pending]);
                pending = -1;
            };
            const bool blockDepth = piece.blockFields.depth != nullptr;
            piece.Touch(entries, size);
            for (uint32_t k = 0; k < size; ++k)
            {
                if (k + kRowsAhead < size && Piece::KindOf(entries[k + kRowsAhead]) == Kind::Block)
                    FetchRows(piece.blocks[Piece::IndexOf(entries[k + kRowsAhead])], blockDepth, band);
                const uint32_t entry = entries[k];
                const uint32_t index = Piece::IndexOf(entry);
                const Kind kind = Piece::KindOf(entry);
                if (kind == Kind::Block)
                {
                    const PackedBlock& packed = piece.blocks[index];
                    r.DrawQueued();
                    detail::TexturedBlock& block = blocks[free];
                    Unpack(packed, block);
                    // Across bands, each draws the rows it holds.
                    block.owned = packed.firstRow >= band.top && packed.firstRow + packed.rows <= band.bottom
                                      ? piece.blockFields.owned
                                      : worker.owned;
                    walkPending();
                    pending = free;
                    free ^= 1;
                    continue;
                }
                walkPending();
                switch (kind)
                {
                case Kind::Small:
                    // Walked at once, after what the band has queued.
                    r.DrawQueued();
                    Walk(piece, piece.smalls[index], band);
                    break;
                case Kind::Triangle:
                {
                    const RasterVertex* v = piece.triangles[index].v;
                    Apply(worker, *state);
                    r.DrawTriangle(v[0], v[1], v[2]);
                    break;
                }
                case Kind::State: state = &piece.record; break;
                default: Draw(worker, *state, piece.others[index]); break;
                }
            }
            walkPending();
        }
    }
blocked:
    r.EndBatch();
    band.state = state;
    band.cursor.store(i, std::memory_order_release);
    return i != start;
}

bool BandPool::Take(Piece& piece)
{
    int64_t none = 0;
    return piece.takenAt.load(std::memory_order_relaxed) == 0 &&
           piece.takenAt.compare_exchange_strong(none, Now(), std::memory_order_relaxed);
}

int64_t BandPool::Patience() const
{
    return 2 * mPieceTime.load(std::memory_order_relaxed) + 20'000;
}

bool BandPool::RecordPiece(Worker& worker)
{
    const uint32_t published = mPublishedPieces.load(std::memory_order_acquire);
    // Pieces are mostly taken in order: whoever looks moves the first not taken on.
    uint32_t seen = mNextPiece.load(std::memory_order_relaxed);
    uint32_t first = seen;
    while (first < published && mPieces[first]->takenAt.load(std::memory_order_relaxed) != 0)
        ++first;
    if (first != seen)
        mNextPiece.compare_exchange_strong(seen, first, std::memory_order_relaxed);
    // Its own pieces first; then any that is no one's, or has waited long enough for its owner.
    uint32_t index = published;
    for (worker.ownFrom = std::max(worker.ownFrom, first); worker.ownFrom < published; ++worker.ownFrom)
        if (mPieces[worker.ownFrom]->owner == worker.index && Take(*mPieces[worker.ownFrom]))
        {
            index = worker.ownFrom++;
            break;
        }
    if (index == published)
    {
        const int64_t now = Now();
        const int64_t patience = Patience();
        for (uint32_t p = first; p < published; ++p)
        {
            Piece& piece = *mPieces[p];
            const bool free =
                piece.owner < 0 || piece.owner == worker.index || now - piece.readyAt >= patience;
            if (free && Take(piece))
            {
                index = p;
                break;
            }
        }
    }
    if (index == published)
        return false;
    Piece& piece = *mPieces[index];
    if (index == 0 && mHoldFirst.load(std::memory_order_relaxed))
    {
        // Waking the others, so that one looks for late pieces.
        for (const int64_t until = Now() + 1'000'000'000;
             !piece.done.load(std::memory_order_acquire) && Now() < until && !mStop.load(std::memory_order_relaxed);)
        {
            Signal();
            std::this_thread::yield();
        }
    }
    const int64_t start = Now();
    Record(worker, piece, piece);
    mPieceTime.store(Now() - start, std::memory_order_relaxed);
    return true;
}

bool BandPool::StandIn(Worker& worker)
{
    if (worker.stoodIn)
        return false;
    const int64_t now = Now();
    const int64_t late = Patience();
    const uint32_t published = mPublishedPieces.load(std::memory_order_acquire);
    for (uint32_t index = 0; index < published; ++index)
    {
        Piece& piece = *mPieces[index];
        if (piece.done.load(std::memory_order_acquire) || piece.standingIn.load(std::memory_order_relaxed))
            continue;
        const int64_t takenAt = piece.takenAt.load(std::memory_order_relaxed);
        if (takenAt == 0 || now - takenAt < late || piece.standingIn.exchange(true, std::memory_order_relaxed))
            continue;
        worker.stoodIn = true;
        Piece& standIn = *worker.standIn;
        standIn.list = piece.list;
        standIn.first = piece.first;
        standIn.count = piece.count;
        standIn.low = piece.low;
        standIn.high = piece.high;
        Record(worker, piece, standIn);
        return true;
    }
    return false;
}

void BandPool::Record(Worker& worker, Piece& piece, Piece& into)
{
    const List& list = *into.list;
    const LitList& l = list.list;
    into.Clear();
    // The recorder draws the piece as the calling thread's pipeline would have, into the piece.
    Rasterizer& recorder = worker.recorder;
    recorder.mRecorder = &into;
    recorder.mbRecordSetUp = true;
    recorder.SetState(list.state.state);
    recorder.SetTexture(list.state.texture);
    GeometryPipeline& pipeline = worker.pipeline;
    pipeline.SetWorld(l.world);
    pipeline.SetView(l.view);
    pipeline.SetProjection(l.projection);
    pipeline.SetViewport(l.viewport);
    pipeline.SetFogRange(l.fogStart, l.fogEnd);
    const Rasterizer::Scissor& scissor = list.state.scissor;
    recorder.SetScissor(scissor.left, scissor.top, scissor.right, scissor.bottom);
    if (l.indices)
    {
        // Only the vertices the piece uses are transformed.
        const uint16_t* indices = l.indices + 3 * into.first;
        const int count = 3 * into.count;
        worker.indices.resize(static_cast<size_t>(count));
        for (int k = 0; k < count; ++k)
            worker.indices[k] = static_cast<uint16_t>(indices[k] - into.low);
        pipeline.DrawLit(PrimitiveType::TriangleList, l.vertices + into.low, into.high - into.low + 1,
                         worker.indices.data(), count);
    }
    else
    {
        pipeline.DrawLit(PrimitiveType::TriangleList, l.vertices + 3 * into.first, 3 * into.count, nullptr, 0);
    }
    FenceWrites();
    // The first recording done is drawn; a later one is not read.
    const Piece* none = nullptr;
    if (piece.done.compare_exchange_strong(none, &into, std::memory_order_release, std::memory_order_relaxed))
    {
        if (&into != &piece)
            mTakenOver.fetch_add(1, std::memory_order_relaxed);
        Signal();
    }
}

void BandPool::FindOwners()
{
    for (uint32_t p = 0; p < mPieceCount; ++p)
    {
        Piece& piece = *mPieces[p];
        piece.owner = -1;
        const Piece* done = piece.done.load(std::memory_order_relaxed);
        if (!done || Threads() == 1)
            continue;
        uint32_t draws[Rasterizer::kMaxThreads] = {};
        uint32_t total = 0;
        for (int b = 0; b < mBandCount; ++b)
        {
            draws[mOwnerOfBand[b]] += done->lists[b].size;
            total += done->lists[b].size;
        }
        // A piece spread over the rows goes to whichever thread is free.
        const uint32_t* most = std::max_element(draws, draws + Threads());
        if (total != 0 && 4 * *most >= 3 * total)
            piece.owner = static_cast<int>(most - draws);
    }
    for (uint32_t p = mPieceCount; p < mOwnedPieces; ++p)
        mPieces[p]->owner = -1;
    mOwnedPieces = mPieceCount;
}

bool BandPool::Drain(Worker& worker)
{
    if (worker.frame != mFrame)
    {
        // States recorded in an earlier frame sit where this frame's may be.
        worker.frame = mFrame;
        worker.applied = nullptr;
    }
    bool any = false;
    // The thread's own run of bands first, then the others: a thread tends to keep its rows in its cache.
    const int start = worker.firstBand;
    for (;;)
    {
        bool took = false;
        // Pieces first: bands wait for them.
        while (!mStop.load(std::memory_order_relaxed) && RecordPiece(worker))
            took = true;
        const uint32_t published = mPublished.load(std::memory_order_acquire);
        for (int k = 0; k < mBandCount && !mStop.load(std::memory_order_relaxed); ++k)
        {
            const int b = (start + k) % mBandCount;
            Band& band = mBands[b];
            if (band.cursor.load(std::memory_order_relaxed) >= published ||
                band.busy.load(std::memory_order_relaxed) || band.busy.exchange(true, std::memory_order_acquire))
                continue;
            if (band.cursor.load(std::memory_order_relaxed) < mPublished.load(std::memory_order_acquire) &&
                Replay(worker, b))
                took = true;
            band.busy.store(false, std::memory_order_release);
        }
        // Nothing else to do: a piece another thread is slow to record may hold every band.
        if (!took && !mStop.load(std::memory_order_relaxed) && StandIn(worker))
            took = true;
        if (!took)
            return any;
        any = true;
    }
}

void BandPool::Work(int index)
{
    Worker& worker = *mWorkers[index];
    // When the thread last found nothing to do, or none while it finds work.
    std::optional<std::chrono::steady_clock::time_point> idleSince;
    for (;;)
    {
        const uint32_t signal = mSignal.load();
        if (mStop.load())
            return;
        // Counted while looking, so that Run knows when the frame is left alone.
        mActive.fetch_add(1);
        const bool drew = mOpen.load() && Drain(worker);
        mActive.fetch_sub(1);
        if (drew)
        {
            idleSince.reset();
            continue;
        }
        // Nothing to draw: watch a while, looking again now and then (a piece may come to be late), then sleep
        // until something changes.
        const auto now = std::chrono::steady_clock::now();
        if (!idleSince)
            idleSince = now;
        const auto sleepAt = *idleSince + kSpinTime;
        const auto until = std::min(sleepAt, now + kLookAgain);
        bool changed = false;
        while (!changed && std::chrono::steady_clock::now() < until)
            for (int k = 0; k < 32 && !changed; ++k)
            {
                Pause();
                changed = mSignal.load(std::memory_order_relaxed) != signal;
            }
        if (changed || until < sleepAt)
            continue;
        idleSince.reset();
        mSleepers.fetch_add(1);
        mSignal.wait(signal);
        mSleepers.fetch_sub(1);
    }
}

void BandPool::Run()
{
    if (mCount == 0)
        return;
    Publish();
    // Draw alongside the threads until every band has everything.
    Worker& self = *mWorkers[0];
    int idle = 0;
    for (bool done = false; !done;)
    {
        const uint32_t signal = mSignal.load();
        if (Drain(self))
            continue;
        // Nothing to take: watch, without writing, until the bands are done or there is more to take (what
        // a thread lets go unfinished it takes again itself).
        for (;;)
        {
            done = true;
            for (int b = 0; b < mBandCount && done; ++b)
                done = mBands[b].cursor.load(std::memory_order_acquire) == mCount;
            // Now and then it looks again, as a piece another thread is slow to record may be taken over.
            if (done || mSignal.load(std::memory_order_relaxed) != signal || ++idle % 256 == 0)
                break;
            if (idle < 4096)
                Pause();
            else
                std::this_thread::yield();
        }
    }
    // The frame closes once no thread looks at it any more.
    mOpen.store(false);
    for (idle = 0; mActive.load() != 0; ++idle)
    {
        if (idle < 4096)
            Pause();
        else
            std::this_thread::yield();
    }
    FindOwners();
    for (int b = 0; b < mBandCount; ++b)
    {
        mBands[b].cursor.store(0, std::memory_order_relaxed);
        mBands[b].state = nullptr;
    }
    // Every thread gets room for the largest piece any took, so that which thread takes which piece does not
    // decide whether a frame like this one allocates.
    for (auto& worker : mWorkers)
    {
        worker->pipeline.Reserve(mScratchVertices);
        worker->indices.reserve(static_cast<size_t>(mScratchIndices));
        worker->stoodIn = false;
        worker->ownFrom = 0;
    }
    // And stand-ins that hold any piece of the frame.
    bool grew = false;
    for (uint32_t p = 0; p < mPieceCount; ++p)
        if (const Piece* piece = mPieces[p]->done.load(std::memory_order_relaxed))
            grew |= mLargest->Grow(*piece);
    if (grew)
        for (auto& worker : mWorkers)
            worker->standIn->Reserve(*mLargest);
    mCount = 0;
    mPublishedCount = 0;
    mPublished.store(0, std::memory_order_relaxed);
    mLastState = nullptr;
    mListCount = 0;
    mPieceCount = 0;
    mPublishedPieces.store(0, std::memory_order_relaxed);
    mNextPiece.store(0, std::memory_order_relaxed);
    mVertexBlock = mVertexUsed = 0;
    mIndexBlock = mIndexUsed = 0;
}
}  // namespace platform::gfx::raster
