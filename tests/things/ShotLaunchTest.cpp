// A shot launched in a network game, as a joining machine hears of it: the spawn and a launch message
// of four words, never the shot's whole state; from the two the joining machine makes the host's shot.
// The host hosts on the loopback with a peer of the test's own joined; the peer's messages are then
// read by a joining machine's server over a world of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "core/Buffer.h"
#include "core/GameStateMachine.h"
#include "server/FakeServer.h"
#include "server/NetGlue.h"
#include "server/ThingUpdates.h"
#include "tests/support/LoopbackHosting.h"
#include "tests/support/NetTestSupport.h"
#include "tests/support/ServerTestContext.h"
#include "tests/things/EffectsFixture.h"
#include "tests/things/JoiningMachine.h"
#include "things/Creature.h"
#include "things/NetworkUpdates.h"
#include "things/Projectile.h"
#include "world/CollisionDetector.h"

namespace
{
using thingstest::JoiningMachine;
using Bytes = std::vector<uint8_t>;
using nettest::MessageField;

// The thing's network state as message 1 would carry it.
Bytes StateOf(GameThing& thing)
{
    Buffer out(4096);
    thing.HandleMessage(ThingMsgWriteState, &out, 0);
    return Bytes(out.data, out.data + out.GetLength());
}

// Where two states first differ (the shorter one's length when one begins the other), or -1.
int FirstDifference(const Bytes& a, const Bytes& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return static_cast<int>(i);
    return a.size() == b.size() ? -1 : static_cast<int>(n);
}

class ShotLaunch : public effectstest::EffectsTest
{
protected:
    void SetUp() override
    {
        // The templates find their impact things in the world the game runs, as a loaded scenario's do.
        mWorld.SendAfterLoad(ThingMsgAfterLoad, nullptr, 0);
        ASSERT_TRUE(testsupport::HostWithOneJoiner(mMachine, mServer.Get(), mPeer));
    }
    void TearDown() override { testsupport::EndHosting(mPeer); }

    bool PeerHears(const std::function<bool()>& done) { return testsupport::PeerHears(mPeer, done); }

    // The messages of the type the peer heard about the thing (its id the first field).
    std::vector<Bytes> About(uint8_t type, const GameThing& thing) const
    {
        std::vector<Bytes> found;
        for (const Bytes& message : mPeer.mMessages)
            if (!message.empty() && message[0] == type && MessageField<int32_t>(message, 1) == thing.GetId())
                found.push_back(message);
        return found;
    }

    GameStateMachine mMachine;
    nettest::GamePeer mPeer;
    // A joining machine's world; it goes after the network, as a game's world does.
    World mJoined;
};

// A joining machine's world with every template, where launches are heard one at a time.
class LaunchHeard : public effectstest::EffectsTest
{
protected:
    LaunchHeard() : mMachine(mWorld) {}

    // The launch's words handed to the joining machine's handler, the last cut by `cut` bytes.
    void Hear(const std::vector<uint32_t>& words, uint16_t cut = 0)
    {
        Buffer message(static_cast<uint16_t>(4 * words.size() - cut));
        for (size_t i = 0; i < words.size(); ++i)
            message.Write(static_cast<uint16_t>(i + 1 < words.size() ? 4 : 4 - cut), &words[i]);
        message.Rewind();
        const ThingUpdateHandler handler = FindThingUpdate(Projectile::kLaunchMessage);
        ASSERT_NE(handler, nullptr);
        handler(mWorld, message);
    }

    static uint32_t Word(float value)
    {
        uint32_t word = 0;
        std::memcpy(&word, &value, sizeof word);
        return word;
    }

    JoiningMachine mMachine;
};

// Straight, ballistic, beam and standing shots, each with its own damage factor.
const struct
{
    const char* name;
    float damageFactor;
} kShots[] = {{"LaserBolt", 1.5f}, {"AcidBlob", 1.0f}, {"Vulcan", 2.25f}, {"Lightning", 0.5f}};
}  // namespace

TEST_F(ShotLaunch, AJoiningMachineMakesTheHostsShotFromItsSpawnAndFourWords)
{
    auto* shooter = Spawn<Creature>("AAA", 1, {3000.0f, 3000.0f, 0.0f});
    auto* target = Spawn<Creature>("AAA", 2, {3300.0f, 3150.0f, 40.0f});
    ASSERT_NE(shooter, nullptr);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(PeerHears([&] { return !About(17, *target).empty(); }));
    const size_t heardBeforeShots = mPeer.mMessages.size();
    // The shots leave in a later frame, after the collision table is built again.
    mWorld.GetCollisionDetector()->Rebuild();
    std::vector<Projectile*> shots;
    std::vector<Bytes> hostStates;
    std::vector<float> hostLives;
    for (const auto& kind : kShots)
    {
        Projectile* shot =
            LaunchProjectile(shooter, mWorld.FindPrototype(kind.name),
                             shooter->GetPosition() + Vector3(0.0f, 0.0f, 20.0f), target, kind.damageFactor);
        ASSERT_NE(shot, nullptr) << kind.name;
        shots.push_back(shot);
        hostStates.push_back(StateOf(*shot));
        hostLives.push_back(static_cast<GameThing*>(shot)->s.mDuration);
    }
    ASSERT_TRUE(
        PeerHears([&] { return mPeer.Count(Projectile::kLaunchMessage) >= static_cast<int>(shots.size()); }));

    for (size_t i = 0; i < shots.size(); ++i)
    {
        const Projectile& shot = *shots[i];
        EXPECT_EQ(About(17, shot).size(), 1u) << kShots[i].name;
        EXPECT_TRUE(About(1, shot).empty()) << kShots[i].name << ": no whole state for a shot";
        const std::vector<Bytes> launches = About(Projectile::kLaunchMessage, shot);
        ASSERT_EQ(launches.size(), 1u) << kShots[i].name;
        const Bytes& launch = launches[0];
        ASSERT_EQ(launch.size(), 17u) << kShots[i].name;
        EXPECT_EQ(MessageField<int32_t>(launch, 5), shooter->GetId());
        EXPECT_EQ(MessageField<int32_t>(launch, 9), target->GetId());
        EXPECT_EQ(MessageField<float>(launch, 13), kShots[i].damageFactor);
    }

    // The joining machine hears the shooter and the target, builds its collision table in its next
    // frame, then hears the shots' spawns and launches in the order they came.
    World& joined = mJoined;
    JoiningMachine machine(joined);
    Prepare(joined);
    for (size_t m = 0; m < mPeer.mMessages.size(); ++m)
    {
        if (m == heardBeforeShots)
            joined.GetCollisionDetector()->Rebuild();
        const Bytes& message = mPeer.mMessages[m];
        if (!message.empty() && (message[0] == 17 || message[0] == Projectile::kLaunchMessage))
            machine.Hear(message);
    }
    for (size_t i = 0; i < shots.size(); ++i)
    {
        auto* made = AsProjectile(joined.FindThing(shots[i]->GetId()));
        ASSERT_NE(made, nullptr) << kShots[i].name;
        EXPECT_EQ(made->mDamage, shots[i]->mDamage) << kShots[i].name;
        EXPECT_EQ(made->mShooterId, shooter->GetId()) << kShots[i].name;
        // Only the host ages its shots (it removes them): a joining machine's tick steps the flight alone.
        GameThing& life = *made;
        EXPECT_GE(life.s.mDuration, hostLives[i]) << kShots[i].name;
        life.s.mDuration = hostLives[i];
        EXPECT_EQ(FirstDifference(StateOf(*made), hostStates[i]), -1) << kShots[i].name;
    }
}

// Launches that name no shot, a thing of another kind, or are cut short change nothing; a target this
// machine does not know is kept by its id, and no factor takes the damage beyond what a damage word carries.
TEST_F(LaunchHeard, ALaunchIsAppliedOnlyToAShotWithItsWordsWhole)
{
    auto* shot =
        AsProjectile(mWorld.SpawnShared(mWorld.FindPrototype("LaserBolt"), Vector3(100.0f, 100.0f, 50.0f)));
    ASSERT_NE(shot, nullptr);
    GameThing* other = mWorld.SpawnShared(mWorld.FindPrototype("AAA"), Vector3(200.0f, 100.0f, 0.0f));
    ASSERT_NE(other, nullptr);
    const uint32_t id = static_cast<uint32_t>(shot->GetId());
    const int32_t damage = shot->mDamage;
    const Bytes before = StateOf(*shot);

    Hear({id, 5, 6, Word(2.0f)}, 1);
    Hear({static_cast<uint32_t>(other->GetId()), 5, 6, Word(2.0f)});
    Hear({424242, 5, 6, Word(2.0f)});
    EXPECT_EQ(StateOf(*shot), before) << "cut, not a shot, no such thing";

    Hear({id, 5, 777, Word(2.0f)});
    EXPECT_EQ(shot->mDamage, 2 * damage);
    EXPECT_EQ(shot->mShooterId, 5);
    EXPECT_FALSE(shot->mTarget.mbFixedPoint);
    EXPECT_EQ(shot->mTarget.mIdOrX, 777u) << "the host's target, though this machine lacks it";

    const struct
    {
        float factor;
        int32_t damage;
    } extremes[] = {{std::numeric_limits<float>::infinity(), 0x7FFFFF},
                    {-std::numeric_limits<float>::max(), -0x7FFFFF},
                    {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& c : extremes)
    {
        shot->mDamage = damage;
        Hear({id, 5, 6, Word(c.factor)});
        EXPECT_EQ(shot->mDamage, c.damage) << c.factor;
    }
}
