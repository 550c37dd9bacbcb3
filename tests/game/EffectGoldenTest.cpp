// Effects in the running program, pictured at fixed times: a blast, a fountain's spray and a fireball in
// flight, spawned in front of the avatar when play begins; then a unit's status marks in the two styles
// that the interface's key chooses, a missile on its way and a lightning bolt playing its motion. Each
// crop is compared with its stored picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <optional>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/GameServices.h"
#include "ai/AI.h"
#include "app/Program.h"
#include "app/SaveSlots.h"
#include "core/Random.h"
#include "frontend/PlayScreens.h"
#include "frontend/StateHandlers.h"
#include "platform/sys/Clock.h"
#include "server/ServerFacade.h"
#include "tests/game/FrontEndInFolder.h"
#include "tests/game/GameInFolder.h"
#include "tests/game/GoldenScreen.h"
#include "tests/game/ProgramRun.h"
#include "tests/support/TempDir.h"
#include "things/EffectsCommon.h"
#include "things/Creature.h"
#include "things/GoreEffects.h"
#include "things/ProjectileKinds.h"
#include "things/SprayEffects.h"
#include "world/EffectTextures.h"
#include "world/ThingMessage.h"
#include "world/GroundQuery.h"
#include "world/Spectre.h"
#include "world/World.h"

namespace
{
// The three effects over the lake of the default scenario, in front of the avatar: the fireball on the
// left flying further left, the fountain's spray in the middle, the blast on the right.
struct Placed
{
    bool done = false;
    uint32_t frame = 0;  // the frame play began in
    int32_t fireballId = 0;
};
Placed gPlaced;

Vector3 OnGround(Vector3 at, float above)
{
    if (const GroundQuery* ground = GetGroundQuery())
        at.z = std::max(ground->GetHeight(at.x, at.y), ground->GetWaterLevel()) + above;
    return at;
}

// Play begins with the avatar `back` west of the demo lake's middle, `above` the ground, turned by `turn`:
// the lake's middle, or nothing without an avatar or a world.
std::optional<Vector3> EnterPlayByTheLake(int previous, float back, float above, const Quat& turn)
{
    EnterPlaySingle(previous);
    Spectre* avatar = TheGame().mSpectre;
    World* world = TheGame().mWorld;
    if (!avatar || !world)
        return std::nullopt;
    const float side = world->GetWorldSide();
    const Vector3 lake(0.55f * side, 0.45f * side, 0.0f);
    avatar->SetView(OnGround(lake - Vector3(back, 0.0f, 0.0f), above), turn);
    return lake;
}

void EnterPlayWithEffects(int previous)
{
    // Looking along +x from the lake's west shore: +y is to the left.
    const std::optional<Vector3> middle = EnterPlayByTheLake(previous, 300.0f, 50.0f, Quat());
    if (!middle)
        return;
    const Vector3 lake = *middle;
    World* world = TheGame().mWorld;
    gPlaced.done = true;
    gPlaced.frame = gFrameCount;

    effects::SpawnLocal("Explosion1", OnGround(lake + Vector3(0.0f, -70.0f, 0.0f), 12.0f));
    if (auto* spray =
            dynamic_cast<FountainSpray*>(effects::SpawnLocal("FountainSpray", OnGround(lake, 0.0f))))
        spray->Start(1);
    Vector3 start = OnGround(lake + Vector3(0.0f, 60.0f, 0.0f), 12.0f);
    GameThing* prototype = world->FindPrototype("Fireball");
    if (auto* ball = dynamic_cast<Fireball*>(prototype ? SpawnObject(1, prototype, &start, 0) : nullptr))
    {
        ball->mTarget.SetPoint(start + Vector3(0.0f, 2000.0f, 0.0f));
        ball->Mover::s.mMaxSpeed = 60.0f;
        gPlaced.fireballId = ball->GetId();
    }
}

// On the lake's west shore, seen from over the water looking west (+y to the right): a unit of the local
// player with two thirds of its health and no brain (it stands idle) on the right, a missile crossing to
// the left, and a lightning bolt from a tree toward a rock on the left.
struct Marked
{
    bool done = false;
    uint32_t frame = 0;
    int32_t unitId = 0;
    int32_t missileId = 0;
    int32_t boltId = 0;
    float boltLength = 0.0f;
};
Marked gMarked;

void EnterPlayWithMarks(int previous)
{
    const std::optional<Vector3> middle =
        EnterPlayByTheLake(previous, 470.0f, 60.0f, Quat(Vector3(0.0f, 0.0f, 1.0f), std::numbers::pi_v<float>));
    if (!middle)
        return;
    const Vector3 lake = *middle;
    World* world = TheGame().mWorld;
    gMarked.done = true;
    gMarked.frame = gFrameCount;

    Vector3 at = OnGround(lake + Vector3(-580.0f, 25.0f, 0.0f), 0.0f);
    if (auto* unit = dynamic_cast<Creature*>(SpawnObject(1, world->FindPrototype("AAA"), &at, 0)))
    {
        unit->SetBrain(nullptr);
        unit->VObject::s.mCurHitPoints = unit->VObject::s.mTotalHitPoints * 2 / 3;
        gMarked.unitId = unit->GetId();
    }
    at = OnGround(lake + Vector3(-560.0f, -10.0f, 0.0f), 30.0f);
    if (auto* missile = dynamic_cast<Missile*>(SpawnObject(1, world->FindPrototype("Missile"), &at, 0)))
    {
        missile->mTarget.SetPoint(at + Vector3(0.0f, -2000.0f, 0.0f));
        missile->Mover::s.mMaxSpeed = 40.0f;
        gMarked.missileId = missile->GetId();
    }
    Vector3 treeAt = OnGround(lake + Vector3(-640.0f, -110.0f, 0.0f), 0.0f);
    Vector3 rockAt = OnGround(lake + Vector3(-640.0f, -5.0f, 0.0f), 0.0f);
    GameThing* tree = SpawnObject(0, world->FindPrototype("Tree"), &treeAt, 0);
    GameThing* rock = SpawnObject(0, world->FindPrototype("Rock"), &rockAt, 0);
    if (auto* bolt = dynamic_cast<Lightning*>(LaunchProjectile(
            tree, world->FindPrototype("Lightning"), treeAt + Vector3(0.0f, 0.0f, 30.0f), rock, 1.0f)))
    {
        gMarked.boltId = bolt->GetId();
        gMarked.boltLength = bolt->mLength;
    }
}

class EffectGolden : public gametest::FrontEndInFolder
{
protected:
    EffectGolden()
    {
        gPlaced = Placed();
        gMarked = Marked();
        mHandlers.mEnter[PlaySingle] = EnterPlayWithEffects;
        // As the program installs them: the effect materials, blended or keyed.
        gGameServices.mAlphaEffectsEnabled = AlphaEffectsEnabled;
        gGameServices.mLoadSpecialFxTextures = LoadSpecialFxTextures;
    }
};

TEST_F(EffectGolden, ABlastAFountainsSprayAndAFireballInFlight)
{
    gametest::UseHeadlessEnvironment(30, mDir.Path());
    platform::UseFixedClock(33, 1000000);
    Random::Seed(1);
    effects::SeedRandom(1);
    std::string dumps;
    for (int frame = 6; frame <= 28; ++frame)
        dumps += (dumps.empty() ? "" : ",") + std::to_string(frame);
    setenv("QUORRIN_DUMP_FRAMES", dumps.c_str(), 1);
    EXPECT_EQ(WinMain("kst=Kestrune.kst"), kExitOk);
    const std::string log = gametest::ReadText(mDir.Path() / "Quorrin.log");
    ASSERT_TRUE(gPlaced.done) << log;
    ASSERT_NE(gPlaced.fireballId, 0) << log;

    // A quarter of a second after they were made.
    const uint32_t shown = gPlaced.frame + 8;
    gametest::ScreenPicture frame;
    const std::filesystem::path dump = mDir.Path() / gametest::DumpFileName(shown);
    ASSERT_TRUE(gametest::ReadScreenDump(dump, frame)) << shown << "\n" << log;
    ASSERT_EQ(frame.width, 640);
    // The view above the interface, in three columns.
    const struct
    {
        int left;
        const char* name;
    } crops[] = {{0, "effect_fireball"}, {213, "effect_spray"}, {426, "effect_blast"}};
    for (const auto& crop : crops)
    {
        const std::filesystem::path path = mDir.Path() / (std::string(crop.name) + ".bmp");
        ASSERT_TRUE(gametest::WriteCrop(frame, crop.left, 0, 213, 320, path));
        EXPECT_EQ(gametest::CompareWithGolden(path, crop.name), "");
    }
}
}  // namespace

namespace
{
// Frames from the start of the run (the frame count starts again at 0): play begins at once.
constexpr uint32_t kPlayBegins = 0;
constexpr uint32_t kKeyI = 23;  // the halo style key

TEST_F(EffectGolden, StatusMarksInBothStylesAMissileAndALightningBolt)
{
    mHandlers.mEnter[PlaySingle] = EnterPlayWithMarks;
    // Three presses make style 3 before the first picture, a fourth style 4 before the second.
    const uint32_t first = kPlayBegins + 8;
    const uint32_t second = first + 6;
    std::string journal = "QuorrinJournal 1\n";
    for (uint32_t press : {kPlayBegins + 1, kPlayBegins + 3, kPlayBegins + 5, first + 1})
        journal += gametest::KeyPressLines(press, kKeyI);
    std::ofstream(mDir.Path() / "run.journal") << journal;
    gametest::UseHeadlessEnvironment(second + 2, mDir.Path());
    platform::UseFixedClock(33, 1000000);
    Random::Seed(1);
    effects::SeedRandom(1);
    gFrameCount = 0;
    // What a fresh program has before its first frame sets it: the shots are made before that frame.
    gEffectsDensity = 0.1f;
    setenv("QUORRIN_DUMP_FRAMES", (std::to_string(first) + "," + std::to_string(second)).c_str(), 1);
    setenv("QUORRIN_JOURNAL", ("replay:" + (mDir.Path() / "run.journal").string()).c_str(), 1);
    EXPECT_EQ(WinMain("kst=Kestrune.kst"), kExitOk);
    unsetenv("QUORRIN_JOURNAL");
    const std::string log = gametest::ReadText(mDir.Path() / "Quorrin.log");
    ASSERT_TRUE(gMarked.done) << log;
    ASSERT_EQ(gMarked.frame, kPlayBegins) << log;
    ASSERT_NE(gMarked.unitId, 0) << log;
    ASSERT_NE(gMarked.missileId, 0) << log;
    ASSERT_NE(gMarked.boltId, 0) << log;
    // The bolt lasts one play of the demo's "lightning" motion (15 frames at 35 a second), not the
    // half second of a bolt without one.
    EXPECT_NEAR(gMarked.boltLength, 15.0f / 35.0f, 0.02f) << log;
    EXPECT_EQ(gSpecialFxStyle, 4) << "four presses of the key";

    const struct
    {
        uint32_t frame;
        int left;
        int top;
        int width;
        int height;
        const char* name;
    } crops[] = {
        {first, 420, 170, 160, 120, "halo_style3"},
        {second, 420, 170, 160, 120, "halo_style4"},
        {first, 40, 100, 320, 220, "missile_and_lightning"},
    };
    for (const auto& crop : crops)
    {
        gametest::ScreenPicture frame;
        const std::filesystem::path dump = mDir.Path() / gametest::DumpFileName(crop.frame);
        ASSERT_TRUE(gametest::ReadScreenDump(dump, frame)) << crop.frame << "\n" << log;
        const std::filesystem::path path = mDir.Path() / (std::string(crop.name) + ".bmp");
        ASSERT_TRUE(gametest::WriteCrop(frame, crop.left, crop.top, crop.width, crop.height, path));
        EXPECT_EQ(gametest::CompareWithGolden(path, crop.name), "");
    }
}
}  // namespace

namespace
{
using HalosOfAGame = gametest::GameInFolder;

// Each halo by the thing it marks: its owner, its style and whether it keeps a style of its own.
struct HaloLook
{
    int32_t owner;
    int32_t style;
    bool ownStyle;
    bool operator==(const HaloLook&) const = default;
};

std::map<int32_t, HaloLook> HalosOf(World& world)
{
    std::map<int32_t, HaloLook> halos;
    for (GameThing* thing : world.GetThingTable())
        if (auto* halo = dynamic_cast<Halo*>(thing); halo && halo->IsActive())
        {
            EXPECT_EQ(halos.count(halo->mTargetId), 0u) << "a second halo on " << halo->mTargetId;
            halos[halo->mTargetId] = {halo->mOwner, halo->mStyle, halo->mbOwnStyle};
        }
    return halos;
}

// Halos are not saved: a resumed game gives every unit its halo again, of its owner, one only; a lord
// keeps its ring, the others take the style that every game starts with.
TEST_F(HalosOfAGame, ComeBackAsTheyWereWhenASavedGameIsResumed)
{
    // As the program installs them: the effect materials, which also set the style back.
    gGameServices.mAlphaEffectsEnabled = AlphaEffectsEnabled;
    gGameServices.mLoadSpecialFxTextures = LoadSpecialFxTextures;
    Game& game = TheGame();
    game.StartGame();
    ASSERT_TRUE(game.IsGameLoaded()) << game.mErrorText.CStr();
    game.BeginPlay();
    for (int frame = 0; frame < 10; ++frame)
    {
        platform::AdvanceFrame();
        UpdateServer(game.StepClock());
    }
    const std::map<int32_t, HaloLook> before = HalosOf(*game.mWorld);
    ASSERT_FALSE(before.empty()) << "the demo's armies have units with halos";
    SetSpecialFxStyle(3);
    game.mSaveSlots->SetSource(&game.GetRunningGameParts());
    ASSERT_TRUE(game.mSaveSlots->SaveGame(2, 1, String("Halos")));

    game.EndGame();
    game.mSetup.mbResume = 1;
    std::snprintf(game.mSetup.mSaveFile, sizeof(game.mSetup.mSaveFile), "%s",
                  game.mSaveSlots->GetSaveFileName(2, 1).c_str());
    game.StartGame();
    ASSERT_TRUE(game.IsGameLoaded()) << game.mErrorText.CStr();
    EXPECT_EQ(gSpecialFxStyle, 0);
    game.BeginPlay();
    platform::AdvanceFrame();
    UpdateServer(game.StepClock());
    EXPECT_EQ(HalosOf(*game.mWorld), before);
    gGameServices = GameServices();
}
}  // namespace
