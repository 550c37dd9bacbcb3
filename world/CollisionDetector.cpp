#include "world/CollisionDetector.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "common/math/MathCore.h"
#include "core/Debugger.h"
#include "world/Contact.h"
#include "world/Fountain.h"
#include "world/GameThing.h"
#include "world/GroundQuery.h"
#include "world/ServerLink.h"
#include "world/ThingMessage.h"
#include "world/VObject.h"
#include "world/World.h"

namespace
{
constexpr int32_t kNoBand = -1;

struct Entry
{
    GameThing* thing = nullptr;
    uint32_t next = CollisionDetector::kEnd;
};

// The pool of every detector and query: entries handed out from the free list; it doubles (and says
// so once) when it runs dry instead of leaving things out of the table.
struct Pool
{
    std::vector<Entry> entries;
    uint32_t freeHead = CollisionDetector::kEnd;
    uint32_t inUse = 0;
    bool grownLogged = false;

    void Grow(uint32_t size)
    {
        const uint32_t old = static_cast<uint32_t>(entries.size());
        entries.resize(size);
        for (uint32_t i = size; i-- > old;)
        {
            entries[i] = {nullptr, freeHead};
            freeHead = i;
        }
    }
};

// Never destroyed: a query's chain that a static owner lets go of at exit still frees into it.
Pool& ThePool()
{
    static Pool& pool = *new Pool;
    if (pool.entries.empty())
        pool.Grow(CollisionDetector::kInitialPoolEntries);
    return pool;
}

// The ids met by the current thing of the pair walk.
std::vector<int32_t>& Contacted()
{
    static std::vector<int32_t> ids;
    return ids;
}

const VObject* AsVisual(const GameThing* thing)
{
    return thing->IsKind(ThingKind::VObject) ? static_cast<const VObject*>(thing) : nullptr;
}

// Status timer 0 of a visual thing; -1 for others.
float InvisibilityTimer(const GameThing* thing)
{
    const VObject* visual = AsVisual(thing);
    return visual ? visual->GetStatusTimer(0) : -1.0f;
}

bool Has(const GameThing* thing, uint32_t bits)
{
    return (thing->s.mCollisionType & bits) != 0;
}

// The first thing's lines and the line after, where its flags lie, on their way.
void PrefetchThing(const GameThing* thing)
{
    __builtin_prefetch(thing);
    __builtin_prefetch(reinterpret_cast<const char*>(thing) + 64);
}
}  // namespace

CollisionDetector::CollisionDetector(World* world, float worldSize)
    : mWorld(world), mBucketCount(static_cast<uint32_t>(worldSize * 0.00390625f))
{
    ThePool();
    mByX.resize(2 * static_cast<size_t>(mBucketCount));
    LogLine("Initialized collision detector. Hash table size : ", mBucketCount);
}

CollisionDetector::~CollisionDetector() = default;

int32_t CollisionDetector::BandIndex(float y)
{
    return RoundFloatToInt(y) >> 8;
}

CollisionDetector::BandRange CollisionDetector::CircleBands(float y, float radius) const
{
    const int32_t band = BandIndex(y);
    if (band < 0 || static_cast<uint32_t>(band) >= mBucketCount)
        return {0, -1};
    const int32_t k = BandReach(radius);
    return {std::max(band - k, 0), std::min(band + k, static_cast<int32_t>(mBucketCount) - 1)};
}

int32_t CollisionDetector::BandReach(float radius) const
{
    // Held to the grid, so that any radius a saved game holds (huge, infinite, NaN) stays defined.
    const float r =
        std::isnan(radius) ? 0.0f : std::clamp(radius, 0.0f, 256.0f * static_cast<float>(mBucketCount));
    return (static_cast<int32_t>(r) >> 8) + 1;
}

bool CollisionDetector::Push(uint32_t& chain, GameThing* thing)
{
    Pool& pool = ThePool();
    if (pool.freeHead == kEnd)
    {
        const uint32_t size = static_cast<uint32_t>(pool.entries.size());
        if (size >= 0x40000000u)
            return false;
        pool.Grow(size * 2);
        if (!pool.grownLogged)
        {
            LogLine("collision entries ran out; the pool now holds ", size * 2);
            pool.grownLogged = true;
        }
    }
    const uint32_t index = pool.freeHead;
    Entry& entry = pool.entries[index];
    pool.freeHead = entry.next;
    entry.thing = thing;
    entry.next = chain;
    chain = index;
    ++pool.inUse;
    return true;
}

void CollisionDetector::FreeChain(uint32_t& chain)
{
    Pool& pool = ThePool();
    while (chain != kEnd)
    {
        Entry& entry = pool.entries[chain];
        const uint32_t next = entry.next;
        entry.thing = nullptr;
        entry.next = pool.freeHead;
        pool.freeHead = chain;
        --pool.inUse;
        chain = next;
    }
}

GameThing* CollisionDetector::ChainThing(uint32_t entry)
{
    return ThePool().entries[entry].thing;
}

uint32_t CollisionDetector::ChainNext(uint32_t entry)
{
    return ThePool().entries[entry].next;
}

uint32_t CollisionDetector::GetPoolSize()
{
    return static_cast<uint32_t>(ThePool().entries.size());
}

uint32_t CollisionDetector::GetPoolInUse()
{
    return ThePool().inUse;
}

std::vector<GameThing*> CollisionDetector::BandThings(uint32_t band) const
{
    std::vector<GameThing*> out;
    const int32_t listed = static_cast<int32_t>(band);
    if (band < mBucketCount && mListLow <= listed && listed <= mListHigh)
        for (uint32_t e = mBandStart[band]; e < mBandStart[band + 1]; ++e)
            out.push_back(mBandEntries[e].mThing);
    return out;
}

void CollisionDetector::Rebuild()
{
    mEntered.clear();
    // Each band's count of things at [band + 1], and the lowest and highest bands that hold one.
    mBandStart.assign(static_cast<std::size_t>(mBucketCount) + 1, 0u);
    mListLow = static_cast<int32_t>(mBucketCount);
    mListHigh = -1;
    if (mWorld)
    {
        const ThingTable& table = mWorld->GetThingTable();
        for (const ThingTable::ListNode* node = table.First(); node != table.Sentinel(); node = node->mNext)
        {
            GameThing* thing = node->mThing;
            // The next thing's first lines and the node after it are on their way while this one is entered.
            if (const GameThing* next = node->mNext->mThing)
                PrefetchThing(next);
            __builtin_prefetch(node->mNext->mNext);
            if (!thing->IsCollidable() || thing->IsKind(ThingKind::Spectre))
                continue;
            const Vector3& centre = thing->GetWorldCollisionCenter();
            const float radius = thing->GetCollisionRadius();
            const int32_t top = BandIndex(centre.y + radius);
            const int32_t bottom = BandIndex(centre.y - radius);
            const bool inTop = top >= 0 && static_cast<uint32_t>(top) < mBucketCount;
            const bool inBottom = bottom != top && bottom >= 0 && static_cast<uint32_t>(bottom) < mBucketCount;
            if (inTop || inBottom)
                mEntered.push_back({thing, inTop ? top : kNoBand, inBottom ? bottom : kNoBand});
            // A damaged radius may put the bottom band above the top one.
            if (inTop)
            {
                ++mBandStart[static_cast<std::size_t>(top) + 1];
                mListLow = std::min(mListLow, top);
                mListHigh = std::max(mListHigh, top);
            }
            if (inBottom)
            {
                ++mBandStart[static_cast<std::size_t>(bottom) + 1];
                mListLow = std::min(mListLow, bottom);
                mListHigh = std::max(mListHigh, bottom);
            }
        }
    }
    ListBands();
    mbBuilt = true;
}

void CollisionDetector::ListBands()
{
    // Only the bands from the lowest to the highest that hold a thing are listed.
    mBandEntries.clear();
    if (mListHigh < mListLow)
        return;
    for (int32_t band = mListLow; band <= mListHigh; ++band)
        mBandStart[static_cast<std::size_t>(band) + 1] += mBandStart[static_cast<std::size_t>(band)];
    mBandEntries.resize(mBandStart[static_cast<std::size_t>(mListHigh) + 1]);
    mBandFill.resize(mBandStart.size());
    std::copy(mBandStart.begin() + mListLow, mBandStart.begin() + mListHigh + 1,
              mBandFill.begin() + mListLow);
    // A band's table holds its things in the reverse of the order they were entered.
    for (std::size_t i = mEntered.size(); i-- > 0;)
    {
        const Entered& entered = mEntered[i];
        if (entered.mTop != kNoBand)
            mBandEntries[mBandFill[static_cast<std::size_t>(entered.mTop)]++] = {entered.mThing,
                                                                                 entered.mBottom};
        if (entered.mBottom != kNoBand)
            mBandEntries[mBandFill[static_cast<std::size_t>(entered.mBottom)]++] = {entered.mThing,
                                                                                    entered.mTop};
    }
}

uint16_t CollisionDetector::XKey(float x)
{
    if (!(x > 0.0f))
        return 0;
    if (x >= 65535.0f)
        return 65535;
    return static_cast<uint16_t>(x);
}

void CollisionDetector::IndexBands()
{
    for (BandIndexX& index : mByX)
    {
        index.mSpans.clear();
        index.mMaxRadius = 0.0f;
    }
    // A band's table holds its things in the reverse of the order they were entered, so the entered things
    // are read backwards: their order numbers rise along every table. Each thing is read once, wherever
    // it was entered.
    constexpr std::size_t kAhead = 4;
    uint32_t order = 0;
    for (std::size_t i = mEntered.size(); i-- > 0;)
    {
        if (i >= kAhead)
            PrefetchThing(mEntered[i - kAhead].mThing);
        const Entered& entered = mEntered[i];
        GameThing* thing = entered.mThing;
        const Vector3& centre = thing->GetWorldCollisionCenter();
        const float radius = thing->GetCollisionRadius();
        const Span span{
            centre.x, centre.y,       radius,         order++,
            thing,    thing->GetId(), XKey(centre.x), static_cast<uint16_t>(thing->s.mCollisionType)};
        const std::size_t sizeClass = radius <= kSmallRadius ? 0 : 1;
        for (const int32_t band : {entered.mTop, entered.mBottom})
        {
            if (band == kNoBand)
                continue;
            BandIndexX& index = mByX[2 * static_cast<std::size_t>(band) + sizeClass];
            index.mSpans.push_back(span);
            index.mMaxRadius = std::max(index.mMaxRadius, radius);
        }
    }
    for (BandIndexX& index : mByX)
        SortByKey(index.mSpans);
}

void CollisionDetector::SortByKey(std::vector<Span>& spans)
{
    // Both sorts are stable, so equal keys keep table order. Few spans are sorted by insertion: the
    // counting passes cost the same whatever their number.
    constexpr std::size_t kInsertionMost = 32;
    if (spans.size() <= kInsertionMost)
    {
        for (std::size_t i = 1; i < spans.size(); ++i)
        {
            const Span moving = spans[i];
            std::size_t j = i;
            for (; j > 0 && spans[j - 1].mKey > moving.mKey; --j)
                spans[j] = spans[j - 1];
            spans[j] = moving;
        }
        return;
    }
    // Low byte, then high byte of the key.
    uint32_t counts[257];
    mSortScratch.resize(spans.size());
    for (int shift = 0; shift <= 8; shift += 8)
    {
        std::fill(std::begin(counts), std::end(counts), 0u);
        for (const Span& span : spans)
            ++counts[((span.mKey >> shift) & 0xFF) + 1];
        for (int i = 0; i < 256; ++i)
            counts[i + 1] += counts[i];
        for (const Span& span : spans)
            mSortScratch[counts[(span.mKey >> shift) & 0xFF]++] = span;
        spans.swap(mSortScratch);
    }
}

namespace
{
// The first span of [begin, end) whose key is not below `key` (end when none), without a branch per step.
template <class Keyed>
const Keyed* FirstAtOrAbove(const Keyed* begin, const Keyed* end, uint16_t key)
{
    std::size_t count = static_cast<std::size_t>(end - begin);
    if (count == 0)
        return begin;
    while (count > 1)
    {
        const std::size_t half = count / 2;
        begin = begin[half].mKey < key ? begin + half : begin;
        count -= half;
    }
    return begin + (begin->mKey < key ? 1 : 0);
}
}  // namespace

void CollisionDetector::GatherCandidates(const Walker& walker, const BandIndexX& index)
{
    if (index.mSpans.empty())
        return;
    // The walker in locals: the stores below could otherwise be its own fields for all the compiler knows.
    const float x = walker.x;
    const float y = walker.y;
    const float radius = walker.radius;
    const int32_t id = walker.id;
    const GameThing* self = walker.thing;
    const float reach = kReachFactor * (radius + index.mMaxRadius);
    const uint16_t low = XKey(x - reach);
    const uint16_t high = XKey(x + reach);
    const Span* spans = index.mSpans.data();
    const Span* end = spans + index.mSpans.size();
    // Every span in the window is written and kept only when it is wanted: in a crowd, whether a span is
    // near enough cannot be guessed, so the walk does without a branch on it.
    const Span** candidates = mCandidates.data();
    std::size_t count = mCandidateCount;
    uint64_t met = 0;
    for (const Span* it = FirstAtOrAbove(spans, end, low); it != end && it->mKey <= high; ++it)
    {
        const float dx = it->mX - x;
        const float dy = it->mY - y;
        const float pairReach = kReachFactor * (radius + it->mRadius);
        const bool near = dx * dx + dy * dy <= pairReach * pairReach;
        // The thing itself, and an active collider of a smaller id, which meets this pair on its own walk.
        const bool theirs = (it->mId <= id) & ((it->mCollision & CollisionType::ActiveCollider) != 0);
        const bool wanted = near & (it->mThing != self) & !theirs;
        candidates[count] = it;
        met += near ? 1 : 0;
        count += wanted ? 1 : 0;
    }
    mCandidatesVisited += met;
    mCandidateCount = count;
}

void CollisionDetector::WalkBand(GameThing* t, uint32_t band, std::vector<int32_t>& contacted)
{
    const int32_t tid = t->GetId();
    const Vector3& centre = t->GetWorldCollisionCenter();
    const Walker walker{t, tid, centre.x, centre.y, t->GetCollisionRadius()};
    // Only things whose centres lay within reach in x and y at the start of the walk can touch (pushes
    // during the walk move things by at most about their radii); they are met in the band's table order.
    const BandIndexX& small = mByX[2 * static_cast<size_t>(band)];
    const BandIndexX& large = mByX[2 * static_cast<size_t>(band) + 1];
    mCandidateCount = 0;
    GatherCandidates(walker, small);
    GatherCandidates(walker, large);
    const Span** candidates = mCandidates.data();
    for (std::size_t c = 0; c < mCandidateCount; ++c)
        PrefetchThing(candidates[c]->mThing);
    std::sort(candidates, candidates + mCandidateCount,
              [](const Span* a, const Span* b) { return a->mOrder < b->mOrder; });
    for (std::size_t c = 0; c < mCandidateCount && t->IsActive(); ++c)
    {
        const Span& candidate = *candidates[c];
        GameThing* o = candidate.mThing;
        const int32_t oid = candidate.mId;
        if (!o->IsActive() || !o->IsCollidable())
            continue;
        const bool tProjectile = Has(t, CollisionType::ProjectileRules);
        const bool oProjectile = Has(o, CollisionType::ProjectileRules);
        if ((tProjectile && t->GetShooterId() == oid) || (oProjectile && o->GetShooterId() == tid) ||
            (tProjectile && Has(o, CollisionType::ProjectileRules | CollisionType::ContactNoPush)) ||
            (oProjectile && Has(t, CollisionType::ContactNoPush)))
            continue;
        if (std::find(contacted.begin(), contacted.end(), oid) != contacted.end())
            continue;
        Vector3 normal(0.0f, 0.0f, 0.0f);
        float depth = 0.0f;
        if (ContactTest(o, t, normal, depth))
        {
            contacted.push_back(oid);
            ContactResponse(t, o, normal, depth);
        }
    }
}

void CollisionDetector::ResolveCollisions()
{
    if (!mWorld)
        return;
    // The bands' things by where they stand now, after this tick's moves.
    IndexBands();
    std::size_t largestBand = 0;
    for (uint32_t band = 0; band < mBucketCount; ++band)
    {
        largestBand = std::max(largestBand, mByX[2 * static_cast<size_t>(band)].mSpans.size() +
                                                mByX[2 * static_cast<size_t>(band) + 1].mSpans.size());
    }
    // Room for every thing of a band, so the walk writes its candidates without a check.
    if (mCandidates.size() < largestBand)
        mCandidates.resize(largestBand);
    const GroundQuery* ground = GetGroundQuery();
    std::vector<int32_t>& contacted = Contacted();
    for (ThingList::Iterator it(mWorld->mContactThings); it.Value(); it.Next())
    {
        GameThing* t = *it.Value();
        // The next thing and the node after it on their way while this one walks.
        if (const auto* next = it.GetNode()->mNext)
        {
            PrefetchThing(next->mData);
            __builtin_prefetch(next->mNext);
        }
        const int32_t top = BandIndex(t->GetWorldCollisionCenter().y + t->GetCollisionRadius());
        if (top < 0 || static_cast<uint32_t>(top) >= mBucketCount)
            continue;
        contacted.clear();
        const bool active = Has(t, CollisionType::ActiveCollider);
        if (active)
            WalkBand(t, static_cast<uint32_t>(top), contacted);
        if (!t->IsActive())
            continue;
        const int32_t bottom = BandIndex(t->GetWorldCollisionCenter().y - t->GetCollisionRadius());
        if (bottom != top && bottom >= 0 && static_cast<uint32_t>(bottom) < mBucketCount && active)
        {
            WalkBand(t, static_cast<uint32_t>(bottom), contacted);
            if (!t->IsActive())
                continue;
        }
        if (Has(t, CollisionType::GroundCheck) && ground)
        {
            const Vector3& p = t->GetPosition();
            if (ground->GetHeight(p.x, p.y) > p.z)
                t->HandleMessage(ThingMsgCollision, nullptr, 0);
        }
    }
}

template <class Visit>
void CollisionDetector::ForEachThingInBands(int32_t lo, int32_t hi, Visit visit)
{
    // Bands outside the listed ones hold nothing.
    for (int32_t b = std::max(lo, mListLow); b <= std::min(hi, mListHigh); ++b)
    {
        const BandEntry* end = mBandEntries.data() + mBandStart[static_cast<std::size_t>(b) + 1];
        for (const BandEntry* it = mBandEntries.data() + mBandStart[static_cast<std::size_t>(b)]; it != end;
             ++it)
        {
            // A thing in two bands of the range was met in the lower one.
            const BandEntry& entry = *it;
            if (static_cast<uint32_t>(entry.mOtherBand - lo) < static_cast<uint32_t>(b - lo))
                continue;
            visit(entry.mThing);
        }
    }
}

template <class Visit>
bool CollisionDetector::ForEachThingInCircle(float x, float y, float radius, Visit visit)
{
    if (!mbBuilt)
        Rebuild();
    const BandRange bands = CircleBands(y, radius);
    if (bands.lo > bands.hi)
        return false;
    const float limit = radius * radius;
    ForEachThingInBands(bands.lo, bands.hi,
                        [&](GameThing* o)
                        {
                            const float dx = x - o->GetPosition().x;
                            const float dy = y - o->GetPosition().y;
                            if (dx * dx + dy * dy <= limit)
                                visit(o);
                        });
    return true;
}

bool CollisionDetector::QueryCircle(uint32_t& chain, float x, float y, float /*z*/, float radius)
{
    return ForEachThingInCircle(x, y, radius, [&](GameThing* o) { Push(chain, o); }) && chain != kEnd;
}

void CollisionDetector::GatherCircle(std::vector<GameThing*>& out, float x, float y, float /*z*/, float radius)
{
    const std::size_t first = out.size();
    ForEachThingInCircle(x, y, radius, [&](GameThing* o) { out.push_back(o); });
    // A chain is pushed at its head: it holds the last thing met first.
    std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
}

bool CollisionDetector::QueryRect(uint32_t& chain, float x0, float y0, float x1, float y1)
{
    const int32_t lo = std::max(BandIndex(y0), 0);
    const int32_t hi = std::min(BandIndex(y1), static_cast<int32_t>(mBucketCount) - 1);
    ForEachThingInBands(lo, hi,
                        [&](GameThing* o)
                        {
                            const Vector3& p = o->GetPosition();
                            if (x0 <= p.x && p.x <= x1 && y0 <= p.y && p.y <= y1)
                                Push(chain, o);
                        });
    return chain != kEnd;
}

namespace
{
// The things of a query's chain that pass `keep`, appended to `out`.
template <typename Keep>
bool Collect(bool found, uint32_t chain, std::vector<GameThing*>& out, Keep keep)
{
    ChainHead head;
    head.mHead = chain;
    if (!found)
        return false;
    for (uint32_t e = chain; e != CollisionDetector::kEnd; e = CollisionDetector::ChainNext(e))
    {
        GameThing* thing = CollisionDetector::ChainThing(e);
        if (keep(thing))
            out.push_back(thing);
    }
    return !out.empty();
}

bool VisibleCreature(const GameThing* thing, bool excludeInvisible)
{
    return thing->IsKind(ThingKind::Creature) && (!excludeInvisible || InvisibilityTimer(thing) < 0.0f);
}
}  // namespace

bool CollisionDetector::CollectThingsInRadius(std::vector<GameThing*>& out, float x, float y, float z, float radius,
                                              bool excludeInvisible)
{
    uint32_t chain = kEnd;
    const bool found = QueryCircle(chain, x, y, z, radius);
    return Collect(found, chain, out, [&](GameThing* t) { return VisibleCreature(t, excludeInvisible); });
}

bool CollisionDetector::CollectThingsInRect(std::vector<GameThing*>& out, float x0, float y0, float x1, float y1,
                                            bool excludeInvisible)
{
    uint32_t chain = kEnd;
    const bool found = QueryRect(chain, x0, y0, x1, y1);
    return Collect(found, chain, out, [&](GameThing* t) { return VisibleCreature(t, excludeInvisible); });
}

bool CollisionDetector::CollectSolidThingsInRadius(std::vector<GameThing*>& out, float x, float y, float z,
                                                   float radius)
{
    uint32_t chain = kEnd;
    const bool found = QueryCircle(chain, x, y, z, radius);
    return Collect(found, chain, out, [](GameThing* t) { return t->IsKind(ThingKind::Building); });
}

bool CollisionDetector::IsSphereClear(const Vector3& centre, float radius)
{
    ChainHead chain;
    QueryCircle(chain.mHead, centre.x, centre.y, centre.z, 256.0f);
    for (uint32_t e = chain.mHead; e != kEnd; e = ChainNext(e))
    {
        GameThing* thing = ChainThing(e);
        if (SpheresOverlap(thing->GetWorldCollisionCenter(), thing->GetCollisionRadius(), centre, radius))
            return false;
    }
    return true;
}

namespace
{
// Whether the local player may see the thing wherever it stands.
bool MayBeSeen(const GameThing* o, int32_t local)
{
    const VObject* visual = AsVisual(o);
    if (!visual || visual->VObject::s.mKillKind == 0)
        return false;
    return !(visual->GetStatusTimer(0) >= 0.0f && o->GetPlayerId() != local &&
             !ArePlayersAllied(o->GetPlayerId(), local, 8));
}

bool Within(const GameThing* o, float x, float y, float radius)
{
    const float dx = x - o->GetPosition().x;
    const float dy = y - o->GetPosition().y;
    return !(dx * dx + dy * dy > radius * radius);
}

void ListSeen(GameThing* o, std::vector<int32_t>& others, std::vector<int32_t>& creatures)
{
    if (o->IsKind(ThingKind::Creature))
        creatures.push_back(o->GetId());
    else if (const Fountain* fountain = AsFountain(o); !fountain || fountain->mState != Fountain::Sunk)
        others.push_back(o->GetId());
}
}  // namespace

void CollisionDetector::CollectVisibleThingsInRadius(std::vector<int32_t>& others, std::vector<int32_t>& creatures,
                                                     float x, float y, float /*z*/, float radius)
{
    if (!mbBuilt)
        Rebuild();
    const BandRange bands = CircleBands(y, radius);
    if (bands.lo > bands.hi)
        return;
    const int32_t local = GetLocalPlayerIndex();
    ForEachThingInBands(bands.lo, bands.hi,
                        [&](GameThing* o)
                        {
                            if (MayBeSeen(o, local) && Within(o, x, y, radius))
                                ListSeen(o, others, creatures);
                        });
}

void CollisionDetector::CollectVisibleThingsInCircles(std::vector<int32_t>& others, std::vector<int32_t>& creatures,
                                                      const std::vector<Circle>& circles)
{
    if (!mbBuilt)
        Rebuild();
    // Each circle's bands as its own query takes them; none for a centre outside the bands.
    mCircleBands.clear();
    int32_t lo = static_cast<int32_t>(mBucketCount);
    int32_t hi = -1;
    for (const Circle& circle : circles)
    {
        const BandRange range = CircleBands(circle.y, circle.radius);
        mCircleBands.push_back(range);
        if (range.lo > range.hi)
            continue;
        lo = std::min(lo, range.lo);
        hi = std::max(hi, range.hi);
    }
    const int32_t local = GetLocalPlayerIndex();
    // A thing in two bands is looked at in each: the circles that reach one may not reach the other.
    for (int32_t b = std::max(lo, mListLow); b <= std::min(hi, mListHigh); ++b)
    {
        mReaching.clear();
        for (std::size_t c = 0; c < circles.size(); ++c)
            if (mCircleBands[c].lo <= b && b <= mCircleBands[c].hi)
                mReaching.push_back(&circles[c]);
        if (mReaching.empty())
            continue;
        const BandEntry* end = mBandEntries.data() + mBandStart[static_cast<std::size_t>(b) + 1];
        for (const BandEntry* it = mBandEntries.data() + mBandStart[static_cast<std::size_t>(b)]; it != end; ++it)
        {
            GameThing* o = it->mThing;
            if (!MayBeSeen(o, local))
                continue;
            for (const Circle* circle : mReaching)
                if (Within(o, circle->x, circle->y, circle->radius))
                {
                    ListSeen(o, others, creatures);
                    break;
                }
        }
    }
}
