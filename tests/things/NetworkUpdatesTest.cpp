// The host's updates about creatures and hives as a joining machine applies them: the fields after the
// type byte handed to the installed handler; short or wrong updates change nothing.
#include <vector>

#include "core/Buffer.h"
#include "core/Debugger.h"
#include "server/ThingUpdates.h"
#include "tests/support/TempDir.h"
#include "tests/things/ThingsFixture.h"
#include "things/BuildingKinds.h"
#include "things/Creature.h"
#include "things/NetworkUpdates.h"
#include "things/Rune.h"

namespace
{
class NetworkUpdates : public thingstest::ThingsTest
{
protected:
    NetworkUpdates() { InstallThingNetworkUpdates(); }

    // The update's fields (after its type byte) handed to the handler of the type.
    void Apply(uint8_t type, const std::vector<uint32_t>& words, const std::vector<uint8_t>& lead = {})
    {
        // Sized to its fields, as a received message is.
        Buffer message(static_cast<uint16_t>(lead.size() + 4 * words.size()));
        for (uint8_t byte : lead)
            message.WriteU8(byte);
        for (uint32_t word : words)
            message.Write(4, &word);
        message.cursor = message.data;
        const ThingUpdateHandler handler = FindThingUpdate(type);
        ASSERT_NE(handler, nullptr) << int(type);
        handler(mWorld, message);
    }

    static uint32_t Id(const GameThing* thing) { return static_cast<uint32_t>(thing->GetId()); }
};

TEST_F(NetworkUpdates, RunesGoToTheCreatureOrHiveTheHostNames)
{
    auto* creature = Spawn<Creature>("AAA");
    auto* hive = Spawn<HiveBld>("HiveBld1", 1, {500.0f, 500.0f, 0.0f});
    Rune* runes[3];
    for (Rune*& rune : runes)
        rune = Spawn<Rune>("BattleRune", 0);

    Apply(96, {Id(creature), Id(runes[0])});
    EXPECT_EQ(creature->mRuneId, Id(runes[0]));
    Apply(96, {Id(creature), 0});
    EXPECT_EQ(creature->mRuneId, 0u) << "rune 0 takes it away";

    Apply(96, {Id(hive), Id(runes[0]), Id(runes[1]), Id(runes[2])});
    EXPECT_EQ(hive->mRuneIds[1], Id(runes[1]));
    EXPECT_EQ(hive->mRuneIds[2], Id(runes[2]));

    // A hive named with no rune, a holder of another kind, an unknown holder, a cut update.
    auto* other = Spawn<Rune>("BattleRune", 0);
    testsupport::LogCapture log;
    Apply(96, {Id(hive), 99999, 0, 0});
    Apply(96, {Id(other), Id(runes[0])});
    EXPECT_TRUE(log.Contains("Cannot attach rune 99999 to object id " + std::to_string(Id(hive))));
    Apply(96, {424242, Id(runes[0])});
    Apply(96, {Id(hive), Id(runes[0])});
    EXPECT_EQ(hive->mRuneIds[2], Id(runes[2]));
}

TEST_F(NetworkUpdates, CreaturesTakeTheTraitorAndTerrifiedBytes)
{
    auto* creature = Spawn<Creature>("AAA");
    Apply(108, {Id(creature)}, {1});
    EXPECT_TRUE(creature->mbTraitor);
    Apply(110, {Id(creature)}, {1});
    EXPECT_TRUE(creature->mbTerrified);
    Apply(110, {Id(creature)}, {0});
    EXPECT_FALSE(creature->mbTerrified);
    Apply(108, {}, {0});  // cut before the id
    EXPECT_TRUE(creature->mbTraitor);
}
}  // namespace
