// The record of the running game for a test program that has no application object: one of the kind a
// fixture asks for, installed when first asked for and kept for the program's run, as the application
// installs itself when the program starts.
#pragma once

#include "core/InstalledRecord.h"

namespace testsupport
{
// The record installed at this layer when there is one (a test double of a higher layer's kind does),
// else a test double of this kind, installed now.
template <typename Record, void (*Install)(Record*), Record& (*Installed)()>
Record& TestContext()
{
    Record& current = Installed();
    if (&current != &InstalledOrEmpty<Record>(nullptr))
        return current;
    static Record record;
    Install(&record);
    return record;
}

// A fixture's first base: makes the program's record (`Make`: a function that returns it) before the other
// bases fill in a lower layer's part of it.
template <auto Make>
struct RecordFirst
{
    RecordFirst() { Make(); }
};
}  // namespace testsupport
