// The console commands that act on the ground point under the mouse, and the line-of-sight command, run
// against a real map (a slope rising along x with a wall across it), a deciding server over a world with
// two templates and three selectable things, the main camera looking down at the slope and the mouse in
// the middle of its view.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/Game.h"
#include "common/renderer/Camera.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Viewport.h"
#include "core/Console.h"
#include "core/Input.h"
#include "core/Settings.h"
#include "interface/GameInterface.h"
#include "models/AnimatedModel.h"
#include "models/MotionDatabase.h"
#include "server/ServerConsoleCommands.h"
#include "server/ServerFacade.h"
#include "terrain/GroundPick.h"
#include "terrain/PathFinding.h"
#include "terrain/Terrain.h"
#include "terrain/TerrainConsoleCommands.h"
#include "tests/models/AnimationFixture.h"
#include "tests/server/ServerFixtures.h"
#include "tests/support/TempDir.h"
#include "tools/writers/KstWriter.h"
#include "tools/writers/ObstacleSetWriter.h"
#include "tools/writers/QuadrantFileWriter.h"
#include "tools/writers/ThingRecordWriters.h"
#include "world/Actor.h"
#include "world/VObject.h"
#include "world/WorldConsoleCommands.h"

namespace
{
// Both bounds are multiples of the 16-unit cell, and Ground includes both ends, so the five grid
// columns from 1600 to 1664 are raised. The walkers' obstacle in the fixture spans the same x
// range, so a change here must be made there too.
constexpr float kWallFrom = 1600.0f;
constexpr float kWallTo = 1664.0f;

// 100 at x = 0, rising 2 per cell along x, with a wall 300 high across the map.
float Ground(float x, float)
{
    // At x = 1000 this gives 100 + 125 = 225, at x = 2200 it gives 375, and at the wall's near
    // face 100 + 200 + 300 = 600. Heights do not depend on y.
    return 100.0f + x / 8.0f + (x >= kWallFrom && x <= kWallTo ? 300.0f : 0.0f);
}

// The reported screen is 640 by 480, the same size as the fixture's viewport, so the mouse
// position 320, 240 is the middle of both.
class Host : public InputHost
{
public:
    uint32_t CurrentGameState() const override { return 0; }
    bool IsMenuShowing() const override { return false; }
    int ScreenWidth() const override { return 640; }
    int ScreenHeight() const override { return 480; }
};

// The map's walkable region holding the given boxes (x0, y0, x1, y1) as obstacles.
tools::ObstacleSetSpec Area(std::initializer_list<std::array<float, 4>> boxes)
{
    tools::ObstacleSetSpec set;
    tools::OutlineSpec region;
    region.region = true;
    // The region stays one cell inside the 3072-unit map on each side: 16 to 3056.
    region.corners = {{16, 16}, {3056, 16}, {3056, 3056}, {16, 3056}};
    set.outlines.push_back(region);
    // The region is the first outline pushed, so its index is 0, and the boxes below are attached
    // as holes to that same entry.
    set.regions.push_back(0);
    for (const auto& b : boxes)
    {
        tools::OutlineSpec box;
        box.corners = {{b[0], b[1]}, {b[2], b[1]}, {b[2], b[3]}, {b[0], b[3]}};
        // The index is taken before the box is pushed, so it equals the place the box is about to
        // get: the first box is outline 1. Swapping the two pushes would point each hole one past
        // its box.
        set.outlines[0].holes.push_back(static_cast<int32_t>(set.outlines.size()));
        set.outlines.push_back(box);
    }
    return set;
}

bool Near(const Vector3& a, const Vector3& b, float tolerance)
{
    // This is the straight-line distance over all three axes, with the tolerance itself still
    // accepted.
    return (a - b).Length() <= tolerance;
}

// Builds the map, world, camera, mouse and server anew for each test and hangs them on the global
// Game. Tests select things by the ids 21 to 24 given here, run console lines and then look at the
// world, the terrain's debug lines or the captured log. The destructor takes the pointers off Game
// again, because that object outlives the fixture.
class ConsolePickTest : public testing::Test
{
protected:
    ConsolePickTest() : mCurrent(mDir.Path()), mInput(mSettings, nullptr, mHost)
    {
        InitConsoleCommands();
        InstallTerrainConsoleCommands();
        InstallWorldConsoleCommands();
        InstallServerConsoleCommands();

        std::strcpy(mSettings.TempPath, ".\\Temp\\");
        mSettings.MouseSpeed = 5;
        std::filesystem::create_directories(mDir.Path() / "temp");
        Game& game = TheGame();
        game.mSettings = &mSettings;
        game.mNetworkGame = 0;
        game.mSetup.mArmies = 4;
        game.mNoAvatar = 1;

        tools::QuadrantMap map;
        // The map takes its heights from the same function the tests use for expected positions,
        // so the two cannot drift apart.
        map.height = Ground;
        // Walkers go round the wall; nothing may be placed on a square about the picked point.
        map.firstObstacles = tools::ObstacleSetBytes(Area({{1600, 200, 1664, 2800}}));
        // The square reaches 20 units to each side of (1000, 1500), where the camera looks, so
        // PlaceTest has something to hit. It is kept out of the first set, so it does not block
        // walkers.
        map.secondObstacles = tools::ObstacleSetBytes(Area({{980, 1480, 1020, 1520}}));
        mDir.Write("pick.tgf", tools::QuadrantFileBytes(map));
        mTerrain = new Terrain();
        // The checks in this constructor are EXPECT because ASSERT returns from the function,
        // which a constructor does not allow. A failed load is therefore reported while the set-up
        // carries on.
        EXPECT_EQ(mTerrain->Load("pick.tgf", nullptr, 0, nullptr), 0);
        game.mTerrain = mTerrain;

        std::vector<tools::KstTemplate> templates;
        std::string marker;
        tools::AppendGameThingRecord(marker, tools::GameThingRecord{});
        // These two names are what the tests search for: Spawn is given "Walker", and SpawnMarker
        // produces a "Waypoint".
        templates.push_back({"Waypoint", "GameThing", marker});
        templates.push_back({"Walker", "Actor", tools::ActorClassRecordBytes(tools::ActorClassRecord{})});
        std::istringstream in(tools::KstTemplatesBytes(templates), std::ios::binary);
        EXPECT_TRUE(mWorld.ReadTemplates(in));
        game.mWorld = &mWorld;

        // Scout and Hidden share y = 1000 with the wall between them, while Scout and Seen share x
        // = 1000, where the ground stays at 225 all the way. The line-of-sight test depends on
        // this layout.
        mScout = AddActor(21, "Scout", Vector3(1000, 1000, Ground(1000, 1000)));
        mHidden = AddActor(22, "Hidden", Vector3(2200, 1000, Ground(2200, 1000)));
        mSeen = AddActor(23, "Seen", Vector3(1000, 1800, Ground(1000, 1800)));
        // A plain VObject, not an Actor: it can be selected and animated, but the drive and turn
        // commands must refuse it.
        mStone = new VObject();
        mStone->GameThing::s.mId = 24;
        mStone->VObject::s.mPlacementFlags = VObject::kPlaceRecordFlag;
        mStone->mName = String("Stone");
        mStone->SetPosition(Vector3(900, 900, Ground(900, 900)));
        mWorld.AddThing(mStone);

        mInterface.CreateMapGrid("demo.bmp", 3072);
        game.mInterface = &mInterface;

        // The camera looks down at the slope; the mouse is in the middle of its view.
        mViewport = new Viewport();
        mViewport->mData.mWidth = 640;
        mViewport->mData.mHeight = 480;
        mCamera.mViewport = mViewport;
        game.mCamera = &mCamera;
        // Look hands the eye to mTerrain, so it may only be called once the terrain exists. The
        // eye is at 400 over ground that is 175 high there, and the view falls 175 over a run of
        // 400 to the target.
        Look(Vector3(600, 1500, 400), Vector3(1000, 1500, Ground(1000, 1500)));
        // Input is given a pointer, so the empty handler table is static and stays valid after the
        // constructor returns.
        static const InputHandlers kNoHandlers{};
        mInput.SetHandlers(&kNoHandlers);
        mInput.HandleMessage({platform::WindowMessageType::MouseMove, 320, 240, 0, 0});
        game.mInput = &mInput;

        EXPECT_TRUE(CreateLocalServer(&mWorld, servertest::MakeScript(tools::ScriptSectionSpec{}), false,
                                      "Ann", "Game", 2346, 2347));
    }
    ~ConsolePickTest() override
    {
        // The server goes first, while the world it was given still exists; mWorld is a member and
        // is destroyed only after this body has run.
        DestroyServer();
        Game& game = TheGame();
        game.mInput = nullptr;
        game.mCamera = nullptr;
        game.mInterface = nullptr;
        game.mWorld = nullptr;
        // Game's pointer is cleared before the terrain is deleted, so the global object is not
        // left holding a freed one. The fixture owns the terrain.
        game.mTerrain = nullptr;
        delete mTerrain;
        game.mSettings = nullptr;
        game.mNetworkGame = 0;
        // The renderer is shared by all tests in the program, and Look changed its projection and
        // view.
        TheRenderer().ResetTransforms();
    }

    Actor* AddActor(int32_t id, const char* name, const Vector3& position)
    {
        auto* actor = new Actor();
        actor->GameThing::s.mId = id;
        actor->GameThing::s.mPlayerId = 2;
        // The centre lies 10 above the actor's position. For Scout, standing at 225, a sight line
        // therefore starts at 235.
        actor->GameThing::s.mCollisionCenter = Vector3(0, 0, 10);
        actor->Mover::s.mMaxSpeed = 50.0f;
        actor->VObject::s.mPlacementFlags = VObject::kPlaceRecordFlag;
        actor->mName = String(name);
        actor->SetPosition(position);
        mWorld.AddThing(actor);
        return actor;
    }

    // Turns the view and moves the eye together, in the renderer, the camera and the terrain.
    // Picking needs the renderer's direction and the terrain's eye to agree.
    void Look(const Vector3& eye, const Vector3& target)
    {
        Renderer& renderer = TheRenderer();
        renderer.mProjection.mAspectRatio = 640.0f / 480.0f;
        renderer.mProjection.mFieldOfView = 1.0f;
        // The aspect ratio and field of view are set before this call so that the matrix is built
        // from them.
        renderer.SetProjectionMatrix();
        renderer.SetViewLookAt(eye, target, Vector3(0, 0, 1));
        mCamera.mPosition = eye;
        // The game gives the terrain the avatar's eye every tick.
        mTerrain->UpdateResidentQuadrants(eye, Matrix4());
    }

    // The things in play with that name.
    std::vector<GameThing*> Named(const char* name)
    {
        // The result is a snapshot of pointers, empty when no thing has the name. Things spawned
        // later need a new call.
        std::vector<GameThing*> found;
        for (GameThing* thing : mWorld.GetThingTable())
            if (thing->mName == String(name))
                found.push_back(thing);
        return found;
    }

    const Vector3 mTarget{1000, 1500, Ground(1000, 1500)};
    // Members are initialised in the order declared here, whatever the constructor's list says.
    // mDir must stay ahead of mCurrent, which is built from its path, and mSettings and mHost
    // ahead of mInput, which is built with them.
    testsupport::TempDir mDir;
    testsupport::ScopedCurrentDir mCurrent;
    testsupport::LogCapture mLog;
    servertest::GameSettingsGuard mGuard;
    Settings mSettings;
    Host mHost;
    Input mInput;
    Terrain* mTerrain = nullptr;
    World mWorld;
    GameInterface mInterface;
    Camera mCamera;
    Viewport* mViewport = nullptr;
    Actor* mScout = nullptr;
    Actor* mHidden = nullptr;
    Actor* mSeen = nullptr;
    VObject* mStone = nullptr;
};

TEST_F(ConsolePickTest, ThePickedPointIsTheGroundUnderTheMouse)
{
    Vector3 point;
    ASSERT_TRUE(GetPickedPoint(point));
    EXPECT_TRUE(Near(point, mTarget, 1.5f)) << point;
    // The point may miss the target by up to 1.5, but its height must match the ground at its own
    // x and y far more closely: the pick lies on the surface, not merely near it.
    EXPECT_NEAR(point.z, mTerrain->GetFileHeight(point.x, point.y), 0.01f);
    // The camera's stored position is not the eye (in play it is never updated): the ray starts at
    // the avatar's eye the terrain was given.
    mCamera.mPosition = Vector3(0, 0, 0);
    ASSERT_TRUE(GetPickedPoint(point));
    EXPECT_TRUE(Near(point, mTarget, 1.5f)) << point;
    mCamera.mPosition = Vector3(600, 1500, 400);

    // Looking up at the sky, or without a camera or input, nothing is picked.
    Look(Vector3(600, 1500, 400), Vector3(1000, 1500, 800));
    EXPECT_FALSE(GetPickedPoint(point));
    // Each missing part is put back before the next is removed, so a refusal has one cause at a
    // time. The upward view rises 400 over a run of 400, so at x = 1600 it is at 1400, far above
    // the wall's 600.
    Look(Vector3(600, 1500, 400), mTarget);
    TheGame().mInput = nullptr;
    EXPECT_FALSE(GetPickedPoint(point));
    TheGame().mInput = &mInput;
    TheGame().mCamera = nullptr;
    EXPECT_FALSE(GetPickedPoint(point));
}

TEST_F(ConsolePickTest, SpawnPlacesATemplateForAPlayerAtThePickedPoint)
{
    struct Case
    {
        const char* line;
        bool answer;
        // The running total of walkers after the line, not the number it added. Both good lines
        // come first, so each refused line must leave the total at 2.
        int walkers;
    };
    const std::vector<Case> cases = {
        {"Spawn Walker 3", true, 1},   {"spawn walker 2", true, 2},  {"Spawn Walker", false, 2},
        {"Spawn", false, 2},           {"Spawn Nobody 2", false, 2}, {"Spawn Walker 9", false, 2},
        {"Spawn Walker -1", false, 2},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ExecuteConsoleCommand(c.line), c.answer) << c.line;
        EXPECT_EQ(static_cast<int>(Named("Walker").size()), c.walkers) << c.line;
    }
    EXPECT_TRUE(mLog.Contains("cant spawn for army 9"));
    Vector3 point;
    ASSERT_TRUE(GetPickedPoint(point));
    std::vector<int32_t> owners;
    for (const GameThing* walker : Named("Walker"))
    {
        owners.push_back(walker->s.mPlayerId);
        EXPECT_TRUE(Near(walker->s.mPosition, point, 0.001f)) << walker->s.mPosition;
    }
    // Sorted because the order of things in the table is not part of what is tested; the owners 3
    // and 2 come from the first two lines.
    std::sort(owners.begin(), owners.end());
    EXPECT_EQ(owners, (std::vector<int32_t>{2, 3}));

    EXPECT_TRUE(ExecuteConsoleCommand("SpawnMarker"));
    const std::vector<GameThing*> markers = Named("Waypoint");
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0]->s.mPlayerId, GetLocalPlayerIndex());
    EXPECT_TRUE(Near(markers[0]->s.mPosition, point, 0.001f)) << markers[0]->s.mPosition;
}

TEST_F(ConsolePickTest, TheSelectedActorDrivesOrTurnsToThePickedPoint)
{
    Vector3 point;
    ASSERT_TRUE(GetPickedPoint(point));

    // Nothing selected, or a first selected thing that is no actor: nothing to order.
    for (const char* line : {"DriveTo", "DriveThru", "LookAt"})
        EXPECT_FALSE(ExecuteConsoleCommand(line)) << line;
    // Stone is selected before Scout. The commands look at the first selected thing only, so they
    // refuse although an actor is selected as well.
    mInterface.ToggleSelection(24);
    mInterface.ToggleSelection(21);
    for (const char* line : {"DriveTo", "DriveThru", "LookAt"})
        EXPECT_FALSE(ExecuteConsoleCommand(line)) << line;
    EXPECT_FALSE(mScout->mDriveToActive);
    EXPECT_FALSE(mScout->mTurnToActive);
    // A second toggle deselects Stone, which leaves Scout as the first selected thing.
    mInterface.ToggleSelection(24);

    ASSERT_TRUE(ExecuteConsoleCommand("LookAt"));
    EXPECT_TRUE(mScout->mTurnToActive);
    EXPECT_TRUE(Near(mScout->mTurnToPosition, point, 0.001f));
    EXPECT_FALSE(mScout->mDriveToActive);

    ASSERT_TRUE(ExecuteConsoleCommand("driveto"));
    EXPECT_TRUE(mScout->mDriveToActive);
    EXPECT_TRUE(mScout->mDriveToExact);
    EXPECT_TRUE(mScout->mDriveToTurnFirst);
    EXPECT_FALSE(mScout->mTurnToActive) << "a drive ends the turn";
    EXPECT_TRUE(Near(mScout->mDriveToPosition, point, 0.001f));

    ASSERT_TRUE(ExecuteConsoleCommand("DriveThru"));
    EXPECT_TRUE(mScout->mDriveToActive);
    // This flag is what tells the two drives apart: DriveTo sets it and DriveThru clears it,
    // replacing the order still active from the line before.
    EXPECT_FALSE(mScout->mDriveToExact);
    EXPECT_TRUE(Near(mScout->mDriveToPosition, point, 0.001f));
    // The direction runs level from Scout at (1000, 1000) to the picked point near (1000, 1500),
    // so it is close to (0, 1, 0).
    const Vector3 approach = Vector3(point.x - 1000.0f, point.y - 1000.0f, 0.0f).Normalized();
    EXPECT_TRUE(Near(mScout->mDriveToDirection, approach, 1e-4f)) << mScout->mDriveToDirection;

    // With nothing under the mouse the actor keeps its orders.
    mScout->StopDriveTo();
    Look(Vector3(600, 1500, 400), Vector3(1000, 1500, 800));
    for (const char* line : {"DriveTo", "DriveThru", "LookAt"})
        EXPECT_FALSE(ExecuteConsoleCommand(line)) << line;
    EXPECT_FALSE(mScout->mDriveToActive);
}

TEST_F(ConsolePickTest, NormalDrawsTheGivenAndTheStoredNormal)
{
    Vector3 point;
    ASSERT_TRUE(GetPickedPoint(point));
    ASSERT_TRUE(ExecuteConsoleCommand("Normal"));
    ASSERT_EQ(mTerrain->GetDebugLineCount(), 2);
    const Vector3 normals[2] = {mTerrain->GetNormal(point.x, point.y),
                                mTerrain->GetFileNormal(point.x, point.y)};
    for (int i = 0; i < 2; ++i)
    {
        const std::vector<Direct3DLitVertex>& line = mTerrain->GetDebugLine(i);
        ASSERT_EQ(line.size(), 2u);
        EXPECT_TRUE(Near(Vector3(line[0].x, line[0].y, line[0].z), point, 0.001f));
        const Vector3 tip(line[1].x, line[1].y, line[1].z);
        const Vector3 along = (tip - point).Normalized();
        EXPECT_TRUE(Near(along, normals[i], 1e-4f)) << along;
        // The ground rises 1 in 8, so the normal is (-0.125, 0, 1) scaled to length 1, about
        // (-0.124, 0, 0.992). Both bounds leave room around those numbers.
        EXPECT_GT(along.z, 0.9f) << "the slope's normal leans back from it";
        EXPECT_LT(along.x, -0.05f);
    }

    // Every debug line in use: nothing more can be drawn.
    while (mTerrain->NewDebugLine() >= 0)
    {
    }
    // NewDebugLine gives a negative index once none is free, so the loop above has used up the
    // rest.
    EXPECT_FALSE(ExecuteConsoleCommand("Normal"));
}

// Nodes of levels 0 to 5 that reach into the square around the picked point are always split; others and
// the finest level keep their errors.
TEST_F(ConsolePickTest, ForceHiSplitsEveryNodeAroundThePickedPoint)
{
    Vector3 point;
    ASSERT_TRUE(GetPickedPoint(point));
    // Brings in the quadrants around the picked point instead of those around the eye. The loop
    // below needs a record in each slot.
    mTerrain->UpdateResidentQuadrants(point, Matrix4());
    struct Case
    {
        const char* command;
        float radius;
    };
    // The smaller square runs first and lies within the larger one, so nodes it forced still count
    // as inside in the second pass. Without a number the command uses 64.
    for (const Case& c : {Case{"ForceHi 40", 40.0f}, Case{"ForceHi", 64.0f}})
    {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(ExecuteConsoleCommand(c.command));
        int forced = 0;
        for (int slot = 0; slot < TerrainAtlas::kSlots; ++slot)
        {
            const QuadrantRecord* record = mTerrain->GetSlotRecord(slot);
            ASSERT_NE(record, nullptr);
            const QuadtreeBlock& block = mTerrain->GetBlock(slot);
            for (int level = 0; level < QuadtreeBlock::kLevels; ++level)
            {
                // A level holds four times as many nodes as the one above it: 1 at level 0, 4 at
                // level 1, 1024 at level 5.
                for (int i = 0; i < (1 << (2 * level)); ++i)
                {
                    const QuadtreeNode& node = block.mLevels[level][i];
                    // Corners are counted in cells of 16 units from the quadrant's origin, so a
                    // corner index of 4 is 64 units in. Corners 0 and 2 are opposite ones, the
                    // lowest and the highest.
                    const float x0 = record->mOriginX + 16.0f * node.mCorners[0][0];
                    const float y0 = record->mOriginY + 16.0f * node.mCorners[0][1];
                    const float x1 = record->mOriginX + 16.0f * node.mCorners[2][0];
                    const float y1 = record->mOriginY + 16.0f * node.mCorners[2][1];
                    // Two boxes overlap when each starts before the other ends, on both axes.
                    // Touching edges count. With radius 40 the square runs from about 960 to 1040
                    // in x.
                    const bool inside = x0 <= point.x + c.radius && x1 >= point.x - c.radius &&
                                        y0 <= point.y + c.radius && y1 >= point.y - c.radius;
                    if (inside && level < 6)
                    {
                        EXPECT_EQ(node.mError, 1e9f) << slot << " " << level << " " << i;
                        ++forced;
                    }
                    else if (c.radius == 40.0f)
                    {
                        // Only the first pass checks that the remaining nodes, the finest level
                        // included, stay below the forced value.
                        EXPECT_LT(node.mError, 1e9f) << slot << " " << level << " " << i;
                    }
                }
            }
        }
        // At least one node on each of the levels 0 to 5 must reach into the square, which makes
        // six. This also shows that the loop did check something.
        EXPECT_GE(forced, 6);
    }
}

TEST_F(ConsolePickTest, LineOfSightFromTheFirstSelectedThing)
{
    EXPECT_FALSE(ExecuteConsoleCommand("LOS")) << "nothing selected";
    mInterface.ToggleSelection(21);
    EXPECT_FALSE(ExecuteConsoleCommand("LOS")) << "one thing selected";
    EXPECT_EQ(mTerrain->GetDebugLineCount(), 0);

    mInterface.ToggleSelection(22);
    mInterface.ToggleSelection(23);
    ASSERT_TRUE(ExecuteConsoleCommand("los"));
    // A line from 235 at x = 1000 to about 380 at x = 2200 is near 310 at x = 1600, where the wall
    // stands 600 high.
    EXPECT_TRUE(mLog.Contains("Scout can't see Hidden")) << mLog.Text();
    EXPECT_TRUE(mLog.Contains("Scout can see Seen")) << mLog.Text();
    ASSERT_EQ(mTerrain->GetDebugLineCount(), 2);
    const std::vector<Direct3DLitVertex>& line = mTerrain->GetDebugLine(0);
    ASSERT_EQ(line.size(), 2u);
    EXPECT_EQ(line[0].x, 1000.0f);
    EXPECT_EQ(line[0].z, Ground(1000, 1000) + 10.0f) << "from the centre of the body";
    EXPECT_EQ(line[1].x, 2200.0f);
}

TEST_F(ConsolePickTest, PlayAnimationPlaysAMotionOfTheSelectedThing)
{
    mDir.Write("models/stone/stone.poz", tools::PozText(animtest::TwoBoneModel()));
    mDir.Write("models/stone/strike.mot", tools::MotText(animtest::ArmMotion("strike")));
    // Motion number 3 is entered for "strike", the number the command below must arrive at.
    mDir.Write("Models/motions.dat",
               tools::MotionDatabaseText({{"stone", "models\\stone", 3, "strike", -1, -1}}));
    gMotionDatabase = new MotionDatabase();
    mStone->GameThing::s.mRsrcType = 4;
    mStone->mRsrcName = "stone\\stone";
    mStone->mMotionModelName = "stone";
    ASSERT_TRUE(mStone->LoadAnimatedModel());

    EXPECT_FALSE(ExecuteConsoleCommand("PlayAnimation 3")) << "nothing selected";
    mInterface.ToggleSelection(24);
    EXPECT_FALSE(ExecuteConsoleCommand("PlayAnimation")) << "no number";
    // 17 modulo 14 is 3, the motion entered in the database above.
    ASSERT_TRUE(ExecuteConsoleCommand("playanimation 17")) << "taken modulo 14";
    EXPECT_EQ(mStone->mCurrentMotion, 3);
    EXPECT_EQ(mStone->mbMotionPlaying, 1);
    EXPECT_EQ(mStone->mbMotionMovable, 0);
    // The model is dropped while the motion database still exists, and the global pointer is then
    // cleared so that later tests do not find a deleted database.
    mStone->mAnimatedModel.reset();
    delete gMotionDatabase;
    gMotionDatabase = nullptr;
}

TEST_F(ConsolePickTest, RefusedInANetworkGame)
{
    // With an actor first and a second thing selected, the drive, turn and sight commands have the
    // selection they need. What refuses them is the network flag.
    mInterface.ToggleSelection(21);
    mInterface.ToggleSelection(23);
    TheGame().mNetworkGame = 1;
    for (const char* line : {"Spawn Walker 2", "SpawnMarker", "DriveTo", "DriveThru", "LookAt", "Normal",
                             "LOS", "PlayAnimation 1"})
        EXPECT_FALSE(ExecuteConsoleCommand(line)) << line;
    EXPECT_TRUE(Named("Walker").empty());
    EXPECT_TRUE(Named("Waypoint").empty());
    EXPECT_FALSE(mScout->mDriveToActive);
    EXPECT_FALSE(mScout->mTurnToActive);
    EXPECT_EQ(mTerrain->GetDebugLineCount(), 0);
}
}  // namespace

TEST_F(ConsolePickTest, PlacementPathsAndOutlinesOnTheMapsObstacleSets)
{
    // The command answers true although the place is refused: the answer tells that it ran, and
    // the verdict goes to the log.
    ASSERT_TRUE(ExecuteConsoleCommand("PlaceTest"));
    EXPECT_TRUE(mLog.Contains("sorry, that's too close (20 metre radius)")) << mLog.Text();
    EXPECT_FALSE(ExecuteConsoleCommand("PathTest")) << "nothing selected";
    mInterface.ToggleSelection(21);
    ASSERT_TRUE(ExecuteConsoleCommand("PathTest"));
    EXPECT_TRUE(mLog.Contains("picked [<")) << mLog.Text();
    EXPECT_TRUE(mLog.Contains("this path is ")) << mLog.Text();
    EXPECT_EQ(mTerrain->GetDebugLineCount(), 1) << "the path is drawn";

    ASSERT_TRUE(ExecuteConsoleCommand("Impasse"));
    // The count goes from 1 to 2 and not to 3, so the drawn path was removed before the two
    // outlines were added.
    EXPECT_EQ(mTerrain->GetDebugLineCount(), 2) << "the second set: region and square";
    ASSERT_TRUE(ExecuteConsoleCommand("ObstacleView"));
    EXPECT_EQ(mTerrain->GetDebugLineCount(), 2) << "the first set replaces it: region and wall";
    // Each side is stored as its own pair of ends: five points make four sides, and four sides
    // make 8 vertices.
    EXPECT_EQ(mTerrain->GetDebugLine(1).size(), 8u) << "a closed square of five points";

    // Each row starts with its number of points. The command is given the name without ".pts".
    mDir.Write("lines.pts", "2 <100, 100> <200, 200>\n3 <0, 0> <10, 0> <10, 10>\n");
    ASSERT_TRUE(ExecuteConsoleCommand("LineSet lines"));
    // Two polylines are added to the two outlines already shown; unlike the obstacle views, this
    // command keeps what is there.
    EXPECT_EQ(mTerrain->GetDebugLineCount(), 4);
    EXPECT_FALSE(ExecuteConsoleCommand("LineSet missing"));
    EXPECT_TRUE(mLog.Contains("problem with input from missing"));

    // Starts the count at 0 so that the single line expected below can only come from FindPath.
    mTerrain->ClearDebugLines();
    ASSERT_TRUE(ExecuteConsoleCommand("Path"));
    Polyline2 path;
    // The straight way at y = 1500 crosses the wall's obstacle, which spans y from 200 to 2800, so
    // the path has to go round one of its ends.
    EXPECT_TRUE(FindPath(Vector2(1400, 1500), Vector2(1900, 1500), path, true));
    EXPECT_GE(path.GetPointCount(), 2) << "round the wall";
    EXPECT_EQ(mTerrain->GetDebugLineCount(), 1) << "the path display draws every path found";
    // The command is a switch, so the second call turns the display off again for whatever finds
    // paths next.
    ASSERT_TRUE(ExecuteConsoleCommand("Path"));

    ASSERT_TRUE(ExecuteConsoleCommand("FindObjects 5000"));
    EXPECT_TRUE(mLog.Contains(">>>> FindObjects( 5000 ): ")) << mLog.Text();
    // The world holds three actors and one plain object, and none of them counts as a building.
    EXPECT_TRUE(mLog.Contains("Found 0 buildings"));
    ASSERT_TRUE(ExecuteConsoleCommand("BadPlant"));
    // With no plants at all the command still succeeds and reports zero out of zero.
    EXPECT_TRUE(mLog.Contains("0 plants out of 0 were naughty.")) << mLog.Text();
}
