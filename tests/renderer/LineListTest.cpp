/*
 * Checks that a line list bounds its vertex count, starts its vertices opaque black and draws
 * through the device, and that a lit vertex survives a trip through a stream. The list tests run
 * on the shared renderer fixture; the drawing test opens a window, sets state and view, fills the
 * list and draws between BeginScene and EndScene before it reads the back buffer. The vertex test
 * needs no renderer.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "common/renderer/LineList.h"
#include "tests/renderer/RendererFixture.h"
#include "tests/support/TempDir.h"

using namespace rendertest;

namespace
{
using LineListTest = RendererFixture;
}

TEST_F(LineListTest, NewVerticesAreOpaqueBlackAndTheSizeIsBounded)
{
    LineList list;
    EXPECT_EQ(list.Draw(), -1);
    ASSERT_EQ(list.SetSize(4), 0);
    EXPECT_TRUE(list.mAllocated);
    EXPECT_EQ(list.mCount, 4u);
    EXPECT_EQ(list.mVertices[3].color, 0xFF000000u);
    EXPECT_EQ(list.mVertices[3].specular, 0xFF000000u);
    EXPECT_EQ(list.mVertices[3].x, 0.0f);

    testsupport::LogCapture log;
    // 65535 is the largest size taken. A refused size leaves the four vertices already there.
    EXPECT_EQ(list.SetSize(65536), -1);
    EXPECT_EQ(list.mCount, 4u);
    EXPECT_TRUE(log.Contains("refused"));
    EXPECT_EQ(list.SetSize(65535), 0);

    list.Free();
    EXPECT_FALSE(list.mAllocated);
    EXPECT_FALSE(list.mVertices);
}

TEST_F(LineListTest, DrawsThroughTheDevice)
{
    Renderer& r = Start();
    ASSERT_TRUE(r.Window(64, 64));
    r.mRenderStateCache.SetZBuffer(RenderStateZBufferOff);
    r.SetViewFromOrientation(Vector3(0, 0, -10), Quat());
    LineList list;
    ASSERT_EQ(list.SetSize(2), 0);
    list.mVertices[0].SetPosition(-5, 0, 0);
    list.mVertices[1].SetPosition(5, 0, 0);
    list.mVertices[0].SetColor(Color::White);
    list.mVertices[1].SetColor(Color::White);
    r.BeginScene();
    EXPECT_EQ(list.Draw(), 0);
    r.EndScene();
    const platform::gfx::PixelView view = r.mBackBuffer->View();
    int lit = 0;
    for (int y = 30; y < 34; ++y)
    {
        // Column 32 is the middle of the window, which the line crosses level, so just one of the
        // four rows around the middle may be white.
        lit += reinterpret_cast<const uint16_t*>(view.Row(y))[32] == 0xFFFF ? 1 : 0;
    }
    EXPECT_EQ(lit, 1);
}

TEST(LitVertexTest, StreamFormIsSevenWordsWithoutTheReservedOne)
{
    Direct3DLitVertex v;
    EXPECT_EQ(v.color, 0xFF000000u);
    v.Set(1.5f, -2.0f, 3.0f, 0.25f, 0.75f);
    v.SetW(0xDEADBEEF);
    v.SetColor(Color(1, 2, 3, 4));
    v.SetSpecular(Color::Red);
    std::ostringstream out;
    v.Write(out);
    ASSERT_EQ(out.str().size(), 28u);
    // The colour starts at byte 12, straight after x, y and z, because the reserved word is not
    // written. Its low byte goes first: blue 3, green 2, red 1, alpha 4.
    EXPECT_EQ(out.str().substr(12, 4), std::string("\x03\x02\x01\x04", 4));

    std::istringstream in(out.str());
    Direct3DLitVertex back;
    ASSERT_TRUE(back.Read(in));
    EXPECT_EQ(back.x, 1.5f);
    EXPECT_EQ(back.y, -2.0f);
    EXPECT_EQ(back.z, 3.0f);
    EXPECT_EQ(back.reserved, 0u);
    EXPECT_EQ(back.GetColor(), Color(1, 2, 3, 4));
    EXPECT_EQ(back.specular, Color::Red.GetWord());
    Vector2 uv;
    back.GetUV(uv);
    EXPECT_EQ(uv.x, 0.25f);
    EXPECT_EQ(uv.y, 0.75f);

    std::istringstream shortInput(out.str().substr(0, 27));
    Direct3DLitVertex untouched;
    EXPECT_FALSE(untouched.Read(shortInput));
    // The first 27 bytes hold a whole x of 1.5, yet it stays 0: a short read changes no field.
    EXPECT_EQ(untouched.x, 0.0f);
    untouched.Clear();
    EXPECT_EQ(untouched.color, 0u);
}
