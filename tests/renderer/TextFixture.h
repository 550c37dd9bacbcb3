// A headless renderer in a window inside a fresh working folder, with helpers for the text and bitmap
// tests: off-screen target surfaces, pixel reads and font bitmap files.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "common/renderer/Font.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "tests/renderer/RendererFixture.h"
#include "tests/support/TempDir.h"
#include "tools/writers/FontBitmapWriter.h"

namespace rendertest
{
constexpr uint16_t kBlue565 = 0x001F;
constexpr uint16_t kRed565 = 0xF800;
constexpr uint16_t kYellow565 = 0xFFE0;
constexpr uint16_t kMagenta565 = 0xF81F;

class TextFixture : public RendererFixture
{
protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        mDir.emplace();
        mCurrentDir.emplace(mDir->Path());
    }

    void TearDown() override
    {
        RendererFixture::TearDown();
        mCurrentDir.reset();
        mDir.reset();
    }

    Renderer& StartWindowed(int width = 320, int height = 240)
    {
        Renderer& r = Start();
        EXPECT_TRUE(r.Window(width, height));
        return r;
    }

    // The font the game registers as "Default".
    static Font* AddDefaultFont(Renderer& r)
    {
        Font* font = new Font("Courier");
        EXPECT_TRUE(font->Create(8, 0xFFFF, 0xFF00FF, true));
        r.mFonts->Insert("Default", font);
        return font;
    }

    // An off-screen surface in the back buffer's format, filled with `fill`.
    static std::unique_ptr<Surface> MakeTarget(int width, int height, uint16_t fill)
    {
        Renderer& r = TheRenderer();
        platform::gfx::SurfaceDesc desc;
        desc.caps = platform::gfx::kCapsOffscreenPlain | platform::gfx::kCapsSystemMemory;
        desc.width = width;
        desc.height = height;
        desc.format = r.mBackBuffer->Format();
        std::shared_ptr<platform::gfx::Surface> made;
        EXPECT_TRUE(platform::gfx::Succeeded(r.mDisplay->CreateSurface(desc, made)));
        auto surface = std::make_unique<Surface>();
        EXPECT_TRUE(surface->Attach(made));
        surface->FillRect(nullptr, fill);
        return surface;
    }

    static uint16_t Pixel(const Surface& surface, int x, int y)
    {
        const platform::gfx::PixelView view = surface.mSurface->View();
        return reinterpret_cast<const uint16_t*>(view.Row(y))[x];
    }

    // Pixels of the rectangle that differ from `background`.
    static int CountInk(const Surface& surface, uint16_t background, int left, int top, int right, int bottom)
    {
        int count = 0;
        for (int y = top; y < bottom; ++y)
        {
            for (int x = left; x < right; ++x)
            {
                count += Pixel(surface, x, y) != background ? 1 : 0;
            }
        }
        return count;
    }

    // Whether the w x h block at (ax, ay) of `a` equals the one at (bx, by) of `b`.
    static bool SameBlock(const Surface& a, int ax, int ay, const Surface& b, int bx, int by, int w, int h)
    {
        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                if (Pixel(a, ax + x, ay + y) != Pixel(b, bx + x, by + y))
                {
                    return false;
                }
            }
        }
        return true;
    }

    void WriteFile(const std::string& relative, const std::string& bytes) const
    {
        mDir->Write(relative, bytes);
    }

    std::optional<testsupport::TempDir> mDir;
    std::optional<testsupport::ScopedCurrentDir> mCurrentDir;
};
}  // namespace rendertest
