// Results of the graphics layer. The values are the classic display-driver result codes, so that
// error-text tables written against those codes read ours unchanged.
#pragma once

#include <cstdint>

namespace platform::gfx
{
enum class Result : uint32_t
{
    Ok = 0,
    Unsupported = 0x80004001,
    Generic = 0x80004005,
    OutOfMemory = 0x8007000E,
    InvalidParams = 0x80070057,
    InvalidCaps = 0x88760064,
    CannotAttachSurface = 0x8876006E,
    InvalidPixelFormat = 0x88760091,
    InvalidRect = 0x88760096,
    NoColorKey = 0x887600D7,
    NoExclusiveMode = 0x887600E1,
    NotFound = 0x887600FF,
    OutOfVideoMemory = 0x8876017C,
    ColorKeyNotSet = 0x88760190,
    SurfaceAlreadyAttached = 0x8876019A,
    SurfaceBusy = 0x887601AE,
    SurfaceLost = 0x887601C2,
    PrimarySurfaceAlreadyExists = 0x88760234,
    NoPaletteAttached = 0x8876023C,
    NotFlippable = 0x88760246,
    NotLocked = 0x88760248,
    NotPalettized = 0x8876024D,
    UnsupportedMode = 0x8876024E,
};

constexpr bool Succeeded(Result result)
{
    return result == Result::Ok;
}
}  // namespace platform::gfx
