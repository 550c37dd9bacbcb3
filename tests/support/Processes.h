// Child processes for tests: the number of a process that has ended, and work that must finish within a
// bound of processor time.
#pragma once

#include <functional>

namespace testsupport
{
// The id of a process that has just ended (a child that exits at once, waited for): no process runs
// under it.
int EndedProcessId();

// Runs `work` in a child process that may use `seconds` of processor time; true when the child finished
// in time and `work` answered true. A child past its time is stopped.
bool FinishesWithin(int seconds, const std::function<bool()>& work);
}  // namespace testsupport
