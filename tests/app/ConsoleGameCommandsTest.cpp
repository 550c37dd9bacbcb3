// The console commands of the terrain, the world, the avatar and the interface, run against a small
// game: a terrain without a map (its day/night cycle and culling images made), a world over level
// ground holding the local avatar and two selectable things, and the interface's selection.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "app/Game.h"
#include "core/ByteOrder.h"
#include "core/Console.h"
#include "core/Settings.h"
#include "interface/GameInterface.h"
#include "interface/InterfaceConsoleCommands.h"
#include "platform/sys/FileSystem.h"
#include "terrain/Terrain.h"
#include "terrain/TerrainConsoleCommands.h"
#include "tests/support/TempDir.h"
#include "tests/world/ThingFixtures.h"
#include "tests/world/WorldFixtures.h"
#include "tools/writers/SavedCameraWriter.h"
#include "world/Spectre.h"
#include "world/VObject.h"
#include "world/World.h"
#include "world/WorldConsoleCommands.h"

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kDegrees = kPi / 180.0f;

// Builds the small game for each test and hooks it into the shared object that TheGame returns,
// which is where the commands find their subsystems. The tests then run command lines as text and
// look at the answer, the log and the objects the fixture keeps pointers to.
class ConsoleGameTest : public testing::Test
{
protected:
    ConsoleGameTest() : mCurrent(mDir.Path()), mScopedGround(&mGround)
    {
        InitConsoleCommands();
        InstallTerrainConsoleCommands();
        InstallWorldConsoleCommands();
        InstallInterfaceConsoleCommands();

        Game& game = TheGame();
        game.mSettings = &mSettings;
        game.mNetworkGame = 0;

        mTerrain = new Terrain();
        // The current directory is an empty temporary one by now, so no map is found under this
        // name. Cycle and the DumpCull test work with what the terrain holds after this call.
        mTerrain->Load("missing.qdt", nullptr, 0, nullptr);
        game.mTerrain = mTerrain;

        game.mWorld = &mWorld;
        mSpectre = new Spectre();
        // Ids have to differ within the world: the avatar is 1 and the selectable things are 10
        // and 11. Tests select and follow things by these numbers.
        mSpectre->GameThing::s.mId = 1;
        mSpectre->mAutoPilot = 0;
        mSpectre->SetPosition(Vector3(3000.0f, 3000.0f, 300.0f));
        mWorld.AddThing(mSpectre);
        game.mSpectre = mSpectre;
        mFirst = AddSelectable(10, Vector3(1000.0f, 1000.0f, 0.0f));
        mSecond = AddSelectable(11, Vector3(1200.0f, 1000.0f, 0.0f));

        game.mInterface = &mInterface;
    }
    // The game object outlives the fixture, so its pointers are cleared before the terrain is
    // deleted and before the members they point to are destroyed. The network mark goes back to 0
    // because one test sets it.
    ~ConsoleGameTest() override
    {
        Game& game = TheGame();
        game.mInterface = nullptr;
        game.mSpectre = nullptr;
        game.mWorld = nullptr;
        game.mTerrain = nullptr;
        delete mTerrain;
        game.mSettings = nullptr;
        game.mNetworkGame = 0;
        // Detail levels are read and set through free functions, not through the terrain object,
        // so a value changed by DLev would carry over into later tests if it weren't put back.
        SetTerrainDetail(3, mDetail3);
    }

    VObject* AddSelectable(int32_t id, const Vector3& position)
    {
        VObject* thing = new VObject();
        thing->GameThing::s.mId = id;
        thing->VObject::s.mPlacementFlags = VObject::kPlaceRecordFlag;
        thing->SetPosition(position);
        mWorld.AddThing(thing);
        return thing;
    }

    DayNightCycle& Cycle() { return *mTerrain->GetDayNightCycle(); }
    // The view direction is the local X axis turned by the orientation.
    Vector3 View() const { return mSpectre->VObject::s.mOrientation.Rotate(Vector3::UnitX); }

    // Members are built in this order and destroyed in reverse. The directory must exist before it
    // is entered and must be left before it goes away, and the ground must outlive the object that
    // installs it.
    testsupport::TempDir mDir;
    testsupport::ScopedCurrentDir mCurrent;
    thingtest::PlaneGround mGround;
    thingtest::ScopedGround mScopedGround;
    Settings mSettings;
    Terrain* mTerrain = nullptr;
    World mWorld;
    Spectre* mSpectre = nullptr;
    VObject* mFirst = nullptr;
    VObject* mSecond = nullptr;
    GameInterface mInterface;
    // Read while the members are built, before any test body can change the level; the destructor
    // writes it back.
    const float mDetail3 = GetTerrainDetail(3);
};

TEST_F(ConsoleGameTest, TerrainSwitchesToggle)
{
    struct Case
    {
        const char* line;
        bool (Terrain::*state)() const;
    };
    for (const Case& c : std::vector<Case>{{"Wire", &Terrain::IsWireframe},
                                           {"Transition", &Terrain::IsTransitionOn},
                                           {"BackCul", &Terrain::IsBackfaceCullingOn},
                                           {"PickRay", &Terrain::IsDrawingPickRay},
                                           {"normals", &Terrain::IsShowingNormals},
                                           {"TopDown", &Terrain::IsTopDown}})
    {
        // The starting state is read instead of assumed, because the switches needn't all start
        // the same way. The second run has to bring back exactly that state.
        const bool before = (mTerrain->*c.state)();
        EXPECT_TRUE(ExecuteConsoleCommand(c.line)) << c.line;
        EXPECT_NE((mTerrain->*c.state)(), before) << c.line;
        EXPECT_TRUE(ExecuteConsoleCommand(c.line)) << c.line;
        EXPECT_EQ((mTerrain->*c.state)(), before) << c.line;
    }
}

TEST_F(ConsoleGameTest, CcmCyclesTheTerrainModeAndTopDownRedoesTheDetail)
{
    // There are two modes and the terrain starts in mode 0, so three runs give 1, 0 and 1.
    for (int expected : {1, 0, 1})
    {
        EXPECT_TRUE(ExecuteConsoleCommand("ccm"));
        EXPECT_EQ(mTerrain->GetMode(), expected);
    }
    // Cleared first, so that the flag seen below can only come from TopDown.
    mTerrain->ClearViewChanged();
    EXPECT_TRUE(ExecuteConsoleCommand("TopDown"));
    EXPECT_TRUE(mTerrain->IsViewChanged()) << "the detail is selected again";
}

// The top-down frame keeps the eye and looks straight down, the old heading at the top of the picture.
TEST(TopDownView, TheEyeStaysAndTheViewLooksStraightDown)
{
    // The second row pitches the view down by 0.6 and then turns it a quarter turn about Z, so its
    // heading on the ground is +Y. In the third row the view direction has no part along the
    // ground, which is why the heading must come from somewhere else.
    struct Case
    {
        Vector3 eye;
        Quat orientation;
        Vector3 up;  // where the top of the picture points on the ground
    };
    const float pi = 3.14159265f;
    const Case cases[] = {
        {{100.0f, 200.0f, 300.0f}, Quat(), {1.0f, 0.0f, 0.0f}},
        {{-50.0f, 10.0f, 80.0f},
         Quat(Vector3::UnitZ, 0.5f * pi) * Quat(Vector3::UnitY, 0.6f),
         {0.0f, 1.0f, 0.0f}},
        // Already looking straight down: the view's own up gives the heading.
        {{0.0f, 0.0f, 50.0f}, Quat(Vector3::UnitY, 0.5f * pi), {1.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        Transform frame;
        const Vector3 axes[3] = {c.orientation.Rotate(Vector3::UnitX), c.orientation.Rotate(Vector3::UnitY),
                                 c.orientation.Rotate(Vector3::UnitZ)};
        // Builds the world-to-eye transform. Each eye axis fills one column, and the last three
        // values are minus the eye's position along each axis, so a point p maps to the dot
        // products of p - eye with the three axes. The eye itself maps to zero.
        for (int column = 0; column < 3; ++column)
        {
            frame.m[column] = axes[column].x;
            frame.m[3 + column] = axes[column].y;
            frame.m[6 + column] = axes[column].z;
            frame.m[9 + column] = -c.eye.Dot(axes[column]);
        }
        // In eye space X runs forward and Z runs up the picture. A point 10 below the eye must
        // therefore come out as (10, 0, 0), and one 5 along the heading as (0, 0, 5).
        const Transform down = TopDownEyeFrame(frame);
        // A point below the eye lies straight ahead; one beyond it along the heading lies up in the picture.
        const Vector3 below = down.TransformPoint(c.eye - Vector3(0.0f, 0.0f, 10.0f));
        EXPECT_TRUE(worldtest::SameVector(below, Vector3(10.0f, 0.0f, 0.0f)));
        const Vector3 ahead = down.TransformPoint(c.eye + c.up * 5.0f);
        EXPECT_TRUE(worldtest::SameVector(ahead, Vector3(0.0f, 0.0f, 5.0f)));
    }
}

TEST_F(ConsoleGameTest, BackfaceCullingSaysWhatItBecame)
{
    testsupport::LogCapture log;
    // The order of the messages below depends on culling being on at the start, so the test stops
    // here if it isn't.
    ASSERT_TRUE(mTerrain->IsBackfaceCullingOn());
    EXPECT_TRUE(ExecuteConsoleCommand("BackCul"));
    EXPECT_TRUE(log.Contains("backface culling is off"));
    // The capture isn't reset between the two runs, so this has to be checked before the second
    // run logs that culling is on.
    EXPECT_FALSE(log.Contains("backface culling is on"));
    EXPECT_TRUE(ExecuteConsoleCommand("BackCul"));
    EXPECT_TRUE(log.Contains("backface culling is on"));
}

TEST_F(ConsoleGameTest, TerrainValues)
{
    EXPECT_TRUE(ExecuteConsoleCommand("FogMin 120.5"));
    EXPECT_FLOAT_EQ(mTerrain->GetFogStart(), 120.5f);
    EXPECT_TRUE(ExecuteConsoleCommand("FogMax 400"));
    EXPECT_FLOAT_EQ(mTerrain->GetFogEnd(), 400.0f);

    // The flag is cleared so that its return shows that DLev made the terrain select its detail
    // again.
    mTerrain->ClearViewChanged();
    EXPECT_TRUE(ExecuteConsoleCommand("DLev 3 5.5"));
    EXPECT_FLOAT_EQ(GetTerrainDetail(3), 5.5f);
    EXPECT_TRUE(mTerrain->IsViewChanged());

    testsupport::LogCapture log;
    // A level outside the range still answers true, and the refusal shows only in the log. Level 9
    // must keep its value, so 10 may not be pulled back to it.
    EXPECT_TRUE(ExecuteConsoleCommand("DLev 10 1"));
    EXPECT_TRUE(log.Contains("*** Bad detail value."));
    EXPECT_FLOAT_EQ(GetTerrainDetail(9), 32.0f);

    // One command sets amplitude, frequency and phase, in that order, for both water layers.
    EXPECT_TRUE(ExecuteConsoleCommand("Waves 2 3.5 0.25"));
    for (int layer = 0; layer < 2; ++layer)
    {
        EXPECT_FLOAT_EQ(mTerrain->GetWaterAmplitudes()[layer], 2.0f);
        EXPECT_FLOAT_EQ(mTerrain->GetWaterFrequencies()[layer], 3.5f);
        EXPECT_FLOAT_EQ(mTerrain->GetWaterPhases()[layer], 0.25f);
    }
}

TEST_F(ConsoleGameTest, TimeOfDayAndDimming)
{
    struct Case
    {
        const char* line;
        float time;
    };
    // Times are held between 0 and 0.99, so 1 becomes 0.99 and -2 becomes 0. Time 0.3 comes before
    // Noon because the row before it leaves 0, which is also the value Noon sets, and Noon would
    // then prove nothing.
    for (const Case& c : std::vector<Case>{
             {"Time 0.5", 0.5f}, {"Time 1", 0.99f}, {"Time -2", 0.0f}, {"Time 0.3", 0.3f}, {"Noon", 0.0f}})
    {
        EXPECT_TRUE(ExecuteConsoleCommand(c.line)) << c.line;
        EXPECT_FLOAT_EQ(Cycle().GetTime(), c.time) << c.line;
    }

    // ClapOff sets the dim state and doesn't toggle it, so a second run changes nothing.
    EXPECT_TRUE(ExecuteConsoleCommand("ClapOff"));
    EXPECT_TRUE(Cycle().IsDim());
    EXPECT_TRUE(ExecuteConsoleCommand("ClapOff"));
    EXPECT_TRUE(Cycle().IsDim());
    EXPECT_TRUE(ExecuteConsoleCommand("ClapOn"));
    EXPECT_FALSE(Cycle().IsDim());
}

// Each level becomes an 8-bit grey bitmap named after the level, its rows padded to four bytes.
TEST_F(ConsoleGameTest, DumpCullWritesEveryLevel)
{
    ASSERT_EQ(mTerrain->GetCullingImageCount(), Terrain::kCullingLevels);
    EXPECT_TRUE(ExecuteConsoleCommand("DumpCull cull"));
    for (int level = 0; level < Terrain::kCullingLevels; ++level)
    {
        const std::string name = "cull" + std::to_string(level) + ".bmp";
        const std::optional<std::string> bytes = platform::ReadWholeFile(name, 1 << 20);
        ASSERT_TRUE(bytes.has_value()) << name;
        // The side doubles with each level: 3, 6, 12 and so on. Rounding up to a multiple of four
        // gives rows of 4 bytes for side 3 and 8 bytes for side 6.
        const uint32_t side = 3u << level;
        const uint32_t row = (side + 3u) & ~3u;
        // The pixels start at 1078, after a 14-byte file header, a 40-byte info header and 256
        // palette entries of 4 bytes. Level 0 thus takes 1078 + 4 * 3 = 1090 bytes.
        ASSERT_EQ(bytes->size(), 1078u + row * side) << name;
        EXPECT_EQ(bytes->substr(0, 2), "BM") << name;
        // The fields read below are the file size at 2, the pixel offset at 10, width and height
        // at 18 and 22, bits per pixel at 28 and the image size at 34. Bits per pixel is a 16-bit
        // field, so the upper half of the loaded word is masked off.
        EXPECT_EQ(LoadU32(*bytes, 2), bytes->size()) << name;
        EXPECT_EQ(LoadU32(*bytes, 10), 1078u) << name;
        EXPECT_EQ(LoadU32(*bytes, 18), side) << name;
        EXPECT_EQ(LoadU32(*bytes, 22), side) << name;
        EXPECT_EQ(LoadU32(*bytes, 28) & 0xFFFF, 8u) << name;
        EXPECT_EQ(LoadU32(*bytes, 34), row * side) << name;
        // The palette follows the two headers at byte 54, and entry 127 must be the grey with 127
        // in each colour.
        EXPECT_EQ(LoadU32(*bytes, 54 + 4 * 127), 0x007F7F7Fu) << name;
        // The terrain has no map, so its culling images are all zero, and so is the row padding.
        EXPECT_EQ(bytes->find_first_not_of('\0', 1078), std::string::npos) << name;
    }
}

TEST_F(ConsoleGameTest, TeleportJumpsAboveTheGround)
{
    mGround.mHeight = 40.0f;
    mSpectre->mFollowDistance = 0.0f;
    EXPECT_TRUE(ExecuteConsoleCommand("Teleport 500 600"));
    // The height is 100 above the ground: 40 + 100 = 140.
    EXPECT_TRUE(worldtest::SameVector(mSpectre->GameThing::s.mPosition, Vector3(500.0f, 600.0f, 140.0f)));
    // The avatar stays inside its world.
    EXPECT_TRUE(ExecuteConsoleCommand("Teleport -50 9000"));
    EXPECT_FLOAT_EQ(mSpectre->GameThing::s.mPosition.x, 0.0f);
    EXPECT_FLOAT_EQ(mSpectre->GameThing::s.mPosition.y, mSpectre->mMaxY);
}

TEST_F(ConsoleGameTest, CameraTuning)
{
    struct Case
    {
        const char* line;
        float Spectre::*field;
        float value;
    };
    // The rows build on each other, since each FlipPitch negates the rate the row before it left.
    // Angles are given in degrees and kept in radians.
    for (const Case& c : std::vector<Case>{{"CameraPitch 45", &Spectre::mPitchRate, 45.0f * kDegrees},
                                           {"FlipPitch", &Spectre::mPitchRate, -45.0f * kDegrees},
                                           {"FlipPitch", &Spectre::mPitchRate, 45.0f * kDegrees},
                                           {"CameraHeightMin 20", &Spectre::mMinHeight, 20.0f},
                                           {"CameraHeightMax 400", &Spectre::mMaxHeight, 400.0f},
                                           {"CameraRadius 300", &Spectre::mFollowDistance, 300.0f}})
    {
        EXPECT_TRUE(ExecuteConsoleCommand(c.line)) << c.line;
        EXPECT_NEAR(mSpectre->*c.field, c.value, 1e-6f) << c.line;
    }
    // This rate lies in the Actor state and not directly in Spectre, so the table's member pointer
    // can't reach it.
    EXPECT_TRUE(ExecuteConsoleCommand("CameraYaw 90"));
    EXPECT_NEAR(mSpectre->Actor::s.mTurnRate, kPi / 2.0f, 1e-6f);
}

// The strafe and climb rates are shares of the speed limit: a new limit keeps their speeds, and the
// keys then move at the new shares of the forward key speed.
TEST_F(ConsoleGameTest, CameraSpeedLimitAndRates)
{
    // The rates rest on this limit. Doubling it to 200 halves the strafe share from 0.3333, and
    // the climb share of 0.25 still gives a speed of 50.
    mSpectre->Mover::s.mMaxSpeed = 100.0f;
    EXPECT_TRUE(ExecuteConsoleCommand("CameraMove 200"));
    EXPECT_FLOAT_EQ(mSpectre->Mover::s.mMaxSpeed, 200.0f);
    EXPECT_FLOAT_EQ(mSpectre->mStrafeRate, 0.3333f / 2.0f);
    EXPECT_FLOAT_EQ(mSpectre->mRiseRate, 0.25f);

    // The limit stops at 600. The climb share shrinks to 50 / 600, so the climb speed stays 50.
    EXPECT_TRUE(ExecuteConsoleCommand("CameraMove 900"));
    EXPECT_FLOAT_EQ(mSpectre->Mover::s.mMaxSpeed, 600.0f);
    EXPECT_FLOAT_EQ(mSpectre->mRiseRate * 600.0f, 50.0f);

    // At a limit of 600, a strafe speed of 150 is a share of 0.25 and a climb speed of 300 is a
    // share of 0.5. The keys then give 25 and -50, which are those shares of a forward key speed
    // of 100, not of the limit.
    EXPECT_TRUE(ExecuteConsoleCommand("CameraStrafe 150"));
    EXPECT_FLOAT_EQ(mSpectre->mStrafeRate, 0.25f);
    EXPECT_TRUE(ExecuteConsoleCommand("CameraRise 300"));
    EXPECT_FLOAT_EQ(mSpectre->mRiseRate, 0.5f);
    mSpectre->StrafeLeft();
    EXPECT_FLOAT_EQ(mSpectre->mStrafeSpeed, 25.0f);
    mSpectre->MoveDown();
    EXPECT_FLOAT_EQ(mSpectre->mClimbSpeed, -50.0f);

    // Without a speed limit there is nothing to take a share of.
    mSpectre->Mover::s.mMaxSpeed = 0.0f;
    for (const char* line : {"CameraStrafe 10", "CameraRise 10"})
        EXPECT_FALSE(ExecuteConsoleCommand(line)) << line;
    // With an old limit of 0 there are no speeds to keep, so the shares stay as they were and only
    // the limit changes.
    EXPECT_TRUE(ExecuteConsoleCommand("CameraMove 100"));
    EXPECT_FLOAT_EQ(mSpectre->mStrafeRate, 0.25f);
    EXPECT_FLOAT_EQ(mSpectre->mRiseRate, 0.5f);
    EXPECT_FLOAT_EQ(mSpectre->Mover::s.mMaxSpeed, 100.0f);
}

TEST_F(ConsoleGameTest, FollowRateInMilliseconds)
{
    struct Case
    {
        const char* line;
        bool answer;
        int32_t interval;
    };
    // Seconds become whole milliseconds with the fraction dropped, so 0.0019 gives 1.9 and then 1.
    // Negative values are taken. 1e10 seconds doesn't fit an int32_t, and after a refusal the
    // interval must still be the -1500 of the third row, so the order of the rows matters.
    for (const Case& c : std::vector<Case>{{"FollowRate 2.5", true, 2500},
                                           {"FollowRate 0.0019", true, 1},
                                           {"FollowRate -1.5", true, -1500},
                                           {"FollowRate 1e10", false, -1500},
                                           {"FollowRate nan", false, -1500}})
    {
        EXPECT_EQ(ExecuteConsoleCommand(c.line), c.answer) << c.line;
        EXPECT_EQ(mSpectre->mAutoInterval, c.interval) << c.line;
    }
}

TEST_F(ConsoleGameTest, SavedCameraRoundTrip)
{
    const Quat down(Vector3::UnitY, 30.0f * kDegrees);
    mSpectre->SetView(Vector3(1500.0f, 2500.0f, 200.0f), down);
    EXPECT_TRUE(ExecuteConsoleCommand("SaveCam"));
    const std::optional<std::string> bytes = platform::ReadWholeFile(kSavedCameraFile, 1024);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->size(), static_cast<std::size_t>(kSavedCameraBytes));

    // The view is moved and turned away first, so that LoadCam has to bring back both position and
    // direction.
    mSpectre->SetView(Vector3(100.0f, 100.0f, 300.0f), Quat());
    EXPECT_TRUE(ExecuteConsoleCommand("LoadCam"));
    EXPECT_TRUE(worldtest::SameVector(mSpectre->GameThing::s.mPosition, Vector3(1500.0f, 2500.0f, 200.0f)));
    // Directions are compared instead of quaternions, since a quaternion and its negative stand
    // for the same rotation.
    EXPECT_LT(thingtest::Angle(View(), down.Rotate(Vector3::UnitX)), 1e-4f);

    testsupport::LogCapture log;
    EXPECT_TRUE(ExecuteConsoleCommand("GetCam"));
    EXPECT_TRUE(log.Contains("position is "));
    EXPECT_TRUE(log.Contains("quat = "));
    const std::size_t at = log.Text().find("camera is ");
    ASSERT_NE(at, std::string::npos);
    // The searched text is 10 characters long, so the number starts at at + 10. A turn of 30
    // degrees about Y tips the view that far below the horizon.
    EXPECT_NEAR(std::stof(log.Text().substr(at + 10)), 30.0f, 1e-3f);
    EXPECT_TRUE(log.Contains(" degrees from the horizon."));
}

// A saved view that is short, long or holds no usable numbers is refused, leaving the view as it is.
TEST_F(ConsoleGameTest, DamagedSavedCameraIsRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    tools::SavedCamera plain;
    plain.position[0] = 2000.0f;
    plain.position[1] = 2000.0f;
    plain.position[2] = 200.0f;
    const std::string good = tools::SavedCameraBytes(plain);
    // Each change is made to a fresh copy of the good camera, so every damaged file has just one
    // thing wrong with it.
    const auto with = [&plain](auto change)
    {
        tools::SavedCamera camera = plain;
        change(camera);
        return tools::SavedCameraBytes(camera);
    };
    // The first three entries have a wrong length: empty, cut to 27 bytes, and one byte too long.
    // The others have the right length but bad numbers. In the last one each component is finite,
    // yet its square overflows a float, so checking the components one by one wouldn't catch it.
    const std::vector<std::string> files = {
        "",
        good.substr(0, 27),
        good + "x",
        with([nan](tools::SavedCamera& c) { c.position[1] = nan; }),
        with([infinity](tools::SavedCamera& c) { c.orientation[3] = infinity; }),
        with([](tools::SavedCamera& c) { c.orientation[3] = 0.0f; }),
        with(
            [](tools::SavedCamera& c)
            {
                for (float& component : c.orientation)
                    component = 3.0e38f;
            }),
    };

    mSpectre->SetView(Vector3(100.0f, 100.0f, 300.0f), Quat());
    EXPECT_FALSE(ExecuteConsoleCommand("LoadCam"));  // no file at all
    for (const std::string& file : files)
    {
        ASSERT_TRUE(platform::WriteFileAtomically(kSavedCameraFile, file));
        testsupport::LogCapture log;
        EXPECT_FALSE(ExecuteConsoleCommand("LoadCam")) << file.size();
        // The message has to name the file, and the position must still be the one set before the
        // loop.
        EXPECT_TRUE(log.Contains(kSavedCameraFile)) << file.size();
        EXPECT_TRUE(worldtest::SameVector(mSpectre->GameThing::s.mPosition, Vector3(100.0f, 100.0f, 300.0f)));
    }
    // The unchanged camera loads in the end, which shows that the refusals came from the damage
    // and not from the command or the format.
    ASSERT_TRUE(tools::WriteSavedCamera(kSavedCameraFile, plain));
    EXPECT_TRUE(ExecuteConsoleCommand("LoadCam"));
    EXPECT_TRUE(worldtest::SameVector(mSpectre->GameThing::s.mPosition, Vector3(2000.0f, 2000.0f, 200.0f)));
}

TEST_F(ConsoleGameTest, DumpObjectsLogsEveryThing)
{
    mFirst->mName = "Marker";
    testsupport::LogCapture log;
    EXPECT_TRUE(ExecuteConsoleCommand("DumpObjects"));
    // The heading carries mName, which is separate from the display name that the Name command
    // sets.
    EXPECT_TRUE(log.Contains("********** Object : Marker  *************"));
}

// Follow takes its target from the interface's selection. It stops only when that same thing is
// being followed already or when nothing is selected.
TEST_F(ConsoleGameTest, FollowTheSelectedThing)
{
    // Nothing selected: the avatar stops following.
    mSpectre->Follow(11);
    EXPECT_TRUE(ExecuteConsoleCommand("Follow"));
    EXPECT_FALSE(mSpectre->mFollowing);

    mInterface.SelectUnit(10);
    EXPECT_TRUE(ExecuteConsoleCommand("Follow"));
    EXPECT_TRUE(mSpectre->mFollowing);
    EXPECT_EQ(mSpectre->mFollowId, 10);
    // Following it already: stop.
    EXPECT_TRUE(ExecuteConsoleCommand("follow"));
    EXPECT_FALSE(mSpectre->mFollowing);
    // Following another thing: switch to the selected one.
    mSpectre->Follow(11);
    EXPECT_TRUE(ExecuteConsoleCommand("Follow"));
    EXPECT_TRUE(mSpectre->mFollowing);
    EXPECT_EQ(mSpectre->mFollowId, 10);
}

TEST_F(ConsoleGameTest, NameEverySelectedThing)
{
    mInterface.ToggleSelection(10);
    mInterface.ToggleSelection(11);
    ASSERT_EQ(mInterface.GetSelectionCount(), 2);
    // Names are cut to 15 characters, here right after the "-t". Both selected things get the
    // name, and the shorter one set later replaces it whole.
    EXPECT_TRUE(ExecuteConsoleCommand("Name Grumblethorpe-the-Third"));
    EXPECT_STREQ(mFirst->GetDisplayName(), "Grumblethorpe-t");
    EXPECT_STREQ(mSecond->GetDisplayName(), "Grumblethorpe-t");
    EXPECT_TRUE(ExecuteConsoleCommand("Name Bob"));
    EXPECT_STREQ(mFirst->GetDisplayName(), "Bob");
}

TEST_F(ConsoleGameTest, CollisionBoxesToggle)
{
    EXPECT_FALSE(mInterface.mbShowCollisionBoxes);
    EXPECT_TRUE(ExecuteConsoleCommand("CollBox"));
    EXPECT_TRUE(mInterface.mbShowCollisionBoxes);
    EXPECT_TRUE(ExecuteConsoleCommand("CollBox"));
    EXPECT_FALSE(mInterface.mbShowCollisionBoxes);
}

// Coordinates and sizes that are not numbers never reach the avatar or the terrain.
TEST_F(ConsoleGameTest, NumbersThatAreNotFiniteAreRefused)
{
    const Vector3 position = mSpectre->GameThing::s.mPosition;
    const float fog = mTerrain->GetFogEnd();
    // 1e50 is written as a plain number but is too large for a float. Some lines pair a good
    // number with a bad one, because one bad value must be enough to refuse the whole command.
    for (const char* line : {"Teleport nan 5", "Teleport 5 inf", "CameraHeightMin nan", "CameraRadius -inf",
                             "FogMax 1e50", "Time nan", "Waves 1 nan 2"})
        EXPECT_FALSE(ExecuteConsoleCommand(line)) << line;
    EXPECT_TRUE(worldtest::SameVector(mSpectre->GameThing::s.mPosition, position));
    EXPECT_EQ(mSpectre->mMinHeight, 15.0f);
    EXPECT_TRUE(std::isfinite(mSpectre->mFollowDistance));
    EXPECT_EQ(mTerrain->GetFogEnd(), fog);
}

TEST_F(ConsoleGameTest, MissingArgumentsChangeNothing)
{
    const Vector3 position = mSpectre->GameThing::s.mPosition;
    const float pitch = mSpectre->mPitchRate;
    const float fog = mTerrain->GetFogStart();
    // Without a speed limit CameraStrafe and CameraRise would be refused anyway, and without a
    // selection Name would have nothing to change. Setting both up leaves the missing argument as
    // the reason for the refusal.
    mSpectre->Mover::s.mMaxSpeed = 100.0f;
    mInterface.SelectUnit(10);
    for (const char* line :
         {"DLev",         "DLev 3",      "Time",       "FogMin",          "FogMax",
          "DumpCull",     "Waves",       "Waves 1 2",  "Teleport",        "Teleport 5",
          "CameraYaw",    "CameraPitch", "CameraMove", "CameraHeightMin", "CameraHeightMax",
          "CameraStrafe", "CameraRise",  "FollowRate", "CameraRadius",    "Name"})
        EXPECT_FALSE(ExecuteConsoleCommand(line)) << line;
    EXPECT_TRUE(worldtest::SameVector(mSpectre->GameThing::s.mPosition, position));
    EXPECT_EQ(mSpectre->mPitchRate, pitch);
    EXPECT_EQ(mTerrain->GetFogStart(), fog);
    EXPECT_FLOAT_EQ(GetTerrainDetail(3), mDetail3);
    EXPECT_TRUE(mFirst->mDisplayName.IsEmpty());
    // DumpCull without a name must not write its bitmaps under some default one.
    EXPECT_EQ(platform::ListDirectory("*.bmp").size(), 0u);
}

// Without the subsystem a command acts on, it answers false.
TEST_F(ConsoleGameTest, CommandsNeedTheirSubsystem)
{
    // Only the game's pointers are cleared. The fixture keeps its own, so its destructor can still
    // delete the terrain.
    Game& game = TheGame();
    game.mTerrain = nullptr;
    game.mSpectre = nullptr;
    game.mWorld = nullptr;
    game.mInterface = nullptr;
    // Each line has the arguments its command needs, so a false answer comes from the absent
    // subsystem and not from the text.
    for (const char* line : {"Wire",
                             "Transition",
                             "BackCul",
                             "PickRay",
                             "Normals",
                             "Noon",
                             "Time 0.5",
                             "FogMin 1",
                             "FogMax 1",
                             "DumpCull x",
                             "ClapOn",
                             "ClapOff",
                             "Waves 1 2 3",
                             "DumpObjects",
                             "Teleport 1 2",
                             "CameraYaw 1",
                             "CameraPitch 1",
                             "FlipPitch",
                             "CameraMove 1",
                             "CameraHeightMin 1",
                             "CameraHeightMax 1",
                             "CameraStrafe 1",
                             "CameraRise 1",
                             "FollowRate 1",
                             "CameraRadius 1",
                             "SaveCam",
                             "LoadCam",
                             "GetCam",
                             "CollBox",
                             "Follow",
                             "Name x"})
        EXPECT_FALSE(ExecuteConsoleCommand(line)) << line;
    EXPECT_FALSE(platform::FileExists(kSavedCameraFile));
}

TEST_F(ConsoleGameTest, NetworkGameRefusesWhatWouldChangeIt)
{
    TheGame().mNetworkGame = 1;
    const Vector3 position = mSpectre->GameThing::s.mPosition;
    const float radius = mSpectre->mFollowDistance;
    const bool wire = mTerrain->IsWireframe();
    // With a saved view present, LoadCam can't be refused merely because there is no file to read.
    ASSERT_TRUE(tools::WriteSavedCamera(kSavedCameraFile, tools::SavedCamera{}));
    for (const char* line :
         {"Wire", "Transition", "DumpObjects", "Teleport 1 2", "Noon", "Time 0.5", "DumpCull x",
          "FollowRate 5", "CameraRadius 5", "ClapOn", "ClapOff", "Waves 1 2 3", "LoadCam", "TopDown"})
        EXPECT_FALSE(ExecuteConsoleCommand(line)) << line;
    // The answers alone wouldn't show that nothing happened, so the position, follow distance and
    // terrain switches are compared as well.
    EXPECT_TRUE(worldtest::SameVector(mSpectre->GameThing::s.mPosition, position));
    EXPECT_EQ(mSpectre->mFollowDistance, radius);
    EXPECT_EQ(mTerrain->IsWireframe(), wire);
    EXPECT_FALSE(mTerrain->IsTopDown());
    // The commands without the mark still run.
    EXPECT_TRUE(ExecuteConsoleCommand("CameraHeightMax 500"));
    EXPECT_TRUE(ExecuteConsoleCommand("SaveCam"));
    EXPECT_TRUE(ExecuteConsoleCommand("BackCul"));
    EXPECT_TRUE(ExecuteConsoleCommand("CCM"));
}
}  // namespace
