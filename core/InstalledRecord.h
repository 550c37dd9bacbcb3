// The record a higher layer installs at start-up for a lower one to read: the installed one, or until
// then an empty record of the same kind.
#pragma once

template <typename Record>
Record& InstalledOrEmpty(Record* installed)
{
    static Record empty;
    return installed ? *installed : empty;
}
