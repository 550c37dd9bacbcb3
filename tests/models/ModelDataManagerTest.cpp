/*
 * Runs a ModelDataManager against small model files written into a fresh folder for each test, and
 * checks the models it hands out, the cache files it leaves and the messages it logs. Hut() and
 * Crate() supply geometry, the tools writers turn it into files, and a test asks a manager for a
 * StaticModel by file name and looks up the ModelData behind it. The folder carries state between
 * managers within a test: a cache file left by one may serve the next, so files and their times
 * must be set before the request.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/renderer/Renderer.h"
#include "models/Model.h"
#include "models/ModelData.h"
#include "models/ModelDataManager.h"
#include "tests/models/ModelFileFixture.h"
#include "tools/writers/Model3dsWriter.h"
#include "tools/writers/SobWriter.h"

using namespace modeltest;
namespace fs = std::filesystem;

namespace
{
tools::SobModel Hut()
{
    tools::SobModel model;
    model.meshName = "hut";
    tools::SobMaterial plain;
    plain.diffuse = {90, 80, 70};
    model.materials = {plain};
    model.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 2}};
    model.attributes = {{0, 0, {255, 255, 255}}, {1, 0, {255, 255, 255}}, {1, 1, {255, 255, 255}}};
    tools::SobFace a;
    a.vertex = {0, 1, 2};
    tools::SobFace b;
    b.vertex = {0, 2, 3};
    model.faces = {a, b};
    model.groups = {{"all", {}, {0, 1}, 0}};
    return model;
}

// A crate: one object of four faces over five points.
tools::Scene3ds Crate()
{
    tools::Scene3ds scene;
    tools::Material3ds wood;
    wood.name = "Wood";
    wood.diffuse = {150, 100, 50};
    scene.materials = {wood};
    tools::Object3ds box;
    box.name = "Box";
    box.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 1}};
    // The four sides meet at point 4 and the base stays open. No face repeats a point, so cleaning
    // drops none and the tests can count on four faces.
    box.faces = {{0, 1, 4, 0}, {1, 2, 4, 0}, {2, 3, 4, 0}, {3, 0, 4, 0}};
    box.groups = {{"Wood", {0, 1, 2, 3}}};
    scene.objects = {box};
    return scene;
}

// A positive offset dates the file in the future, a negative one in the past, so a test can order
// two files without waiting for the clock.
void SetAge(const fs::path& path, int secondsFromNow)
{
    fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(secondsFromNow));
}

// Folding the extension to lower case counts crate.cmf and crate.CMF alike, so a result of 1 also
// rules out a second file differing only in letter case. The argument must include the dot.
int FileCount(const fs::path& folder, const std::string& lowerExtension)
{
    int count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    {
        std::string extension = entry.path().extension().string();
        for (char& ch : extension)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        count += extension == lowerExtension ? 1 : 0;
    }
    return count;
}

// The first three entries of a mesh's index array are its first triangle. The array belongs to the
// mesh, so the pointer is good only while the model lives.
const uint16_t* FirstTriangle(const StaticModel& model)
{
    Direct3DMesh* const* mesh = model.mOpaqueMeshes.GetHead();
    return mesh ? (*mesh)->mTriangles.get() : nullptr;
}
}  // namespace

class ModelDataManagerTest : public ModelFileFixture
{
protected:
    void WriteCrate() { ASSERT_TRUE(tools::WriteModel3ds("Crate.3ds", Crate())); }

    // The faces of a model cache file as read back, or -1 when it cannot be read.
    static int CacheFaces(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        ModelData data;
        return in && data.ReadCache(in) ? data.GetFaceCount() : -1;
    }
};

TEST_F(ModelDataManagerTest, NamesOfOneFileInAnyLetterCaseShareOneModel)
{
    fs::create_directories(mDir.Path() / "models");
    ASSERT_TRUE(tools::WriteSob("models\\hut.sob", Hut()));
    ModelDataManager manager;
    StaticModel* first = manager.GetStaticModel("Models\\HUT.Sob", false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(manager.GetStaticModel("models\\hut.sob", false), first);
    // No folder of this name is created, so the answer has to come from the model already held,
    // found by the file name without its folder.
    EXPECT_EQ(manager.GetStaticModel("elsewhere\\Hut.sob", false), first);
    EXPECT_EQ(manager.GetCount(), 1);
    EXPECT_EQ(manager.GetStaticModels().GetCount(), 1);

    ModelData* data = manager.FindModelData("hut");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetFaceCount(), 2);
    EXPECT_STREQ(first->mName.CStr(), "HUT.3DS");
    EXPECT_EQ(first->mBounds, data->mBounds);
    EXPECT_EQ(first->mBuilt, 1);
    EXPECT_EQ(first->GetOpaqueMeshCount(), 1);
}

TEST_F(ModelDataManagerTest, FilesThatCannotBeReadGiveNoModelAndOneLogLine)
{
    std::ofstream(mDir.Path() / "notes.txt") << "not a model";
    std::ofstream(mDir.Path() / "broken.sob") << "BeginModel";
    tools::SobModel lying = Hut();
    // The hut has vertices 0 to 3, so the file is well formed but one corner names a vertex that
    // is not there.
    lying.faces[1].vertex[2] = 99;
    ASSERT_TRUE(tools::WriteSob("lying.sob", lying));
    tools::Scene3ds crate = Crate();
    crate.objects[0].groups[0].faces.push_back(12);
    ASSERT_TRUE(tools::WriteModel3ds("broken.3ds", crate));

    for (const char* name : {"Notes.TXT", "missing.sob", "missing.3ds", "missing.map", "Broken.SOB",
                             "lying.sob", "broken.3ds", "noextension"})
    {
        testsupport::LogCapture log;
        ModelDataManager manager;
        EXPECT_EQ(manager.GetStaticModel(name, false), nullptr) << name;
        std::string lower = name;
        for (char& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_TRUE(log.Contains("Unable to read the StaticModel for file " + lower + ".")) << log.Text();
        EXPECT_EQ(manager.GetCount(), 0) << name;
        EXPECT_EQ(manager.GetStaticModels().GetCount(), 0) << name;
    }
    // Asked directly, a missing source gives no data either.
    ModelDataManager manager;
    EXPECT_EQ(manager.GetModelData3ds("missing.3ds"), nullptr);
    EXPECT_EQ(manager.GetModelDataSob("missing.sob"), nullptr);
    // Nothing converted, nothing cached.
    EXPECT_EQ(FileCount(mDir.Path(), ".cmf"), 0);
    // std::filesystem sees no extension in a name that is only a dot and letters, so FileCount
    // would pass over this file and it is looked for by name.
    EXPECT_FALSE(fs::exists(mDir.Path() / ".CMF"));
}

TEST_F(ModelDataManagerTest, A3dsSourceIsConvertedAndItsCacheFileWrittenEveryTime)
{
    WriteCrate();
    // An old cache file in another letter case, newer than the source and damaged: replaced all the same.
    std::ofstream(mDir.Path() / "crate.cmf") << "garbage";
    // An hour ahead of the source: if the dates decided, the damaged cache would be used.
    SetAge(mDir.Path() / "crate.cmf", 3600);
    ModelDataManager manager;
    StaticModel* model = manager.GetStaticModel("Crate.3ds", false);
    ASSERT_NE(model, nullptr);
    EXPECT_STREQ(model->mName.CStr(), "Crate.3DS");
    ModelData* data = manager.FindModelData("crate");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetFaceCount(), 4);
    EXPECT_EQ(FileCount(mDir.Path(), ".cmf"), 1);
    EXPECT_EQ(CacheFaces(mDir.Path() / "crate.cmf"), 4);
    // Cleaned data: the vertex normals are there.
    EXPECT_GT(data->GetVertexAttributes(0).mNormal.Length(), 0.5f);
}

TEST_F(ModelDataManagerTest, AMapNameIsServedFromAFreshCacheFile)
{
    WriteCrate();
    {
        // Converting the .3ds file leaves the cache file behind; this manager then goes, so that
        // the one below starts with nothing in memory.
        ModelDataManager converter;
        ASSERT_NE(converter.GetStaticModel("crate.3ds", false), nullptr);
    }
    std::ofstream(mDir.Path() / "crate.map") << "";
    // The map file is empty and an hour older than the cache, so the four faces can come only from
    // the cache or the .3ds source, and the log checks below rule out the source.
    SetAge(mDir.Path() / "crate.map", -3600);
    testsupport::LogCapture log;
    ModelDataManager manager;
    StaticModel* model = manager.GetStaticModel("Crate.map", false);
    ASSERT_NE(model, nullptr);
    ModelData* data = manager.FindModelData("Crate.MAP");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetFaceCount(), 4);
    EXPECT_EQ(model->GetOpaqueMeshCount(), 1);
    EXPECT_FALSE(log.Contains("Reading model data")) << log.Text();
    EXPECT_FALSE(log.Contains("READ3DS")) << log.Text();
}

TEST_F(ModelDataManagerTest, AMapNameWithoutAUsableCacheFileGivesAModelWithoutFaces)
{
    struct Case
    {
        const char* name;
        const char* cache;  // null: no cache file
        int cacheAge;       // seconds from now; the map file is an hour old
    };
    std::ostringstream wrongVersion;
    ModelData empty;
    empty.WriteCache(wrongVersion);
    std::string otherVersion = wrongVersion.str();
    otherVersion[0] = '\x01';
    // The two bad files of age 0 are newer than the map file, so their content has to rule them
    // out. The good one is 7200 seconds old against 3600 for the map and fails on its date. The
    // last entry borrows the characters of otherVersion, which must outlive the table.
    const Case cases[] = {
        {"missing", nullptr, 0},
        {"older than the map file", "good", -7200},
        {"damaged", "\x66\x66\x06\x40 and then nothing sensible", 0},
        {"of another version", otherVersion.c_str(), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        fs::remove(mDir.Path() / "crate.CMF");
        fs::remove(mDir.Path() / "crate.3ds");
        if (c.cache)
        {
            if (std::string(c.cache) == "good")
            {
                WriteCrate();
                ModelDataManager converter;
                ASSERT_NE(converter.GetStaticModel("crate.3ds", false), nullptr);
            }
            else
            {
                std::ofstream(mDir.Path() / "crate.CMF", std::ios::binary) << c.cache;
            }
            SetAge(mDir.Path() / "crate.CMF", c.cacheAge);
        }
        std::ofstream(mDir.Path() / "crate.map") << "";
        SetAge(mDir.Path() / "crate.map", -3600);

        testsupport::LogCapture log;
        ModelDataManager manager;
        // An existing map file is enough for a model, if an empty one, whereas missing.map got
        // null earlier. The old-cache case has just written a .3ds file too, and zero faces show
        // that it does not stand in for the cache.
        StaticModel* model = manager.GetStaticModel("crate.map", false);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(manager.FindModelData("crate.MAP")->GetFaceCount(), 0);
        EXPECT_EQ(model->GetOpaqueMeshCount() + model->GetTranslucentMeshCount(), 0);
        EXPECT_TRUE(log.Contains("\t\t\tReading model data took")) << log.Text();
        EXPECT_TRUE(log.Contains("\t\t\tCleaning model data took")) << log.Text();
        EXPECT_FALSE(log.Contains("Unable to read")) << log.Text();
    }
}

TEST_F(ModelDataManagerTest, AFlippedModelIsFlippedOnceWhenFirstMade)
{
    ASSERT_TRUE(tools::WriteSob("hut.sob", Hut()));
    // Two managers are needed because a second request to the same one would find the model it
    // already holds.
    ModelDataManager plain;
    ModelDataManager flipping;
    const StaticModel* unflipped = plain.GetStaticModel("hut.sob", false);
    StaticModel* flipped = flipping.GetStaticModel("hut.sob", true);
    ASSERT_TRUE(unflipped && flipped);
    const uint16_t* before = FirstTriangle(*unflipped);
    const uint16_t* after = FirstTriangle(*flipped);
    ASSERT_TRUE(before && after);
    // Swapping the outer indices and leaving the middle one turns (a, b, c) into (c, b, a), which
    // reverses the winding.
    EXPECT_EQ(after[0], before[2]);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[2], before[0]);

    EXPECT_EQ(flipping.GetStaticModel("HUT.sob", true), flipped);
    // A second flip would have brought before[0] back to the front.
    EXPECT_EQ(FirstTriangle(*flipped)[0], before[2]);
}

TEST_F(ModelDataManagerTest, AddedDataIsFoundByItsKeyAndOwnedOnceTaken)
{
    ModelDataManager manager;
    // On the heap because the manager owns it once AddModelData returns true, so nothing here
    // deletes it.
    auto* data = new ModelData;
    EXPECT_TRUE(manager.AddModelData("creature\\Body", data));
    ModelData other;
    // A second entry under the same key is refused; the caller keeps its data.
    EXPECT_FALSE(manager.AddModelData("creature\\Body", &other));
    EXPECT_EQ(manager.FindModelData("creature\\Body"), data);
    // Keys given to AddModelData are matched with exact letter case, unlike the file names passed
    // to GetStaticModel.
    EXPECT_EQ(manager.FindModelData("creature\\body"), nullptr);
    EXPECT_EQ(manager.GetCount(), 1);

    ASSERT_TRUE(tools::WriteSob("hut.sob", Hut()));
    ASSERT_NE(manager.GetStaticModel("hut.sob", false), nullptr);
    manager.Clear();
    EXPECT_EQ(manager.GetCount(), 0);
    EXPECT_EQ(manager.GetStaticModels().GetCount(), 0);
    EXPECT_EQ(manager.FindModelData("hut"), nullptr);
}

TEST_F(ModelDataManagerTest, TheRenderersManagerGoesWithShutdownAndComesBackEmpty)
{
    Renderer& r = TheRenderer();
    ASSERT_TRUE(TheModelDataManager());
    ASSERT_TRUE(tools::WriteSob("hut.sob", Hut()));
    ASSERT_NE(TheModelDataManager()->GetStaticModel("hut.sob", false), nullptr);
    EXPECT_EQ(TheModelDataManager()->GetCount(), 1);

    // Its models point at the materials, which go with the shutdown.
    ASSERT_TRUE(r.Shutdown());
    EXPECT_FALSE(TheModelDataManager());
    EXPECT_FALSE(r.mMaterialManager);

    // Starting the renderer again makes a new manager, and hut.sob is still in the folder, so the
    // request below reads it afresh.
    StartWindowed();
    ASSERT_TRUE(TheModelDataManager());
    EXPECT_EQ(TheModelDataManager()->GetCount(), 0);
    EXPECT_EQ(TheModelDataManager()->GetStaticModels().GetCount(), 0);
    StaticModel* again = TheModelDataManager()->GetStaticModel("hut.sob", false);
    ASSERT_NE(again, nullptr);
    Direct3DMesh* const* mesh = again->mOpaqueMeshes.GetHead();
    ASSERT_TRUE(mesh);
    // The material is one of the new manager's.
    bool found = false;
    for (MaterialManager::Iterator it(*r.mMaterialManager); it.Value(); it.Next())
        found = found || it.Value()->mValue == (*mesh)->mMaterial;
    EXPECT_TRUE(found);
}
