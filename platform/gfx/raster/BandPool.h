// A frame's draws, recorded, and drawn by a fixed set of threads while the recording goes on. The target's
// rows are cut into bands; a thread takes a band that has draws it has not drawn yet, draws them in order
// with its own rasterizer limited to the band's rows, and lets it go. One band is held by one thread at a
// time and its draws go in recorded order, so every pixel gets what one thread would give it.
// Long lists of lit triangles are copied and cut into pieces that the threads transform, clip and record
// themselves; a piece stands in the recording where its list was drawn, and a band goes past it once it is
// recorded. A piece whose draws mostly reached one thread's bands in the frame before waits a while for that
// thread, so that its draws stay in the cache of the thread that draws them. A thread with nothing else to do
// records again a piece that another took a while ago and has not recorded yet, into a piece of its own:
// whichever is done first is drawn, so a thread that is slowed or stopped does not hold every band behind its
// piece.
#pragma once

#include "platform/gfx/raster/GeometryPipeline.h"
#include "platform/gfx/raster/RasterTypes.h"
#include "platform/gfx/raster/Rasterizer.h"
#include "platform/gfx/raster/Vertices.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace platform::gfx::raster
{
class BandPool final : public Rasterizer::Recorder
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
    void Sync(const RasterState& state, const SampledTexture* texture, const Rasterizer::Scissor& scissor) override;
    // Each draw follows a Sync. Draws may land before Run: the target and textures must hold still until then.
    void AddTriangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c, int top,
                     int bottom) override;
    void AddSmall(const detail::SmallTriangle& t, detail::PackedWalkFunction walk) override;
    void AddBlock(const detail::TexturedBlock& block, detail::TexturedBlockFunction walk) override;
    void AddLine(const RasterVertex& a, const RasterVertex& b) override;
    void AddPoint(const RasterVertex& a) override;
    void AddClear(int left, int top, int right, int bottom, bool target, uint32_t argb, bool depth,
                  float z) override;

    // A list of lit triangles and how a GeometryPipeline would draw it.
    struct LitList
    {
        const LitVertex* vertices;
        int vertexCount;
        const uint16_t* indices;  // valid for the vertices, or null
        int indexCount;
        Matrix4 world;
        Matrix4 view;
        Matrix4 projection;
        Viewport viewport;
        float fogStart;
        float fogEnd;
    };
    // Takes a list to be drawn by the threads with these states, as GeometryPipeline::DrawLit draws it, copying
    // what it needs; false, taking nothing, for a list that is better drawn as it comes.
    bool AddLitList(const LitList& list, const RasterState& state, const SampledTexture* texture,
                    const Rasterizer::Scissor& scissor);

    // Draws everything recorded, waits for every thread, then forgets it (keeping its memory).
    void Run();

    // For tests: the thread that takes a frame's first piece waits, up to a second, until another thread has
    // recorded it in its stead; then it records its own, to no use.
    void HoldFirstPiece() { mHoldFirst.store(true); }
    // Pieces recorded by a thread in the stead of the one that took them.
    int PiecesTakenOver() const { return mTakenOver.load(); }

private:
    static constexpr int kMaxBands = 64;  // one bit each in a command's mask
    static constexpr uint32_t kChunkSize = 256;
    static constexpr uint32_t kMaxChunks = 1024;  // a frame with more commands is drawn in parts
    static constexpr uint32_t kCapacity = kChunkSize * kMaxChunks;
    static constexpr uint32_t kPublishStep = 128;  // commands recorded before the threads see them
    // Lists are cut into pieces of this many triangles (indexed ones twice as many).
    static constexpr int kPieceTriangles = 512;
    static constexpr int kMinListTriangles = 2;
    static constexpr uint32_t kMaxPieces = 2048;
    static constexpr uint32_t kMaxLists = 2048;
    // Copies of lists' vertices and indices, in blocks that hold the largest list.
    static constexpr int kVertexBlock = 65536;
    static constexpr int kIndexBlock = 3 * 65536;
    static constexpr int kMaxBlocks = 32;

    enum class Kind : uint8_t
    {
        State,
        Triangle,
        Line,
        Point,
        Clear,
        Piece,
        Small,  // a piece's, set up
        Block,  // a piece's small textured triangle, set up
    };
    struct Piece;
    struct Command
    {
        Kind kind;
        bool clearTarget;
        bool clearDepth;
        uint32_t argb;
        float z;
        int rect[4];
        RasterVertex v[3];
        Piece* piece;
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
    struct List
    {
        LitList list;  // pointing at the copies
        StateRecord state;
    };
    // A piece's triangles are written by one thread and read by others: written around the writer's cache
    // (in whole 16-byte words), their lines need not be taken back from the readers' caches first. FenceWrites
    // makes them visible before what follows.
    static void FenceWrites();
    // A list's vertices for the threads that read them, written around the cache and fenced.
    static void CopyAround(const LitVertex* from, int count, LitVertex* to);
    // Copies `count` indices, finding the lowest and highest of them.
    static void CopyIndices(const uint16_t* from, int count, uint16_t* to, int& low, int& high);

    using PackedSmall = detail::PackedSmall;
    struct alignas(16) TriangleRecord
    {
        RasterVertex v[3];
    };
    // A small textured triangle's block as a piece keeps it, in two whole lines: what differs from one block
    // to the next. The rest stays within a piece (its states do), and is kept once with the piece.
    struct alignas(64) PackedBlock
    {
        int16_t firstRow;
        int16_t originX;  // from the start of its first row
        uint8_t columns;
        uint8_t rows;
        int16_t edges[3][3];  // the words of edge, edgeDx and edgeDy that are used
        uint8_t planes[42];   // z to colourDy, as a block lays them out
        uint8_t steps[60];    // q to dvq, likewise
    };
    // A run of a list's triangles and the commands a thread recorded for them, read through `done` once it is
    // set. Commands are kept small, each kind in its own array, and every band has a list of the commands that
    // reach it: a band reads only its own.
    struct Piece final : Rasterizer::Recorder
    {
        const BandPool* pool = nullptr;
        const List* list = nullptr;
        int first = 0;  // triangles
        int count = 0;
        int low = 0;  // the vertices an indexed piece reaches
        int high = 0;
        // Apart from what the recording thread writes meanwhile: the piece whose commands are drawn (this one
        // or a stand-in), once recorded; whether a stand-in is being recorded; when the piece was taken.
        alignas(64) std::atomic<const Piece*> done{nullptr};
        std::atomic<bool> standingIn{false};
        std::atomic<int64_t> takenAt{0};  // 0 until taken
        // The thread whose bands most of its draws reached in the frame before, or -1; until the piece has
        // waited a while, only that thread takes it.
        int owner = -1;
        int64_t readyAt = 0;
        alignas(64) uint64_t bands = 0;  // the bands its draws reach
        // A band's commands in order, each an entry: its kind and its place in the array of its kind. The
        // arrays only grow.
        struct BandList
        {
            std::vector<uint32_t> entries;
            uint32_t size = 0;
        };
        BandList lists[kMaxBands];
        std::vector<PackedSmall> smalls;
        uint32_t smallCount = 0;
        std::vector<TriangleRecord> triangles;
        uint32_t triangleCount = 0;
        std::vector<PackedBlock> blocks;
        uint32_t blockCount = 0;
        detail::TexturedBlock blockFields{};  // its first block: the fields every block of the piece shares
        detail::TexturedBlockFunction blockWalk = nullptr;  // the same for every block of a piece
        std::vector<Command> others;  // lines, points and clears
        uint32_t otherCount = 0;
        detail::PackedWalkFunction walk = nullptr;  // the smalls'
        // Its states, recorded with its first draw: nothing changes them within a piece.
        StateRecord record;
        bool synced = false;

        static constexpr int kIndexBits = 28;
        static Kind KindOf(uint32_t entry) { return static_cast<Kind>(entry >> kIndexBits); }
        static uint32_t IndexOf(uint32_t entry) { return entry & ((1u << kIndexBits) - 1); }
        void Clear();
        // Counts up to what `other` holds (in a piece that keeps the largest counts); true if any grew.
        bool Grow(const Piece& other);
        // Grows the arrays to hold as much as `largest` counts, so that recording as much allocates nothing.
        void Reserve(const Piece& largest);
        void Sync(const RasterState& state, const SampledTexture* texture,
                  const Rasterizer::Scissor& scissor) override;
        void AddTriangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c, int top,
                         int bottom) override;
        void AddSmall(const detail::SmallTriangle& t, detail::PackedWalkFunction walk) override;
        void AddBlock(const detail::TexturedBlock& block, detail::TexturedBlockFunction walk) override;
        void AddLine(const RasterVertex& a, const RasterVertex& b) override;
        void AddPoint(const RasterVertex& a) override;
        void AddClear(int left, int top, int right, int bottom, bool target, uint32_t argb, bool depth,
                      float z) override;
        // Notes a command of `kind` reaching the bands of `mask` at `index` of its array, which grows to hold it.
        template <typename T>
        T& Append(uint64_t mask, Kind kind, std::vector<T>& array, uint32_t& count)
        {
            if (count == array.size())
                array.resize(2 * count + 16);  // only while frames grow
            const uint32_t entry = static_cast<uint32_t>(kind) << kIndexBits | count;
            for (uint64_t m = mask; m != 0; m &= m - 1)
            {
                BandList& l = lists[std::countr_zero(m)];
                if (l.size == l.entries.size())
                    l.entries.resize(2 * l.size + 16);
                l.entries[l.size++] = entry;
            }
            return array[count++];
        }
        // Reads the records of a band's entries once, ahead of drawing them. Another thread wrote them:
        // prefetches of such lines do little here, while plain loads, none waiting for another, bring in many
        // at a time.
        void Touch(const uint32_t* entries, uint32_t size) const;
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
        int index = 0;      // in mWorkers
        int firstBand = 0;  // of the bands it looks at first; the run up to the next worker's is its own
        uint32_t ownFrom = 0;  // pieces before it are taken, or another's
        const StateRecord* applied = nullptr;  // the rasterizer's states, or null for none known
        uint64_t frame = 0;
        // Transforms and records pieces: its rasterizer records into the piece instead of drawing.
        Rasterizer recorder;
        GeometryPipeline pipeline{recorder};
        std::vector<uint16_t> indices;  // a piece's, from its first vertex
        // Records a piece that another thread took and is slow to record; one a frame.
        std::unique_ptr<Piece> standIn;
        bool stoodIn = false;
    };

    // Every band's bit.
    uint64_t AllBands() const { return mBandCount == 64 ? ~uint64_t{0} : (uint64_t{1} << mBandCount) - 1; }
    // The bands each kind of command reaches.
    uint64_t RowMask(int top, int bottom) const;
    uint64_t LineMask(const RasterVertex& a, const RasterVertex& b) const;
    uint64_t PointMask(const RasterVertex& a) const;

    // The place of the next command, reaching the bands of `mask`; Commit makes it count.
    Command& Append(uint64_t mask);
    void Commit();
    void Publish();
    void Signal();
    // Room for a copy of `count` items in blocks of `blockSize`; null when the blocks are used up.
    template <typename T>
    T* Reserve(std::vector<std::unique_ptr<T[]>>& blocks, int& block, int& used, int blockSize, int count);
    // Records the first piece the worker owns and is not taken, or else the first that anyone may take; false
    // if there is none.
    bool RecordPiece(Worker& worker);
    // Takes the piece, if no other thread has.
    static bool Take(Piece& piece);
    // How long a thread is left to record a piece before others do it: two pieces' time and a little.
    int64_t Patience() const;
    // Notes, for each piece of the frame, the thread that owns most of the bands its draws reached.
    void FindOwners();
    // Records `piece`'s triangles into `into` (the piece itself or a stand-in) and offers it to be drawn.
    void Record(Worker& worker, Piece& piece, Piece& into);
    // Records in its stead the first piece taken and not recorded for longer than a piece takes, if the
    // worker's stand-in is free; true if it did.
    bool StandIn(Worker& worker);
    // Takes bands with draws not yet drawn and draws them, until none is left to take; true if any was.
    bool Drain(Worker& worker);
    // Draws the band's published commands up to the first piece not yet recorded; true if it drew any.
    bool Replay(Worker& worker, int bandIndex);
    // Gives the worker's rasterizer the states, if it has others.
    void Apply(Worker& worker, const StateRecord& state);
    void Draw(Worker& worker, const StateRecord& state, const Command& c);
    void Work(int index);

    // Brings the rows of the target and depth buffer that a block draws in the band into the cache.
    void FetchRows(const PackedBlock& block, bool depth, const Band& band) const;
    // A piece's block put back together over the fields the piece's blocks share.
    void Unpack(const PackedBlock& packed, detail::TexturedBlock& block) const;
    // Walks a small triangle of a piece: its rows in the band alone.
    void Walk(const Piece& piece, const PackedSmall& packed, const Band& band) const;

    // The recording, the calling thread's.
    std::unique_ptr<Chunk> mChunks[kMaxChunks];
    uint32_t mCount = 0;
    uint32_t mPublishedCount = 0;
    const StateRecord* mLastState = nullptr;
    int mHeight = 0;
    RenderTargetView mTarget;
    DepthBufferView mDepth;
    uint8_t mBandOfRow[Rasterizer::kMaxTargetSize] = {};

    // Lists and their pieces, in the order recorded; written by the calling thread before they are published.
    std::unique_ptr<List> mLists[kMaxLists];
    uint32_t mListCount = 0;
    std::unique_ptr<Piece> mPieces[kMaxPieces];
    uint32_t mPieceCount = 0;
    uint32_t mOwnedPieces = 0;  // pieces that may have an owner
    std::vector<std::unique_ptr<LitVertex[]>> mVertexBlocks;
    int mVertexBlock = 0;
    int mVertexUsed = 0;
    std::vector<std::unique_ptr<uint16_t[]>> mIndexBlocks;
    int mIndexBlock = 0;
    int mIndexUsed = 0;
    // The most vertices and indices a piece has needed, for the threads' scratch.
    int mScratchVertices = 0;
    int mScratchIndices = 0;
    // Sizes the stand-ins' arrays have grown to: the most any piece held.
    std::unique_ptr<Piece> mLargest;

    Band mBands[kMaxBands];
    int mBandCount = 1;
    int mOwnerOfBand[kMaxBands] = {};
    std::vector<std::unique_ptr<Worker>> mWorkers;  // the calling thread's first
    std::vector<std::thread> mThreads;

    // Written by the calling thread, read by all; then what the threads write, a line each.
    alignas(64) std::atomic<uint32_t> mPublished{0};  // commands the threads may draw
    std::atomic<uint32_t> mPublishedPieces{0};        // pieces the threads may record
    std::atomic<bool> mOpen{false};                   // a frame is being recorded or drawn
    std::atomic<bool> mStop{false};
    uint64_t mFrame = 0;                               // counts frames; written before mOpen is set
    alignas(64) std::atomic<uint32_t> mNextPiece{0};  // pieces before it are taken
    std::atomic<int64_t> mPieceTime{0};               // how long the last piece took to record, in ns
    std::atomic<bool> mHoldFirst{false};
    std::atomic<int> mTakenOver{0};
    alignas(64) std::atomic<int> mActive{0};          // threads looking at the frame
    alignas(64) std::atomic<uint32_t> mSignal{0};     // changes whenever there is more to do or the pool stops
    std::atomic<int> mSleepers{0};                     // threads asleep or about to sleep
};
}  // namespace platform::gfx::raster
