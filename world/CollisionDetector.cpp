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
            entries[i].thing = nullptr;
            entries[i].next = freeHead;
            freeHead = i;
        }
    }
};

// Never destroyed: a detector that a static owner (the game) deletes at exit still frees its chains into it.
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
}  // namespace

CollisionDetector::CollisionDetector(World* world, float worldSize)
    : mWorld(world), mBucketCount(static_cast<uint32_t>(worldSize * 0.00390625f))
{
    ThePool();
    mBuckets.assign(mBucketCount, kEnd);
    mByX.resize(2 * static_cast<size_t>(mBucketCount));
    LogLine("Initialized collision detector. Hash table size : ", mBucketCount);
}

CollisionDetector::~CollisionDetector()
{
    for (uint32_t& head : mBuckets)
        FreeChain(head);
}

int32_t CollisionDetector::BandIndex(float y)
{
    return RoundFloatToInt(y) >> 8;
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
    if (band < mBucketCount)
        for (uint32_t e = mBuckets[band]; e != kEnd; e = ChainNext(e))
            out.push_back(ChainThing(e));
    return out;
}

void CollisionDetector::Rebuild()
{
    for (uint32_t& head : mBuckets)
        FreeChain(head);
    if (mWorld)
    {
        for (GameThing* thing : mWorld->GetThingTable())
        {
            if (!thing->IsCollidable() || thing->IsKind(ThingKind::Spectre))
                continue;
            const Vector3& centre = thing->GetWorldCollisionCenter();
            const float radius = thing->GetCollisionRadius();
            const int32_t top = BandIndex(centre.y + radius);
            if (top >= 0 && static_cast<uint32_t>(top) < mBucketCount)
                Push(mBuckets[static_cast<uint32_t>(top)], thing);
            const int32_t bottom = BandIndex(centre.y - radius);
            if (bottom != top && bottom >= 0 && static_cast<uint32_t>(bottom) < mBucketCount)
                Push(mBuckets[static_cast<uint32_t>(bottom)], thing);
        }
    }
    mbBuilt = true;
}

uint16_t CollisionDetector::XKey(float x)
{
    if (!(x > 0.0f))
        return 0;
    if (x >= 65535.0f)
        return 65535;
    return static_cast<uint16_t>(x);
}

void CollisionDetector::IndexBand(uint32_t band)
{
    BandIndexX* classes = &mByX[2 * static_cast<size_t>(band)];
    for (int c = 0; c < 2; ++c)
    {
        classes[c].mSpans.clear();
        classes[c].mMaxRadius = 0.0f;
    }
    uint32_t order = 0;
    for (uint32_t e = mBuckets[band]; e != kEnd; e = ChainNext(e))
    {
        GameThing* thing = ChainThing(e);
        const Vector3& centre = thing->GetWorldCollisionCenter();
        const float radius = thing->GetCollisionRadius();
        BandIndexX& index = classes[radius <= kSmallRadius ? 0 : 1];
        index.mSpans.push_back({centre.x, centre.y, radius, order++, thing, thing->GetId(), XKey(centre.x),
                                static_cast<uint16_t>(thing->s.mCollisionType)});
        index.mMaxRadius = std::max(index.mMaxRadius, radius);
    }
    for (int c = 0; c < 2; ++c)
    {
        BandIndexX& index = classes[c];
        if (index.mSpans.empty())
            continue;
        // Low byte, then high byte of the key; each pass is stable, so equal keys keep chain order.
        uint32_t counts[257];
        mSortScratch.resize(index.mSpans.size());
        for (int shift = 0; shift <= 8; shift += 8)
        {
            std::fill(std::begin(counts), std::end(counts), 0u);
            for (const Span& span : index.mSpans)
                ++counts[((span.mKey >> shift) & 0xFF) + 1];
            for (int i = 0; i < 256; ++i)
                counts[i + 1] += counts[i];
            if (shift == 8)
                index.mCellStart.assign(std::begin(counts), std::end(counts));
            for (const Span& span : index.mSpans)
                mSortScratch[counts[(span.mKey >> shift) & 0xFF]++] = span;
            index.mSpans.swap(mSortScratch);
        }
    }
}

void CollisionDetector::GatherCandidates(const GameThing* t, const BandIndexX& index)
{
    if (index.mSpans.empty())
        return;
    const float reach = kReachFactor * (t->GetCollisionRadius() + index.mMaxRadius);
    const float x = t->GetWorldCollisionCenter().x;
    const float y = t->GetWorldCollisionCenter().y;
    const uint16_t low = XKey(x - reach);
    const uint16_t high = XKey(x + reach);
    const auto cellBegin = index.mSpans.begin() + index.mCellStart[low >> 8];
    const auto cellEnd = index.mSpans.begin() + index.mCellStart[(low >> 8) + 1];
    auto first = std::lower_bound(cellBegin, cellEnd, low,
                                  [](const Span& span, uint16_t key) { return span.mKey < key; });
    const float radius = t->GetCollisionRadius();
    for (auto it = first; it != index.mSpans.end() && it->mKey <= high; ++it)
    {
        const float dx = it->mX - x;
        const float dy = it->mY - y;
        const float pairReach = kReachFactor * (radius + it->mRadius);
        if (dx * dx + dy * dy <= pairReach * pairReach)
            mCandidates.push_back(*it);
    }
}

void CollisionDetector::WalkBand(GameThing* t, uint32_t band, std::vector<int32_t>& contacted)
{
    const int32_t tid = t->GetId();
    // Only things whose centres lay within reach in x and y at the start of the walk can touch (pushes
    // during the walk move things by at most about their radii); they are met in the band's chain order.
    mCandidates.clear();
    GatherCandidates(t, mByX[2 * static_cast<size_t>(band)]);
    GatherCandidates(t, mByX[2 * static_cast<size_t>(band) + 1]);
    std::sort(mCandidates.begin(), mCandidates.end(),
              [](const Span& a, const Span& b) { return a.mOrder < b.mOrder; });
    mCandidatesVisited += mCandidates.size();
    for (std::size_t c = 0; c < mCandidates.size() && t->IsActive(); ++c)
    {
        const Span& candidate = mCandidates[c];
        GameThing* o = candidate.mThing;
        if (o == t)
            continue;
        const int32_t oid = candidate.mId;
        if (oid <= tid && (candidate.mCollision & CollisionType::ActiveCollider))
            continue;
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
    for (uint32_t band = 0; band < mBucketCount; ++band)
        IndexBand(band);
    const GroundQuery* ground = GetGroundQuery();
    std::vector<int32_t>& contacted = Contacted();
    for (ThingList::Iterator it(mWorld->mContactThings); it.Value(); it.Next())
    {
        GameThing* t = *it.Value();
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

uint16_t CollisionDetector::NextStamp()
{
    if (++mStamp == 0)
    {
        // After 65535 queries the stamps start again: none left on a thing may match a new one.
        if (mWorld)
            for (GameThing* thing : mWorld->GetThingTable())
                thing->mQueryStamp = 0;
        mStamp = 1;
    }
    return mStamp;
}

template <class Visit>
void CollisionDetector::ForEachThingInBands(int32_t lo, int32_t hi, Visit visit)
{
    const uint16_t stamp = NextStamp();
    for (int32_t b = lo; b <= hi; ++b)
    {
        for (uint32_t e = mBuckets[static_cast<uint32_t>(b)]; e != kEnd; e = ChainNext(e))
        {
            GameThing* o = ChainThing(e);
            if (o->mQueryStamp == stamp)
                continue;
            o->mQueryStamp = stamp;
            visit(o);
        }
    }
}

bool CollisionDetector::QueryCircle(uint32_t& chain, float x, float y, float /*z*/, float radius)
{
    if (!mbBuilt)
        Rebuild();
    const int32_t band = BandIndex(y);
    if (band < 0 || static_cast<uint32_t>(band) >= mBucketCount)
        return false;
    const int32_t k = BandReach(radius);
    const int32_t lo = std::max(band - k, 0);
    const int32_t hi = std::min(band + k, static_cast<int32_t>(mBucketCount) - 1);
    const float limit = radius * radius;
    ForEachThingInBands(lo, hi,
                        [&](GameThing* o)
                        {
                            const float dx = x - o->GetPosition().x;
                            const float dy = y - o->GetPosition().y;
                            if (dx * dx + dy * dy <= limit)
                                Push(chain, o);
                        });
    return chain != kEnd;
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

void CollisionDetector::CollectVisibleThingsInRadius(std::vector<int32_t>& others, std::vector<int32_t>& creatures,
                                                     float x, float y, float /*z*/, float radius)
{
    if (!mbBuilt)
        Rebuild();
    const int32_t band = BandIndex(y);
    if (band < 0 || static_cast<uint32_t>(band) >= mBucketCount)
        return;
    const int32_t k = BandReach(radius);
    const int32_t lo = std::max(band - k, 0);
    const int32_t hi = std::min(band + k, static_cast<int32_t>(mBucketCount) - 1);
    const int32_t local = GetLocalPlayerIndex();
    ForEachThingInBands(lo, hi,
                        [&](GameThing* o)
                        {
                            const VObject* visual = AsVisual(o);
                            if (!visual || visual->VObject::s.mKillKind == 0)
                                return;
                            if (visual->GetStatusTimer(0) >= 0.0f && o->GetPlayerId() != local &&
                                !ArePlayersAllied(o->GetPlayerId(), local, 8))
                                return;
                            const float dx = x - o->GetPosition().x;
                            const float dy = y - o->GetPosition().y;
                            if (dx * dx + dy * dy > radius * radius)
                                return;
                            if (o->IsKind(ThingKind::Creature))
                                creatures.push_back(o->GetId());
                            else if (const Fountain* fountain = AsFountain(o);
                                     !fountain || fountain->mState != Fountain::Sunk)
                                others.push_back(o->GetId());
                        });
}
