/*
 * Looks up a material script block by key and copies it out.
 */
#include "common/renderer/MaterialProperties.h"

bool MaterialPropertiesManager::Find(const String& name, MaterialProperties& out) const
{
    const Pair* pair = Mapping::Find(name);
    if (!pair)
    {
        return false;
    }
    out = pair->mValue;
    return true;
}
