/*
 * Packs a camera view into 28 bytes without header or padding, and completes them in memory before
 * the atomic file write, whose result the caller gets.
 */
#include "tools/writers/SavedCameraWriter.h"

#include "core/ByteOrder.h"
#include "platform/sys/FileSystem.h"

namespace tools
{
std::string SavedCameraBytes(const SavedCamera& camera)
{
    std::string out;
    for (float value : camera.position)
        AppendF32(out, value);
    for (float value : camera.orientation)
        AppendF32(out, value);
    return out;
}

bool WriteSavedCamera(std::string_view dosPath, const SavedCamera& camera)
{
    return platform::WriteFileAtomically(dosPath, SavedCameraBytes(camera));
}
}  // namespace tools
