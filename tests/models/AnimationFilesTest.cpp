// The creature files read back from the tools' writers, their caches, and damaged or hostile files.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "models/AnimatedModel.h"
#include "models/ModelDataManager.h"
#include "models/MotionData.h"
#include "models/MotionDatabase.h"
#include "models/TextModelReader.h"
#include "tests/models/AnimationFixture.h"
#include "tests/support/TempDir.h"

using namespace animtest;
namespace fs = std::filesystem;

namespace
{
// Spelled with a backslash, while the tests write the same folder with forward slashes: the
// loaders have to find it either way.
constexpr const char* kDirectory = "Models\\Crawler";
// The sine and cosine of 45 degrees, √½, for a quarter turn that is half done.
constexpr float kH = 0.70710678f;

// Gives each test a fresh folder holding a good two-bone model and its motion "wave", and a motion
// table that the loaded models borrow. A test then damages, ages or replaces files and loads
// again.
class AnimationFilesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // kDirectory is a relative path, so the temporary folder must be the current one before
        // anything is loaded.
        mCwd.emplace(mDir.Path());
        WriteModel(TwoBoneModel());
        WriteMotion(ArmMotion());
        mMotions = std::make_unique<MotionTable>(String(), nullptr, MotionDatabase::kMotionSlots);
    }

    void TearDown() override
    {
        // The table holds plain pointers, so the motions left in it are deleted here. A test that
        // replaces the table early has to delete its motion first.
        for (int slot = 0; slot < mMotions->GetSlotCount(); ++slot)
            delete mMotions->GetValue(slot);
        // Steps back out of the folder while mDir still exists.
        mCwd.reset();
    }

    fs::path File(const std::string& name) const { return mDir.Path() / "Models" / "Crawler" / name; }
    void WriteModel(const tools::PozModel& model, const char* name = "crawler.poz")
    {
        mDir.Write(std::string("Models/Crawler/") + name, tools::PozText(model));
    }
    void WriteMotion(const tools::MotMotion& motion)
    {
        mDir.Write("Models/Crawler/" + motion.name + ".mot", tools::MotText(motion));
    }
    // Makes a file look written an hour before its neighbours.
    void MakeOld(const std::string& name)
    {
        // The loaders compare file times; an hour is far beyond the resolution of any file
        // system's clock, so the order is certain.
        fs::last_write_time(File(name), fs::file_time_type::clock::now() - std::chrono::hours(1));
    }

    // Builds a model the way each test needs it, with one level at index 0. The motion table and
    // the manager are set before the level is loaded. Returns null when the level is refused,
    // which the tests of damaged files look for.
    std::unique_ptr<AnimatedModel> Load(ModelDataManager* manager = nullptr)
    {
        auto model = std::make_unique<AnimatedModel>(1, Vector3(1, 1, 1));
        model->motions = mMotions.get();
        model->modelDataManager = manager;
        EXPECT_TRUE(model->SetLevelCount(1));
        if (!model->LoadLevel(kDirectory, "crawler", 0))
            return nullptr;
        model->SetCurrentLevel(0);
        return model;
    }

    static Vector3 Lit(const AnimatedModel& model, int vertex)
    {
        // Reads the skinned position from the first drawn vertex that uses this model vertex, not
        // the resting position in the model data.
        const auto* dynamic = static_cast<const DynamicModel*>(model.GetLevelModel(0));
        const Direct3DLitVertex* v = dynamic->mVertexUsers[vertex][0];
        return Vector3(v->x, v->y, v->z);
    }

    // Plays the wave on the root and steps to frame 5.
    static void WaveToFrame5(AnimatedModel& model)
    {
        model.PlayMotion("wave", false, 0, "", 0.0f);
        // The step at time 0 starts the motion's clock; 5 / framesPerSecond seconds later it
        // stands at frame 5.
        model.Animate(0.0f);
        model.Animate(5.0f / model.framesPerSecond);
    }

    testsupport::TempDir mDir;
    std::optional<testsupport::ScopedCurrentDir> mCwd;
    std::unique_ptr<MotionTable> mMotions;
};

TEST_F(AnimationFilesTest, TheTextModelAndMotionReadBackFromTheWriters)
{
    const auto model = Load();
    ASSERT_NE(model, nullptr);
    Bone* hip = model->FindBone("hip");
    Bone* arm = model->FindBone("arm");
    ASSERT_NE(hip, nullptr);
    ASSERT_NE(arm, nullptr);
    EXPECT_EQ(model->GetRoot(), hip);
    EXPECT_EQ(arm->parent, hip);
    EXPECT_EQ(hip->trackIndex, 0);
    EXPECT_EQ(arm->trackIndex, 1);
    EXPECT_EQ(model->skeletonValue, 2);
    EXPECT_VEC_NEAR(arm->restPosition, 0, 0, 1);

    // Axis mode 1 turns y over.
    const ModelData* data = model->GetLevelModel(0)->mModelData;
    ASSERT_EQ(data->GetVertexCount(), 4);
    // The writer's vertex (-1, 2, 0) comes back with only its y changed in sign.
    EXPECT_VEC_NEAR(data->mVertices[0], -1, -2, 0);
    EXPECT_VEC_NEAR(data->mVertices[2], 1, -2, 2);
    EXPECT_EQ(data->GetFaceCount(), 2);
    // Colour and texture coordinates belong to a face's corner, which names an attribute record by
    // index; they are not kept with the vertex.
    EXPECT_EQ(data->mAttributes[data->mFaces[0].mAttribute[1]].mColor, Color(255, 127, 0, 255));
    EXPECT_FLOAT_EQ(data->mAttributes[data->mFaces[0].mAttribute[1]].mTexCoord.y, -0.5f);
    ASSERT_EQ(arm->GetLevel(0)->vertexIndices.size(), 2u);
    EXPECT_EQ(arm->GetLevel(0)->vertexIndices[0], 2);

    // The motion: 11 frames; the arm's quarter turn about x (turned over with y) is half done at frame 5.
    ASSERT_TRUE(model->LoadMotion(kDirectory, "wave", ""));
    const MotionData* wave = mMotions->Lookup("wave");
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->GetFrameCount(), 11);
    Quat half;
    // Tracks are found by the bone's trackIndex, not by its name. Frame 5 lies halfway through
    // frames 0 to 10, so the turn is 45 degrees and takes z to (0, √½, √½).
    ASSERT_TRUE(wave->GetRotation(arm->trackIndex, half, 5.0f));
    EXPECT_VEC_NEAR(half.Rotate(Vector3(0, 0, 1)), 0, kH, kH);
    // Loading a motion from its text also leaves a cache beside it.
    EXPECT_TRUE(fs::exists(File("wave.DAM")));

    // Posed at frame 5: the hip has risen one unit, the arm's vertex (1, -2, 2) swings about the arm.
    WaveToFrame5(*model);
    EXPECT_NEAR(model->GetMotionFrame(""), 5.0f, 1e-3f);
    EXPECT_EQ(model->GetMotionLength("arm"), 11);
    EXPECT_VEC_NEAR(Lit(*model, 0), -1, -2, 1);
    // The arm's joint has risen from z = 1 to 2, and the vertex lies at (1, -2, 1) from it. Turned
    // by 45 degrees, y becomes (-2 + 1) * kH = -kH and z becomes (2 + 1) * kH, to which the
    // joint's 2 is added.
    EXPECT_VEC_NEAR(Lit(*model, 2), 1, -kH, 2 + 3 * kH);
}

// Goes through both sides of the time check. Caches newer than their text must serve even though
// the text is unreadable, which proves that it isn't opened for its content; then a newer text
// must win over older caches.
TEST_F(AnimationFilesTest, CachesServeWhileTheyAreNotOlderThanTheirText)
{
    const auto first = Load();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->LoadMotion(kDirectory, "wave", ""));
    WaveToFrame5(*first);
    EXPECT_TRUE(fs::exists(File("crawler.SKL")));
    EXPECT_TRUE(fs::exists(File("crawler.CRP")));

    // The text files turn to rubbish but stay older than the caches: nothing reads them any more.
    mDir.Write("Models/Crawler/crawler.poz", "rubbish");
    mDir.Write("Models/Crawler/wave.mot", "rubbish");
    MakeOld("crawler.poz");
    MakeOld("wave.mot");
    // The motion has to leave memory too, or the second load could be answered from the table
    // instead of the cache file. The first model still points to the replaced table, so from here
    // on only its vertices may be read.
    delete mMotions->Lookup("wave");
    mMotions = std::make_unique<MotionTable>(String(), nullptr, MotionDatabase::kMotionSlots);

    const auto second = Load();
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(second->LoadMotion(kDirectory, "wave", ""));
    EXPECT_NE(second->FindBone("arm"), nullptr);
    EXPECT_EQ(second->FindBone("arm")->parent, second->GetRoot());
    WaveToFrame5(*second);
    for (int v = 0; v < 4; ++v)
    {
        const Vector3 a = Lit(*first, v);
        EXPECT_VEC_NEAR(Lit(*second, v), a.x, a.y, a.z);
    }

    // A text newer than its caches is read again (and the caches written again).
    tools::PozModel moved = TwoBoneModel();
    // A moved vertex tells the new text from the old caches: x is -3 instead of -1.
    moved.meshes[0].vertices[0] = {-3, 2, 0};
    WriteModel(moved);
    MakeOld("crawler.SKL");
    MakeOld("crawler.CRP");
    const auto third = Load();
    ASSERT_NE(third, nullptr);
    EXPECT_VEC_NEAR(third->GetLevelModel(0)->mModelData->mVertices[0], -3, -2, 0);
}

// A copied folder can leave the skeleton's cache newer than the text and the level's older: the level is
// read from the text against the kept skeleton, whether the text has materials or not.
TEST_F(AnimationFilesTest, ALevelReadFromItsTextBesideAKeptSkeletonCache)
{
    for (const bool materials : {true, false})
    {
        SCOPED_TRACE(materials ? "with materials" : "without materials");
        tools::PozModel model = TwoBoneModel();
        if (!materials)
            model.materials.clear();
        WriteModel(model);
        // Drops the caches of the pass before, so that the first load reads this pass's text and
        // writes both afresh.
        fs::remove(File("crawler.SKL"));
        fs::remove(File("crawler.CRP"));
        const auto first = Load();
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(fs::exists(File("crawler.SKL")));
        MakeOld("crawler.poz");
        // The level's cache is now two hours old, the text one hour and the skeleton's cache new,
        // so exactly one of the two caches is out of date.
        fs::last_write_time(File("crawler.CRP"), fs::file_time_type::clock::now() - std::chrono::hours(2));

        const auto second = Load();
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->FindBone("arm")->parent, second->GetRoot());
        const ModelData* a = first->GetLevelModel(0)->mModelData;
        const ModelData* b = second->GetLevelModel(0)->mModelData;
        ASSERT_EQ(b->GetVertexCount(), a->GetVertexCount());
        for (int v = 0; v < a->GetVertexCount(); ++v)
            EXPECT_VEC_NEAR(b->mVertices[v], a->mVertices[v].x, a->mVertices[v].y, a->mVertices[v].z);
        // The level's vertices must be bound to the bones of the kept skeleton, by the same
        // indices as when both came from the text.
        EXPECT_EQ(second->FindBone("arm")->GetLevel(0)->vertexIndices,
                  first->FindBone("arm")->GetLevel(0)->vertexIndices);
    }
}

TEST_F(AnimationFilesTest, ASecondModelOfTheSameFileSharesItsDataThroughTheManager)
{
    // Declared before the models that share its data, so it is destroyed after them.
    ModelDataManager manager;
    const auto first = Load(&manager);
    const auto second = Load(&manager);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The same pointer, not just equal content: the second load takes the data of the first.
    EXPECT_EQ(first->GetLevelModel(0)->mModelData, second->GetLevelModel(0)->mModelData);
    EXPECT_EQ(manager.FindModelData("crawler"), first->GetLevelModel(0)->mModelData);
    EXPECT_NE(first->GetLevelModel(0), second->GetLevelModel(0)) << "each instance skins its own vertices";
}

// A file of the writers with one thing wrong, and what the log says about it.
struct HostileText
{
    const char* what;
    // A function, so that a case's file is built only when its turn comes.
    std::function<std::string()> text;
    // A piece of the expected log line. It shows that the file was refused for this reason and not
    // for some other.
    const char* logged;
};

TEST_F(AnimationFilesTest, DamagedOrHostileTextModelsAreRefusedWithALogLine)
{
    // Turns a change into a writer of the good model with that one change, so that whatever is
    // refused is due to the change alone.
    const auto twoBone = [](const std::function<void(tools::PozModel&)>& change)
    {
        // The change is captured by value, because the returned function outlives the argument it
        // was made from.
        return [change]()
        {
            tools::PozModel m = TwoBoneModel();
            change(m);
            return tools::PozText(m);
        };
    };
    std::string manyBones;
    {
        tools::PozModel m = TwoBoneModel();
        // Builds a single chain of 300 bones below the root, which tests both the number of bones
        // and the depth. The pointer moves on to each new child, whose own container then grows
        // only once, so it stays valid.
        tools::PozBone* last = &*m.root;
        for (int i = 0; i < 300; ++i)
        {
            last->children.push_back({"b" + std::to_string(i), {0, 0, 1}, {0, 0, 0, 1}, std::nullopt, {}});
            last = &last->children.back();
        }
        manyBones = tools::PozText(m);
    }
    // Each row breaks one rule of the format: counts must fit the data, indices must exist,
    // numbers must be finite and bone names must be unique. The mesh has four vertices, 0 to 3, so
    // 7 names none of them. A count of 1000 fails when the text runs out, one of 2000000000 for
    // its size alone.
    const HostileText cases[] = {
        {"a vertex count beyond the data",
         []
         {
             return std::string(
                 "Node hip { 0 0 0 0 0 0 0 0 1 0 1 1 1 0 0 0 1 }\n"
                 "Node body { Matrix43 { 1 0 0 0 1 0 0 0 1 0 0 0 } }\n"
                 "Mesh { Vertices { 1000 1 2 3 }");
         },
         "ends early"},
        {"a count beyond any file",
         []
         {
             return std::string(
                 "Node hip { 0 0 0 0 0 0 0 0 1 0 1 1 1 0 0 0 1 }\n"
                 "Node body { Matrix43 { 1 0 0 0 1 0 0 0 1 0 0 0 } }\n"
                 "Mesh { Vertices { 2000000000 1 2 3 }");
         },
         "beyond any file"},
        {"a face naming a vertex the mesh lacks",
         twoBone([](tools::PozModel& m) { m.meshes[0].faceGroups[0].faces[1].vertices[2] = 7; }),
         "names vertex 7"},
        {"a face naming a record the mesh lacks",
         twoBone([](tools::PozModel& m) { m.meshes[0].faceGroups[0].faces[0].attributes[0] = -2; }),
         "attribute record -2"},
        {"a face group naming a missing material",
         twoBone([](tools::PozModel& m) { m.meshes[0].faceGroups[0].material = 5; }), "material 5 of 1"},
        {"a bone named again below itself",
         twoBone(
             [](tools::PozModel& m) {
                 m.root->children[0].children.push_back({"hip", {0, 0, 1}, {0, 0, 0, 1}, {}, {}});
             }),
         "named twice"},
        {"a vertex that is not a number",
         twoBone([](tools::PozModel& m)
                 { m.meshes[0].vertices[1][0] = std::numeric_limits<float>::quiet_NaN(); }),
         "not a finite number"},
        {"an infinite bone offset",
         twoBone([](tools::PozModel& m) { m.root->children[0].position[2] = INFINITY; }),
         "not a finite number"},
        {"more bones than a bone table holds", [&] { return manyBones; }, "more than 255 bones"},
        {"no bone hierarchy", [] { return std::string("Material m { 0 0 0 0 0 0 0 0 0 0 0 0 0 }"); },
         "hierarchy is missing"},
        {"a token out of place",
         [] { return std::string("Node hip { 0 0 0 0 Material 0 0 0 1 0 1 1 1 0 0 0 1 }"); }, "ends early"},
        {"an empty file", [] { return std::string(); }, "empty"},
    };
    for (const HostileText& c : cases)
    {
        SCOPED_TRACE(c.what);
        mDir.Write("Models/Crawler/crawler.poz", c.text());
        // Without the caches the text is the only source; a cache from an earlier load could
        // otherwise hide its faults.
        fs::remove(File("crawler.SKL"));
        fs::remove(File("crawler.CRP"));
        testsupport::LogCapture log;
        EXPECT_EQ(Load(), nullptr);
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        // A refused text must not leave a skeleton cache, which later loads would take for good.
        EXPECT_FALSE(fs::exists(File("crawler.SKL")));
    }

    // Vertices bound to a bone the model lacks are left alone, with a line in the log.
    tools::PozModel unknown = TwoBoneModel();
    // A binding to an unknown bone is milder than a broken index: the binding is dropped and the
    // model still loads, so the arm ends with no vertices.
    unknown.meshes[0].bindings[1].bone = "tail";
    WriteModel(unknown);
    testsupport::LogCapture log;
    const auto model = Load();
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(log.Contains("bone tail")) << log.Text();
    EXPECT_TRUE(model->FindBone("arm")->GetLevel(0)->vertexIndices.empty());
}

TEST_F(AnimationFilesTest, DamagedOrHostileTextMotionsAreRefusedWithALogLine)
{
    const auto model = Load();
    ASSERT_NE(model, nullptr);
    // The same scheme as for the models: the good motion with one change, written out when its
    // case runs.
    const auto wave = [](const std::function<void(tools::MotMotion&)>& change)
    {
        return [change]()
        {
            tools::MotMotion m = ArmMotion();
            change(m);
            return tools::MotText(m);
        };
    };
    // The good motion has 11 frames, 0 to 10, so a key at frame 50 lies outside it, and 12 keys
    // for one bone are more than it has frames. The case of unknown bones renames both
    // controllers, since one known bone would be enough to keep the motion.
    const HostileText cases[] = {
        {"a key beyond the last frame",
         wave([](tools::MotMotion& m) { m.controllers[1].rotations[1].first = 50; }), "frame 50 of 11"},
        {"more keys than frames",
         wave(
             [](tools::MotMotion& m) {
                 m.controllers[1].rotations.assign(12, {0, {0, 0, 0, 1}});
             }),
         "12 rotation keys"},
        {"a rotation that is not a number",
         wave([](tools::MotMotion& m)
              { m.controllers[1].rotations[1].second[3] = std::numeric_limits<float>::quiet_NaN(); }),
         "not a finite number"},
        {"a sequence of a negative length", wave([](tools::MotMotion& m) { m.lastFrame = -3; }), "-3 frames"},
        {"keys only of bones the model lacks",
         wave(
             [](tools::MotMotion& m)
             {
                 m.controllers[0].bone = "tail";
                 m.controllers[1].bone = "fin";
             }),
         "no bone of the model"},
        {"a cut file", [] { return tools::MotText(ArmMotion()).substr(0, 200); }, "ends early"},
        {"no sequence", [] { return std::string("TransformController hip_"); }, "ends early"},
    };
    for (const HostileText& c : cases)
    {
        SCOPED_TRACE(c.what);
        mDir.Write("Models/Crawler/wave.mot", c.text());
        // A cache left in place could serve instead of the damaged text.
        fs::remove(File("wave.DAM"));
        testsupport::LogCapture log;
        EXPECT_FALSE(model->LoadMotion(kDirectory, "wave", ""));
        EXPECT_EQ(mMotions->Lookup("wave"), nullptr) << "nothing half-read is kept";
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        EXPECT_FALSE(fs::exists(File("wave.DAM")));
    }

    // The keys of a bone the model lacks are passed over; the rest of the motion is kept.
    tools::MotMotion extra = ArmMotion();
    // Repeats the arm's keys under a name the skeleton lacks, while the hip's and the arm's own
    // keys stay good.
    extra.controllers.push_back(extra.controllers[1]);
    extra.controllers.back().bone = "tail";
    WriteMotion(extra);
    testsupport::LogCapture log;
    EXPECT_TRUE(model->LoadMotion(kDirectory, "wave", ""));
    EXPECT_TRUE(log.Contains("bone tail")) << log.Text();
}

// A bad cache costs only time: the load has to succeed from the text and log why the cache was
// turned down. Each case therefore checks the log, the number of bones and a vertex that comes
// from the text.
TEST_F(AnimationFilesTest, DamagedCachesArePassedOverForTheirText)
{
    const auto good = Load();
    ASSERT_NE(good, nullptr);
    ASSERT_TRUE(good->LoadMotion(kDirectory, "wave", ""));
    const Vector3 expected = good->GetLevelModel(0)->mModelData->mVertices[3];

    // A skeleton with the bone names and shape of the text model, so that a case differs from a
    // usable cache only by its change. The child is copied into its parent, so it has to be filled
    // in first.
    tools::SklBone arm;
    arm.name = "arm";
    arm.trackIndex = 1;
    tools::SklBone hip;
    hip.name = "hip";
    hip.children.push_back(arm);
    const auto skeleton = [&](const std::function<void(tools::SklBone&)>& change)
    {
        tools::SklBone root = hip;
        change(root);
        return tools::SklBytes(2, root);
    };
    std::string deep;
    {
        tools::SklBone root = hip;
        tools::SklBone* last = &root;
        for (int i = 0; i < 300; ++i)
        {
            last->children.push_back(arm);
            last->children.back().name = "b" + std::to_string(i);
            last = &last->children.back();
        }
        deep = tools::SklBytes(2, root);
    }
    tools::ModelCache cache;
    // Only three vertices, so a level that binds vertex 9 points past the end.
    cache.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    cache.attributes.resize(3);
    cache.faces.push_back({});
    const std::vector<const tools::SklBone*> order = tools::CrpOrder(hip);
    // The level bytes below carry one binding list per bone in this order, hence exactly two
    // lists.
    ASSERT_EQ(order.size(), 2u);
    const struct
    {
        const char* what;
        std::string skl;
        std::string crp;
        const char* logged;
    } cases[] = {
        {"a bone named twice", skeleton([](tools::SklBone& r) { r.children[0].name = "hip"; }), "", "twice"},
        {"a skeleton of 301 bones", deep, "", "more than 255 bones"},
        {"a rotation that is not a number",
         skeleton([](tools::SklBone& r)
                  { r.children[0].restRotation[1] = std::numeric_limits<float>::quiet_NaN(); }),
         "", "not finite"},
        {"a cut skeleton", skeleton([](tools::SklBone&) {}).substr(0, 40), "", "ends"},
        {"a level binding a vertex its model lacks", skeleton([](tools::SklBone&) {}),
         tools::CrpBytes({{{0}, {{0, 0, 0}}}, {{9}, {{0, 0, 0}}}}, cache),
         "vertices its model does not have"},
        {"a level of more vertices than its file", skeleton([](tools::SklBone&) {}),
         std::string("\xA0\x86\x01\x00", 4) + std::string(8, '\0'), "do not fit"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        mDir.Write("Models/Crawler/crawler.SKL", c.skl);
        if (!c.crp.empty())
            mDir.Write("Models/Crawler/crawler.CRP", c.crp);
        // The good text is made older than the caches, or the loader would go to it at once and
        // the damaged cache would never be tried.
        MakeOld("crawler.poz");
        testsupport::LogCapture log;
        const auto model = Load();
        ASSERT_NE(model, nullptr) << log.Text();
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        EXPECT_EQ(model->GetRoot()->CountBones(), 2);
        EXPECT_VEC_NEAR(model->GetLevelModel(0)->mModelData->mVertices[3], expected.x, expected.y,
                        expected.z);
    }

    // A motion cache of another skeleton is passed over for its text.
    tools::DamMotion other;
    other.boneCount = 5;
    other.frameCount = 2;
    // The file agrees with itself, five bones and five tracks, so it can be refused only for not
    // fitting the model's two bones.
    other.rotations.resize(5);
    mDir.Write("Models/Crawler/walk.DAM", tools::DamBytes(other));
    tools::MotMotion walk = ArmMotion("walk");
    WriteMotion(walk);
    MakeOld("walk.mot");
    testsupport::LogCapture log;
    ASSERT_TRUE(good->LoadMotion(kDirectory, "walk", ""));
    EXPECT_TRUE(log.Contains("5 bones of a skeleton of 2")) << log.Text();
    // 11 frames come from the text; the cache would have given 2.
    EXPECT_EQ(mMotions->Lookup("walk")->GetFrameCount(), 11);
}
}  // namespace

namespace
{
// Reads one text that uses the parts the other tests leave out: a mesh transform, node matrices,
// several meshes with offsets and an empty mesh. It calls the reader directly, without a model or
// caches, and checks how indices and offsets carry over from one mesh to the next.
TEST_F(AnimationFilesTest, TheTextModelsOptionalPartsAndAxisModes)
{
    tools::PozModel model = TwoBoneModel();
    model.meshTransform = tools::Float3{10, 0, 0};
    // Nine numbers for the axes, then three for the translation: here no turn and a shift of (5,
    // 6, 7).
    model.root->matrix = std::array<float, 12>{1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7};
    model.root->children[0].matrix = std::array<float, 12>{0, 1, 0, -1, 0, 0, 0, 0, 1, 1, 0, 0};
    model.root->children[0].name = "armNode";
    model.meshes[0].bindings[1].bone = "armNode";
    model.materials[0].texture = "NULL";
    tools::PozMesh second = model.meshes[0];
    second.name = "tail";
    second.translation = {0, 0, 3};
    second.bindings = {{"armNode", {1, 40}}};  // vertex 40 lies beyond the vertices read: passed over
    // Set after the copy was made, so second carries only its own (0, 0, 3). The running sum still
    // brings the 1 to it: x is -1 + 10 + 1 = 10 in both meshes, and z is 0 and then 3.
    model.meshes[0].translation = {1, 0, 0};
    model.meshes.push_back(second);
    tools::PozMesh empty;
    empty.name = "nothing";
    model.meshes.push_back(empty);  // a mesh without vertices ends the body
    // A full mesh behind the empty one; if it were read, there would be 12 vertices instead of 8.
    model.meshes.push_back(second);
    std::string text = tools::PozText(model);
    // A keyword with a suffix is still the keyword.
    text.replace(text.find("Node armNode"), 4, "NodeX");
    // Stored under a name of its own, so the fixture's crawler files stay as they are.
    mDir.Write("Models/Crawler/parts.poz", text);

    BoneTable bones(String(), nullptr, MotionData::kMaxBones);
    ModelTextReader reader(0, nullptr);
    ASSERT_TRUE(reader.Read(kDirectory, "parts", &bones, 0, 1, true));
    // The reader gives up what it built through its Take calls; the smart pointers free it even if
    // an assertion ends the test early.
    std::unique_ptr<Bone> root(reader.TakeRoot());
    const std::unique_ptr<ModelData> data = reader.TakeUnmanagedData();
    const std::unique_ptr<DynamicModel> built = reader.TakeModel();
    ASSERT_NE(data, nullptr);

    // Mode 0 takes (x, y, z) as (-x, z, -y); the offsets add up over the meshes, from the transform on.
    ASSERT_EQ(data->GetVertexCount(), 8) << "two meshes; the third has no vertices and ends the body";
    EXPECT_VEC_NEAR(data->mVertices[0], -(-1 + 10 + 1), 0, -2);
    EXPECT_VEC_NEAR(data->mVertices[4], -(-1 + 10 + 1), 3, -2);
    // Corners come in reverse order.
    EXPECT_EQ(data->mFaces[0].mVertex[0], 2);
    // Taking (x, y, z) as (-x, z, -y) mirrors space, and a mirrored triangle turns its other side;
    // reversing the corners turns it back.
    EXPECT_EQ(data->mFaces[0].mVertex[2], 0);
    // Face 2 is the first of the second mesh. Its corner 2 becomes 6, because the first mesh's
    // four vertices come before it.
    EXPECT_EQ(data->mFaces[2].mVertex[0], 6);

    Bone* arm = bones.Lookup("armNode");
    ASSERT_NE(arm, nullptr);
    // The rest position goes through the same change of axes as the vertices: (0, 0, 1) becomes
    // (0, 1, 0).
    EXPECT_VEC_NEAR(arm->restPosition, 0, 1, 0);
    // The node matrices are kept as read, each after its parent's.
    const Vector3 p = Vector3(1, 0, 0) * arm->transform;
    // The arm's matrix takes (1, 0, 0) to (0, 1, 0) and shifts it to (1, 1, 0); the root's then
    // adds (5, 6, 7), which gives (6, 7, 7).
    EXPECT_VEC_NEAR(p, 0 + 5 + 1, 1 + 6, 7);
    ASSERT_EQ(arm->GetLevel(0)->vertexIndices.size(), 3u);
    // Bindings count from the start of their own mesh, so vertex 1 of the second mesh is 5 in the
    // whole model. With 40 passed over, the arm has three vertices from both meshes together.
    EXPECT_EQ(arm->GetLevel(0)->vertexIndices[2], 4 + 1);
}
}  // namespace

namespace
{
// Bytes of a good file changed at random places: every reader ends with an answer, never a crash or a hang.
TEST_F(AnimationFilesTest, RandomlyDamagedFilesAreReadSafely)
{
    // The seed is fixed, so a failing round can be run again with the same damage.
    std::mt19937 random(1234);
    const auto damage = [&random](std::string bytes)
    {
        const int changes = 1 + static_cast<int>(random() % 6);
        // Erasing may use up all the bytes; the check for empty keeps the modulo below from
        // dividing by zero.
        for (int i = 0; i < changes && !bytes.empty(); ++i)
        {
            const size_t at = random() % bytes.size();
            switch (random() % 3)
            {
            case 0: bytes[at] = static_cast<char>(random()); break;
            // Takes out one to eight bytes; near the end, erase stops at the last one.
            case 1: bytes.erase(at, 1 + random() % 8); break;
            // The literal has 17 characters, so the index never reaches its terminating zero. They
            // are digits, braces and separators, which keep a damaged text close to the format and
            // get it further into the reader.
            default: bytes.insert(at, 1, "0123456789{}-.e \n"[random() % 17]); break;
            }
        }
        return bytes;
    };

    // The caches of a good load, to damage in their turn.
    ASSERT_NE(Load(), nullptr);
    // Loading the motion is what writes wave.DAM, which is read back below as the source to
    // damage.
    ASSERT_TRUE(Load()->LoadMotion(kDirectory, "wave", ""));
    const auto read = [](const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string poz = read(File("crawler.poz"));
    const std::string mot = read(File("wave.mot"));
    const std::string skl = read(File("crawler.SKL"));
    const std::string crp = read(File("crawler.CRP"));
    const std::string dam = read(File("wave.DAM"));
    // The good caches are in memory now; left on disk they could serve in place of the first
    // damaged text.
    for (const char* name : {"crawler.SKL", "crawler.CRP", "wave.DAM"})
        fs::remove(File(name));

    testsupport::LogCapture quiet;
    for (int round = 0; round < 60; ++round)
    {
        SCOPED_TRACE(round);
        // The text model.
        mDir.Write("Models/Crawler/crawler.poz", damage(poz));
        // Either answer will do, since some damage changes nothing that matters. A model that does
        // load is also animated, so that its bones and vertices are put to use.
        const auto model = Load();
        if (model)
            model->Animate(0.5f);
        for (const char* name : {"crawler.SKL", "crawler.CRP"})
            fs::remove(File(name));

        // The skeleton and level caches, newer than a good text.
        mDir.Write("Models/Crawler/crawler.poz", poz);
        MakeOld("crawler.poz");
        mDir.Write("Models/Crawler/crawler.SKL", damage(skl));
        // Odd rounds damage both caches, even rounds only the skeleton's, so a good level also
        // meets a skeleton it may no longer fit.
        mDir.Write("Models/Crawler/crawler.CRP", round % 2 ? damage(crp) : crp);
        const auto cached = Load();
        ASSERT_NE(cached, nullptr) << "a damaged cache gives way to the text";

        // The text motion and the motion cache.
        mDir.Write("Models/Crawler/wave.mot", damage(mot));
        // The result is ignored; the call only has to return.
        cached->LoadMotion(kDirectory, "wave", "");
        // Starts the next round with an empty table, so that its motion is read from the file. The
        // model loaded above points to the table replaced here and is not animated again.
        delete mMotions->Lookup("wave");
        mMotions = std::make_unique<MotionTable>(String(), nullptr, MotionDatabase::kMotionSlots);
        fs::remove(File("wave.DAM"));
        // Goes straight to the motion's own reader, with no skeleton to compare it with, so the
        // reader has to cope with the damage by itself.
        std::istringstream in(damage(dam), std::ios::binary);
        MotionData motion;
        if (motion.Read(in))
        {
            Quat q;
            // Asks for a rotation between two frames, on a track that a damaged file may not have.
            motion.GetRotation(1, q, 3.5f);
        }

        // The motion database.
        mDir.Write("Models/motions.dat", damage("crawler,Models\\Crawler,2,wave,4,8\ncrawler,Models\\Crawler,1,x,-1,-1\n"));
        MotionDatabase database;
        String file;
        // The damaged list may have lost the crawler's line, so what the lookup finds is not
        // checked.
        database.GetMotionFile("crawler", 2, file);
    }
}
}  // namespace
