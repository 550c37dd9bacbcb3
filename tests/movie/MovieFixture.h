// Movies written for a test into its own folder, 16-bit target surfaces, and the fixed clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Display.h"
#include "platform/gfx/NullPresenter.h"
#include "platform/gfx/Surface.h"
#include "platform/movie/MovieStream.h"
#include "platform/sys/Clock.h"
#include "tests/support/TempDir.h"
#include "tools/writers/AviWriter.h"

namespace movietest
{
using platform::gfx::PixelFormat;

// A picture of one colour.
inline std::vector<uint32_t> Solid(const tools::AviFormat& format, uint32_t rgb)
{
    // One side is widened before the multiplication so that the product is not formed in a
    // narrower type.
    return std::vector<uint32_t>(static_cast<size_t>(format.width) * format.height, rgb);
}

// The 16-bit value of an 8-bit colour in a format: each channel's top bits.
inline uint16_t Packed(uint32_t rgb, PixelFormat format)
{
    const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    switch (format)
    {
    // For example 0xFF8040 gives 31, 32 and 8, which pack to 0xFC08.
    case PixelFormat::Rgb565: return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    case PixelFormat::Xrgb1555: return static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
    case PixelFormat::Argb1555:
        // The top bit is alpha and is set, so the colour counts as opaque; the 4444 case fills its
        // four alpha bits likewise.
        return static_cast<uint16_t>(0x8000 | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
    case PixelFormat::Argb4444:
        return static_cast<uint16_t>(0xF000 | ((r >> 4) << 8) | ((g >> 4) << 4) | (b >> 4));
    default: return 0;
    }
}

class MovieFixture : public testing::Test
{
protected:
    // The clock setting is global, so the destructor has to give the real clock back for tests
    // that come after.
    MovieFixture() { platform::UseFixedClock(33, 5000); }
    ~MovieFixture() override { platform::UseRealClock(); }

    std::string PathOf(const std::string& name) const { return (mDir.Path() / name).string(); }

    std::shared_ptr<platform::gfx::Surface> Target(int width, int height,
                                                   PixelFormat format = PixelFormat::Rgb565)
    {
        platform::gfx::SurfaceDesc desc;
        desc.caps = platform::gfx::kCapsOffscreenPlain | platform::gfx::kCapsSystemMemory;
        desc.width = width;
        desc.height = height;
        desc.format = format;
        std::shared_ptr<platform::gfx::Surface> surface;
        // A failed creation marks the test as failed but does not stop it, and the pointer is
        // returned as it stands.
        EXPECT_EQ(mDisplay.CreateSurface(desc, surface), platform::gfx::Result::Ok);
        return surface;
    }

    static uint16_t PixelAt(const platform::gfx::Surface& surface, int x, int y)
    {
        // The index counts 16-bit pixels within the row, so the surface must have one of the
        // two-byte formats.
        return reinterpret_cast<const uint16_t*>(surface.View().Row(y))[x];
    }

    std::unique_ptr<platform::MovieStream> OpenMovie(const std::string& name)
    {
        std::unique_ptr<platform::MovieStream> stream;
        std::string error;
        // On failure the test goes on with the reader's error text in its output, so callers
        // should check the stream before using it.
        EXPECT_EQ(platform::MovieStream::Open(PathOf(name), stream, error), platform::MovieResult::Ok)
            << error;
        return stream;
    }

    testsupport::TempDir mDir;
    platform::gfx::Display mDisplay{std::make_unique<platform::gfx::NullPresenter>()};
};
}  // namespace movietest
