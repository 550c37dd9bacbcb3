// Takes the single-instance guard named by QUORRIN_INSTANCE, or with a folder as its argument that
// folder's guard, and answers by its exit code: 0 acquired, 1 another copy runs, 2 the guard could not
// be made.
#include <string>

#include "platform/sys/SingleInstance.h"

int main(int argc, char** argv)
{
    const platform::InstanceGuard guard = argc > 1 ? platform::AcquireFolderGuard(argv[1])
                                                   : platform::AcquireInstanceGuard(platform::InstanceGuardName("probe"));
    switch (guard)
    {
    case platform::InstanceGuard::Acquired: return 0;
    case platform::InstanceGuard::AnotherRunning: return 1;
    case platform::InstanceGuard::Failed: break;
    }
    return 2;
}
