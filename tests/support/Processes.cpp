/*
 * Forks a child for each call and waits for it, so that a test can learn a dead process id or run
 * work that may never end by itself.
 */
#include "tests/support/Processes.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace testsupport
{
int EndedProcessId()
{
    const pid_t child = fork();
    if (child == 0)
        std::_Exit(0);
    if (child > 0)
        waitpid(child, nullptr, 0);
    // -1 when the fork failed.
    return static_cast<int>(child);
}

bool FinishesWithin(int seconds, const std::function<bool()>& work)
{
    const pid_t child = fork();
    if (child == 0)
    {
        rlimit limit{};
        limit.rlim_cur = static_cast<rlim_t>(seconds);
        // With 2 seconds, SIGXCPU comes at 2 and SIGKILL at 3, should the first be caught. Time
        // asleep does not count.
        limit.rlim_max = static_cast<rlim_t>(seconds + 1);
        setrlimit(RLIMIT_CPU, &limit);
        std::_Exit(work() ? 0 : 1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace testsupport
