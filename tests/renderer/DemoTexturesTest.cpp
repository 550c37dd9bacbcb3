/*
 * Loads the demo material script and four materials through indexed search folders, then checks
 * that each has a real texture with the animation, colour key, mipmaps or size expected of it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/FileFinder.h"
#include "tests/renderer/TextureFixture.h"

using namespace rendertest;

// The generated demo textures and script load the way the game finds them: through indexed search folders.
TEST_F(TextureFixture, DemoTexturesLoadThroughTheGamesSearchFolders)
{
    const std::filesystem::path data(QUORRIN_DATA_DIR);
    for (const char* folder : {"bitmaps", "models"})
    {
        std::filesystem::copy(data / folder, mDir.Path() / folder, std::filesystem::copy_options::recursive);
    }
    FileFinder finder;
    finder.SetMode(FileFinder::kIndexMode);
    finder.AddSearchPath(".\\models\\textures\\");
    finder.AddSearchPath(".\\bitmaps\\");
    FileFinder* previous = gFileFinder;
    gFileFinder = &finder;

    Renderer& r = StartWindowed();
    testsupport::LogCapture log;
    // The script is read before the first GetMaterial, so its settings are known when the
    // materials are made.
    Materials().ReadMaterialFile("quorrin.cxp");
    Material* water = r.GetMaterial("water.bmp", true);
    Material* marker = r.GetMaterial("marker.tga", true);
    Material* stone = r.GetMaterial("stone.bmp", true);
    Material* checkerboard = r.GetMaterial("checkerboard.bmp", true);
    // Put back before the first ASSERT, which may return early; otherwise the global would still
    // point at the local finder after it is gone.
    gFileFinder = previous;

    for (Material* material : {water, marker, stone, checkerboard})
    {
        ASSERT_TRUE(material && material->mTexture && material->mTexture->mSurface);
        EXPECT_NE(material->mTexture->mHandle, 0u);
        EXPECT_STRNE(material->mTexture->mFileName.CStr(), TextureManager::kMissingTexture);
    }
    auto* animated = dynamic_cast<AnimatedTexture*>(water->mTexture);
    ASSERT_TRUE(animated);
    EXPECT_EQ(animated->GetFrameCount(), 4);
    EXPECT_GT(water->mIlluminate, 0.0f);
    EXPECT_TRUE(marker->mTexture->mbHasColorKey);
    EXPECT_GT(marker->mTexture->mTransparentShare, 30.0f);
    EXPECT_EQ(stone->mTexture->mDescription.mipMapCount, 2);
    EXPECT_EQ(checkerboard->mTexture->mWidth, 64);
    EXPECT_FALSE(log.Contains("cannot")) << log.Text();
}
