#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "common/renderer/Camera.h"
#include "common/renderer/Light.h"
#include "common/renderer/Surface.h"
#include "common/renderer/WorldSprite.h"
#include "core/Buffer.h"
#include "core/FileFinder.h"
#include "core/Settings.h"
#include "models/AnimatedModel.h"
#include "models/Model.h"
#include "models/MotionDatabase.h"
#include "server/FakeServer.h"
#include "server/MessageFields.h"
#include "server/ServerFacade.h"
#include "tests/renderer/TextureFixture.h"
#include "tests/support/ServerTestContext.h"
#include "tests/support/StubServer.h"
#include "tests/world/ThingFixtures.h"
#include "tools/writers/AnimationWriters.h"
#include "tools/writers/SampleAnimation.h"
#include "tools/writers/SobWriter.h"
#include "world/GroundOverlays.h"
#include "world/Spectre.h"
#include "world/SpriteFrames.h"
#include "world/VObject.h"
#include "world/World.h"
#include "world/WorldDraw.h"

using namespace rendertest;
using thingtest::PlaneGround;
using thingtest::ScopedGround;

namespace
{
// A box 4 wide, 6 deep and 2 high standing on its base, in one white untextured material.
tools::SobModel BoxModel()
{
    tools::SobModel model;
    model.version = 1;
    model.materials = {tools::SobMaterial{}};
    model.vertices = {{-2, -3, 0}, {2, -3, 0}, {2, 3, 0}, {-2, 3, 0}, {-2, -3, 2}, {2, -3, 2}, {2, 3, 2}, {-2, 3, 2}};
    model.attributes = {{0, 0, {255, 255, 255}}, {1, 0, {255, 255, 255}}, {1, 1, {255, 255, 255}}};
    const uint32_t faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                   {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    tools::SobGroup group;
    for (uint32_t f = 0; f < 12; ++f)
    {
        tools::SobFace face;
        face.vertex = {faces[f][0], faces[f][1], faces[f][2]};
        model.faces.push_back(face);
        group.faces.push_back(f);
    }
    model.groups = {group};
    return model;
}

class VObjectDrawTest : public TextureFixture
{
protected:
    void SetUp() override
    {
        TextureFixture::SetUp();
        StartWindowed(0);
        std::filesystem::create_directories(mDir.Path() / "Models");
        ASSERT_TRUE(tools::WriteSob("Models\\box.sob", BoxModel()));
        std::snprintf(mSettings.ModelPath, sizeof mSettings.ModelPath, ".\\Models\\");
        mSettings.ModelLOD = 2;
        mSettings.TerrainShadowsOn = 1;
        testsupport::TestServerContext().mSettings = &mSettings;
    }
    void TearDown() override
    {
        testsupport::TestServerContext().mSettings = nullptr;
        testsupport::TestServerContext().mCamera = nullptr;
        TextureFixture::TearDown();
    }

    // A model thing of radius 10 at (100, 100) over the plane ground.
    VObject& Thing(const char* model, float scale = 1.0f)
    {
        mThing.mRsrcName = model;
        mThing.GameThing::s.mRsrcType = 3;
        mThing.GameThing::s.mCollisionRadius = 10.0f;
        mThing.s.mNumRsrc = 1;
        mThing.s.mScale = Vector3(scale, scale, scale);
        mThing.SetPosition(Vector3(100.0f, 100.0f, 0.0f));
        return mThing;
    }

    Settings mSettings;
    PlaneGround mGround;
    ScopedGround mScoped{&mGround};
    VObject mThing;
};

TEST_F(VObjectDrawTest, AModelGivesTheBoundsAndCollisionSizeScaledAndDrawsWhereTheThingStands)
{
    VObject& thing = Thing("box", 2.0f);
    thing.HandleMessage(ThingMsgBeginPlay, nullptr, 0);
    ASSERT_NE(thing.GetCurrentModel(), nullptr);
    EXPECT_LT(thing.mModelBounds.GetMin().Distance(Vector3(-4.0f, -6.0f, 0.0f)), 1e-4f);
    EXPECT_LT(thing.mModelBounds.GetMax().Distance(Vector3(4.0f, 6.0f, 4.0f)), 1e-4f);
    EXPECT_LT(thing.GameThing::s.mCollisionCenter.Distance(Vector3(0.0f, 0.0f, 2.0f)), 1e-4f);
    EXPECT_FLOAT_EQ(thing.GetCollisionRadius(), std::sqrt(16.0f + 36.0f + 4.0f));

    Renderer& renderer = TheRenderer();
    renderer.BeginFrame();
    renderer.BeginScene();
    thing.Draw();
    EXPECT_EQ(renderer.mTrianglesThisFrame, 0u) << "not seen: not drawn";
    thing.mbVisible = 1;
    thing.Draw();
    renderer.EndScene();
    EXPECT_EQ(renderer.mTrianglesThisFrame, 12u);
}

// Without its model a thing keeps a square of its radius; bounds below the origin count from it; a
// thing drawn as a flat sprite measures its radius across; the largest radius is 127.99.
TEST_F(VObjectDrawTest, BoundsGiveTheCollisionSizeWithinItsLimits)
{
    testsupport::LogCapture log;
    VObject& missing = Thing("nosuchmodel");
    missing.LoadResources();
    EXPECT_EQ(missing.GetCurrentModel(), nullptr);
    EXPECT_TRUE(log.Contains("No model of")) << log.Text();
    EXPECT_NEAR(missing.GetCollisionRadius(), 10.0f, 1e-4f);
    EXPECT_LT(missing.GameThing::s.mCollisionCenter.Distance(Vector3(0.0f, 0.0f, 0.0f)), 1e-4f);

    struct Case
    {
        const char* name;
        int32_t type;
        Vector3 low, high;
        float radius;
        Vector3 centre;
    };
    const Case cases[] = {
        {"below the origin", 3, {-3, -4, -10}, {3, 4, 12}, std::sqrt(9.0f + 16.0f + 36.0f), {0, 0, 6}},
        {"flat sprite", 1, {-3, -4, 0}, {3, 4, 50}, 5.0f, {0, 0, 25}},
        {"too large", 3, {-300, 0, 0}, {300, 0, 0}, 127.99f, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VObject thing;
        thing.GameThing::s.mRsrcType = c.type;
        thing.mModelBounds.Set(c.low, c.high);
        thing.UpdateBounds();
        EXPECT_NEAR(thing.GetCollisionRadius(), c.radius, 1e-3f);
        EXPECT_LT(thing.GameThing::s.mCollisionCenter.Distance(c.centre), 1e-4f);
    }
    VObject huge;
    huge.mModelBounds.Set({-300, 0, 0}, {300, 0, 0});
    huge.UpdateBounds();
    EXPECT_NEAR(huge.mModelBounds.GetMax().x, 127.99f, 1e-3f) << "the bounds shrink with the radius";
}

// Texture mode 1 draws a thing's model untextured, a static model and every part of an animated one
// alike; mode 2 starts every animated part with the plain tint; the other modes leave the parts as loaded.
TEST_F(VObjectDrawTest, TheTextureModeReachesStaticModelsAndEveryAnimatedPart)
{
    mDir.Write("Models/crawler/crawler.poz", tools::PozText(tools::TwoBoneModel()));
    mDir.Write("Models/crawler/crawler1.poz", tools::PozText(tools::TwoBoneModel()));
    mDir.Write("Models/crawler/wave.mot", tools::MotText(tools::ArmMotion("wave")));
    mDir.Write("Models/motions.dat", tools::MotionDatabaseText({{"crawler", "models\\crawler", 4, "wave", -1, -1}}));
    gMotionDatabase = new MotionDatabase();
    struct Case
    {
        const char* name;
        int32_t type;
        int32_t mode;
        bool textured;
        int32_t tint;  // the tint every part holds once loaded
    };
    // The static box is shared by every thing that loads it, so its untextured case comes last.
    const Case cases[] = {
        {"static, mode 0", 3, 0, true, VObject::kTintNone},
        {"animated, mode 0", 4, 0, true, VObject::kTintNone},
        {"animated, mode 1", 4, 1, false, VObject::kTintNone},
        {"animated, mode 2", 4, 2, true, VObject::kTintPlain},
        {"animated, mode 3", 4, 3, true, VObject::kTintNone},
        {"static, mode 1", 3, 1, false, VObject::kTintNone},
    };
    Renderer& renderer = TheRenderer();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VObject thing;
        thing.GameThing::s.mRsrcType = c.type;
        thing.GameThing::s.mCollisionRadius = 10.0f;
        thing.mRsrcName = c.type == 3 ? "box" : "crawler\\crawler";
        thing.mMotionModelName = "Crawler";
        thing.s.mNumRsrc = c.type == 3 ? 1 : 2;
        thing.mTextureMode = c.mode;
        thing.SetPosition(Vector3(100.0f, 100.0f, 0.0f));
        thing.LoadResources();
        const int parts = c.type == 3 ? 1 : 2;
        for (int i = 0; i < parts; ++i)
        {
            ASSERT_NE(thing.mModels[i], nullptr) << i;
            EXPECT_EQ(thing.mModels[i]->mTextured, c.textured ? 1 : 0) << i;
            if (c.type == 4)
            {
                EXPECT_EQ(thing.mAppliedTints[i], c.tint) << i;
            }
        }
        // Drawing hands the part's texturing to the renderer.
        thing.mbVisible = 1;
        renderer.mTexturing = !c.textured;
        renderer.BeginFrame();
        renderer.BeginScene();
        thing.Draw();
        renderer.EndScene();
        EXPECT_EQ(renderer.mTexturing, c.textured);
        EXPECT_GT(renderer.mTrianglesThisFrame, 0u);
    }
    delete gMotionDatabase;
    gMotionDatabase = nullptr;
}

TEST_F(VObjectDrawTest, TheDetailLevelFollowsTheViewersDistanceAndTheSetting)
{
    Camera camera;
    VObject thing;
    thing.s.mNumRsrc = 4;
    thing.s.mLodDistances[0] = 100.0f;
    thing.s.mLodDistances[1] = 200.0f;
    thing.s.mLodDistances[2] = 400.0f;
    thing.SetPosition(Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(thing.GetDetailLevel(), 0) << "no camera";
    testsupport::TestServerContext().mCamera = &camera;
    struct Case
    {
        int setting;
        float distance;
        int resources;
        int level;
    };
    const Case cases[] = {{2, 50, 4, 0},  {2, 150, 4, 1}, {2, 250, 4, 2}, {2, 450, 4, 3}, {2, 450, 2, 1},
                          {1, 50, 4, 1},  {1, 150, 4, 2}, {0, 50, 4, 3},  {0, 50, 1, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.setting << " " << c.distance << " " << c.resources);
        mSettings.ModelLOD = c.setting;
        thing.s.mNumRsrc = c.resources;
        SetDrawEye(Vector3(c.distance, 0.0f, 0.0f));
        EXPECT_EQ(thing.GetDetailLevel(), c.level);
    }
}

TEST_F(VObjectDrawTest, ADecalOverlayLiesUnderTheBoundsAndForcesDetailWhileSeen)
{
    WriteBmp("footprint.bmp", Plain(8, 8, kBlue));
    VObject& thing = Thing("box", 8.0f);
    thing.mOverlayName = "footprint";
    thing.mOverlayMode = 2;
    thing.HandleMessage(ThingMsgBeginPlay, nullptr, 0);
    const TerrainDecal* decal = thing.GetOverlayDecal();
    ASSERT_NE(decal, nullptr);
    EXPECT_EQ(thing.mOverlayMode, 2);
    // The box is 32 x 48 around (100, 100): cell points 5..7 across and 5..8 along.
    EXPECT_EQ(decal->GetColumns(), 3);
    EXPECT_EQ(decal->GetRows(), 4);
    EXPECT_TRUE(decal->NeedsRefresh());
    thing.mbVisible = 1;
    thing.TickOverlay();
    EXPECT_FALSE(decal->NeedsRefresh()) << "refreshed while seen";

    VObject sprite;
    sprite.mOverlayName = "footprint";
    sprite.mOverlayMode = 1;
    sprite.GameThing::s.mCollisionRadius = 14.142135f;  // a square of 20 x 20
    sprite.LoadResources();
    ASSERT_NE(sprite.GetOverlaySprite(), nullptr);
    EXPECT_NEAR(sprite.GetOverlaySprite()->GetHalfWidth(), 10.0f, 1e-3f);

    testsupport::LogCapture log;
    VObject nameless;
    nameless.mOverlayMode = 2;
    nameless.LoadResources();
    EXPECT_EQ(nameless.mOverlayMode, 0);
    VObject flat;
    flat.mOverlayName = "footprint";
    flat.mOverlayMode = 2;
    flat.LoadResources();  // bounds of no height or width: an empty decal that draws nothing
    ASSERT_NE(flat.GetOverlayDecal(), nullptr);
    EXPECT_TRUE(flat.GetOverlayDecal()->IsEmpty());
}

// A joining machine makes a sprite thing from the host's state: it asks for the state's own count of frames,
// at most its template's where the template names the same resource. Template "Flame" has 4 frames, of which
// "flame0002.bmp" is missing; "spark", of no template, has 2 files in a search folder; "cinder" and "ember"
// none; "ash" has the cache files of its 2 pictures, which are gone. A missing frame shows the stand-in
// picture, which the missing frames of a thing share: no record, look, material, texture or log line of its
// own, so thousands of missing frames cost what two do.
TEST_F(VObjectDrawTest, AHostsStateGetsItsOwnCountOfSpriteFramesBoundByItsTemplateAndMissingOnesShareTheStandIn)
{
    mSettings.UseAlpha = 0;  // frames are ".bmp" files
    for (int i : {0, 1, 3, 4, 5})
        WriteBmp("flame000" + std::to_string(i) + ".bmp", Plain(8, 8, kGreen));
    std::filesystem::create_directories(mDir.Path() / "sprites");
    for (int i = 0; i < 2; ++i)
        WriteBmp("sprites/spark000" + std::to_string(i) + ".bmp", Plain(8, 8, kBlue));
    for (int i = 0; i < 2; ++i)
    {
        const std::string name = "ash000" + std::to_string(i) + ".bmp";
        WriteBmp(name, Plain(8, 8, kWhite));
        Surface cached;  // writes the cache file
        ASSERT_TRUE(Textures().LoadSurface(cached, Filename(name.c_str()), 1));
        std::filesystem::remove(mDir.Path() / name);
    }
    // The game's finder: an index of its folders.
    FileFinder finder;
    finder.SetMode(FileFinder::kIndexMode);
    finder.AddSearchPath(".\\");
    finder.AddSearchPath(".\\sprites\\");
    World world;
    // Put back however the test ends.
    struct Restore
    {
        FileFinder* finder = gFileFinder;
        ~Restore()
        {
            gFileFinder = finder;
            testsupport::TestServerContext().mWorld = nullptr;
        }
    } restore;
    gFileFinder = &finder;
    auto* flame = new VObject();
    flame->mName = "Flame";
    flame->mRsrcName = "flame";
    flame->GameThing::s.mRsrcType = 1;
    flame->GameThing::s.mCollisionRadius = 10.0f;
    flame->s.mNumRsrc = 4;
    world.mTemplates.AddTail(flame);
    testsupport::TestServerContext().mWorld = &world;
    FakeServer joiner(&world);
    const int materials = Materials().GetCount();
    const int textures = Textures().GetCount();

    struct Case
    {
        const char* name;
        const char* resource;
        int32_t asked;
        int frames;
        const char* first;  // the first frames: P its picture, - the stand-in; the rest are stand-ins
        int records;        // the pictures' and the stand-in's
    };
    const Case cases[] = {
        {"the template's count", "flame", 4, 4, "PP-P", 4},
        {"thousands of the template's resource", "flame", 9999, 4, "PP-P", 4},
        {"fewer", "flame", 2, 2, "PP", 2},
        {"one, named without a number", "flame", 1, 1, "-", 1},
        {"none", "flame", 0, 0, "", 0},
        {"thousands of a resource with two files", "spark", 9999, 9999, "PP", 3},
        {"two of a resource with none", "cinder", 2, 2, "", 1},
        {"thousands of a resource with none", "ember", 9999, 9999, "", 1},
        {"pictures gone, caches kept", "ash", 2, 2, "PP", 2},
    };
    MissingSpriteFramesLog().Flush();
    testsupport::LogCapture log;
    std::map<std::string, uint64_t> looks;
    int32_t id = 100;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const uint32_t thingId = static_cast<uint32_t>(++id);
        VObject host(*flame);
        host.GameThing::s.mId = static_cast<int32_t>(thingId);
        host.mRsrcName = c.resource;
        host.s.mNumRsrc = c.asked;
        Buffer message(4096);
        message.WriteU8(1);
        const uint32_t owner = 0;
        message.Write(4, &thingId);
        msgfields::WriteCString(message, "Flame");
        message.Write(4, &owner);
        host.HandleMessage(ThingMsgWriteState, &message, 0);
        Buffer received(message.GetData(), message.GetLength());
        const uint64_t looksBefore = finder.GetLookups();
        joiner.ReceiveMessage(&received, static_cast<uint32_t>(-1));
        looks[c.resource] = finder.GetLookups() - looksBefore;

        auto* thing = dynamic_cast<VObject*>(world.FindThing(static_cast<int32_t>(thingId)));
        ASSERT_NE(thing, nullptr);
        ASSERT_EQ(thing->GetSpriteFrameCount(), c.frames);
        const SpriteFrames* frames = thing->GetSpriteFrames();
        ASSERT_EQ(frames ? frames->GetRecordCount() : 0, c.records);
        const Material* standIn = nullptr;
        for (int i = 0; i < c.frames; ++i)
        {
            const WorldSprite* frame = frames->GetFrame(i);
            ASSERT_NE(frame, nullptr) << i;
            const Material* material = frame->mMaterial;
            ASSERT_TRUE(material && material->mTexture) << i;
            const bool picture =
                std::strcmp(material->mTexture->mFileName.CStr(), TextureManager::kMissingTexture) != 0;
            ASSERT_EQ(picture, i < static_cast<int>(std::strlen(c.first)) && c.first[i] == 'P') << "frame " << i;
            if (!picture && standIn)
                ASSERT_EQ(material, standIn) << "frame " << i << " shares the stand-in";
            if (!picture)
                standIn = material;
        }
    }
    EXPECT_EQ(looks["ember"], looks["cinder"]) << "thousands of missing frames look no more than two";
    // Each picture made its material and texture once, and each first missing frame one stand-in: flame0002
    // (again the stand-in of the template's resource asked twice), flame.bmp, spark0002, cinder0000 and
    // ember0000.
    EXPECT_EQ(Materials().GetCount(), materials + 3 + 2 + 2 + 5);
    EXPECT_EQ(Textures().GetCount(), textures + 3 + 2 + 2 + 5);
    // The managers' lines for each stand-in made and a line for each thing with missing frames.
    const auto lines = [&](const std::string& part)
    {
        int count = 0;
        for (size_t at = log.Text().find(part); at != std::string::npos; at = log.Text().find(part, at + 1))
            ++count;
        return count;
    };
    EXPECT_EQ(lines("cannot find"), 5) << log.Text();
    EXPECT_EQ(lines("cannot be loaded"), 5) << log.Text();
    EXPECT_EQ(lines("are missing"), 6) << log.Text();
    const std::pair<const char*, int> thingLines[] = {
        {"Flame: 1 of 4 are missing (flame0002.bmp the first)", 2},  // the template's count, and thousands
        {"Flame: 9997 of 9999 are missing (spark0002.bmp the first)", 1},
        {"Flame: 9999 of 9999 are missing (ember0000.bmp the first)", 1},
    };
    for (const auto& [line, times] : thingLines)
        EXPECT_EQ(lines(line), times) << line << "\n" << log.Text();
}

// The local player sees its own and its allies' things (its avatars only in a network game) and the
// others' things unless they are hidden.
class VisibilityServer : public StubServer
{
public:
    int32_t GetLocalPlayerIndex() override { return 1; }
    bool ArePlayersAllied(int32_t a, int32_t b, uint32_t) override { return (a == 1 && b == 2) || (a == 2 && b == 1); }
};

TEST(ThingVisibility, OwnAndAlliedThingsOthersUnlessHidden)
{
    VisibilityServer server;
    InstallServerFacade();
    GServer* previous = gServer;
    gServer = &server;
    World world;
    struct Case
    {
        const char* name;
        int32_t player;
        bool avatar;
        float hiddenTimer;
        bool visible;
    };
    const Case cases[] = {
        {"own", 1, false, -1.0f, true},        {"own hidden", 1, false, 5.0f, true},
        {"ally", 2, false, -1.0f, true},       {"other", 3, false, -1.0f, true},
        {"other hidden", 3, false, 0.0f, false}, {"own avatar", 1, true, -1.0f, false},
        {"other avatar", 3, true, -1.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Spectre avatar;
        VObject thing;
        VObject& subject = c.avatar ? static_cast<VObject&>(avatar) : thing;
        subject.GameThing::s.mPlayerId = c.player;
        subject.SetEffectTime0(c.hiddenTimer);
        EXPECT_EQ(world.IsThingVisible(&subject), c.visible);
    }
    gServer = previous;
}

// A part that remembers the lights it was lit with.
class TintedPart : public Model
{
public:
    void SetModelData(ModelData*) override {}
    bool Draw(uint32_t) override { return true; }
    void LightWith(::Light* light, bool) override
    {
        ++mLightings;
        mLast = light ? light->mColor : Color();
    }
    void Light(::Light*) override {}
    void SetMaterial(Material*) override {}
    void ClearLighting() override { ++mClears; }

    int mLightings = 0;
    int mClears = 0;
    Color mLast;
};

// A thing whose own state asks for a tint, as a creature's does.
class StateTintedThing : public VObject
{
public:
    explicit StateTintedThing(bool creature)
    {
        if (creature)
            mKind |= ThingKind::Creature;
    }
    int32_t GetStateTint() const override { return mStateTint; }
    int32_t mStateTint = kTintNone;
};

TEST(VObjectTint, TheTintFollowsTheThingsStateInOrder)
{
    struct Case
    {
        const char* name;
        bool creature;
        int32_t stateTint;
        float timer0;
        float timer3;
        int32_t tint;
    };
    const Case cases[] = {
        {"plain", false, VObject::kTintNone, -1.0f, -1.0f, VObject::kTintPlain},
        {"hidden", false, VObject::kTintNone, 0.0f, -1.0f, VObject::kTintHidden},
        {"shielded over all", true, VObject::kTintTraitor, 3.0f, 0.5f, VObject::kTintShielded},
        {"shield run out", false, VObject::kTintNone, -1.0f, 0.0f, VObject::kTintPlain},
        {"traitor over hidden", true, VObject::kTintTraitor, 2.0f, -1.0f, VObject::kTintTraitor},
        {"terrified", true, VObject::kTintTerrified, -1.0f, -1.0f, VObject::kTintTerrified},
        {"state timer", true, VObject::kTintDark, -1.0f, -1.0f, VObject::kTintDark},
        {"only creatures tint by state", false, VObject::kTintTraitor, -1.0f, -1.0f, VObject::kTintPlain},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StateTintedThing thing(c.creature);
        thing.mStateTint = c.stateTint;
        thing.SetEffectTime0(c.timer0);
        thing.SetEffectTime3(c.timer3);
        EXPECT_EQ(thing.ChooseTint(), c.tint);
    }
}

TEST(VObjectTint, APartIsRelitOnlyWhenItsTintChanges)
{
    TintedPart part;
    VObject thing;
    thing.mModels[1] = &part;
    thing.mTint = VObject::kTintHidden;
    thing.ApplyTint(1);
    thing.ApplyTint(1);
    EXPECT_EQ(part.mLightings, 1);
    EXPECT_EQ(part.mClears, 1);
    EXPECT_EQ(part.mLast, Color(255, 128, 128, 255));

    thing.mTint = VObject::kTintShielded;
    thing.ApplyTint(1);
    EXPECT_EQ(part.mLightings, 2);
    EXPECT_EQ(part.mLast, Color(128, 128, 255, 255));

    // A part without a model, or out of range, is left alone.
    thing.ApplyTint(0);
    thing.ApplyTint(VObject::kMaxModels);
    thing.ApplyTint(-1);
    EXPECT_EQ(part.mLightings, 2);

    // After the model changes shape every part takes its tint again.
    for (int32_t& tint : thing.mAppliedTints)
        tint = VObject::kTintNone;
    thing.ApplyTint(1);
    EXPECT_EQ(part.mLightings, 3);
    thing.mModels[1] = nullptr;
}
}  // namespace
