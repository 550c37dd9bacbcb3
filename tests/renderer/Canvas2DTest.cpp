// The 2D canvas over our own surfaces: pictures of lines, frames, dotted lines, polylines and ellipse
// outlines drawn on a small surface and compared as text ('#' drawn, '.' untouched), and clipping of
// shapes far past the edges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/renderer/Canvas2D.h"
#include "common/renderer/Surface.h"
#include "tests/renderer/RendererFixture.h"

namespace gfx = platform::gfx;

namespace
{
constexpr uint32_t kInk = 0xF81F;

class Canvas2DTest : public rendertest::RendererFixture
{
protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        // If the window cannot be opened, this fatal failure ends SetUp and gtest skips the test
        // body.
        ASSERT_TRUE(Start().Window(320, 240));
    }

    // A cleared surface of the size, drawn on by `draw`, as text rows.
    template <typename Draw>
    std::vector<std::string> Picture(int width, int height, Draw draw, int originX = 0, int originY = 0)
    {
        Surface surface;
        EXPECT_TRUE(surface.Init(width, height));
        EXPECT_TRUE(surface.FillRect(nullptr, 0));
        surface.mOriginX = originX;
        surface.mOriginY = originY;
        {
            // The canvas is destroyed at the end of this scope, so whatever it holds on the
            // surface is let go before View reads the pixels.
            Canvas2D canvas(surface);
            EXPECT_TRUE(canvas.IsReady());
            draw(canvas);
        }
        const gfx::PixelView view = surface.mSurface->View();
        const int bytes = surface.mDescription.pixelFormat.bitCount / 8;
        std::vector<std::string> rows;
        for (int y = 0; y < height; ++y)
        {
            std::string row;
            for (int x = 0; x < width; ++x)
            {
                uint32_t value = 0;
                // Puts the pixel together from its low byte up, for whatever depth the surface
                // has. At 16 bits kInk is stored as 1F F8 and becomes 0x1F | 0xF8 << 8 = 0xF81F.
                for (int i = 0; i < bytes; ++i)
                    value |= static_cast<uint32_t>(view.Row(y)[x * bytes + i]) << (8 * i);
                row += value == 0 ? '.' : '#';
            }
            rows.push_back(row);
        }
        return rows;
    }
};

using Rows = std::vector<std::string>;

// Both end points belong to the line, so equal ends still give one pixel. The shallow case climbs
// 2 rows in 5 columns: heights 0, 0.4, 0.8, 1.2, 1.6 and 2 round to rows 0, 0, 1, 1, 2, 2.
TEST_F(Canvas2DTest, LinesDrawBothEndsInEveryDirection)
{
    struct Case
    {
        const char* name;
        int x0, y0, x1, y1;
        Rows expected;
    };
    const Case cases[] = {
        {"horizontal", 1, 1, 4, 1, {"......", ".####.", "......", "......"}},
        {"vertical backwards", 2, 3, 2, 0, {"..#...", "..#...", "..#...", "..#..."}},
        {"diagonal", 0, 0, 3, 3, {"#.....", ".#....", "..#...", "...#.."}},
        {"shallow", 0, 0, 5, 2, {"##....", "..##..", "....##", "......"}},
        {"single point", 3, 2, 3, 2, {"......", "......", "...#..", "......"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Picture(6, 4, [&](Canvas2D& canvas) { canvas.DrawLine(c.x0, c.y0, c.x1, c.y1, kInk); }),
                  c.expected)
            << c.name;
}

TEST_F(Canvas2DTest, WidePenAndDottedLines)
{
    // A pen of width 2 grows up and to the left: each point also covers the column and row before
    // it, so x 1 to 4 becomes 0 to 4.
    EXPECT_EQ(Picture(6, 4, [](Canvas2D& canvas) { canvas.DrawLine(1, 1, 4, 1, kInk, 2); }),
              (Rows{"#####.", "#####.", "......", "......"}));
    EXPECT_EQ(Picture(8, 2, [](Canvas2D& canvas) { canvas.DrawDottedLine(0, 0, 7, 0, kInk); }),
              (Rows{"#.#.#.#.", "........"}));
    // The dots run on round the corner: (4,0) is the fifth dot place, (4,1) the sixth.
    const Canvas2D::Point points[] = {{0, 0}, {4, 0}, {4, 4}};
    // The corner belongs to both segments but must use up one dot place only. If it were counted
    // twice, the dots on the way down would land in rows 1 and 3 instead of 2 and 4.
    EXPECT_EQ(Picture(6, 5, [&](Canvas2D& canvas) { canvas.Polyline(points, 3, kInk, 1, true); }),
              (Rows{"#.#.#.", "......", "....#.", "......", "....#."}));
    EXPECT_EQ(Picture(6, 5, [&](Canvas2D& canvas) { canvas.Polyline(points, 3, kInk); }),
              (Rows{"#####.", "....#.", "....#.", "....#.", "....#."}));
    // A single point makes no segment, so nothing is drawn, unlike a DrawLine with equal ends.
    EXPECT_EQ(Picture(3, 2, [&](Canvas2D& canvas) { canvas.Polyline(points, 1, kInk); }), (Rows{"...", "..."}));
}

TEST_F(Canvas2DTest, FramesAndFills)
{
    // Rectangles are left, top, right, bottom with the last two exclusive: {1, 1, 5, 4} covers
    // columns 1 to 4 and rows 1 to 3.
    EXPECT_EQ(Picture(6, 5, [](Canvas2D& canvas) { canvas.FrameRect({1, 1, 5, 4}, kInk); }),
              (Rows{"......", ".####.", ".#..#.", ".####.", "......"}));
    // A 1 x 1 frame is one pixel; an empty one is nothing.
    EXPECT_EQ(Picture(3, 3,
                      [](Canvas2D& canvas)
                      {
                          canvas.FrameRect({1, 1, 2, 2}, kInk);
                          canvas.FrameRect({2, 2, 2, 3}, kInk);
                      }),
              (Rows{"...", ".#.", "..."}));
    // Cut to the 4 x 3 surface, this leaves columns 0 and 1 of rows 1 and 2.
    EXPECT_EQ(Picture(4, 3, [](Canvas2D& canvas) { canvas.FillRect({-5, 1, 2, 9}, kInk); }),
              (Rows{"....", "##..", "##.."}));
}

TEST_F(Canvas2DTest, EllipseOutlinesStayInsideTheirBoundsAndAreSymmetric)
{
    EXPECT_EQ(Picture(7, 7, [](Canvas2D& canvas) { canvas.Ellipse({1, 1, 6, 6}, kInk); }),
              (Rows{".......", "..###..", ".##.##.", ".#...#.", ".##.##.", "..###..", "......."}));
    // Both sizes are even, so no middle row or column exists: the mirror lines run between columns
    // 5 and 6 and between rows 2 and 3.
    const Rows wide = Picture(12, 6, [](Canvas2D& canvas) { canvas.Ellipse({0, 0, 12, 6}, kInk); });
    for (int y = 0; y < 6; ++y)
    {
        EXPECT_EQ(wide[y], std::string(wide[y].rbegin(), wide[y].rend())) << "row " << y;
        EXPECT_EQ(wide[y], wide[5 - y]) << "row " << y;
    }
    EXPECT_NE(wide[0].find('#'), std::string::npos);
    // Row 2 touches the left bound and is empty right after it, which shows an outline one pixel
    // thick and not a filled shape.
    EXPECT_EQ(wide[2][0], '#');
    EXPECT_EQ(wide[2][1], '.');
    // Dotted: fewer pixels than the solid outline, all of them on it.
    const Rows dotted = Picture(12, 6, [](Canvas2D& canvas) { canvas.Ellipse({0, 0, 12, 6}, kInk, true); });
    int solidCount = 0, dottedCount = 0;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 12; ++x)
        {
            solidCount += wide[y][x] == '#';
            dottedCount += dotted[y][x] == '#';
            if (dotted[y][x] == '#')
            {
                EXPECT_EQ(wide[y][x], '#') << x << "," << y;
            }
        }
    EXPECT_GT(dottedCount, 0);
    EXPECT_LT(dottedCount, solidCount);
}

// Far-off coordinates must neither overflow nor shift the shape. In the long line the 3-wide pen
// puts a 3 x 3 block round each diagonal point; row 0 is reached by points -1 to 1, so it has ink
// in columns 0 to 2.
TEST_F(Canvas2DTest, ClipAndOriginCutEveryShape)
{
    // A line from far outside crosses the surface along its diagonal only.
    EXPECT_EQ(Picture(4, 4, [](Canvas2D& canvas) { canvas.DrawLine(-100000, -100000, 100000, 100000, kInk, 3); }),
              (Rows{"###.", "####", "####", ".###"}));
    EXPECT_EQ(Picture(5, 4,
                      [](Canvas2D& canvas)
                      {
                          // Leaves columns 1 to 3 of rows 1 and 2 for the calls that follow, so
                          // the fill cannot reach the border pixels.
                          canvas.SetClip({1, 1, 4, 3});
                          canvas.FillRect({0, 0, 5, 4}, kInk);
                          canvas.Ellipse({-50, -50, 60, 60}, kInk);
                      }),
              (Rows{".....", ".###.", ".###.", "....."}));
    // A clip past the surface is held to it.
    EXPECT_EQ(Picture(3, 2,
                      [](Canvas2D& canvas)
                      {
                          canvas.SetClip({-10, -10, 100, 100});
                          canvas.DrawLine(-3, 1, 8, 1, kInk);
                      }),
              (Rows{"...", "###"}));
    // Coordinates are moved by the surface's origin.
    EXPECT_EQ(Picture(4, 3, [](Canvas2D& canvas) { canvas.SetPixel(0, 0, kInk); }, 2, 1),
              (Rows{"....", "..#.", "...."}));
}

// A Surface without Init has no pixels to draw on. Callers may skip the IsReady check, so the
// drawing calls themselves have to do nothing here.
TEST_F(Canvas2DTest, AnUnlockableSurfaceDrawsNothing)
{
    Surface empty;
    Canvas2D canvas(empty);
    EXPECT_FALSE(canvas.IsReady());
    canvas.DrawLine(0, 0, 10, 10, kInk);
    canvas.Ellipse({0, 0, 5, 5}, kInk);
}
}  // namespace
