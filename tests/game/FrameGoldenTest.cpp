// Whole frames of the running program (QUORRIN_DUMP_FRAMES) compared with stored pictures: the world
// behind the main menu, the game cursor, the error window, the default scenario's things, a flight.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/GameServices.h"
#include "app/Program.h"
#include "core/Debugger.h"
#include "core/Random.h"
#include "frontend/PlayScreens.h"
#include "interface/GameInterface.h"
#include "frontend/StateHandlers.h"
#include "platform/sys/Clock.h"
#include "platform/window/EventJournal.h"
#include "server/ServerFacade.h"
#include "tests/game/FrontEndInFolder.h"
#include "tests/game/GoldenScreen.h"
#include "tests/game/ProgramRun.h"
#include "tests/support/TempDir.h"
#include "world/GroundQuery.h"
#include "tools/writers/DemoCampaign.h"
#include "tools/writers/DemoScenario.h"
#include "tools/writers/DemoUnits.h"
#include "tools/writers/KstWriter.h"
#include "world/Spectre.h"
#include "world/World.h"

namespace
{
using platform::WindowMessage;
using platform::WindowMessageType;

using Picture = gametest::ScreenPicture;

// Share of the pixels of a rectangle whose colours differ by more than a little.
double DifferingShare(const Picture& a, const Picture& b, int left, int top, int width, int height)
{
    if (a.width != b.width || a.height != b.height || left + width > a.width || top + height > a.height)
        return 1.0;
    size_t differing = 0;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
        {
            const size_t i = (static_cast<size_t>(y) * a.width + x) * 3;
            int worst = 0;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(a.bytes[i + c] - b.bytes[i + c]));
            differing += worst > 24 ? 1 : 0;
        }
    return static_cast<double>(differing) / static_cast<double>(width * height);
}

// Share of the pixels of a rectangle that are black.
double BlackShare(const Picture& in, int left, int top, int width, int height)
{
    size_t black = 0;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
        {
            const uint8_t* p = &in.bytes[(static_cast<size_t>(y) * in.width + x) * 3];
            black += p[0] == 0 && p[1] == 0 && p[2] == 0 ? 1 : 0;
        }
    return static_cast<double>(black) / static_cast<double>(width * height);
}

// The angle in radians between a view direction and the line from the eye to a point.
float AngleTo(const Vector3& eye, const Vector3& view, const Vector3& point)
{
    const Vector3 to = (point - eye).Normalized();
    return std::acos(std::clamp(to.Dot(view.Normalized()), -1.0f, 1.0f));
}

// How far a thing's model reaches across the view (above the panel) seen from the avatar's eye: the
// largest of its box's corners' distances from the middle, as fractions of the view's half width and half
// height (over 1 where a corner is out of sight, and for a corner behind the eye).
struct ScreenReach
{
    float across = 0.0f;
    float up = 0.0f;
    float share = 0.0f;  // of the view that the box round it covers
    bool Whole() const { return across < 1.0f && up < 1.0f; }
};
ScreenReach ReachOnScreen(const Spectre& avatar, const VObject& thing)
{
    Matrix4 frame;
    Vector3 eye;
    avatar.GetViewFrame(frame, eye);
    const Quat& look = avatar.VObject::s.mOrientation;
    const Vector3 ahead = look.Rotate(Vector3::UnitX).Normalized();
    const Vector3 left = look.Rotate(Vector3::UnitY).Normalized();
    const Vector3 up = look.Rotate(Vector3::UnitZ).Normalized();
    // The game's field of view spans the view's width; the view stands over the panel.
    const float halfWidth = std::tan(gFieldOfView * 0.5f);
    const float halfHeight = halfWidth * (480.0f - 148.0f) / 640.0f;
    const Vector3 low = thing.mModelBounds.GetMin();
    const Vector3 high = thing.mModelBounds.GetMax();
    ScreenReach reach;
    // The box the corners in front of the eye take on the view.
    float leftMost = 1e9f, rightMost = -1e9f, lowest = 1e9f, highest = -1e9f;
    int behind = 0;
    for (int corner = 0; corner < 8; ++corner)
    {
        const Vector3 local((corner & 1) ? high.x : low.x, (corner & 2) ? high.y : low.y,
                            (corner & 4) ? high.z : low.z);
        const Vector3 to = thing.GetPosition() + thing.VObject::s.mOrientation.Rotate(local) - eye;
        const float depth = to.Dot(ahead);
        if (depth <= 1.0f)
        {
            ++behind;
            reach.across = reach.up = 1e9f;
            continue;
        }
        const float x = to.Dot(left) / (depth * halfWidth);
        const float y = to.Dot(up) / (depth * halfHeight);
        reach.across = std::max(reach.across, std::fabs(x));
        reach.up = std::max(reach.up, std::fabs(y));
        leftMost = std::min(leftMost, x);
        rightMost = std::max(rightMost, x);
        lowest = std::min(lowest, y);
        highest = std::max(highest, y);
    }
    // Partly behind the eye, it stands against the view.
    if (behind > 0)
        reach.share = behind == 8 ? 0.0f : 1.0f;
    else
        reach.share = std::max(0.0f, std::min(rightMost, 1.0f) - std::max(leftMost, -1.0f)) *
                      std::max(0.0f, std::min(highest, 1.0f) - std::max(lowest, -1.0f)) / 4.0f;
    return reach;
}

// What lies within these of the middle of the view, and nearer than the fog, is in plain sight.
constexpr float kInSightAngle = 0.3f;
constexpr float kInSightDistance = 300.0f;

std::string Key(uint32_t frame, WindowMessageType type, uint32_t scanCode)
{
    WindowMessage message;
    message.mType = type;
    message.mCode = scanCode;
    return platform::EventJournal::FormatLine(frame, message, false);
}

std::string MouseTo(uint32_t frame, int x, int y)
{
    WindowMessage message;
    message.mType = WindowMessageType::MouseMove;
    message.mX = x;
    message.mY = y;
    return platform::EventJournal::FormatLine(frame, message, false);
}

// Where the local avatar was when play ended.
struct AvatarSeen
{
    bool seen = false;
    Vector3 position{0.0f, 0.0f, 0.0f};
    Vector3 start{0.0f, 0.0f, 0.0f};
    Vector3 view{1.0f, 0.0f, 0.0f};
    Vector3 endView{1.0f, 0.0f, 0.0f};
    Vector3 hive{0.0f, 0.0f, 0.0f};  // the local player's hive when play began
    bool hiveSeen = false;
    ScreenReach openingHiveReach;  // how far the hive reached across the view when play began
    ScreenReach hiveReach;  // and when play ended
    float hiveRadius = 0.0f;  // its collision radius then
    int32_t followed = 0;  // the thing the avatar followed when play ended
    int32_t followedOwner = -1;
    int selected = 0;
    Vector3 followedAt{0.0f, 0.0f, 0.0f};
};
AvatarSeen gAvatar;
// The view is put far from the army, over the middle of the map, when play begins.
bool gFarView = false;
// The first army's observer point when play began.
struct ObserverSeen
{
    bool found = false;
    Vector3 position{0.0f, 0.0f, 0.0f};
    float heading = 0.0f;
};
ObserverSeen gObserver;
// Where the view is put when play begins (none when unset).
bool gPlaceView = false;
// Low over the lake, near the shore by the house nearest the lake, looking at that house.
bool gShoreView = false;
// Play looks down at the first army's hive from above and behind it.
bool gHiveView = false;
// Play follows the first army's hive, zoomed in as far as the orbit goes.
bool gHiveFollow = false;
constexpr float kShoreOut = 420.0f;
constexpr float kShoreHeight = 30.0f;
constexpr float kShorePitch = 0.05f;

Vector3 ViewOf(const Spectre& avatar)
{
    return avatar.VObject::s.mOrientation.Rotate(Vector3::UnitX);
}

void EnterPlayWatched(int previous)
{
    EnterPlaySingle(previous);
    Spectre* avatar = TheGame().mSpectre;
    if (!avatar)
        return;
    if (gPlaceView)
    {
        // The second army's avatar put 200 units from its nearest house, 100 over the ground; the view
        // just behind and above it, looking past it at the house.
        Spectre* other = GetPlayerSpectre(2);
        const GameThing* house = nullptr;
        if (other && TheGame().mWorld)
            for (const GameThing* thing : TheGame().mWorld->GetThingTable())
                if (thing->GetPlayerId() == 2 && thing->mName == String("StoneHouse") &&
                    (!house || thing->GetPosition().Distance(other->GetPosition()) <
                                   house->GetPosition().Distance(other->GetPosition())))
                    house = thing;
        const GroundQuery* ground = GetGroundQuery();
        if (other && house && ground)
        {
            Vector3 away = other->GetPosition() - house->GetPosition();
            away.z = 0.0f;
            Vector3 at = house->GetPosition() + away.Normalized() * 200.0f;
            at.z = ground->GetHeight(at.x, at.y) + 100.0f;
            other->SetView(at, other->VObject::s.mOrientation);
            const Vector3 from = other->GetPosition();
            Vector3 along = house->GetPosition() - from;
            along.z = 0.0f;
            along = along.Normalized();
            const Vector3 across(-along.y, along.x, 0.0f);
            const Vector3 place = from - along * 60.0f + across * 15.0f + Vector3(0.0f, 0.0f, 30.0f);
            const Quat look = Quat(Vector3::UnitZ, std::atan2(along.y, along.x)) * Quat(Vector3::UnitY, 0.45f);
            avatar->SetView(place, look);
        }
    }
    if (gHiveView && TheGame().mWorld)
    {
        for (const GameThing* thing : TheGame().mWorld->GetThingTable())
            if (thing->GetPlayerId() == 1 && thing->IsKind(ThingKind::Building) &&
                std::string(thing->mName.CStr()).starts_with("HiveBld"))
            {
                const Vector3 place = thing->GetPosition() + Vector3(-195.0f, -195.0f, 150.0f);
                const Quat look =
                    Quat(Vector3::UnitZ, 0.25f * std::numbers::pi_v<float>) * Quat(Vector3::UnitY, 0.45f);
                avatar->SetView(place, look);
                if (gHiveFollow)
                {
                    avatar->Follow(thing->GetId());
                    avatar->mFollowDistance = 0.0f;
                }
                break;
            }
    }
    if (gShoreView && TheGame().mWorld)
    {
        const World& world = *TheGame().mWorld;
        const float side = world.GetWorldSide();
        // The map's lake (its y runs the other way in the world).
        const Vector3 lake(0.55f * side, 0.55f * side, 0.0f);
        const GameThing* house = nullptr;
        for (const GameThing* thing : world.GetThingTable())
            if (thing->mName == String("StoneHouse") &&
                (!house || thing->GetPosition().Distance(lake) < house->GetPosition().Distance(lake)))
                house = thing;
        if (house)
        {
            // Over the water, a little way out from the shore, looking back at the house.
            Vector3 along = house->GetPosition() - lake;
            along.z = 0.0f;
            along = along.Normalized();
            const Vector3 place =
                lake + along * kShoreOut + Vector3(0.0f, 0.0f, house->GetPosition().z + kShoreHeight);
            const Quat look = Quat(Vector3::UnitZ, std::atan2(along.y, along.x)) * Quat(Vector3::UnitY, kShorePitch);
            avatar->SetView(place, look);
        }
    }
    if (gFarView && TheGame().mWorld)
    {
        const float side = TheGame().mWorld->GetWorldSide();
        avatar->SetView(Vector3(0.5f * side, 0.5f * side, 400.0f), avatar->VObject::s.mOrientation);
    }
    gAvatar.start = avatar->GetPosition();
    gAvatar.view = ViewOf(*avatar);
    if (const GameThing* hive = GetPlayerHive(GetLocalPlayerIndex()))
    {
        gAvatar.hiveSeen = true;
        gAvatar.hive = hive->GetPosition();
        if (const auto* seen = dynamic_cast<const VObject*>(hive))
            gAvatar.openingHiveReach = ReachOnScreen(*avatar, *seen);
    }
    if (const World* world = TheGame().mWorld)
        gObserver.found = world->FindObserverPoint(1, gObserver.position, gObserver.heading);
}

void ExitPlayWatched(int next)
{
    if (const Spectre* avatar = TheGame().mSpectre)
    {
        gAvatar.seen = true;
        gAvatar.position = avatar->GetPosition();
        gAvatar.endView = ViewOf(*avatar);
        if (const auto* hive = dynamic_cast<const VObject*>(GetPlayerHive(GetLocalPlayerIndex())))
        {
            gAvatar.hiveReach = ReachOnScreen(*avatar, *hive);
            gAvatar.hiveRadius = hive->GetCollisionRadius();
        }
        if (TheGame().mInterface)
            gAvatar.selected = TheGame().mInterface->GetSelectionCount();
        if (avatar->mFollowing && TheGame().mWorld)
            if (const GameThing* thing = TheGame().mWorld->FindThing(avatar->mFollowId))
            {
                gAvatar.followed = avatar->mFollowId;
                gAvatar.followedOwner = thing->GetPlayerId();
                gAvatar.followedAt = thing->GetPosition();
            }
    }
    if (const auto exit = FrontEndStateHandlers().mExit[PlaySingle])
        exit(next);
}

class FrameGolden : public gametest::FrontEndInFolder
{
protected:
    FrameGolden()
    {
        gFrameCount = 0;
        gAvatar = AvatarSeen();
        gObserver = ObserverSeen();
        gPlaceView = false;
        gShoreView = false;
        gHiveView = false;
        gHiveFollow = false;
        gFarView = false;
        mHandlers.mEnter[PlaySingle] = EnterPlayWatched;
        mHandlers.mExit[PlaySingle] = ExitPlayWatched;
    }

    // Runs the program in-process for `frames` frames with the frame dumps and journal given.
    void Run(unsigned frames, const std::string& dumps, const std::string& journal, const char* commandLine)
    {
        gametest::UseHeadlessEnvironment(frames, mDir.Path());
        // The same fixed clock and random draws in every run.
        platform::UseFixedClock(33, 1000000);
        Random::Seed(1);
        setenv("QUORRIN_DUMP_FRAMES", dumps.c_str(), 1);
        if (!journal.empty())
        {
            mDir.Write("run.journal", "QuorrinJournal 1\n" + journal);
            setenv("QUORRIN_JOURNAL", ("replay:" + (mDir.Path() / "run.journal").string()).c_str(), 1);
        }
        EXPECT_EQ(WinMain(commandLine), kExitOk);
    }

    std::filesystem::path DumpPath(uint32_t frame) const
    {
        return mDir.Path() / gametest::DumpFileName(frame);
    }

    Picture Dump(uint32_t frame)
    {
        Picture picture;
        EXPECT_TRUE(gametest::ReadScreenDump(DumpPath(frame), picture)) << frame << "\n" << Log();
        return picture;
    }

    std::string Log() const { return gametest::ReadText(mDir.Path() / "Quorrin.log"); }

    // Opens the scenario and presses Home at once; `dumps` as Run takes them.
    void OpenAndGoHome(const std::string& scenario, const std::string& dumps = "")
    {
        constexpr uint32_t kHome = 199;
        Run(6, dumps, Key(3, WindowMessageType::KeyDown, kHome) + Key(4, WindowMessageType::KeyUp, kHome),
            ("kst=" + scenario).c_str());
    }

    // Play opened looking down at the player's hive seen whole, from where Home puts the view (its
    // collision radius in play and 200 from its middle): Home left the view where it was, but for the unit
    // or two by which the scenario writer's ground differs from the terrain's.
    void ExpectOpenedWhereHomePutsTheView()
    {
        ASSERT_TRUE(gAvatar.seen && gAvatar.hiveSeen) << Log();
        EXPECT_NEAR(gAvatar.hiveRadius, tools::DemoHiveCollisionRadius(), 0.01f);
        EXPECT_LT(gAvatar.position.Distance(gAvatar.start), 3.0f)
            << gAvatar.start.x << ", " << gAvatar.start.y << ", " << gAvatar.start.z << " to " << gAvatar.position.x
            << ", " << gAvatar.position.y << ", " << gAvatar.position.z;
        for (const ScreenReach& reach : {gAvatar.openingHiveReach, gAvatar.hiveReach})
        {
            EXPECT_TRUE(reach.Whole()) << reach.across << " " << reach.up;
            EXPECT_GT(reach.across, 0.2f);
        }
    }
};

// The main menu over the world of the default scenario, its avatar flying by itself; the game's cursor
// where the mouse was moved.
TEST_F(FrameGolden, TheMainMenuOverTheRunningWorldAndTheGameCursor)
{
    Run(42, "40", MouseTo(2, 400, 400), "");
    const Picture menu = Dump(40);
    ASSERT_EQ(menu.width, 640);
    EXPECT_EQ(gametest::CompareWithGolden(DumpPath(40), "menu_over_world"), "");
    // The cursor's top-left corner is its hot spot (1, 1) up and left of the (smoothed) mouse.
    ASSERT_TRUE(gametest::WriteCrop(menu, 380, 380, 40, 40, mDir.Path() / "cursor.bmp"));
    EXPECT_EQ(gametest::CompareWithGolden(mDir.Path() / "cursor.bmp", "game_cursor"), "");
}

TEST_F(FrameGolden, AScenarioThatCannotBeReadShowsTheErrorWindow)
{
    Run(12, "10", MouseTo(2, 320, 300), "kst=nosuch.kst");
    EXPECT_NE(Log().find("Game state 12 -> 35"), std::string::npos) << Log();
    EXPECT_EQ(gametest::CompareWithGolden(DumpPath(10), "error_window"), "");
}

TEST_F(FrameGolden, TheDefaultScenariosHousesAndAnotherArmysAvatar)
{
    gPlaceView = true;
    Run(12, "4,10", "", "kst=Kestrune.kst");
    EXPECT_EQ(gametest::CompareWithGolden(DumpPath(10), "houses_and_avatar"), "") << Log();
}

TEST_F(FrameGolden, LowAtTheLakeShoreHousesWaterAndSky)
{
    gShoreView = true;
    Run(12, "10", "", "kst=Kestrune.kst");
    EXPECT_EQ(gametest::CompareWithGolden(DumpPath(10), "lake_shore"), "") << Log();
}

// The skirmish's first army at home, seen from above: the hive, the runes beside it and the buildings
// around stand whole, their walls and roofs outside, not as open shells showing their far inner walls.
TEST_F(FrameGolden, TheSkirmishsHiveAndRunesStandWholeSeenFromAbove)
{
    gHiveView = true;
    Run(12, "10", "", "kst=hollowmere.kst");
    EXPECT_EQ(gametest::CompareWithGolden(DumpPath(10), "skirmish_hive"), "") << Log();
    // The panel's mini map: the army's base inside the explored quarter, its things as dots around the
    // view's wedge rather than pinned to the map's corner.
    const Picture picture = Dump(10);
    ASSERT_TRUE(gametest::WriteCrop(picture, 502, 342, 128, 128, mDir.Path() / "mini_map.bmp"));
    EXPECT_EQ(gametest::CompareWithGolden(mDir.Path() / "mini_map.bmp", "skirmish_mini_map"), "");
}

// Following the hive, zoomed in as far as it goes: the view stops outside the hive's walls and shows them,
// rather than standing inside it and looking out through walls it cannot see from within.
TEST_F(FrameGolden, TheViewFollowingAHiveStopsOutsideItsWalls)
{
    gHiveView = true;
    gHiveFollow = true;
    Run(12, "10", "", "kst=hollowmere.kst");
    EXPECT_EQ(gametest::CompareWithGolden(DumpPath(10), "follow_hive_close"), "") << Log();
}

// From the first frame of play the world fills the screen's width above the interface: no strip of the
// left edge, nor of any other band of columns, stays black (but the software driver's 2-pixel right edge).
TEST_F(FrameGolden, PlayStartsWithTheWorldAcrossTheWholeView)
{
    Run(4, "2", "", "kst=Kestrune.kst");
    const Picture start = Dump(2);
    ASSERT_EQ(start.width, 640);
    constexpr int kViewRight = 638;
    for (int left = 0; left < kViewRight; left += 64)
        EXPECT_LT(BlackShare(start, left, 0, std::min(64, kViewRight - left), 320), 0.01)
            << "columns from " << left << "\n" << Log();
    EXPECT_EQ(gametest::CompareWithGolden(DumpPath(2), "play_start"), "");
    // The opening view shows the player's own hive in the middle, nearer than the fog.
    ASSERT_TRUE(gAvatar.hiveSeen) << Log();
    EXPECT_LT(AngleTo(gAvatar.start, gAvatar.view, gAvatar.hive), kInSightAngle);
    EXPECT_LT(gAvatar.start.Distance(gAvatar.hive), kInSightDistance);
}

// Far from the army, Home (JumpToHive) brings the player's hive into the middle of the view.
TEST_F(FrameGolden, HomeBringsThePlayersHiveIntoView)
{
    constexpr uint32_t kHome = 199;
    gFarView = true;
    Run(12, "10", Key(5, WindowMessageType::KeyDown, kHome) + Key(6, WindowMessageType::KeyUp, kHome),
        "kst=Kestrune.kst");
    ASSERT_TRUE(gAvatar.seen && gAvatar.hiveSeen) << Log();
    EXPECT_GT(gAvatar.start.Distance(gAvatar.hive), 1000.0f);
    EXPECT_LT(AngleTo(gAvatar.position, gAvatar.endView, gAvatar.hive), kInSightAngle);
    EXPECT_LT(gAvatar.position.Distance(gAvatar.hive), kInSightDistance);
    // Seen whole, from outside its walls, and not lost in the distance.
    EXPECT_TRUE(gAvatar.hiveReach.Whole()) << gAvatar.hiveReach.across << " " << gAvatar.hiveReach.up;
    EXPECT_GT(gAvatar.hiveReach.across, 0.2f);
    EXPECT_EQ(gametest::CompareWithGolden(DumpPath(10), "home_hive"), "");
}

// Far from the army, Ctrl+Tab selects the player's next unit and the avatar follows it into view.
TEST_F(FrameGolden, ControlTabFollowsThePlayersNextUnit)
{
    constexpr uint32_t kControl = 29, kTab = 15;
    gFarView = true;
    Run(60, "58",
        Key(5, WindowMessageType::KeyDown, kControl) + Key(5, WindowMessageType::KeyDown, kTab) +
            Key(6, WindowMessageType::KeyUp, kTab) + Key(6, WindowMessageType::KeyUp, kControl),
        "kst=Kestrune.kst");
    ASSERT_TRUE(gAvatar.seen) << Log();
    EXPECT_EQ(gAvatar.selected, 1);
    ASSERT_NE(gAvatar.followed, 0) << Log();
    EXPECT_EQ(gAvatar.followedOwner, 1);
    EXPECT_LT(AngleTo(gAvatar.position, gAvatar.endView, gAvatar.followedAt), kInSightAngle * 2.0f);
    EXPECT_LT(gAvatar.position.Distance(gAvatar.followedAt), kInSightDistance + 200.0f);
    EXPECT_EQ(gametest::CompareWithGolden(DumpPath(58), "follow_unit"), "");
}

// Each mission of the demo campaign opens on the player's hive seen whole, from where Home puts the view.
class MissionOpening : public FrameGolden, public testing::WithParamInterface<size_t>
{
};

TEST_P(MissionOpening, OpensOnTheHiveSeenWhole)
{
    const tools::DemoMission& mission = tools::DemoCampaignMissions()[GetParam()];
    const std::string file = mission.name + ".kst";
    std::filesystem::copy_file(std::filesystem::path(QUORRIN_DATA_DIR) / "campaign" / file,
                               mDir.Path() / "scenarios" / file);
    OpenAndGoHome(file);
    ExpectOpenedWhereHomePutsTheView();
}

INSTANTIATE_TEST_SUITE_P(FrameGolden, MissionOpening, testing::Values(0u, 1u, 2u));

// The skirmish opens as the missions do: on the player's hive seen whole, from where Home puts the view.
TEST_F(FrameGolden, TheSkirmishOpensOnItsHiveSeenWhole)
{
    OpenAndGoHome("hollowmere.kst", "2");
    ExpectOpenedWhereHomePutsTheView();
    EXPECT_EQ(gametest::CompareWithGolden(DumpPath(2), "opening_skirmish"), "");
}

// In the first mission, at home, Ctrl+Tab follows the player's next unit, a worker beside the hive: the
// followed unit in the middle, the hive's wall not over a good part of the view.
TEST_F(FrameGolden, ControlTabAtTheHiveSeesItWhole)
{
    constexpr uint32_t kControl = 29, kTab = 15;
    const std::string file = tools::DemoCampaignMissions()[0].name + ".kst";
    std::filesystem::copy_file(std::filesystem::path(QUORRIN_DATA_DIR) / "campaign" / file,
                               mDir.Path() / "scenarios" / file);
    Run(40, "38",
        Key(5, WindowMessageType::KeyDown, kControl) + Key(5, WindowMessageType::KeyDown, kTab) +
            Key(6, WindowMessageType::KeyUp, kTab) + Key(6, WindowMessageType::KeyUp, kControl),
        ("kst=" + file).c_str());
    ASSERT_TRUE(gAvatar.seen && gAvatar.hiveSeen) << Log();
    ASSERT_NE(gAvatar.followed, 0) << Log();
    EXPECT_EQ(gAvatar.followedOwner, 1);
    EXPECT_LT(AngleTo(gAvatar.position, gAvatar.endView, gAvatar.followedAt), kInSightAngle);
    EXPECT_LT(gAvatar.hiveReach.share, 0.25f);
    EXPECT_EQ(gametest::CompareWithGolden(DumpPath(38), "control_tab_at_home"), "");
}

// A scenario without avatars: the start gives the player one at its observer point, looking along the
// point's heading, and play opens with that view.
TEST_F(FrameGolden, WithoutAvatarsInTheScenarioPlayOpensAtTheObserverPoint)
{
    tools::KstScenario scenario = tools::BuildKestruneScenario();
    for (tools::KstLayer& layer : scenario.layers)
        std::erase_if(layer.instances, [](const tools::KstInstance& i) { return i.className == "Spectre"; });
    ASSERT_TRUE(tools::WriteKstFile("scenarios\\noavatar.kst", scenario));
    Run(4, "2", "", "kst=noavatar.kst");
    ASSERT_TRUE(gObserver.found) << Log();
    EXPECT_LT(Vector3(gAvatar.start.x - gObserver.position.x, gAvatar.start.y - gObserver.position.y, 0.0f).Length(),
              1.0f);
    const float heading = std::atan2(gAvatar.view.y, gAvatar.view.x);
    EXPECT_NEAR(std::remainder(heading - gObserver.heading, 2.0f * 3.14159265f), 0.0f, 1e-3f);
    EXPECT_EQ(gametest::CompareWithGolden(DumpPath(2), "observer_view"), "");
}

// The avatar flies forward on the bound key (Up) while it is held and stops when it is let go; the
// picture moves with it.
TEST_F(FrameGolden, TheAvatarFliesWithTheBoundKeysAndTheViewMoves)
{
    constexpr uint32_t kUp = 200;
    // 30 frames of 33 ms with the key held.
    Run(44, "4,42", Key(5, WindowMessageType::KeyDown, kUp) + Key(35, WindowMessageType::KeyUp, kUp),
        "kst=Kestrune.kst");
    ASSERT_TRUE(gAvatar.seen) << Log();
    const Vector3 moved = gAvatar.position - gAvatar.start;
    Vector3 ahead(gAvatar.view.x, gAvatar.view.y, 0.0f);
    ahead = ahead.Normalized();
    // 100 units a second growing by 200 a second for about a second, along the level view: about
    // 200 x cos 35 degrees.
    EXPECT_GT(moved.Dot(ahead), 120.0f) << Log();
    EXPECT_LT(moved.Dot(ahead), 220.0f);
    EXPECT_LT(std::fabs(moved.Dot(Vector3::UnitZ.Cross(ahead))), 1.0f) << "no sideways drift";

    // The 3D view (above the interface) changed; the flight had stopped before the second picture,
    // which is stored.
    EXPECT_GT(DifferingShare(Dump(4), Dump(42), 0, 0, 640, 320), 0.005);
    EXPECT_EQ(gametest::CompareWithGolden(DumpPath(4), "flight_before"), "");
    EXPECT_EQ(gametest::CompareWithGolden(DumpPath(42), "flight_after"), "");
}
}  // namespace
