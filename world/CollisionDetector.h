// The world's broad phase: bands of 256 units along y that hold every collidable thing (entered in the
// band of its top and of its bottom), rebuilt once per server tick, walked on the deciding machine to
// find touching pairs, and asked for the things inside a circle or a rectangle. Query results are chains
// of entries from one pool shared by every detector and query; each caller hands its chain back.
#pragma once

#include <cstdint>
#include <vector>

#include "common/math/Vector3.h"

class GameThing;
class World;

class CollisionDetector
{
public:
    // The end of every chain.
    static constexpr uint32_t kEnd = 0xFFFFFFFFu;
    // Entries the pool starts with; it grows (once logged) when a frame needs more.
    static constexpr uint32_t kInitialPoolEntries = 10000;
    static constexpr float kBandWidth = 256.0f;

    CollisionDetector(World* world, float worldSize);
    ~CollisionDetector();
    CollisionDetector(const CollisionDetector&) = delete;
    CollisionDetector& operator=(const CollisionDetector&) = delete;

    // y rounded to the nearest integer (halves to even), shifted right by 8.
    static int32_t BandIndex(float y);

    void Rebuild();
    // The per-tick pair walk over the world's active colliders (deciding machine only).
    void ResolveCollisions();
    void ClearBuilt() { mbBuilt = false; }
    bool IsBuilt() const { return mbBuilt; }
    uint32_t GetBucketCount() const { return mBucketCount; }

    // Things whose position lies within the radius in the ground plane, pushed on the chain; true when
    // the chain is not empty. Rebuilds first when the table is not built; false for a centre outside the
    // bands.
    bool QueryCircle(uint32_t& chain, float x, float y, float z, float radius);
    bool QueryRect(uint32_t& chain, float x0, float y0, float x1, float y1);
    // The things QueryCircle would chain, appended to `out` in the chain's order, without the pool.
    void GatherCircle(std::vector<GameThing*>& out, float x, float y, float z, float radius);
    // Creatures only (visible ones only when asked).
    bool CollectThingsInRadius(std::vector<GameThing*>& out, float x, float y, float z, float radius,
                               bool excludeInvisible);
    bool CollectThingsInRect(std::vector<GameThing*>& out, float x0, float y0, float x1, float y1,
                             bool excludeInvisible);
    // Buildings only.
    bool CollectSolidThingsInRadius(std::vector<GameThing*>& out, float x, float y, float z, float radius);
    // No thing within 256 units (ground plane) whose collision sphere meets the sphere.
    bool IsSphereClear(const Vector3& centre, float radius);
    // Ids of what the local player may see near a point: creatures apart, everything else in `others`.
    void CollectVisibleThingsInRadius(std::vector<int32_t>& others, std::vector<int32_t>& creatures, float x,
                                      float y, float z, float radius);
    struct Circle
    {
        float x;
        float y;
        float radius;
    };
    // What CollectVisibleThingsInRadius gives for each circle in turn, together, in one walk of the bands
    // that looks at each thing of a band once however many of the circles reach it. An id may come more than
    // once.
    void CollectVisibleThingsInCircles(std::vector<int32_t>& others, std::vector<int32_t>& creatures,
                                       const std::vector<Circle>& circles);

    // Chains of the pool.
    static void FreeChain(uint32_t& chain);
    static GameThing* ChainThing(uint32_t entry);
    static uint32_t ChainNext(uint32_t entry);
    static uint32_t GetPoolSize();
    // Entries in use (the chains of every query).
    static uint32_t GetPoolInUse();

    // The things of one band, for tests.
    std::vector<GameThing*> BandThings(uint32_t band) const;
    // Things the pair walk has looked at since the detector was made: the work of its frames.
    uint64_t GetCandidatesVisited() const { return mCandidatesVisited; }

private:
    // Pushes the thing on the chain; false when no entry could be had.
    static bool Push(uint32_t& chain, GameThing* thing);
    // Each thing of the bands lo to hi once, in band and table order (a thing in several bands where
    // it is first met).
    template <class Visit>
    void ForEachThingInBands(int32_t lo, int32_t hi, Visit visit);
    // Bands either side of its own that a query of that radius searches.
    int32_t BandReach(float radius) const;
    struct BandRange
    {
        int32_t lo;
        int32_t hi;
    };
    // The bands a circle query searches: empty (lo above hi) for a centre outside every band.
    BandRange CircleBands(float y, float radius) const;
    // Each thing of a circle's bands whose position lies within the circle (in x and y), as
    // ForEachThingInBands meets them; false, visiting none, for a centre outside every band.
    template <class Visit>
    bool ForEachThingInCircle(float x, float y, float radius, Visit visit);
    void WalkBand(GameThing* t, uint32_t band, std::vector<int32_t>& contacted);

    // A band's things by the x of their collision centres at the start of the pair walk, with a number
    // that rises along the band's table, so the pair walk looks only at things near enough to touch, in
    // table order. The x is sorted by its whole units (a two-pass radix sort, stable, so linear in the
    // band's things). Each band keeps two: the small things (radius up to kSmallRadius) and the large ones,
    // so that a building's reach does not widen the search among a crowd of creatures.
    // The id and the collision bits are the thing's own (they do not change during a walk), so that the
    // walk passes over the pairs it meets from the other side without reading the thing.
    struct Span
    {
        float mX;
        float mY;
        float mRadius;
        uint32_t mOrder;
        GameThing* mThing;
        int32_t mId;
        uint16_t mKey;
        uint16_t mCollision;
    };
    struct BandIndexX
    {
        std::vector<Span> mSpans;
        float mMaxRadius = 0.0f;
    };
    static constexpr float kSmallRadius = 32.0f;
    // How far, in sums of two radii, the pair walk looks from a thing for others that may touch it.
    static constexpr float kReachFactor = 1.5f;
    static uint16_t XKey(float x);
    // Every band's things by where they stand now.
    void IndexBands();
    // By key, stably.
    void SortByKey(std::vector<Span>& spans);
    // The thing whose walk gathers candidates, as it stands when its walk of a band begins.
    struct Walker
    {
        const GameThing* thing;
        int32_t id;
        float x;
        float y;
        float radius;
    };
    // The things of one size class of the band within reach of the walker's centre that its walk must
    // judge, appended to mCandidates; all within reach are counted as visited.
    void GatherCandidates(const Walker& walker, const BandIndexX& index);

    // A thing the last rebuild entered, with the bands it went in (-1 for none), in the order it went in.
    struct Entered
    {
        GameThing* mThing;
        int32_t mTop;
        int32_t mBottom;
    };
    // The bands' tables laid out one after another, each holding the things entered last first.
    struct BandEntry
    {
        GameThing* mThing;
        int32_t mOtherBand;
    };
    void ListBands();

    World* mWorld;
    std::vector<Entered> mEntered;
    std::vector<BandEntry> mBandEntries;
    // The listed bands, mListLow to mListHigh (none when high is below low); a listed band b's entries are
    // [mBandStart[b], mBandStart[b + 1]).
    int32_t mListLow = 0;
    int32_t mListHigh = -1;
    std::vector<uint32_t> mBandStart;
    std::vector<uint32_t> mBandFill;
    // Two per band: [2 * band] the small things, [2 * band + 1] the large ones.
    std::vector<BandIndexX> mByX;
    // Sized to the largest band at each walk's start; the first mCandidateCount are the walk's.
    std::vector<const Span*> mCandidates;
    std::size_t mCandidateCount = 0;
    std::vector<Span> mSortScratch;
    // The bands each circle of a sight walk reaches, and the circles that reach the band being walked.
    std::vector<BandRange> mCircleBands;
    std::vector<const Circle*> mReaching;
    uint64_t mCandidatesVisited = 0;
    bool mbBuilt = false;
    uint32_t mBucketCount = 0;
};

// Frees its chain when it goes.
class ChainHead
{
public:
    ChainHead() = default;
    ~ChainHead() { CollisionDetector::FreeChain(mHead); }
    ChainHead(const ChainHead&) = delete;
    ChainHead& operator=(const ChainHead&) = delete;

    uint32_t mHead = CollisionDetector::kEnd;
};
