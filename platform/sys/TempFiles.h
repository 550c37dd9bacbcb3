// Temporary files in a folder of this process's own below the system's temporary folder
// ($TMPDIR, else /tmp). The folder is made on first use and removed with its contents at exit.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform
{
// The native path of the folder (no trailing slash); nullopt when it cannot be made.
std::optional<std::string> TempFolder();

// Creates a new empty file named <prefix><unique>.tmp in the folder and gives its native path;
// nullopt on failure. A prefix holding a path separator is refused.
std::optional<std::string> CreateTempFile(std::string_view prefix);

// Removes the folder and everything in it now; a later use makes a new one.
void RemoveTempFolder();
}  // namespace platform
