// Counts the allocations a test's code makes. A program that links this counts every new of the process
// (all threads); counting is off until a test asks for it.
#pragma once

namespace testsupport
{
void StartCountingAllocations();
// Stops counting and returns how many allocations were made since the start.
int StopCountingAllocations();
}  // namespace testsupport
