// The effect things in a world: their records and states, the looks they build, what the detail factor
// scales, and the faults mended (pools set up again, partner sprays, gore out of range, one-shot spawners).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <sstream>

#include "core/Buffer.h"
#include "server/FakeServer.h"
#include "tests/things/EffectsFixture.h"
#include "things/Creature.h"
#include "things/DyingThing.h"
#include "things/GoreEffects.h"
#include "things/ProjectileKinds.h"
#include "things/SceneryKinds.h"
#include "things/SprayEffects.h"
#include "world/ClassFactory.h"

namespace
{
using effectstest::EffectsTest;
constexpr float kPi = std::numbers::pi_v<float>;

// Sends a writing message and returns exactly the bytes the thing wrote, so two states can be
// compared as vectors.
std::vector<uint8_t> StateOf(GameThing& thing, uint32_t message)
{
    Buffer out(4096);
    thing.HandleMessage(message, &out, 0);
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetLength());
}

// Every template goes through two checks: its record must be read to the last byte, and a live
// thing's state must survive being written, read into a fresh thing and written again.
TEST_F(EffectsTest, EveryEffectAndShotIsMadeFromItsTemplateAndItsStatesRoundTrip)
{
    for (const tools::KstTemplate& effect : tools::DemoEffectTemplates())
    {
        SCOPED_TRACE(effect.name);
        std::unique_ptr<GameThing> made(CreateThingByName(effect.className.c_str()));
        ASSERT_NE(made, nullptr) << "the factory makes " << effect.className;
        std::istringstream record(effect.record, std::ios::binary);
        EXPECT_EQ(made->HandleMessage(ThingMsgReadRecord, &record, 0), 1);
        EXPECT_EQ(record.tellg(), static_cast<std::streamoff>(effect.record.size())) << "read whole";
        // A short record fails.
        std::istringstream shortRecord(effect.record.substr(0, effect.record.size() - 1), std::ios::binary);
        std::unique_ptr<GameThing> other(CreateThingByName(effect.className.c_str()));
        EXPECT_EQ(other->HandleMessage(ThingMsgReadRecord, &shortRecord, 0), 0);
        EXPECT_EQ(other->HandleMessage(ThingMsgReadRecord, nullptr, 0), 0) << "no file";

        // The state is taken from a spawned thing, since one fresh from the factory would hold
        // little beyond its defaults.
        GameThing* live = Spawn(effect.name.c_str(), 1, {300.0f, 400.0f, 0.0f});
        ASSERT_NE(live, nullptr);
        for (uint32_t write : {ThingMsgWriteState, ThingMsgSave})
        {
            const std::vector<uint8_t> bytes = StateOf(*live, write);
            std::unique_ptr<GameThing> copy(CreateThingByName(effect.className.c_str()));
            Buffer in(4096);
            in.Write(static_cast<uint16_t>(bytes.size()), bytes.data());
            in.Rewind();
            // Each reading message is numbered one above its writing message, so write + 1 serves
            // both the state and the save. Renumbering either pair breaks this loop.
            copy->HandleMessage(write + 1, &in, 0);
            EXPECT_EQ(in.GetLength(), bytes.size()) << "message " << write << " read whole";
            // Writing the copy out again catches a field that was read, so the length is right,
            // but then dropped or stored in the wrong place.
            EXPECT_EQ(StateOf(*copy, write), bytes);
        }
    }
}

TEST_F(EffectsTest, AnEffectTakesNoDamageAndWritesAZeroByteForNoSound)
{
    auto* blast = SpawnLocal<Explosion1>("Explosion1");
    ASSERT_NE(blast, nullptr);
    // The payload packs the amount above the low byte: 1000000 shifted up by 8, with 9 in the low
    // 8 bits.
    EXPECT_EQ(blast->HandleMessage(ThingMsgDamage, ThingPayload((1000000 << 8) | 9), 0), 0);
    EXPECT_TRUE(blast->IsActive());
    // Four different bytes show the order in the state: the lowest, 0x04, comes first and 0x01
    // fourth. The sound name follows directly, so byte 4 is its terminator or first letter.
    blast->mEffectWord = 0x01020304;
    const std::vector<uint8_t> state = StateOf(*blast, ThingMsgWriteState);
    ASSERT_GE(state.size(), 5u);
    EXPECT_EQ(state[0], 0x04);
    EXPECT_EQ(state[3], 0x01);
    EXPECT_EQ(state[4], 0) << "no sound name follows";
    EXPECT_NE(blast->mViewFlags & SpecialFx::kFlagBit, 0u) << "drawn by the late pass";
}

TEST_F(EffectsTest, ACreaturesBlastEndsInItsColourAndTheAnimaBurstPulsesOnlyItsDeadSparks)
{
    Explosion1* blast = SpawnExplosion(Vector3(100.0f, 100.0f, 0.0f), 1, 0.5f);
    ASSERT_NE(blast, nullptr);
    EXPECT_EQ(blast->mTexture, String("blue_blast_anim")) << "128 loaded the fire first";
    EXPECT_EQ(blast->mSprite.GetFrameCount(), 9);

    // Set before the burst is made, because the pool is sized from the factor at set-up.
    gEffectsDensity = 0.1f;
    auto* burst = SpawnLocal<AnimaBurst>("AnimaBurst");
    ASSERT_NE(burst, nullptr);
    burst->Setup(1);
    EXPECT_EQ(burst->mFountain.GetCount(), 7) << "int(0.1 × 70)";
    EXPECT_EQ(burst->mFountain.GetLiveCount(), 0) << "rate 0: nothing until a burst";
    const int loads = burst->mLoads;
    burst->Burst(1);
    EXPECT_EQ(burst->mLoads, loads) << "the same colour reloads nothing";
    EXPECT_EQ(burst->mFountain.GetLiveCount(), 7);
    Tick(*burst, 0.3f);
    burst->Burst(1);
    EXPECT_EQ(burst->mFountain.GetLiveCount(), 7) << "a second burst within half a second sends none anew";
    // The first sparks are now 0.6 seconds old. Had the second burst renewed them they would be
    // 0.3 seconds old and still alive, as the earlier tick showed, so a count of zero proves it
    // did nothing.
    Tick(*burst, 0.3f);
    EXPECT_EQ(burst->mFountain.GetLiveCount(), 0);
    burst->Burst(2);
    EXPECT_EQ(burst->mLoads, loads + 1);
    EXPECT_EQ(burst->mColour, 2);
}

TEST_F(EffectsTest, ImpactExplosionsBuildTheirLookOnPlacementOnly)
{
    // Made by the factory and never added to the world, so it receives only the messages sent here
    // and each one's effect can be seen alone.
    std::unique_ptr<GameThing> made(CreateThingByName("Lightning2Explosion"));
    auto* flash = dynamic_cast<Lightning2Explosion*>(made.get());
    ASSERT_NE(flash, nullptr);
    flash->HandleMessage(ThingMsgBeginPlay, nullptr, 0);
    EXPECT_FALSE(flash->IsBuilt()) << "129 alone builds nothing";
    flash->HandleMessage(ThingMsgArrived, nullptr, 0);
    EXPECT_TRUE(flash->IsBuilt());
    EXPECT_EQ(flash->GetFountain().GetCount(), 10);
    EXPECT_EQ(flash->GetFountain().GetLiveCount(), 10);
    // This is 2000 times 9.81, far stronger than the pull on the energy ball's particles below.
    EXPECT_FLOAT_EQ(flash->GetFountain().GetAcceleration().z, -19620.0f);

    auto* ball = SpawnLocal<EnergyBallExplosion>("EnergyBallExplosion");
    ASSERT_NE(ball, nullptr);
    // Two half-second ticks bring the age to one second, where the pull is exactly 9.81 downward.
    Tick(*ball, 0.5f);
    Tick(*ball, 0.5f);
    EXPECT_NEAR(ball->GetFountain().GetAcceleration().z, -9.81f, 1e-4f) << "the fall grows with the age";
}

// Counts and lifetimes follow the detail factor: at the lowest setting every kind makes fewer particles.
TEST_F(EffectsTest, TheLowestDetailMakesFewerParticles)
{
    // Adds up the pool sizes of six kinds at one detail factor. The factor is set before anything
    // is spawned because the missile has no set-up call here: its cones are sized by the time
    // SpawnLocal returns.
    const auto particles = [this](float factor)
    {
        gEffectsDensity = factor;
        int total = 0;
        auto* spray = SpawnLocal<FountainSpray>("FountainSpray");
        spray->Start(0);
        total += spray->mFountain.GetCount();
        auto* debris = SpawnLocal<Debris>("Debris");
        debris->Start();
        total += debris->mFountain.GetCount();
        auto* zots = SpawnLocal<Zots>("Zots");
        zots->Setup(2);
        total += zots->mStream.GetCount();
        // Set-up 2 gives six cones, so at the lowest factor they add 6 × 5 = 30.
        for (int i = 0; i < zots->mConeCount; ++i)
            total += zots->mCones[i].GetCount();
        auto* bits = SpawnLocal<BloodyBits>("BloodyBits");
        bits->Start(0, 1, 0.0f);
        total += bits->mFountain.GetCount();
        auto* burst = SpawnLocal<AnimaBurst>("AnimaBurst");
        burst->Setup(0);
        total += burst->mFountain.GetCount();
        auto* missile = SpawnLocal<Missile>("Missile");
        total += missile->mCones[0].GetCount() + missile->mCones[1].GetCount();
        return total;
    };
    const int lowest = particles(0.1f);
    const int highest = particles(1.0f);
    // 15 + 10 + (15 + 6 × 5) + 1 + 7 + (20 + 40) at the lowest; ten times as many at the highest.
    EXPECT_EQ(lowest, 15 + 10 + 15 + 30 + 1 + 7 + 60);
    // The droplets go from 1 to 12, not 10, because 0.1 × 12 = 1.2 comes down to a whole 1. The
    // totals are therefore 138 and 1382.
    EXPECT_EQ(highest, 150 + 100 + 150 + 300 + 12 + 70 + 600);
}

TEST_F(EffectsTest, ZotsSetUpAgainKeepTheirPoolsAndCounts)
{
    auto* zots = Spawn<Zots>("Zots");
    ASSERT_NE(zots, nullptr);
    zots->Setup(2);
    EXPECT_EQ(zots->mConeCount, 6);
    EXPECT_EQ(zots->mStreamSpeed, 150.0f);
    EXPECT_EQ(zots->mMainColour, 0);
    EXPECT_EQ(zots->mStreamColour, 3);
    // One second of running, so the second set-up below meets pools with particles in flight.
    for (int i = 0; i < 20; ++i)
        Tick(*zots, 0.05f);
    // A joining machine's arrival runs the set-up again over a running one.
    zots->HandleMessage(ThingMsgArrived, nullptr, 0);
    // The pool keeps its 150 places and the live count is back to 10, so neither adds up from one
    // set-up to the next.
    EXPECT_EQ(zots->mStream.GetCount(), 150);
    EXPECT_EQ(zots->mStream.GetLiveCount(), 10);
    // Ten more seconds give a wrong live count time to drift past the pool's size or below zero.
    for (int i = 0; i < 200; ++i)
        Tick(*zots, 0.05f);
    EXPECT_LE(zots->mStream.GetLiveCount(), zots->mStream.GetCount());
    EXPECT_GE(zots->mStream.GetLiveCount(), 0);
}

TEST_F(EffectsTest, AKindFourChimneyHasAPartnerThatLeavesWithIt)
{
    auto* spray = SpawnLocal<FountainSpray>("FountainSpray");
    ASSERT_NE(spray, nullptr);
    // Kind 4 spawns a second spray of kind 6. That one has no partner of its own, so the chain
    // ends there.
    spray->Prepare(4);
    ASSERT_NE(spray->mPartnerId, 0);
    auto* partner = dynamic_cast<FountainSpray*>(mWorld.FindThing(spray->mPartnerId));
    ASSERT_NE(partner, nullptr);
    EXPECT_EQ(partner->mSmokeKind, 6);
    EXPECT_EQ(partner->mPartnerId, 0);
    // The id is copied while the partner exists, since the pointer must not be used once the
    // removed things are deleted.
    const int32_t partnerId = partner->GetId();
    RemoveObject(0, static_cast<uint32_t>(spray->GetId()));
    mWorld.DeleteRemovedThings(true);
    EXPECT_TRUE(Gone(partnerId));
}

TEST_F(EffectsTest, DebrisStoppedLetsItsSmokeFadeOverItsLife)
{
    auto* debris = SpawnLocal<Debris>("Debris");
    debris->Start();
    for (int i = 0; i < 10; ++i)
        Tick(*debris, 0.1f);
    const int live = debris->mFountain.GetLiveCount();
    ASSERT_GT(live, 0);
    debris->Stop();
    Tick(*debris, 0.1f);
    EXPECT_GT(debris->mFountain.GetLiveCount(), 0) << "not cut off";
    // After Stop no new smoke may appear, so the count can only stay level or fall.
    EXPECT_LE(debris->mFountain.GetLiveCount(), live);
    // Three more seconds make 3.1 since Stop, just past the longest life of a puff sent out right
    // before it.
    for (int i = 0; i < 30; ++i)
        Tick(*debris, 0.1f);
    EXPECT_EQ(debris->mFountain.GetLiveCount(), 0) << "gone within its 3-second life";
}

TEST_F(EffectsTest, GibsFanOutBounceAndStopAndTheirColourIsHeldInRange)
{
    // Below 0.5 the launch drops one chunk, so the five asked for become four.
    gEffectsDensity = 0.3f;
    auto* gibs = SpawnLocal<Gibs>("Gibs", {500.0f, 500.0f, 50.0f});
    ASSERT_NE(gibs, nullptr);
    gibs->Launch(1, 5, 30.0f);
    ASSERT_EQ(gibs->mChunkCount, 4) << "one fewer below a factor of 0.5";
    for (int i = 0; i < 4; ++i)
    {
        const Vector3& v = gibs->mChunks[i].velocity;
        EXPECT_NEAR(std::hypot(v.x, v.y), 70.0f, 1e-3f);
        EXPECT_EQ(v.z, 140.0f);
    }
    // Fanned about 90 degrees apart (each turned by up to 20 degrees more).
    for (int i = 0; i + 1 < 4; ++i)
    {
        const Vector3& a = gibs->mChunks[i].velocity;
        const Vector3& b = gibs->mChunks[i + 1].velocity;
        // The arguments are x then y, so the angle is measured from the y axis. Only the
        // difference between neighbours matters.
        float turn = std::atan2(b.x, b.y) - std::atan2(a.x, a.y);
        // Wraps the difference into -180 to 180 degrees. Going from 170 to -100 gives -270, which
        // becomes the real turn of 90.
        turn = std::remainder(turn, 2.0f * kPi);
        // The allowance is 20 degrees, the most by which the extra turns of two neighbours can
        // differ, so 70 to 110 degrees passes.
        EXPECT_NEAR(std::fabs(turn), kPi / 2.0f, kPi / 9.0f + 1e-3f);
    }
    // A bounce at -100 leaves 57.2 upward.
    Gibs::Chunk& chunk = gibs->mChunks[0];
    chunk.position = Vector3(500.0f, 500.0f, 0.05f);
    // The step adds its own gravity, 9.81 × 40 × 0.001 = 0.39, so the chunk starts at -99.61 to
    // meet the ground at -100. From a height of 0.05 it falls about 0.1 and lands within this one
    // step.
    chunk.velocity = Vector3(0.0f, 0.0f, -100.0f + 9.81f * 40.0f * 0.001f);
    gibs->Step(0.001f);
    EXPECT_NEAR(chunk.velocity.z, 57.2f, 0.05f);
    EXPECT_TRUE(chunk.active);
    EXPECT_GT(gibs->mBloodSpawned, 0) << "blood where it lands";
    // A bounce that leaves less than 35 stops it.
    chunk.position.z = 0.1f;
    // From 0.1 up, a fall at 40 for 0.01 seconds covers 0.4, so it lands in this step, too slowly
    // to bounce on.
    chunk.velocity = Vector3(0.0f, 0.0f, -40.0f);
    gibs->Step(0.01f);
    EXPECT_FALSE(chunk.active);
    // A chunk stops at its own eighth bounce however high it still bounces.
    Gibs::Chunk& high = gibs->mChunks[1];
    // Seven bounces are already counted, so the next landing is the eighth. The speed of 300 rules
    // out a stop for being slow.
    high.bounces = 7;
    high.position.z = 0.1f;
    high.velocity = Vector3(0.0f, 0.0f, -300.0f);
    gibs->Step(0.01f);
    EXPECT_FALSE(high.active);
    // Chunk 2 left upward at 140 and the three steps add up to only 0.021 seconds, so it has not
    // landed yet. A count shared between chunks would show here.
    EXPECT_EQ(gibs->mChunks[2].bounces, 0) << "the others count their own";

    // Out-of-range colours and counts from records are held to the table.
    auto* odd = SpawnLocal<Gibs>("Gibs");
    // Colours are held to 0 to 3 and counts to 1 to kMaxChunks. The factor is still 0.3, so the
    // limits also hold when a chunk is dropped for low detail.
    odd->Launch(9, 40, 10.0f);
    EXPECT_EQ(odd->mColour, 3);
    EXPECT_EQ(odd->mChunkCount, Gibs::kMaxChunks);
    odd->Launch(-3, 0, 10.0f);
    EXPECT_EQ(odd->mColour, 0);
    EXPECT_EQ(odd->mChunkCount, 1);
}

TEST_F(EffectsTest, BloodyBitsBurstOnceWithTheirDroplets)
{
    gEffectsDensity = 0.1f;
    auto* bits = SpawnLocal<BloodyBits>("BloodyBits", {200.0f, 200.0f, 0.0f});
    // The last argument is the height the burst is placed at, and the second ends up in
    // mSplatFlag.
    bits->Start(2, 1, 12.0f);
    EXPECT_EQ(bits->GetPosition().z, 12.0f);
    EXPECT_EQ(bits->mFountain.GetCount(), 1);
    EXPECT_EQ(bits->mFountain.GetLiveCount(), 1) << "int(0.1 × 10) = 1 droplet";
    EXPECT_EQ(bits->mSplatFlag, 1);
    Tick(*bits, 0.5f);
    EXPECT_EQ(bits->mFountain.GetLiveCount(), 1) << "a single burst, never refilled";
    // At 1.1 seconds the droplet's life is over, and the fountain switches itself off instead of
    // sending another.
    Tick(*bits, 0.6f);
    EXPECT_FALSE(bits->mFountain.IsActive());
}

// A halo follows its creature, rebuilds its sparks when the creature grows or changes hands (its pool
// replaced, not grown), and leaves once the creature is gone.
TEST_F(EffectsTest, AHaloFollowsRebuildsAndLeavesWithItsTarget)
{
    auto* unit = Spawn<Creature>("AAA", 2, {600.0f, 600.0f, 0.0f});
    ASSERT_NE(unit, nullptr);
    auto* halo = SpawnLocal<Halo>("Halo");
    halo->Setup(2, unit->GetId(), 1);
    EXPECT_EQ(halo->mSparks->GetCount(), 10);
    // Counting rebuilds separates a tick that only follows the creature from one that makes the
    // sparks anew; the pool's size is 10 either way.
    const int rebuilds = halo->mRebuilds;
    Tick(*halo, 0.1f);
    EXPECT_EQ(halo->GetPosition().x, 600.0f);
    EXPECT_EQ(halo->mRebuilds, rebuilds) << "nothing changed";
    unit->SetScale(Vector3(2.0f, 2.0f, 2.0f));
    Tick(*halo, 0.1f);
    EXPECT_EQ(halo->mRebuilds, rebuilds + 1);
    EXPECT_EQ(halo->mSparks->GetCount(), 10);
    EXPECT_LE(halo->mSparks->GetLiveCount(), 10);

    auto* lord = SpawnLocal<Halo>("Halo");
    // The third argument is the ring's style. A tick must not replace the 2 given here with a
    // style worked out from the creature.
    lord->Setup(2, unit->GetId(), 2);
    Tick(*lord, 0.1f);
    EXPECT_EQ(lord->mStyle, 2) << "the ring a halo was given is kept";

    const int32_t haloId = halo->GetId();
    RemoveObject(0, static_cast<uint32_t>(unit->GetId()));
    mWorld.DeleteRemovedThings(true);
    // The halo notices the loss only in its own tick, when its target can no longer be found. The
    // check after it uses the saved id, as the halo may be gone by then.
    Tick(*halo, 0.1f);
    EXPECT_TRUE(Gone(haloId));
}

// A creature this machine has already set up that arrives again (a joining machine given the host's
// state of a unit its own map load made) keeps its one halo; once the halo is gone it gets a new one.
TEST_F(EffectsTest, ACreatureThatArrivesAgainKeepsItsOneHalo)
{
    auto* unit = Spawn<Creature>("AAA", 2, {600.0f, 600.0f, 0.0f});
    ASSERT_NE(unit, nullptr);
    // The spawn has already given the creature its halo, so the arrivals below are repeats.
    ASSERT_EQ(CountNamed("Halo"), 1);
    unit->HandleMessage(ThingMsgArrived, nullptr, 0);
    unit->HandleMessage(ThingMsgArrived, nullptr, 0);
    EXPECT_EQ(CountNamed("Halo"), 1);
    for (const GameThing* thing : mWorld.GetThingTable())
        if (const auto* halo = dynamic_cast<const Halo*>(thing))
        {
            EXPECT_EQ(halo->mTargetId, unit->GetId());
            // Removal only marks the halo here; it is deleted after the walk over the table has
            // ended.
            RemoveObject(0, static_cast<uint32_t>(halo->GetId()));
        }
    mWorld.DeleteRemovedThings(true);
    ASSERT_EQ(CountNamed("Halo"), 0);
    unit->HandleMessage(ThingMsgArrived, nullptr, 0);
    EXPECT_EQ(CountNamed("Halo"), 1);
}

TEST_F(EffectsTest, ADyingBodyShrinksAndSpreadsOverItsLife)
{
    auto* body = SpawnLocal<DyingThing>("DyingBody");
    ASSERT_NE(body, nullptr);
    body->mStartLife = 10.0f;
    body->mStartScale = Vector3(2.0f, 3.0f, 4.0f);
    body->mbDyingMotion = 0;
    body->mbShrinks = 1;
    // GameThing and VObject each have a member called s, and the qualifier picks which one: the
    // duration is in the first, the scale in the second.
    body->GameThing::s.mDuration = 5.0f;
    body->ShrinkStep();
    // With 5 of 10 seconds left, the height falls to half, 4 × 0.5 = 2, while the width and depth
    // spread by a quarter: 2 × 1.25 = 2.5 and 3 × 1.25 = 3.75.
    EXPECT_NEAR(body->VObject::s.mScale.x, 2.5f, 1e-5f);
    EXPECT_NEAR(body->VObject::s.mScale.y, 3.75f, 1e-5f);
    EXPECT_NEAR(body->VObject::s.mScale.z, 2.0f, 1e-5f);
    // While the death motion plays the life is held.
    body->mbDyingMotion = 1;
    body->GameThing::s.mDuration = 3.0f;
    body->ShrinkStep();
    // The duration returns to the full start life on each step, so the shrinking begins only once
    // the motion has ended.
    EXPECT_EQ(body->GameThing::s.mDuration, 10.0f);
    // A start life of 0 shrinks nothing.
    body->mbDyingMotion = 0;
    // The remaining share is the duration over the start life, so zero must be caught before the
    // division. The height stays at the 2 it had.
    body->mStartLife = 0.0f;
    body->ShrinkStep();
    EXPECT_NEAR(body->VObject::s.mScale.z, 2.0f, 1e-5f);
}

TEST_F(EffectsTest, ADeadCreatureLeavesItsBodyAndACrystalOfItsAnima)
{
    auto* unit = Spawn<Creature>("AAA", 2, {700.0f, 700.0f, 0.0f});
    ASSERT_NE(unit, nullptr);
    // Read before the kill, while the creature is still there to ask.
    const int32_t yield = static_cast<int32_t>(unit->GetAnimaYield());
    ASSERT_GT(yield, 0);
    PostThingMessage(unit, ThingMsgDamage, Creature::kKillWord, 0);
    EXPECT_EQ(CountNamed("DyingBody"), 1);
    int crystals = 0;
    for (GameThing* thing : mWorld.GetThingTable())
        if (auto* crystal = dynamic_cast<AnimaCrystal*>(thing); crystal && crystal->IsActive())
        {
            ++crystals;
            EXPECT_EQ(crystal->mAmount, yield) << "the creature's worth, not the template's";
        }
    EXPECT_EQ(crystals, 1) << "a body without a death motion leaves its crystal at once";
    EXPECT_GE(CountNamed("BloodyBits"), 1);
}

TEST_F(EffectsTest, TheRandomThingPicksByItsCumulativeChances)
{
    RandomThing roll;
    roll.mChances[0] = 0.2f;
    roll.mChances[1] = 0.3f;
    roll.mChances[2] = 0.1f;
    struct Case
    {
        float u;
        int32_t pick;
    };
    // The chances add up to 0.2, 0.5 and 0.6, and the first sum above u wins: 0.45 passes 0.2 but
    // not 0.5, so it picks 1. From 0.6 on nothing is picked, the bound itself included.
    for (const Case& c : {Case{0.7f, -1}, Case{0.45f, 1}, Case{0.1f, 0}, Case{0.55f, 2}, Case{0.6f, -1}})
        EXPECT_EQ(roll.Pick(c.u), c.pick) << c.u;

    RandomThing* made = dynamic_cast<RandomThing*>(CreateThingByName("RandomThing"));
    ASSERT_NE(made, nullptr);
    made->mNames[1] = "GreenCrystal";
    made->mChances[0] = 0.2f;
    made->mChances[1] = 0.3f;
    // AddThing is called directly, without the server's spawn, so the test supplies an id itself.
    // These ids must differ from those of other things in the world.
    made->s.mId = 5001;
    mWorld.AddThing(made);
    // Passing the roll in makes the outcome fixed: 0.45 falls in slot 1, the only one with a name.
    made->Roll(0.45f);
    ASSERT_NE(made->mMade, nullptr);
    EXPECT_EQ(made->mMade->mName, String("GreenCrystal"));
}

TEST_F(EffectsTest, ALauncherWithNothingToThrowMakesNothingAndLeaves)
{
    auto* launcher = dynamic_cast<ObjectLauncher*>(CreateThingByName("ObjectLauncher"));
    ASSERT_NE(launcher, nullptr);
    launcher->s.mId = 5002;
    mWorld.AddThing(launcher);
    // Kept because the launcher removes itself in the tick that finds nothing to throw.
    const int32_t id = launcher->GetId();
    Tick(*launcher, 0.05f);
    EXPECT_EQ(launcher->mMade, 0);
    EXPECT_TRUE(Gone(id));

    auto* thrower = dynamic_cast<ObjectLauncher*>(CreateThingByName("ObjectLauncher"));
    thrower->mNames[0] = "AAA";
    thrower->mCounts[0] = 3;
    thrower->s.mId = 5003;
    mWorld.AddThing(thrower);
    // Counted as a difference, so anything of that name already in the world does not matter.
    const int before = CountNamed("AAA");
    Tick(*thrower, 0.05f);
    EXPECT_EQ(thrower->mMade, 3);
    EXPECT_EQ(CountNamed("AAA"), before + 3);
    for (const GameThing* thing : mWorld.GetThingTable())
    {
        // Picks out the thrown things by their owner, since the launcher makes them for player 5.
        if (thing->mName == String("AAA") && thing->IsActive() && thing->GetPlayerId() == 5)
        {
            EXPECT_GE(thing->GetVelocity().z, 0.0f) << "thrown upward, for player 5";
        }
    }
}
}  // namespace

namespace
{
// A joining machine neither throws nor rolls: what the host makes arrives there as spawned things.
TEST_F(EffectsTest, LaunchersAndRandomThingsActOnlyWhereTheGameIsDecided)
{
    auto* launcher = dynamic_cast<ObjectLauncher*>(CreateThingByName("ObjectLauncher"));
    launcher->mNames[0] = "AAA";
    launcher->mCounts[0] = 3;
    launcher->s.mId = 5004;
    mWorld.AddThing(launcher);
    auto* roll = dynamic_cast<RandomThing*>(CreateThingByName("RandomThing"));
    roll->mNames[0] = "AAA";
    // A chance of 1 in the first slot leaves no roll that picks nothing, so the result does not
    // depend on the random source.
    roll->mChances[0] = 1.0f;
    roll->s.mId = 5005;
    mWorld.AddThing(roll);
    const int before = CountNamed("AAA");
    {
        FakeServer joining(&mWorld);
        GServer* host = gServer;
        gServer = &joining;
        Tick(*launcher, 0.05f);
        Tick(*roll, 0.05f);
        gServer = host;
    }
    EXPECT_EQ(launcher->mMade, 0);
    EXPECT_EQ(roll->mMade, nullptr);
    EXPECT_EQ(CountNamed("AAA"), before);
    // Where the game is decided they act once and leave.
    Tick(*roll, 0.05f);
    EXPECT_NE(roll->mMade, nullptr);
    EXPECT_TRUE(Gone(5005));
}
}  // namespace
