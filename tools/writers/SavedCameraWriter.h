// Writes the debug console's saved camera view: position x, y, z then orientation x, y, z, w, seven
// little-endian floats.
#pragma once

#include <string>
#include <string_view>

namespace tools
{
struct SavedCamera
{
    float position[3] = {0.0f, 0.0f, 0.0f};
    float orientation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

std::string SavedCameraBytes(const SavedCamera& camera);
bool WriteSavedCamera(std::string_view dosPath, const SavedCamera& camera);
}  // namespace tools
