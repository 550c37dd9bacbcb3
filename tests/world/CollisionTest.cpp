// The contact tests and response, and the collision detector's table, pair walk and queries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/world/ThingFixtures.h"
#include "tests/world/WorldFixtures.h"
#include "world/CollisionDetector.h"
#include "world/Contact.h"
#include "world/Fountain.h"
#include "world/Mover.h"
#include "world/VObject.h"
#include "world/World.h"

namespace
{
using namespace CollisionType;

// A mover that notes the ids of the contact messages it gets.
class Ball : public Mover
{
public:
    Ball() = default;
    Ball(const Ball& other) : Mover(other) {}
    GameThing* Clone() const override { return new Ball(*this); }
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override
    {
        if (id == ThingMsgCollision)
            mContacts.push_back(static_cast<int32_t>(reinterpret_cast<intptr_t>(payload)));
        return Mover::HandleMessage(id, payload, extra);
    }
    std::vector<int32_t> mContacts;
};

std::unique_ptr<Ball> MakeBall(int32_t id, Vector3 at, float radius, uint32_t collision, float mass = 1.0f,
                               Vector3 velocity = Vector3(0, 0, 0))
{
    auto ball = std::make_unique<Ball>();
    ball->GameThing::s.mId = id;
    ball->GameThing::s.mCollisionType = collision | Collidable;
    ball->GameThing::s.mCollisionRadius = radius;
    ball->mMass = mass;
    ball->SetPosition(at);
    ball->SetVelocity(velocity);
    return ball;
}

// An upright creature: its cylinder's centre as high above its feet as it is wide.
std::unique_ptr<Ball> MakeCreature(int32_t id, Vector3 at, float radius)
{
    auto creature = MakeBall(id, at, radius, Cylinder | ActiveCollider | Pushable);
    creature->GameThing::s.mCollisionCenter = Vector3(0, 0, radius);
    creature->SetPosition(at);
    return creature;
}

float Gap(const GameThing& a, const GameThing& b)
{
    return (a.GetWorldCollisionCenter() - b.GetWorldCollisionCenter()).Length() - a.GetCollisionRadius() -
           b.GetCollisionRadius();
}
}  // namespace

TEST(Contact, OverlapTestsAreStrictAndFlat)
{
    EXPECT_FALSE(SpheresOverlap({0, 0, 0}, 1, {2, 0, 0}, 1)) << "exactly r1 + r2 apart";
    EXPECT_TRUE(SpheresOverlap({0, 0, 0}, 1, {1.99f, 0, 0}, 1));
    EXPECT_TRUE(CirclesOverlap({0, 0, 0}, 1, 0, {1, 0, 50}, 1)) << "heights take no part";
    EXPECT_TRUE(CylindersOverlap({0, 0, 0}, 1, 10, {1, 0, 500}, 1, 10));
    EXPECT_FALSE(CylindersOverlap({0, 0, 0}, 1, -10, {1, 0, 0}, 1, 5)) << "no height between them";
}

// Head-on, glancing and resting contacts: things pushed apart never end inside each other.
TEST(Contact, ResponseTable)
{
    struct Case
    {
        const char* what;
        uint32_t tBits;
        uint32_t oBits;
        float tMass;
        float oMass;
        Vector3 tVelocity;
        Vector3 oVelocity;
        Vector3 wantT;  // velocities after
        Vector3 wantO;
        float tMoved;  // distance moved along the normal
        float oMoved;
    };
    const Case cases[] = {
        {"head-on, equal masses: speeds exchanged", Sphere | Pushable, Sphere | Pushable, 2, 2, {3, 0, 0}, {-3, 0, 0},
         {-3, 0, 0}, {3, 0, 0}, 0.55f, 0.55f},
        {"glancing into a wall: slides", Sphere | Pushable, Sphere, 2, 2, {3, 4, 0}, {0, 0, 0}, {0, 4, 0}, {0, 0, 0},
         1.1f, 0.0f},
        {"the other pushed", Sphere, Sphere | Pushable, 2, 2, {0, 0, 0}, {-3, 1, 0}, {0, 0, 0}, {0, 1, 0}, 0.0f, 1.1f},
        {"resting, neither pushable", Sphere, Sphere, 2, 2, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0.55f, 0.55f},
        {"a pushable thing of no mass stands", Sphere | Pushable, Sphere | Pushable, 0, 2, {3, 0, 0}, {-3, 0, 0},
         {3, 0, 0}, {0, 0, 0}, 0.0f, 1.1f},
        {"contact without push", Sphere | Pushable | ContactNoPush, Sphere | Pushable, 2, 2, {3, 0, 0}, {-3, 0, 0},
         {3, 0, 0}, {-3, 0, 0}, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        // t at the origin, o 15 along x: radii 10 overlap by 5; the normal points from t to o.
        auto t = MakeBall(1, {0, 0, 0}, 10, c.tBits, c.tMass, c.tVelocity);
        auto o = MakeBall(2, {15, 0, 0}, 10, c.oBits, c.oMass, c.oVelocity);
        Vector3 normal;
        float depth = 0.0f;
        ASSERT_TRUE(ContactTest(o.get(), t.get(), normal, depth)) << c.what;
        EXPECT_FLOAT_EQ(depth, 5.0f);
        EXPECT_FLOAT_EQ(normal.x, 1.0f) << "from t towards o";
        ContactResponse(t.get(), o.get(), normal, depth);
        EXPECT_TRUE(worldtest::SameVector(t->GetVelocity(), c.wantT)) << c.what;
        EXPECT_TRUE(worldtest::SameVector(o->GetVelocity(), c.wantO)) << c.what;
        EXPECT_FLOAT_EQ(-t->GetPosition().x, c.tMoved * 5.0f) << c.what;
        EXPECT_FLOAT_EQ(o->GetPosition().x - 15.0f, c.oMoved * 5.0f) << c.what;
        if (c.tMoved + c.oMoved > 0.0f)
        {
            EXPECT_GE(Gap(*t, *o), 0.0f) << c.what << ": apart afterwards";
        }
        EXPECT_EQ(t->mContacts, std::vector<int32_t>{2}) << c.what;
        EXPECT_EQ(o->mContacts, std::vector<int32_t>{1}) << c.what;
    }
}

TEST(Contact, ProjectilesAndNoDepthMoveNobody)
{
    auto shot = MakeBall(1, {0, 0, 0}, 10, Sphere | Pushable, 1, {5, 0, 0});
    shot->mKind |= ThingKind::Projectile;
    GameThing* wall = worldtest::MakeThing(2, 15, 0, 0, Sphere | Collidable);
    wall->s.mCollisionRadius = 10;
    std::unique_ptr<GameThing> owned(wall);
    ContactResponse(shot.get(), wall, {1, 0, 0}, 5.0f);
    EXPECT_TRUE(worldtest::SameVector(shot->GetPosition(), {0, 0, 0}));
    EXPECT_TRUE(worldtest::SameVector(shot->GetVelocity(), {5, 0, 0})) << "a mover keeps its velocity";
    EXPECT_EQ(shot->mContacts, std::vector<int32_t>{2});
    auto a = MakeBall(3, {0, 0, 0}, 10, Sphere | Pushable);
    auto b = MakeBall(4, {15, 0, 0}, 10, Sphere | Pushable);
    for (float depth : {0.0f, -1.0f, NAN})
        ContactResponse(a.get(), b.get(), {1, 0, 0}, depth);
    EXPECT_TRUE(a->mContacts.empty());
    EXPECT_TRUE(worldtest::SameVector(a->GetPosition(), {0, 0, 0}));
}

TEST(Contact, BoxesTouchWithinTheToleranceAndMeetCylindersFlat)
{
    auto box = [](int32_t id, Vector3 at) {
        auto b = MakeBall(id, at, 20, OrientedBox);
        b->mModelBounds.Set({-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f});
        return b;
    };
    auto a = box(1, {0, 0, 0});
    auto b = box(2, {0.205f, 0, 0});
    Vector3 normal;
    float depth = 0.0f;
    ASSERT_TRUE(ContactTest(a.get(), b.get(), normal, depth)) << "0.005 apart still touches";
    EXPECT_LT(depth, 0.0f);
    ContactResponse(a.get(), b.get(), normal, depth);
    EXPECT_TRUE(a->mContacts.empty()) << "the response ignores a negative depth";
    auto far = box(3, {0.7f, 0, 0});
    EXPECT_FALSE(ContactTest(a.get(), far.get(), normal, depth));

    auto column = MakeBall(4, {8, 6, 300}, 10, Cylinder);
    ASSERT_TRUE(ContactTest(a.get(), column.get(), normal, depth)) << "heights differ";
    EXPECT_FLOAT_EQ(normal.z, 0.0f);
    EXPECT_NEAR(normal.x, -0.8f, 1e-5f);
    EXPECT_NEAR(normal.y, -0.6f, 1e-5f);
}

TEST(CollisionDetector, BandsRoundHalfToEvenAndQueriesSearchTheirBands)
{
    EXPECT_EQ(CollisionDetector::BandIndex(-0.4f), 0);
    EXPECT_EQ(CollisionDetector::BandIndex(-1.0f), -1);
    EXPECT_EQ(CollisionDetector::BandIndex(255.5f), 1) << "256 is even";
    EXPECT_EQ(CollisionDetector::BandIndex(254.5f), 0);
    World world;
    CollisionDetector& detector = *world.GetCollisionDetector();
    EXPECT_EQ(detector.GetBucketCount(), 256u);
    // Band 10's middle; a big thing entered only in bands 8 and 12.
    GameThing* big = worldtest::MakeThing(1, 100, 2688, 0, Sphere | Collidable);
    big->s.mCollisionRadius = 600;
    big->UpdateCollisionCenter();
    GameThing* edge = worldtest::MakeThing(2, 0, 65535, 0, Sphere | Collidable);
    world.AddThing(big);
    world.AddThing(edge);
    detector.Rebuild();
    EXPECT_EQ(detector.BandThings(8).size(), 1u);
    EXPECT_EQ(detector.BandThings(12).size(), 1u);
    EXPECT_TRUE(detector.BandThings(10).empty());
    struct Case
    {
        float y;
        float radius;
        bool found;
    };
    const Case cases[] = {{2688, 300, true}, {2688, 200, false}, {-1.0f, 1e6f, false},
                          {65535, 200, true},  {65536, 1e6f, false},
                          // Radii a damaged saved game can hold: every band is searched, or none matches.
                          {2688, 1e20f, true}, {2688, INFINITY, true}, {2688, NAN, false}};
    for (const Case& c : cases)
    {
        ChainHead chain;
        EXPECT_EQ(detector.QueryCircle(chain.mHead, 100, c.y, 0, c.radius), c.found) << c.y << " r " << c.radius;
        std::vector<GameThing*> gathered;
        detector.GatherCircle(gathered, 100, c.y, 0, c.radius);
        EXPECT_EQ(!gathered.empty(), c.found) << "gathered: " << c.y << " r " << c.radius;
    }
    // A query over both of the big thing's bands finds it once.
    ChainHead rect;
    ASSERT_TRUE(detector.QueryRect(rect.mHead, 0, 2000, 200, 3300));
    EXPECT_EQ(CollisionDetector::ChainThing(rect.mHead), big);
    EXPECT_EQ(CollisionDetector::ChainNext(rect.mHead), CollisionDetector::kEnd);
    EXPECT_TRUE(detector.IsSphereClear({100, 3200, 0}, 10)) << "its position is beyond 256";
    EXPECT_FALSE(detector.IsSphereClear({100, 2800, 0}, 10));
}

// A query walks its bands upwards and each band in its table order, and meets a thing entered in two bands
// once, in the lower band of the range: whichever of its bands the range holds, whichever way round a damaged
// radius put them, however many queries ran before.
TEST(CollisionDetector, AQueryMeetsEachThingOnceInBandOrderWhicheverOfItsBandsItHolds)
{
    World world;
    CollisionDetector& detector = *world.GetCollisionDetector();
    struct Placed
    {
        int32_t id;
        float y;
        float radius;
    };
    // Added in this order, so each band's table lists its things in it. 1: bands 0 and 1; 2: 8 and 12;
    // 3 (a negative radius): its top in band 2, its bottom in band 5; 6: its bottom is off the map.
    const Placed placed[] = {{5, 1500, 0}, {1, 250, 10},   {7, 300, 10}, {3, 1000, -300},
                             {6, 10, 40},  {2, 2688, 600}, {4, 520, 5}};
    for (const Placed& p : placed)
    {
        GameThing* thing = worldtest::MakeThing(p.id, 100, p.y, 0, Sphere | Collidable);
        thing->s.mCollisionRadius = p.radius;
        thing->UpdateCollisionCenter();
        world.AddThing(thing);
    }
    detector.Rebuild();
    struct Case
    {
        float y0, y1;
        std::vector<int32_t> met;  // in the order the walk meets them
    };
    const Case cases[] = {
        {0, 511, {1, 6, 7}},
        {2000, 2700, {2}} /* only its lower band */,
        {2600, 3300, {2}} /* only its upper band */,
        {2000, 3300, {2}},
        {600, 1100, {3}},
        {900, 1600, {5, 3}},
        {500, 1600, {3, 4, 5}},
        {0, 65535, {1, 6, 7, 3, 4, 5, 2}},
    };
    for (const Case& c : cases)
    {
        for (int round = 0; round < 2; ++round)
        {
            ChainHead chain;
            detector.QueryRect(chain.mHead, 0, c.y0, 200, c.y1);
            std::vector<int32_t> met;
            for (uint32_t e = chain.mHead; e != CollisionDetector::kEnd; e = CollisionDetector::ChainNext(e))
                met.push_back(CollisionDetector::ChainThing(e)->GetId());
            // The chain holds the last met first.
            std::reverse(met.begin(), met.end());
            EXPECT_EQ(met, c.met) << c.y0 << " to " << c.y1;
        }
    }
    // Past any count a query could keep: still each thing once.
    for (int query = 0; query < 70000; ++query)
    {
        ChainHead chain;
        detector.QueryRect(chain.mHead, 0, 2000, 200, 3300);
        ASSERT_NE(chain.mHead, CollisionDetector::kEnd);
        ASSERT_EQ(CollisionDetector::ChainNext(chain.mHead), CollisionDetector::kEnd) << "query " << query;
    }
}

// The queries read each band's things as its table holds them after the last rebuild: in the table's order,
// each thing once in the lowest band of the range that holds it, whatever moved, came or went before.
TEST(CollisionDetector, QueriesMeetWhatTheLastRebuildsTablesHoldInTheirOrder)
{
    World world;
    CollisionDetector& detector = *world.GetCollisionDetector();
    // The ids of a band range's things as a walk of the tables meets them: a thing held in two bands of the
    // range counts in the lower one.
    const auto tableWalk = [&detector](int32_t lo, int32_t hi, const auto& inside)
    {
        std::vector<int32_t> met;
        for (int32_t band = std::max(lo, 0); band <= std::min(hi, 255); ++band)
            for (GameThing* thing : detector.BandThings(static_cast<uint32_t>(band)))
            {
                const bool lower =
                    std::any_of(met.begin(), met.end(), [thing](int32_t id) { return id == thing->GetId(); });
                if (!lower && inside(*thing))
                    met.push_back(thing->GetId());
            }
        return met;
    };
    const auto chainIds = [](uint32_t chain)
    {
        std::vector<int32_t> ids;
        for (uint32_t e = chain; e != CollisionDetector::kEnd; e = CollisionDetector::ChainNext(e))
            ids.push_back(CollisionDetector::ChainThing(e)->GetId());
        std::reverse(ids.begin(), ids.end());
        return ids;
    };
    std::srand(7);
    const auto random = [](float most)
    { return most * static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX); };
    std::vector<GameThing*> things;
    int32_t nextId = 1;
    const auto add = [&]
    {
        // Small ones in one band, large ones across two, some with their bottom off the map.
        GameThing* thing = worldtest::MakeThing(nextId++, random(2000.0f), random(1500.0f) - 100.0f,
                                                ThingKind::Creature, Sphere | Collidable);
        thing->s.mCollisionRadius = std::rand() % 4 == 0 ? random(300.0f) : random(20.0f);
        thing->UpdateCollisionCenter();
        world.AddThing(thing);
        things.push_back(thing);
    };
    for (int i = 0; i < 60; ++i)
        add();
    struct Round
    {
        const char* change;
        int moved;
        int added;
        int removed;
    };
    const Round rounds[] = {{"the first rebuild", 0, 0, 0},
                            {"things moved across bands", 20, 0, 0},
                            {"things added", 0, 15, 0},
                            {"things removed", 0, 0, 12},
                            {"all at once", 10, 5, 5}};
    for (const Round& round : rounds)
    {
        for (int i = 0; i < round.moved; ++i)
            things[static_cast<std::size_t>(std::rand()) % things.size()]->SetPosition(
                Vector3(random(2000.0f), random(1500.0f), 0.0f));
        for (int i = 0; i < round.added; ++i)
            add();
        for (int i = 0; i < round.removed; ++i)
        {
            const std::size_t at = static_cast<std::size_t>(std::rand()) % things.size();
            world.RemoveThing(things[at]);
            things.erase(things.begin() + static_cast<std::ptrdiff_t>(at));
        }
        world.DeleteRemovedThings(false);
        detector.Rebuild();
        for (int query = 0; query < 40; ++query)
        {
            const float x = random(2000.0f);
            const float y = random(1500.0f);
            const float radius = random(600.0f);
            ChainHead circle;
            detector.QueryCircle(circle.mHead, x, y, 0.0f, radius);
            const int32_t band = CollisionDetector::BandIndex(y);
            const int32_t reach = static_cast<int32_t>(radius) / 256 + 1;
            const auto inCircle = [&](const GameThing& t)
            {
                const float dx = x - t.GetPosition().x;
                const float dy = y - t.GetPosition().y;
                return dx * dx + dy * dy <= radius * radius;
            };
            EXPECT_EQ(chainIds(circle.mHead), tableWalk(band - reach, band + reach, inCircle))
                << round.change << ": circle " << x << ", " << y << " r " << radius;
            // Gathered after what the list held, in the chain's order.
            std::vector<GameThing*> gathered{things.front()};
            detector.GatherCircle(gathered, x, y, 0.0f, radius);
            std::vector<int32_t> gatheredIds;
            for (auto it = gathered.rbegin(); it + 1 != gathered.rend(); ++it)
                gatheredIds.push_back((*it)->GetId());
            EXPECT_EQ(gathered.front(), things.front());
            EXPECT_EQ(gatheredIds, chainIds(circle.mHead))
                << round.change << ": gathered circle " << x << ", " << y << " r " << radius;
            ChainHead rect;
            const float x1 = x + radius;
            const float y1 = y + radius;
            detector.QueryRect(rect.mHead, x, y, x1, y1);
            const auto inRect = [&](const GameThing& t)
            {
                const Vector3& p = t.GetPosition();
                return x <= p.x && p.x <= x1 && y <= p.y && p.y <= y1;
            };
            EXPECT_EQ(chainIds(rect.mHead),
                      tableWalk(CollisionDetector::BandIndex(y), CollisionDetector::BandIndex(y1), inRect))
                << round.change << ": rectangle " << x << ", " << y << " to " << x1 << ", " << y1;
        }
    }
}

// A thing alone in the bands is met by the queries of each band that holds it, wherever they lie: also when a
// damaged radius put its bottom band above its top one.
TEST(CollisionDetector, QueriesMeetAThingAloneInEachOfItsBands)
{
    struct Case
    {
        const char* what;
        float y;
        float radius;
        std::vector<int32_t> bands;
    };
    const Case cases[] = {
        {"in one band", 1000.0f, 10.0f, {3}},
        {"across two bands", 1020.0f, 10.0f, {3, 4}},
        {"its bottom band above its top one", 1000.0f, -300.0f, {2, 5}},
        {"in the last band", 65500.0f, 10.0f, {255}},
        {"in the first band", 5.0f, 10.0f, {0}},
    };
    for (const Case& c : cases)
    {
        World world;
        CollisionDetector& detector = *world.GetCollisionDetector();
        GameThing* thing = worldtest::MakeThing(1, 100.0f, c.y, 0, Sphere | Collidable);
        thing->s.mCollisionRadius = c.radius;
        thing->UpdateCollisionCenter();
        world.AddThing(thing);
        detector.Rebuild();
        for (int32_t band = 0; band < 256; ++band)
        {
            const bool held = std::find(c.bands.begin(), c.bands.end(), band) != c.bands.end();
            ASSERT_EQ(detector.BandThings(static_cast<uint32_t>(band)).size(), held ? 1u : 0u) << c.what;
            ChainHead rect;
            detector.QueryRect(rect.mHead, 0.0f, 256.0f * static_cast<float>(band), 200.0f,
                               256.0f * static_cast<float>(band) + 255.0f);
            // The query tests the thing's position, which lies in the band of its y.
            const bool found = held && CollisionDetector::BandIndex(c.y) == band;
            EXPECT_EQ(rect.mHead != CollisionDetector::kEnd, found) << c.what << ", band " << band;
        }
        ChainHead all;
        detector.QueryRect(all.mHead, 0.0f, 0.0f, 200.0f, 65535.0f);
        ASSERT_NE(all.mHead, CollisionDetector::kEnd) << c.what;
        EXPECT_EQ(CollisionDetector::ChainNext(all.mHead), CollisionDetector::kEnd) << c.what << ": met once";
    }
}

// The maps' query: things with a map symbol within the radius, creatures apart; a sunk fountain is not
// seen, nor is a thing without a symbol.
TEST(CollisionDetector, TheMapsQuerySkipsSunkFountainsAndKeepsCreaturesApart)
{
    World world;
    const auto add = [&world](VObject* thing, int32_t id, float x, int32_t symbol)
    {
        thing->GameThing::s.mId = id;
        thing->GameThing::s.mCollisionType = Sphere | Collidable;
        thing->GameThing::s.mCollisionRadius = 5.0f;
        thing->VObject::s.mKillKind = symbol;
        thing->SetPosition(Vector3(x, 1000.0f, 0.0f));
        thing->UpdateCollisionCenter();
        world.AddThing(thing);
        return thing;
    };
    auto* flowing = new Fountain();
    auto* sunk = new Fountain();
    sunk->mState = Fountain::Sunk;
    auto* rising = new Fountain();
    rising->mState = Fountain::Rising;
    add(flowing, 1, 100.0f, 5);
    add(sunk, 2, 120.0f, 5);
    add(rising, 3, 140.0f, 5);
    auto* creature = new VObject();
    creature->mKind |= ThingKind::Creature;
    add(creature, 4, 160.0f, 2);
    add(new VObject(), 5, 180.0f, 0);
    add(new VObject(), 6, 900.0f, 1);  // out of reach
    world.GetCollisionDetector()->Rebuild();
    std::vector<int32_t> others;
    std::vector<int32_t> creatures;
    world.GetCollisionDetector()->CollectVisibleThingsInRadius(others, creatures, 100.0f, 1000.0f, 0.0f, 500.0f);
    std::sort(others.begin(), others.end());
    EXPECT_EQ(others, (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(creatures, (std::vector<int32_t>{4}));
}

// The map's sight circles asked about together see exactly what each sees alone: whichever bands each
// circle reaches, with things across two bands or larger than a band, things seen only by some sides,
// circles off the map, overlapping in a crowd, or of no usable radius.
TEST(CollisionDetector, SightCirclesTogetherSeeWhatEachSeesAlone)
{
    World world;
    std::srand(23);
    const auto random = [](float most)
    { return most * static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX); };
    for (int32_t id = 1; id <= 300; ++id)
    {
        VObject* thing = nullptr;
        if (id % 9 == 0)
        {
            auto* fountain = new Fountain();
            fountain->mState = id % 2 == 0 ? Fountain::Sunk : Fountain::Flowing;
            thing = fountain;
        }
        else
        {
            thing = new VObject();
            if (id % 3 != 0)
                thing->mKind |= ThingKind::Creature;
        }
        thing->GameThing::s.mId = id;
        thing->GameThing::s.mCollisionType = Sphere | Collidable;
        // Mostly small; some across two bands, some reaching past a band on either side.
        const int size = std::rand() % 10;
        thing->GameThing::s.mCollisionRadius = size < 7 ? random(20.0f) : size < 9 ? random(200.0f) : random(700.0f);
        thing->VObject::s.mKillKind = std::rand() % 6 == 0 ? 0 : 1 + std::rand() % 4;
        thing->SetPlayerId(std::rand() % 5);
        if (std::rand() % 4 == 0)
            thing->SetEffectTime0(random(5.0f));
        // A crowd, and things strewn over the map and off its low edge.
        const bool crowd = id % 2 == 0;
        thing->SetPosition(crowd ? Vector3(1500.0f + random(300.0f), 1500.0f + random(300.0f), 0.0f)
                                 : Vector3(random(4000.0f), random(4200.0f) - 200.0f, 0.0f));
        thing->UpdateCollisionCenter();
        world.AddThing(thing);
    }
    CollisionDetector& detector = *world.GetCollisionDetector();
    detector.Rebuild();
    const auto sorted = [](std::vector<int32_t> ids)
    {
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        return ids;
    };
    struct Round
    {
        const char* what;
        std::vector<CollisionDetector::Circle> circles;
    };
    std::vector<Round> rounds = {
        {"one circle", {{1600.0f, 1600.0f, 150.0f}}},
        {"far apart, different bands", {{300.0f, 200.0f, 120.0f}, {3000.0f, 3500.0f, 90.0f}}},
        {"one inside another", {{1600.0f, 1600.0f, 400.0f}, {1650.0f, 1620.0f, 40.0f}}},
        {"a centre off the map", {{500.0f, -300.0f, 600.0f}, {800.0f, 700.0f, 100.0f}}},
        {"no usable radius", {{2000.0f, 2000.0f, NAN}, {1200.0f, 900.0f, 0.0f}, {100.0f, 100.0f, -5.0f}}},
        {"huge", {{2000.0f, 2000.0f, 1e20f}}},
        {"none", {}},
    };
    for (int r = 0; r < 6; ++r)
    {
        Round crowd{"a crowd's circles", {}};
        const int count = 5 + std::rand() % 40;
        for (int c = 0; c < count; ++c)
        {
            const bool inCrowd = c % 3 != 0;
            crowd.circles.push_back({inCrowd ? 1500.0f + random(300.0f) : random(4000.0f),
                                     inCrowd ? 1500.0f + random(300.0f) : random(4000.0f), 20.0f + random(400.0f)});
        }
        rounds.push_back(crowd);
    }
    for (const Round& round : rounds)
    {
        std::vector<int32_t> othersAlone;
        std::vector<int32_t> creaturesAlone;
        for (const CollisionDetector::Circle& circle : round.circles)
            detector.CollectVisibleThingsInRadius(othersAlone, creaturesAlone, circle.x, circle.y, 0.0f,
                                                  circle.radius);
        std::vector<int32_t> others;
        std::vector<int32_t> creatures;
        detector.CollectVisibleThingsInCircles(others, creatures, round.circles);
        EXPECT_EQ(sorted(others), sorted(othersAlone)) << round.what;
        EXPECT_EQ(sorted(creatures), sorted(creaturesAlone)) << round.what;
    }
}

TEST(CollisionDetector, EveryThingOfAQueryIsFoundOnceEvenPastTheFirstPool)
{
    testsupport::LogCapture log;
    World world;
    CollisionDetector& detector = *world.GetCollisionDetector();
    const int count = 12000;
    for (int i = 0; i < count; ++i)
        world.AddThing(worldtest::MakeThing(i + 1, static_cast<float>(i % 100), 1000.0f + static_cast<float>(i % 7),
                                            ThingKind::Creature, Sphere | Collidable));
    detector.Rebuild();
    std::size_t held = 0;
    for (uint32_t band = 0; band < detector.GetBucketCount(); ++band)
        held += detector.BandThings(band).size();
    EXPECT_EQ(held, static_cast<std::size_t>(count)) << "each thing once in the table";
    const uint32_t inUse = CollisionDetector::GetPoolInUse();
    for (int round = 0; round < 3; ++round)
    {
        std::vector<GameThing*> found;
        ASSERT_TRUE(detector.CollectThingsInRadius(found, 50, 1003, 0, 500, false));
        EXPECT_EQ(found.size(), static_cast<std::size_t>(count)) << "round " << round;
    }
    EXPECT_TRUE(log.Contains("collision entries ran out")) << "a query's chain is longer than the first pool";
    EXPECT_EQ(CollisionDetector::GetPoolInUse(), inUse) << "query chains handed back";
    EXPECT_GE(CollisionDetector::GetPoolSize(), static_cast<uint32_t>(count));
}

TEST(CollisionDetector, ThePairWalkContactsEachPairOnceAndKeepsProjectileRules)
{
    World world;
    CollisionDetector& detector = *world.GetCollisionDetector();
    // Two active colliders touching, and a passive thing touching the first; the second straddles the
    // bands 0 and 1 so the first meets it in both of its own bands.
    auto a = MakeBall(5, {100, 250, 0}, 10, Sphere | ActiveCollider | Pushable);
    auto b = MakeBall(3, {100, 262, 0}, 10, Sphere | ActiveCollider | Pushable);
    auto wall = MakeBall(9, {82, 245, 0}, 10, Sphere);
    Ball* pa = a.get();
    Ball* pb = b.get();
    Ball* pw = wall.get();
    world.AddThing(a.release());
    world.AddThing(b.release());
    world.AddThing(wall.release());
    detector.Rebuild();
    detector.ResolveCollisions();
    EXPECT_EQ(pb->mContacts, std::vector<int32_t>{5}) << "once, on the turn of the smaller id";
    EXPECT_EQ(std::count(pa->mContacts.begin(), pa->mContacts.end(), 3), 1);
    EXPECT_EQ(pw->mContacts, std::vector<int32_t>{5});

    struct Case
    {
        const char* what;
        uint32_t otherBits;
        int32_t launcher;
        bool contact;
    };
    const Case cases[] = {{"its launcher", Sphere, 21, false},
                          {"another projectile", Sphere | ProjectileRules, 0, false},
                          {"a thing touched without push", Sphere | ContactNoPush, 0, false},
                          {"anything else", Sphere, 0, true}};
    for (const Case& c : cases)
    {
        World arena;
        class Shot : public Ball
        {
        public:
            int32_t GetShooterId() const override { return mLauncher; }
            int32_t mLauncher = 0;
        };
        auto shot = std::make_unique<Shot>();
        shot->GameThing::s.mId = 20;
        shot->GameThing::s.mCollisionType = Sphere | Collidable | ActiveCollider | ProjectileRules;
        shot->GameThing::s.mCollisionRadius = 5;
        shot->mLauncher = c.launcher;
        shot->SetPosition({500, 500, 0});
        auto target = MakeBall(21, {505, 500, 0}, 5, c.otherBits);
        Shot* ps = shot.get();
        arena.AddThing(shot.release());
        arena.AddThing(target.release());
        arena.GetCollisionDetector()->Rebuild();
        arena.GetCollisionDetector()->ResolveCollisions();
        EXPECT_EQ(!ps->mContacts.empty(), c.contact) << c.what;
    }
}

// The pair walk finds its partners through each band's things sorted by x: touching pairs across a
// cell of x, left of the map, past the sort key's range, and far apart at the same x are all judged
// by where they are.
TEST(CollisionDetector, ThePairWalkFindsTouchingThingsWhereverTheyLieAlongX)
{
    struct Case
    {
        const char* what;
        float x1, y1, x2, y2;
        bool contact;
    };
    const Case cases[] = {
        {"across the edge of a cell", 250.0f, 300.0f, 262.0f, 300.0f, true},
        {"at the same whole unit", 500.2f, 300.0f, 500.7f, 315.0f, true},
        {"left of the map", -8.0f, 300.0f, 4.0f, 300.0f, true},
        {"past the last key", 65530.0f, 300.0f, 65545.0f, 300.0f, true},
        {"same x, far apart in y", 700.0f, 260.0f, 700.0f, 500.0f, false},
        {"same y, far apart in x", 700.0f, 300.0f, 1200.0f, 300.0f, false},
    };
    for (const Case& c : cases)
    {
        World world;
        // Crowd the band with bystanders between the two, so only the sort brings them together.
        for (int i = 0; i < 40; ++i)
            world.AddThing(MakeBall(100 + i, {2000.0f + 30.0f * static_cast<float>(i), 300.0f, 0}, 10, Sphere).release());
        auto a = MakeBall(1, {c.x1, c.y1, 0}, 10, Sphere | ActiveCollider | Pushable);
        auto b = MakeBall(2, {c.x2, c.y2, 0}, 10, Sphere | Pushable);
        Ball* pa = a.get();
        Ball* pb = b.get();
        world.AddThing(a.release());
        world.AddThing(b.release());
        CollisionDetector& detector = *world.GetCollisionDetector();
        detector.Rebuild();
        detector.ResolveCollisions();
        EXPECT_EQ(pa->mContacts, c.contact ? std::vector<int32_t>{2} : std::vector<int32_t>{}) << c.what;
        EXPECT_EQ(pb->mContacts, c.contact ? std::vector<int32_t>{1} : std::vector<int32_t>{}) << c.what;
    }
}

TEST(CollisionDetector, AThingBelowTheGroundHearsOfItEveryTick)
{
    thingtest::PlaneGround ground;
    ground.mHeight = 50.0f;
    thingtest::ScopedGround scoped(&ground);
    World world;
    auto low = MakeBall(1, {100, 100, 10}, 5, Sphere | ActiveCollider | GroundCheck);
    auto high = MakeBall(2, {300, 100, 60}, 5, Sphere | ActiveCollider | GroundCheck);
    Ball* pl = low.get();
    Ball* ph = high.get();
    world.AddThing(low.release());
    world.AddThing(high.release());
    for (int tick = 0; tick < 3; ++tick)
    {
        world.GetCollisionDetector()->Rebuild();
        world.GetCollisionDetector()->ResolveCollisions();
    }
    EXPECT_EQ(pl->mContacts, (std::vector<int32_t>{0, 0, 0}));
    EXPECT_TRUE(ph->mContacts.empty());
}

// A thing that moved after the rebuild is met where it stands at the pair walk, however fast it came.
TEST(CollisionDetector, ThePairWalkMeetsAThingWhereItStandsNowNotWhereItStoodAtTheRebuild)
{
    World world;
    auto a = MakeCreature(1, {100, 300, 0}, 10);
    auto b = MakeCreature(2, {400, 300, 0}, 10);
    Ball* pa = a.get();
    Ball* pb = b.get();
    world.AddThing(a.release());
    world.AddThing(b.release());
    CollisionDetector& detector = *world.GetCollisionDetector();
    detector.Rebuild();
    pb->SetPosition({115, 300, 0});
    detector.ResolveCollisions();
    EXPECT_EQ(pa->mContacts, std::vector<int32_t>{2});
    EXPECT_EQ(pb->mContacts, std::vector<int32_t>{1});
}

// The pair walk keeps room for a band's every thing: a band that was nearly empty at the last walk and is
// packed at this one has each touching pair met once, from both sides.
TEST(CollisionDetector, APackedBandAfterAnEmptyOneHasEveryTouchingPairMetOnce)
{
    World world;
    CollisionDetector& detector = *world.GetCollisionDetector();
    std::vector<Ball*> row;
    const auto add = [&](float x)
    {
        auto creature = MakeCreature(static_cast<int32_t>(row.size()) + 1, {x, 300, 0}, 10);
        row.push_back(creature.get());
        world.AddThing(creature.release());
    };
    add(100);
    detector.Rebuild();
    detector.ResolveCollisions();
    // A row of 300, each 18 from the next: neighbours overlap, the next but one is beyond reach.
    for (int i = 1; i < 300; ++i)
        add(100.0f + 18.0f * static_cast<float>(i));
    detector.Rebuild();
    detector.ResolveCollisions();
    for (size_t i = 0; i < row.size(); ++i)
    {
        std::vector<int32_t> contacts = row[i]->mContacts;
        std::sort(contacts.begin(), contacts.end());
        std::vector<int32_t> neighbours;
        if (i > 0)
            neighbours.push_back(static_cast<int32_t>(i));
        if (i + 1 < row.size())
            neighbours.push_back(static_cast<int32_t>(i) + 2);
        EXPECT_EQ(contacts, neighbours) << "creature " << i + 1;
    }
}

// Creatures crowded round a building: what the pair walk looks at per creature stays near the handful
// that can touch it, however many stand in the crowd; the building's reach does not widen it.
TEST(CollisionDetector, ACrowdsCandidatesPerThingStayFlatAsItGrows)
{
    double perThing[2] = {};
    const int sides[2] = {8, 24};
    for (int c = 0; c < 2; ++c)
    {
        World world;
        world.AddThing(MakeBall(1, {2000, 2000, 0}, 60, Cylinder).release());
        const int side = sides[c];
        int32_t id = 2;
        // Touching neighbours, 24 apart, round the building.
        for (int row = 0; row < side; ++row)
            for (int col = 0; col < side; ++col)
            {
                const float x = 2000.0f + 24.0f * static_cast<float>(col - side / 2) + 100.0f;
                const float y = 2000.0f + 24.0f * static_cast<float>(row - side / 2);
                world.AddThing(MakeCreature(id++, {x, y, 0}, 12).release());
            }
        CollisionDetector& detector = *world.GetCollisionDetector();
        detector.Rebuild();
        const uint64_t before = detector.GetCandidatesVisited();
        detector.ResolveCollisions();
        perThing[c] = static_cast<double>(detector.GetCandidatesVisited() - before) / (side * side);
    }
    EXPECT_LE(perThing[0], 20.0) << "a crowd of 64";
    EXPECT_LE(perThing[1], 20.0) << "a crowd of 576";
    EXPECT_LE(perThing[1], 1.5 * perThing[0]);
}

// Crowds of every size up to a few groups of the search's width, straddling two bands, with small and large
// things, active and passive ones and ids in no order: every touching pair with an active collider in it is
// met once from each side, and no other.
TEST(CollisionDetector, EveryTouchingPairOfARandomCrowdIsMetOnceFromEachSide)
{
    uint32_t seed = 7;
    const auto next = [&seed](float low, float high)
    {
        seed = seed * 1664525u + 1013904223u;
        return low + (high - low) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int size : {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 16, 31, 64})
    {
        World world;
        std::vector<Ball*> crowd;
        for (int i = 0; i < size; ++i)
        {
            const float radius = i % 5 == 4 ? next(40.0f, 70.0f) : next(4.0f, 30.0f);
            // Things that touch without pushing stay where they stand, for the reference below.
            const uint32_t bits = Sphere | ContactNoPush | (next(0.0f, 1.0f) < 0.6f ? ActiveCollider : 0u);
            const Vector3 at(next(1000.0f, 1000.0f + 12.0f * static_cast<float>(size)), next(200.0f, 320.0f), 0);
            auto ball = MakeBall(1 + (i * 37) % 101, at, radius, bits);
            crowd.push_back(ball.get());
            world.AddThing(ball.release());
        }
        CollisionDetector& detector = *world.GetCollisionDetector();
        detector.Rebuild();
        detector.ResolveCollisions();
        for (const Ball* a : crowd)
        {
            std::vector<int32_t> expected;
            for (Ball* b : crowd)
            {
                Vector3 normal;
                float depth = 0.0f;
                const uint32_t bits = a->GameThing::s.mCollisionType | b->GameThing::s.mCollisionType;
                if (a != b && (bits & ActiveCollider) != 0 &&
                    ContactTest(const_cast<Ball*>(a), b, normal, depth) && depth > 0.0f)
                    expected.push_back(b->GetId());
            }
            std::vector<int32_t> heard = a->mContacts;
            std::sort(expected.begin(), expected.end());
            std::sort(heard.begin(), heard.end());
            EXPECT_EQ(heard, expected) << "a crowd of " << size << ", thing " << a->GetId();
        }
    }
}

// Creatures that press together part in the ground plane, whatever their heights: a crowd dropped on
// one spot spreads until no two overlap by more than a little, rather than staying piled up.
TEST(CollisionDetector, ACrowdOnOneSpotPushesApartInTheGroundPlane)
{
    World world;
    std::vector<Ball*> crowd;
    for (int i = 0; i < 40; ++i)
    {
        const float radius = 12.0f + 2.0f * static_cast<float>(i % 4);
        // Within a unit of one spot, standing at different heights (a slope, or their sizes).
        const Vector3 at(1000.0f + 0.02f * static_cast<float>(i % 7), 1000.0f + 0.03f * static_cast<float>(i % 5),
                         3.0f * static_cast<float>(i % 6));
        auto ball = MakeCreature(i + 1, at, radius);
        crowd.push_back(ball.get());
        world.AddThing(ball.release());
    }
    CollisionDetector& detector = *world.GetCollisionDetector();
    for (int tick = 0; tick < 200; ++tick)
    {
        detector.Rebuild();
        detector.ResolveCollisions();
        // The ground takes each back to its height.
        for (size_t i = 0; i < crowd.size(); ++i)
        {
            const Vector3 p = crowd[i]->GetPosition();
            crowd[i]->SetPosition({p.x, p.y, 3.0f * static_cast<float>(i % 6)});
        }
    }
    int overlapping = 0;
    float widest = 0.0f;
    for (size_t a = 0; a < crowd.size(); ++a)
    {
        const Vector3 pa = crowd[a]->GetPosition();
        widest = std::max(widest, std::hypot(pa.x - 1000.0f, pa.y - 1000.0f));
        for (size_t b = a + 1; b < crowd.size(); ++b)
        {
            const Vector3 pb = crowd[b]->GetPosition();
            const float apart = std::hypot(pa.x - pb.x, pa.y - pb.y);
            const float touching = crowd[a]->GetCollisionRadius() + crowd[b]->GetCollisionRadius();
            overlapping += apart < touching - 0.25f * std::min(crowd[a]->GetCollisionRadius(),
                                                              crowd[b]->GetCollisionRadius())
                               ? 1
                               : 0;
        }
    }
    EXPECT_EQ(overlapping, 0);
    EXPECT_GT(widest, 50.0f) << "spread out";
    EXPECT_LT(widest, 400.0f) << "not scattered";
}

// A world and a query's chain that static owners let go of at exit (as the game's own object does) end
// cleanly: the chain, made before the pool was first used, still goes back to it, which outlives every owner.
TEST(CollisionDetectorDeathTest, AWorldAndAQuerysChainHeldTillExitGoCleanly)
{
    EXPECT_EXIT(
        {
            static ChainHead chain;
            static std::unique_ptr<World> held;
            held = std::make_unique<World>();
            for (int i = 0; i < 20000; ++i)
                held->AddThing(MakeBall(i + 1, {100.0f + static_cast<float>(i), 300.0f, 0}, 10, Sphere).release());
            held->GetCollisionDetector()->Rebuild();
            held->GetCollisionDetector()->QueryCircle(chain.mHead, 150.0f, 300.0f, 0.0f, 100.0f);
            std::exit(chain.mHead != CollisionDetector::kEnd ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
