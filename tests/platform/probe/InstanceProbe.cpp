// Takes the single-instance guard named by QUORRIN_INSTANCE and answers by its exit code:
// 0 acquired, 1 another copy runs, 2 the guard could not be made.
#include "platform/sys/SingleInstance.h"

int main()
{
    switch (platform::AcquireInstanceGuard(platform::InstanceGuardName("probe")))
    {
    case platform::InstanceGuard::Acquired: return 0;
    case platform::InstanceGuard::AnotherRunning: return 1;
    case platform::InstanceGuard::Failed: break;
    }
    return 2;
}
