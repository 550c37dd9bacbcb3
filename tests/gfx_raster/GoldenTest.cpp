// Whole scenes compared with stored pictures, within a small tolerance. Set QUORRIN_UPDATE_GOLDEN=1 to write
// the pictures afresh (then look at them before committing). Each scene is also drawn with every SIMD level
// and on several threads, which must give exactly the pixels and depths of one pixel at a time on one thread.
#include "RasterFixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace rastertest
{
namespace
{
// The fixture's target, the projection's aspect, each Clear and the PPM header share this size.
// ReadPpm refuses any other, so changing it fails every comparison until the stored pictures are
// written again.
constexpr int kWidth = 160;
constexpr int kHeight = 120;

// Binary PPM (P6), 8 bits a channel.
bool WritePpm(const std::filesystem::path& path, const std::vector<uint16_t>& pixels)
{
    // Binary mode matters on Windows, where a text stream would put a carriage return before each
    // colour byte that equals 10.
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
    for (uint16_t p : pixels)
    {
        const uint32_t c = UnpackColor(PixelFormat::Rgb565, p);
        const char rgb[3] = {static_cast<char>(c >> 16), static_cast<char>(c >> 8), static_cast<char>(c)};
        out.write(rgb, 3);
    }
    return static_cast<bool>(out);
}

// Accepts just the form WritePpm produces: P6, this test's size and a maximum of 255. A header
// holding a comment line is refused, since the numbers are read straight after the magic.
bool ReadPpm(const std::filesystem::path& path, std::vector<uint8_t>& rgb)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    if (!(in >> magic >> width >> height >> maxValue) || magic != "P6" || width != kWidth ||
        height != kHeight || maxValue != 255)
        return false;
    // The number read stops before the newline that ends the header, so exactly one byte is
    // dropped here. Leaving it in would shift each channel by one; skipping all whitespace could
    // swallow dark pixels whose bytes look like spaces or newlines.
    in.get();
    rgb.resize(static_cast<size_t>(kWidth) * kHeight * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    // A full picture is 160 x 120 x 3 = 57600 bytes; a shorter file fails here.
    return in.gcount() == static_cast<std::streamsize>(rgb.size());
}

// Works on row vectors: w comes out as t z, and depth after the divide runs from 0 at nearZ to 1
// at farZ. With fov 1.1, near 1 and far 200, t is about 0.613 and m[2][2] about 0.616, so z = 1
// gives 0.616 - 0.616 = 0, and z = 200 gives 122.6 / 122.6 = 1.
Matrix4 Projection(float fov, float aspect, float nearZ, float farZ)
{
    const float t = std::tan(fov / 2);
    Matrix4 m;
    m.m[1][1] = -aspect;
    m.m[2][2] = t * farZ / (farZ - nearZ);
    m.m[2][3] = t;
    m.m[3][2] = -t * nearZ * farZ / (farZ - nearZ);
    // Must be cleared, as a 1 here would add 1 to w and spoil the perspective divide.
    m.m[3][3] = 0;
    return m;
}

// A view from `eye` looking along +z, pitched down by `pitch` radians, for a world with y up (the
// projection turns y over, so the view turns it over first).
Matrix4 View(float ex, float ey, float ez, float pitch)
{
    const float c = std::cos(pitch), s = std::sin(pitch);
    Matrix4 translate;
    translate.m[3][0] = -ex, translate.m[3][1] = -ey, translate.m[3][2] = -ez;
    Matrix4 rotate;
    // With row vectors the direction (0, -sin, cos), which looks down by the pitch, turns into (0,
    // 0, 1), the view axis.
    rotate.m[1][1] = c, rotate.m[1][2] = -s;
    rotate.m[2][1] = s, rotate.m[2][2] = c;
    Matrix4 flip;
    flip.m[1][1] = -1;
    // Applied from left to right: the eye moves to the origin first, so that the pitch turns the
    // world about the eye and not about the world's origin.
    return translate * rotate * flip;
}

LitVertex Lit(float x, float y, float z, uint32_t diffuse, float u = 0, float v = 0)
{
    LitVertex out;
    out.x = x, out.y = y, out.z = z, out.diffuse = diffuse, out.u = u, out.v = v;
    return out;
}

// A test passes its scene to Check as a function, because the scene is drawn six times and must
// set up everything it needs on each run. The texture is a member since the rasterizer is given
// its address and goes on using it after Checker has returned.
class GoldenTest : public RasterFixture
{
protected:
    GoldenTest() : RasterFixture(kWidth, kHeight)
    {
        // The cast keeps the division in floating point: 160 / 120 is 1.33, where integers would
        // give 1.
        mPipeline.SetProjection(Projection(1.1f, static_cast<float>(kWidth) / kHeight, 1, 200));
    }

    // Draws the scene from a cleared target with the given SIMD level and threads.
    void Draw(const std::function<void()>& scene, SimdLevel simd, int threads)
    {
        mRasterizer.SetSimdLevel(simd);
        mRasterizer.SetThreadCount(threads);
        // Scenes change fog, blending, culling and z writes, so each run starts from default
        // state; otherwise the second run would inherit what the first left behind. The view and
        // the fog range are not reset here, so a scene that depends on them sets them itself.
        mRasterizer.SetState(RasterState{});
        State().cullMode = CullMode::None;
        mRasterizer.SetTexture(nullptr);
        mRasterizer.Clear(0, 0, kWidth, kHeight, true, 0xFF203040, true, 1.0f);
        scene();
        // Comes last because Check and Compare read mPixels and mDepth directly as soon as Draw
        // returns.
        mRasterizer.Flush();
    }

    // The reference drawing against the stored picture, then every other way of drawing it against that.
    void Check(const std::string& name, const std::function<void()>& scene)
    {
        // The plainest path is drawn first and is the one compared with, or written as, the stored
        // picture. A fatal failure inside Compare leaves only Compare, so the other ways are still
        // checked against this drawing.
        Draw(scene, SimdLevel::None, 1);
        Compare(name);
        // Copies, since each later Draw clears and redraws the same buffers.
        const std::vector<uint16_t> pixels = mPixels;
        const std::vector<uint16_t> depth = mDepth;
        const struct
        {
            SimdLevel simd;
            int threads;
        } ways[] = {{SimdLevel::Sse2, 1},
                    {SimdLevel::Avx2, 1},
                    {SimdLevel::None, 3},
                    {SimdLevel::Avx2, 4},
                    {SimdLevel::Sse2, 8}};
        for (const auto& way : ways)
        {
            Draw(scene, way.simd, way.threads);
            // Compared as a plain truth value so that a failure prints the scene and the way it
            // was drawn, not the contents of the buffers.
            EXPECT_TRUE(mPixels == pixels)
                << name << ": SIMD " << static_cast<int>(way.simd) << ", " << way.threads << " threads";
            EXPECT_TRUE(mDepth == depth)
                << name << ": SIMD " << static_cast<int>(way.simd) << ", " << way.threads << " threads";
        }
    }

    // An 8 x 8 palettised checkerboard of two colours.
    void Checker(uint32_t a, uint32_t b, bool mips = false)
    {
        mPalette.assign(256, 0);
        mPalette[1] = a;
        mPalette[2] = b;
        // One block holds the whole mip chain, 8x8, 4x4, 2x2 and 1x1, with the smaller levels at
        // offsets 64, 80 and 84. Without mips only the first 64 bytes are described to the
        // texture.
        mChecker.resize(64 + 16 + 4 + 1);
        // Neighbours differ in the lowest bit of x ^ y: texel (0, 0) gets index 2, colour b, and
        // (1, 0) gets index 1, colour a.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                mChecker[y * 8 + x] = ((x ^ y) & 1) ? 1 : 2;
        TextureView view;
        view.format = PixelFormat::Palette8;
        view.palette = mPalette.data();
        view.paletteSize = 256;
        view.levelCount = 1;
        view.levels[0] = {mChecker.data(), 8, 8, 8};
        if (mips)
        {
            // Smaller levels in a mixed colour, so the distance where they take over shows.
            std::fill(mChecker.begin() + 64, mChecker.end(), 3);
            mPalette[3] = 0x808080;
            view.levelCount = 4;
            view.levels[1] = {mChecker.data() + 64, 4, 4, 4};
            view.levels[2] = {mChecker.data() + 80, 2, 2, 2};
            view.levels[3] = {mChecker.data() + 84, 1, 1, 1};
        }
        // A failure returns from Checker only, before the texture is set, so the scene would carry
        // on untextured.
        ASSERT_TRUE(mTexture.Update(view));
        mRasterizer.SetTexture(&mTexture);
    }

    void Compare(const std::string& name)
    {
        const std::filesystem::path path = std::filesystem::path(QUORRIN_GOLDEN_DIR) / (name + ".ppm");
        const char* update = std::getenv("QUORRIN_UPDATE_GOLDEN");
        // Only the exact value 1 writes pictures; any other setting compares as usual.
        if (update && std::string(update) == "1")
        {
            std::filesystem::create_directories(path.parent_path());
            ASSERT_TRUE(WritePpm(path, mPixels));
            return;
        }
        std::vector<uint8_t> golden;
        ASSERT_TRUE(ReadPpm(path, golden)) << "missing or bad golden picture " << path;
        int off = 0;
        int worst = 0;
        for (size_t i = 0; i < mPixels.size(); ++i)
        {
            const uint32_t c = UnpackColor(PixelFormat::Rgb565, mPixels[i]);
            // A pixel's difference is that of its worst channel. The casts to int let the
            // subtraction go negative before abs.
            const int d = std::max({std::abs(static_cast<int>((c >> 16) & 0xFF) - golden[i * 3]),
                                    std::abs(static_cast<int>((c >> 8) & 0xFF) - golden[i * 3 + 1]),
                                    std::abs(static_cast<int>(c & 0xFF) - golden[i * 3 + 2])});
            worst = std::max(worst, d);
            // One step of a 5-bit channel is about 8 of 255, so a single step of rounding does not
            // count as a difference.
            off += d > 16 ? 1 : 0;
        }
        // A few pixels along edges may move by rounding; nothing may change much.
        EXPECT_LE(off, static_cast<int>(mPixels.size() / 200))
            << name << ": pixels differing; worst " << worst;
    }

    std::vector<uint32_t> mPalette;
    std::vector<uint8_t> mChecker;
    SampledTexture mTexture;
};

TEST_F(GoldenTest, PerspectiveTexturedFloor)
{
    Check("textured_floor",
          [&]
          {
              Checker(0xE0E0E0, 0x2040C0, true);
              State().textureFilter = TextureFilter::MipNearest;
              mPipeline.SetView(View(0, 3, 0, 0.35f));
              // u covers 20 over 80 units of width and v 30 over 119 of depth, so a repeat is
              // about 4 units each way and a texel about half a unit.
              const LitVertex floor[] = {Lit(-40, 0, 1, 0xFFFFFFFF, -10, 0), Lit(40, 0, 1, 0xFFFFFFFF, 10, 0),
                                         Lit(-40, 0, 120, 0xFFFFFFFF, -10, 30),
                                         Lit(40, 0, 120, 0xFFFFFFFF, 10, 30)};
              mPipeline.DrawLit(PrimitiveType::TriangleStrip, floor, 4, nullptr, 0);
          });
}

TEST_F(GoldenTest, GouraudLitMesh)
{
    Check("gouraud_mesh",
          [&]
          {
              // A sphere of lat-long quads, lit per vertex from the upper left.
              mPipeline.SetView(View(0, 0, -4, 0));
              constexpr int kRings = 12, kSegments = 20;
              std::vector<LitVertex> vertices;
              // Both loops include their end, giving 13 x 21 = 273 vertices. The first and last of
              // each ring share a position, so the index arithmetic needs no wrap at the seam.
              for (int r = 0; r <= kRings; ++r)
                  for (int s = 0; s <= kSegments; ++s)
                  {
                      const float theta = 3.14159265f * r / kRings;
                      const float phi = 2 * 3.14159265f * s / kSegments;
                      const float nx = std::sin(theta) * std::cos(phi), ny = std::cos(theta),
                                  nz = std::sin(theta) * std::sin(phi);
                      const float light = std::max(0.0f, -0.5f * nx - 0.6f * ny - 0.62f * nz);
                      // The light direction is slightly shorter than 1, so level stays between 30
                      // and 254 and cannot spill out of its 8 bits. Unlit, it gives red 30, green
                      // 22 and blue 40.
                      const uint32_t level = static_cast<uint32_t>(30 + 225 * light);
                      vertices.push_back(Lit(nx * 1.5f, ny * 1.5f, nz * 1.5f,
                                             0xFF000000u | level << 16 | (level * 3 / 4) << 8 | 40));
                  }
              std::vector<uint16_t> indices;
              for (int r = 0; r < kRings; ++r)
                  for (int s = 0; s < kSegments; ++s)
                  {
                      // For r = 1, s = 2 the corners are 23, 24, 44 and 45. At the poles two
                      // corners meet, and one of the quad's two triangles shrinks to practically
                      // nothing.
                      const uint16_t a = static_cast<uint16_t>(r * (kSegments + 1) + s);
                      const uint16_t b = static_cast<uint16_t>(a + 1),
                                     c = static_cast<uint16_t>(a + kSegments + 1),
                                     d = static_cast<uint16_t>(c + 1);
                      indices.insert(indices.end(), {a, b, c, b, d, c});
                  }
              mPipeline.DrawLit(PrimitiveType::TriangleList, vertices.data(),
                                static_cast<int>(vertices.size()), indices.data(),
                                static_cast<int>(indices.size()));
          });
}

TEST_F(GoldenTest, FoggedScene)
{
    Check("fogged_scene",
          [&]
          {
              mPipeline.SetView(View(0, 2, 0, 0.1f));
              State().fogEnable = true;
              // The same colour as Draw's clear, so distant panels fade into the background. The
              // nearest pair, at z = 6, lies before the fog's start at 10; the last, at z = 62,
              // lies past its end at 60.
              State().fogColor = 0xFF203040;
              mPipeline.SetFogRange(10, 60);
              // Rows of upright panels going into the distance.
              for (int i = 0; i < 8; ++i)
              {
                  const float z = 6.0f + i * 8.0f;
                  for (int side = -1; side <= 1; side += 2)
                  {
                      const float x = side * 4.0f;
                      const LitVertex panel[] = {Lit(x - 1, 0, z, 0xFFE08020), Lit(x + 1, 0, z, 0xFFE0C040),
                                                 Lit(x - 1, 4, z, 0xFF20C0E0), Lit(x + 1, 4, z, 0xFF4080E0)};
                      mPipeline.DrawLit(PrimitiveType::TriangleStrip, panel, 4, nullptr, 0);
                  }
              }
              const LitVertex ground[] = {Lit(-30, 0, 1, 0xFF306030), Lit(30, 0, 1, 0xFF306030),
                                          Lit(-30, 0, 90, 0xFF306030), Lit(30, 0, 90, 0xFF306030)};
              mPipeline.DrawLit(PrimitiveType::TriangleStrip, ground, 4, nullptr, 0);
          });
}

TEST_F(GoldenTest, TranslucentPaneOverTexturedBox)
{
    Check("translucent_pane",
          [&]
          {
              Checker(0xC08040, 0x603010);
              mPipeline.SetView(View(1.5f, 3.5f, -5, 0.5f));
              State().cullMode = CullMode::CounterClockwise;
              // A unit box's faces, each wound clockwise as seen from outside.
              const float p[8][3] = {{-1, 0, -1}, {1, 0, -1}, {1, 2, -1}, {-1, 2, -1},
                                     {-1, 0, 1},  {1, 0, 1},  {1, 2, 1},  {-1, 2, 1}};
              // Corners are in strip order. On the four side faces the first two are at the bottom
              // and the last two at the top, which matches uv, where v = 1 is the bottom.
              const int faces[6][4] = {{0, 1, 3, 2}, {5, 4, 6, 7}, {4, 0, 7, 3},
                                       {1, 5, 2, 6}, {3, 2, 7, 6}, {4, 5, 0, 1}};
              const uint32_t shade[6] = {0xFFFFFFFF, 0xFFB0B0B0, 0xFFC0C0C0,
                                         0xFFD0D0D0, 0xFFF0F0F0, 0xFF909090};
              const float uv[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
              for (int f = 0; f < 6; ++f)
              {
                  LitVertex quad[4];
                  for (int k = 0; k < 4; ++k)
                  {
                      const float* q = p[faces[f][k]];
                      quad[k] = Lit(q[0], q[1], q[2], shade[f], uv[k][0], uv[k][1]);
                  }
                  for (int pass = 0; pass < 2; ++pass)
                  {
                      // Whichever winding the face has, exactly one of the two passes draws it.
                      State().cullMode = pass == 0 ? CullMode::CounterClockwise : CullMode::Clockwise;
                      if (pass == 1)
                          std::swap(quad[1], quad[2]);
                      mPipeline.DrawLit(PrimitiveType::TriangleStrip, quad, 4, nullptr, 0);
                      if (pass == 1)
                          std::swap(quad[1], quad[2]);
                  }
              }
              // A half-transparent pane in front, drawn without z writes.
              mRasterizer.SetTexture(nullptr);
              State().cullMode = CullMode::None;
              // Drawn after the box because blending reads what is already in the target. Alpha
              // 0x80 is about half: the pane's lower red of 64 over the background's 32 gives
              // about 48.
              State().alphaBlendEnable = true;
              State().srcBlend = BlendFactor::SrcAlpha;
              State().destBlend = BlendFactor::InvSrcAlpha;
              State().zWriteEnable = false;
              const LitVertex pane[] = {Lit(0.3f, 0.5f, -2, 0x8040C0FF), Lit(3, 0.5f, -2, 0x8040C0FF),
                                        Lit(0.3f, 2.5f, -2, 0x80FFFFFF), Lit(3, 2.5f, -2, 0x80FFFFFF)};
              mPipeline.DrawLit(PrimitiveType::TriangleStrip, pane, 4, nullptr, 0);
          });
}
}  // namespace
}  // namespace rastertest
