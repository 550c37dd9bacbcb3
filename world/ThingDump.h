// One "name : value" line of a thing's dump (the console's dump command), each layer of a thing
// writing its own fields.
#pragma once

#include "core/Debugger.h"

template <typename Value>
void DumpLine(Debugger& log, const char* name, const Value& value)
{
    log << name << " : " << value << '\n' << std::flush;
    log.Flush();
}
