// The bones that buildings move, and the crawler's turret, in the running program: on the lake's west shore,
// seen from over the water looking west (+y to the right), a gun tower that has turned its turret to an
// enemy crawler on its right, two storages (the left one empty, the right one full) and a crawler of the
// player's carrying its turret. The crops of one picture are compared with their stored pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>

#include "ai/AI.h"
#include "app/Game.h"
#include "app/Program.h"
#include "core/Random.h"
#include "core/Settings.h"
#include "frontend/PlayScreens.h"
#include "platform/sys/Clock.h"
#include "server/ServerFacade.h"
#include "tests/game/FrontEndInFolder.h"
#include "tests/game/GoldenScreen.h"
#include "tests/game/ProgramRun.h"
#include "things/BuildingKinds.h"
#include "things/Creature.h"
#include "things/EffectsCommon.h"
#include "world/GroundQuery.h"
#include "world/Spectre.h"
#include "world/World.h"

namespace
{
struct Placed
{
    bool done = false;
    uint32_t frame = 0;
    int32_t towerId = 0;
    int32_t targetId = 0;
    int32_t emptyId = 0;
    int32_t fullId = 0;
    int32_t crawlerId = 0;
};
Placed gPlaced;

Vector3 OnGround(Vector3 at)
{
    if (const GroundQuery* ground = GetGroundQuery())
        at.z = std::max(ground->GetHeight(at.x, at.y), ground->GetWaterLevel());
    return at;
}

// A finished building of the player's at full size; null when it cannot be made.
template <typename T>
T* Finished(World& world, const char* name, const Vector3& at)
{
    Vector3 place = OnGround(at);
    auto* building = dynamic_cast<T*>(SpawnObject(1, world.FindPrototype(name), &place, 0));
    if (!building)
        return nullptr;
    building->mBuildProgress = 1.0f;
    building->SetScale(building->mFullScale);
    return building;
}

void EnterPlayWithBuildings(int previous)
{
    EnterPlaySingle(previous);
    Spectre* avatar = TheGame().mSpectre;
    World* world = TheGame().mWorld;
    if (!avatar || !world)
        return;
    const float side = world->GetWorldSide();
    const Vector3 lake(0.55f * side, 0.45f * side, 0.0f);
    // Looking west and down at the middle of the row from far enough for all of it, without fog.
    if (Settings* settings = TheGame().mSettings)
        settings->FogOn = 0;
    const float down = 0.4f;
    const Vector3 middle = OnGround(lake + Vector3(-600.0f, 0.0f, 0.0f)) + Vector3(0.0f, 0.0f, 30.0f);
    avatar->SetView(middle + Vector3(std::cos(down), 0.0f, std::sin(down)) * 420.0f,
                    Quat(Vector3(0.0f, 0.0f, 1.0f), std::numbers::pi_v<float>) * Quat(Vector3(0.0f, 1.0f, 0.0f), down));
    gPlaced.done = true;
    gPlaced.frame = gFrameCount;

    // The tower's turret starts along +x (toward the viewer) and turns a quarter round to the crawler.
    auto* tower = Finished<GunTower>(*world, "GunTower1", lake + Vector3(-610.0f, 50.0f, 0.0f));
    Vector3 targetAt = OnGround(lake + Vector3(-610.0f, 110.0f, 0.0f));
    auto* target = dynamic_cast<Creature*>(SpawnObject(2, world->FindPrototype("Crawler1"), &targetAt, 0));
    if (tower && target)
    {
        target->SetBrain(nullptr);
        // Its brain would fire as well; the picture is of the turn.
        tower->mFireRate = 0.0f;
        tower->AimAt(target->GetPosition());
        gPlaced.towerId = tower->GetId();
        gPlaced.targetId = target->GetId();
    }
    auto* empty = Finished<StorageBldg>(*world, "GreenStorage", lake + Vector3(-620.0f, -95.0f, 0.0f));
    auto* full = Finished<StorageBldg>(*world, "GreenStorage", lake + Vector3(-620.0f, -30.0f, 0.0f));
    if (empty && full)
    {
        for (StorageBldg* storage : {empty, full})
            storage->mAnimaCapacity[0] = 100.0f;
        full->mAnimaStored[0] = 100.0f;
        gPlaced.emptyId = empty->GetId();
        gPlaced.fullId = full->GetId();
    }
    Vector3 crawlerAt = OnGround(lake + Vector3(-540.0f, 5.0f, 0.0f));
    if (auto* crawler = dynamic_cast<Crawler*>(SpawnObject(1, world->FindPrototype("Crawler1"), &crawlerAt, 0)))
    {
        crawler->SetBrain(nullptr);
        gPlaced.crawlerId = crawler->GetId();
    }
}

class BoneGolden : public gametest::FrontEndInFolder
{
protected:
    BoneGolden()
    {
        gPlaced = Placed();
        mHandlers.mEnter[PlaySingle] = EnterPlayWithBuildings;
    }
};

TEST_F(BoneGolden, ATurnedTurretTwoFillLevelsAndACrawlersTurret)
{
    // Play begins at frame 0; the quarter turn takes half a second, the rise of the models 20 frames of 35.
    constexpr uint32_t kShown = 24;
    gametest::UseHeadlessEnvironment(kShown + 1, mDir.Path());
    platform::UseFixedClock(33, 1000000);
    Random::Seed(1);
    effects::SeedRandom(1);
    gFrameCount = 0;
    setenv("QUORRIN_DRAW_EVERY", std::to_string(kShown).c_str(), 1);
    setenv("QUORRIN_DUMP_FRAMES", std::to_string(kShown).c_str(), 1);
    EXPECT_EQ(WinMain("kst=Kestrune.kst"), kExitOk);
    unsetenv("QUORRIN_DRAW_EVERY");
    const std::string log = gametest::ReadText(mDir.Path() / "Quorrin.log");
    ASSERT_TRUE(gPlaced.done) << log;
    ASSERT_NE(gPlaced.towerId, 0) << log;
    ASSERT_NE(gPlaced.emptyId, 0) << log;
    ASSERT_NE(gPlaced.crawlerId, 0) << log;
    EXPECT_EQ(log.find("has no bone"), std::string::npos) << log;

    gametest::ScreenPicture frame;
    const std::filesystem::path dump = mDir.Path() / gametest::DumpFileName(kShown);
    ASSERT_TRUE(gametest::ReadScreenDump(dump, frame)) << log;
    const struct
    {
        int left;
        int top;
        int width;
        int height;
        const char* name;
    } crops[] = {
        {360, 30, 200, 195, "bones_tower_turned"},
        {70, 85, 260, 140, "bones_storages_empty_and_full"},
        {290, 235, 80, 65, "bones_crawler_turret"},
    };
    for (const auto& crop : crops)
    {
        const std::filesystem::path path = mDir.Path() / (std::string(crop.name) + ".bmp");
        ASSERT_TRUE(gametest::WriteCrop(frame, crop.left, crop.top, crop.width, crop.height, path));
        EXPECT_EQ(gametest::CompareWithGolden(path, crop.name), "");
    }
}
}  // namespace
