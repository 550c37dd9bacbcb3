#include "world/ClassFactory.h"

#include <string_view>

#include "world/GameThing.h"

// The creatable classes in factory order, one row each.
#define QUORRIN_THING_CLASSES(ROW) ROW(GameThing) ROW(Mover) ROW(Actor) ROW(Spectre)

#define QUORRIN_DECLARE_CREATE(name) GameThing* New##name();
QUORRIN_THING_CLASSES(QUORRIN_DECLARE_CREATE)
#undef QUORRIN_DECLARE_CREATE

namespace
{
#define QUORRIN_CLASS_ROW(name) {&New##name, #name},
const ThingClassRow kThingClasses[] = {QUORRIN_THING_CLASSES(QUORRIN_CLASS_ROW){nullptr, "TERMINATOR"}};
#undef QUORRIN_CLASS_ROW

int32_t CountClasses()
{
    int32_t count = 0;
    while (std::string_view(kThingClasses[count].mName) != "TERMINATOR")
        ++count;
    return count;
}
}  // namespace

bool NamesEqualIgnoringCase(const char* a, const char* b)
{
    if (!a || !b)
        return a == b;
    for (;; ++a, ++b)
    {
        const unsigned char ca = static_cast<unsigned char>(*a);
        const unsigned char cb = static_cast<unsigned char>(*b);
        const unsigned char la = (ca >= 'A' && ca <= 'Z') ? static_cast<unsigned char>(ca + 32) : ca;
        const unsigned char lb = (cb >= 'A' && cb <= 'Z') ? static_cast<unsigned char>(cb + 32) : cb;
        if (la != lb)
            return false;
        if (ca == 0)
            return true;
    }
}

int32_t GetThingClassCount()
{
    static const int32_t count = CountClasses();
    return count;
}

const char* GetThingClassName(int32_t i)
{
    if (i < 0 || i >= GetThingClassCount())
        return nullptr;
    return kThingClasses[i].mName;
}

GameThing* CreateThingOfClass(int32_t i)
{
    if (i < 0 || i >= GetThingClassCount())
        return nullptr;
    return kThingClasses[i].mCreate();
}

GameThing* CreateThingByName(const char* className)
{
    if (!className)
        return nullptr;
    const int32_t count = GetThingClassCount();
    for (int32_t i = 0; i < count; ++i)
    {
        if (NamesEqualIgnoringCase(kThingClasses[i].mName, className))
            return kThingClasses[i].mCreate();
    }
    return nullptr;
}
