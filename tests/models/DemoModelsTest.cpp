#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/renderer/Material.h"
#include "common/renderer/MaterialManager.h"
#include "common/renderer/Texture.h"
#include "core/FileFinder.h"
#include "models/Model.h"
#include "models/ModelData.h"
#include "models/ModelDataManager.h"
#include "tests/renderer/TextureFixture.h"

using namespace rendertest;

// The generated demo models copied into the test's folder and found as the game finds them: through
// indexed search folders.
class DemoModels : public TextureFixture
{
protected:
    void SetUp() override
    {
        TextureFixture::SetUp();
        std::filesystem::copy(std::filesystem::path(QUORRIN_DATA_DIR) / "models", mDir.Path() / "models",
                              std::filesystem::copy_options::recursive);
        mFinder.SetMode(FileFinder::kIndexMode);
        mFinder.AddSearchPath(".\\models\\textures\\");
        mFinder.AddSearchPath(".\\models\\");
        mPrevious = gFileFinder;
        gFileFinder = &mFinder;
    }

    void TearDown() override
    {
        gFileFinder = mPrevious;
        TextureFixture::TearDown();
    }

    FileFinder mFinder;
    FileFinder* mPrevious = nullptr;
};

// The generated demo models load the way the game finds them: through indexed search folders, their
// textures described by the game's material script.
TEST_F(DemoModels, LoadThroughTheGamesSearchFolders)
{
    StartWindowed();
    testsupport::LogCapture log;
    Materials().ReadMaterialFile("quorrin.cxp");
    ModelDataManager& models = *TheModelDataManager();
    StaticModel* building = models.GetStaticModel("Building.sob", false);
    StaticModel* creature = models.GetStaticModel("creature.3ds", false);

    ASSERT_NE(building, nullptr) << log.Text();
    ASSERT_NE(creature, nullptr) << log.Text();
    const ModelData* house = models.FindModelData("building");
    ASSERT_NE(house, nullptr);
    EXPECT_EQ(house->GetFaceCount(), 12);
    EXPECT_EQ(house->GetGroupCount(), 2);
    EXPECT_FLOAT_EQ(building->mBounds.GetMax().z, 8.0f);
    Material* walls = house->GetMaterial(house->mFaces[0].mMaterial);
    ASSERT_TRUE(walls && walls->mTexture);
    EXPECT_STREQ(Filename(walls->mTexture->mFileName).GetFileName().CStr(), "stone.bmp");
    EXPECT_EQ(building->GetOpaqueMeshCount(), 2);
    // Models are drawn unlit: the untextured roof shows its vertices' colour, its material's red.
    for (int f = 8; f < 12; ++f)
        for (int c = 0; c < 3; ++c)
        {
            const Color colour = house->mAttributes[house->mFaces[f].mAttribute[c]].mColor;
            EXPECT_GT(colour.GetRed(), 2 * colour.GetGreen()) << "roof face " << f;
            EXPECT_GT(colour.GetRed(), 2 * colour.GetBlue()) << "roof face " << f;
        }

    const ModelData* body = models.FindModelData("creature");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetFaceCount(), 16);
    EXPECT_EQ(body->GetGroupCount(), 2);
    EXPECT_EQ(body->GetMaterialCount(), 2);
    // Creature-sized: about two units long, a little over one high.
    const Vector3 size = creature->mBounds.GetSize();
    EXPECT_GT(size.x, 1.5f);
    EXPECT_LT(size.x, 3.0f);
    EXPECT_LT(size.z, 2.0f);
    EXPECT_FALSE(log.Contains("Unable")) << log.Text();
    EXPECT_FALSE(log.Contains("READ3DS")) << log.Text();
    EXPECT_FALSE(log.Contains("cannot")) << log.Text();
}

// The frame culls faces whose corners run counter-clockwise on the screen (the terrain leaves that culling
// on for the things drawn after it), so every demo model of a unit, building or the avatar, seen from
// outside, runs its corners clockwise: the cross product of its first two edges points into the shape.
// The shapes are convex, so "into" is towards the middle of the model's box.
TEST_F(DemoModels, StaticModelsShowTheirOutsideToTheFrame)
{
    StartWindowed();
    Materials().ReadMaterialFile("quorrin.cxp");
    ModelDataManager& models = *TheModelDataManager();
    for (const char* name : {"building", "avatar", "rune", "hive", "guntower", "aaa"})
    {
        SCOPED_TRACE(name);
        StaticModel* model = models.GetStaticModel((std::string(name) + ".sob").c_str(), false);
        ASSERT_NE(model, nullptr);
        ModelData* data = models.FindModelData(name);
        ASSERT_NE(data, nullptr);
        const Vector3 middle = (model->mBounds.GetMin() + model->mBounds.GetMax()) * 0.5f;
        for (int f = 0; f < data->GetFaceCount(); ++f)
        {
            Vector3 p[3];
            for (int c = 0; c < 3; ++c)
                ASSERT_TRUE(data->mFaces[f].GetVertex(c, p[c]));
            const Vector3 turn = (p[1] - p[0]).Cross(p[2] - p[0]);
            const Vector3 outward = (p[0] + p[1] + p[2]) * (1.0f / 3.0f) - middle;
            EXPECT_LT(turn.Dot(outward), 0.0f) << "face " << f;
        }
    }
}
