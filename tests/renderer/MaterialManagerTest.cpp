/*
 * Follows materials from lookup by name through their device records to release and the move to a
 * new device. The manager hands out one shared material for a name or colour, links it with its
 * texture and fills it from script blocks read beforehand, and the tests compare that state with
 * what the device itself reports. A renderer must be started before a material can get a device
 * handle. Materials made outside the manager are tested beside it, since they are not carried over
 * when the device changes.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "tests/renderer/TextureFixture.h"

using namespace rendertest;
namespace gfx = platform::gfx;

namespace
{
using MaterialManagerTest = TextureFixture;

// Asks the device rather than the material's own mDesc, so a change that was never sent by Update
// shows up. A failed lookup is reported, but the test goes on with a default record.
gfx::MaterialRecord DeviceRecord(const Material& material)
{
    gfx::MaterialRecord record;
    EXPECT_EQ(TheRenderer().mDevice->GetMaterial(material.mHandle, record), gfx::DeviceResult::Ok);
    return record;
}
}  // namespace

TEST_F(MaterialManagerTest, TexturedMaterialsAreFoundByLowerCaseNameAndTakeTheirScript)
{
    Renderer& r = StartWindowed();
    WriteBmp("Brick.bmp", Plain(4, 4, kRed));
    tools::MaterialBlock brick;
    brick.name = "brick";
    brick.light = {{10, 20, 30}};
    brick.illuminate = 0.5f;
    WriteScript("brick.cxp", {brick});
    // The block is called brick and the texture brick.bmp: script blocks are matched without the
    // extension. The file is read before the material is first asked for, so the new material can
    // take its values.
    Materials().ReadMaterialFile("brick.cxp");

    Material* material = r.GetMaterial("Brick.BMP", true);
    ASSERT_TRUE(material);
    // Another spelling of the same name must give the same pointer and not a second material.
    EXPECT_EQ(r.GetMaterial("brick.bmp", true), material);
    EXPECT_STREQ(material->mName.CStr(), "brick.bmp");
    ASSERT_TRUE(material->mTexture);
    EXPECT_EQ(material->mTexture->mMaterial, material);
    EXPECT_EQ(material->mLightColor, Color(10, 20, 30, 255));
    EXPECT_FLOAT_EQ(material->mIlluminate, 0.5f);
    // The script sets neither power nor ramp size; 40 and 8 are what a material from the manager
    // starts with.
    EXPECT_FLOAT_EQ(material->mDesc.power, 40.0f);
    EXPECT_EQ(material->mDesc.rampSize, 8u);
    EXPECT_EQ(material->mDesc.textureHandle, material->mTexture->mHandle);
    const gfx::MaterialRecord record = DeviceRecord(*material);
    EXPECT_FLOAT_EQ(record.diffuse.r, 1.0f);
    EXPECT_EQ(record.textureHandle, material->mTexture->mHandle);
    Color diffuse;
    material->GetDiffuseColor(diffuse);
    EXPECT_EQ(diffuse, Color::White);

    // Without a script block the defaults stand; without loading there is no texture.
    Material* bare = r.GetMaterial("stone.bmp", false);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->mTexture, nullptr);
    EXPECT_EQ(bare->mLightColor, Color(0, 0, 0, 255));
    EXPECT_EQ(bare->mDesc.textureHandle, 0u);
}

TEST_F(MaterialManagerTest, ColourNamesAndColourMaterials)
{
    Renderer& r = StartWindowed();
    Material* red = r.GetColorMaterial(Color(255, 0, 0, 17));
    ASSERT_TRUE(red);
    // The manager's key has a capital C while the material's own name is lower case, so the two
    // spellings are not interchangeable.
    ASSERT_TRUE(Materials().Find("Color255_0_0"));
    EXPECT_STREQ(red->mName.CStr(), "color255_0_0");
    EXPECT_EQ(DeviceRecord(*red).diffuse.a, 1.0f);  // the colour's alpha is not used
    // A lower-case colour name finds no entry by that key, and comes back to the same material.
    EXPECT_EQ(r.GetMaterial("color255_0_0", true), red);
    // 300 is held to 255, -5 to 0, and 0x reads as 0, which makes the colour 255, 0, 0 again. The
    // count of one below shows that no extra material was made.
    EXPECT_EQ(r.GetMaterial("color300_-5_0x", true), red);  // numbers are held to 0..255
    EXPECT_EQ(Materials().GetCount(), 1);

    // Capital C, or no two separators: texture names, not colours.
    Material* capital = r.GetMaterial("Color255_0_0", false);
    EXPECT_NE(capital, red);
    Material* colourful = r.GetMaterial("colorful.bmp", false);
    EXPECT_NE(colourful, red);
    EXPECT_STREQ(colourful->mName.CStr(), "colorful.bmp");

    // With textures turned off a colour material takes the asked-for name.
    Materials().mLoadTextures = 0;
    Material* green = r.GetMaterial("color0_255_0", true);
    EXPECT_STREQ(green->mName.CStr(), "color0_255_0");
    Material* plain = r.GetMaterial("untextured.bmp", true);
    EXPECT_EQ(plain->mTexture, nullptr);
    EXPECT_EQ(Textures().GetCount(), 0);
}

TEST_F(MaterialManagerTest, AReleasedMaterialIsGoneForEveryUser)
{
    Renderer& r = StartWindowed();
    WriteBmp("once.bmp", Plain(4, 4, kGreen));
    Material* material = r.GetMaterial("once.bmp", true);
    Texture* texture = material->mTexture;
    ASSERT_TRUE(r.SetMaterial(material));
    ASSERT_EQ(r.mCurrentMaterial, material);
    // Kept before the release, because the material must not be read afterwards and the device
    // still has to be asked about its handle.
    const uint32_t handle = material->mHandle;

    EXPECT_TRUE(r.ReleaseMaterial(material));
    EXPECT_EQ(r.mCurrentMaterial, nullptr);
    // The release cuts both links to the material, the renderer's current material and the
    // texture's pointer back, which would otherwise point at something gone. The texture itself
    // stays.
    EXPECT_EQ(texture->mMaterial, nullptr);
    gfx::MaterialRecord record;
    EXPECT_NE(r.mDevice->GetMaterial(handle, record), gfx::DeviceResult::Ok);
    // Neither a pointer already released nor a material the manager did not make is accepted.
    EXPECT_FALSE(r.ReleaseMaterial(material));
    Material stranger;
    EXPECT_FALSE(r.ReleaseMaterial(&stranger));
    // Asked for again, it is made again around the same texture.
    Material* again = r.GetMaterial("once.bmp", true);
    EXPECT_EQ(again->mTexture, texture);

    // Clear ends every material and keeps the script blocks.
    std::istringstream script("material kept end");
    Materials().ReadMaterialScript(script, "inline");
    Materials().Clear();
    EXPECT_EQ(Materials().GetCount(), 0);
    MaterialProperties p;
    EXPECT_TRUE(Materials().mProperties.Find("kept", p));
}

TEST_F(MaterialManagerTest, MaterialColoursAndTheirDeviceRecord)
{
    StartWindowed();
    Material material;
    EXPECT_FLOAT_EQ(material.mDesc.ambient.a, 1.0f);
    EXPECT_FLOAT_EQ(material.mDesc.diffuse.g, 1.0f);
    EXPECT_EQ(material.mDesc.size, 80u);
    EXPECT_FALSE(material.Update());  // no device material yet
    ASSERT_TRUE(material.Create());
    EXPECT_EQ(material.mDesc.rampSize, 1u);
    // Create resets the description: diffuse goes from the constructor's 1 to 0 and the ramp size
    // becomes 1. Colours therefore have to be set after Create, and they reach the device with
    // Update.
    EXPECT_FLOAT_EQ(material.mDesc.diffuse.g, 0.0f);
    // 0x1FF keeps its low byte, 255, and so becomes 1.0 in the record. Each channel is divided by
    // 255, so 128 gives about 0.502.
    material.SetDiffuse(0x1FF, 128, 0, 255);  // masked to 8 bits
    material.SetAmbient(1, 2, 3, 4);
    material.SetSpecular(255, 255, 255, 255);
    material.SetPower(12.0f);
    ASSERT_TRUE(material.Update());
    const gfx::MaterialRecord record = DeviceRecord(material);
    EXPECT_FLOAT_EQ(record.diffuse.r, 1.0f);
    EXPECT_NEAR(record.diffuse.g, 128.0f / 255.0f, 1e-6f);
    EXPECT_NEAR(record.ambient.b, 3.0f / 255.0f, 1e-6f);
    EXPECT_FLOAT_EQ(record.power, 12.0f);
    Color color;
    material.GetDiffuseColor(color);
    EXPECT_EQ(color, Color(255, 128, 0, 255));
    float red, green, blue, alpha;
    material.GetAmbient(red, green, blue, alpha);
    EXPECT_NEAR(alpha, 4.0f / 255.0f, 1e-6f);

    const uint32_t handle = material.mHandle;
    material.Release();
    EXPECT_EQ(material.mHandle, 0u);
    // Release empties the description as well as the handle; its size field, 80 while in use, goes
    // to 0.
    EXPECT_EQ(material.mDesc.size, 0u);
    gfx::MaterialRecord gone;
    EXPECT_NE(TheRenderer().mDevice->GetMaterial(handle, gone), gfx::DeviceResult::Ok);
}

TEST_F(MaterialManagerTest, MaterialsWorkOnEachNewDeviceAndNeverTouchAnOldOne)
{
    Renderer& r = StartWindowed();
    WriteBmp("kept.bmp", Plain(4, 4, kBlue));
    Material* material = r.GetMaterial("kept.bmp", true);
    // Colours other than the default white, so the check after the switch can tell a material
    // restored with its own values from one merely made afresh.
    material->SetDiffuse(10, 20, 30, 255);
    material->Update();
    Material* color = r.GetColorMaterial(Color::Green);
    Material loose;  // made outside the manager, on the first device
    ASSERT_TRUE(loose.Create());

    // Going fullscreen replaces the device. The manager's materials have to be made again there
    // with their colours, and their records must name the texture's handle on the new device.
    ASSERT_TRUE(r.Fullscreen(640, 480, 16));
    ASSERT_NE(material->mHandle, 0u);
    const gfx::MaterialRecord record = DeviceRecord(*material);
    EXPECT_NEAR(record.diffuse.g, 20.0f / 255.0f, 1e-6f);
    EXPECT_EQ(record.textureHandle, material->mTexture->mHandle);
    EXPECT_FLOAT_EQ(DeviceRecord(*color).diffuse.g, 1.0f);
    // The loose material's handle belonged to the old device: it neither updates nor deletes a new one.
    EXPECT_FALSE(loose.Update());
    loose.Release();
    // Handles are only numbers within one device, so a stale one could match a live material. This
    // record still being there shows that releasing the loose material did not delete it.
    EXPECT_EQ(DeviceRecord(*material).power, 40.0f);
    EXPECT_TRUE(r.SetMaterial(material));
}
