// The guard that keeps a second copy of the program from running: a lock on a file named after
// the guard, held from the first Acquire until the process ends; a normal exit removes the file.
// QUORRIN_INSTANCE=<name> picks another guard, so test runs and a played game do not meet. The data
// folder has a guard of its own, so that copies under other guards never share one folder's settings
// and saves.
#pragma once

#include <string>
#include <string_view>

namespace platform
{
enum class InstanceGuard
{
    Acquired,        // this is the only copy
    AnotherRunning,  // another process holds the guard
    Failed,          // the lock file cannot be made; treat as no other copy
};

// The guard's name: QUORRIN_INSTANCE when set and not empty, else `defaultName`.
std::string InstanceGuardName(std::string_view defaultName);

// The lock file of a named guard: in $XDG_RUNTIME_DIR, else /tmp, with the user's id in its name.
// Letters, digits, '-', '_' and '.' of the name stand as they are, any other byte as '%' and two hex
// digits: names that differ have files that differ.
std::string InstanceLockPath(std::string_view guardName);

// Takes the named guard for the life of the process; a normal exit removes its lock file while still
// holding the lock. Asking again for the same name answers as the first time. When the lock cannot be
// made (Failed), as when the name is too long for a file name, `why` (if given) receives what stands in
// the way.
InstanceGuard AcquireInstanceGuard(std::string_view guardName, std::string* why = nullptr);

// The lock file that guards a data folder, in the folder itself.
inline constexpr const char* kFolderLockFile = "Quorrin.lock";

// A folder's absolute path where it can be resolved, else the folder as given.
std::string ResolvedFolder(const std::string& folder);

// Takes the guard of a data folder (a lock on its kFolderLockFile) for the life of the process. Asking
// again for a folder this process holds answers Acquired, under whatever path it is named. When the lock
// cannot be made (Failed), `why` (if given) receives what stands in the way.
InstanceGuard AcquireFolderGuard(const std::string& folder, std::string* why = nullptr);
}  // namespace platform
