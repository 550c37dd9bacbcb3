/*
 * Makes things from a fixed table that pairs each class name with a create function, and can tell
 * which row makes things of a given thing's type. The table is the shared state: some rows are
 * filled at compile time, the others stay empty until RegisterThingClass fills them, and until
 * then creation by row or by name gives null for them. A row number is a plain position in the
 * table, and a row keeps it whether or not it is filled.
 */
#include "world/ClassFactory.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>
#include <typeinfo>

#include "world/GameThing.h"

// The classes of the world itself; the rest register theirs at start-up (RegisterThingClass).
#define QUORRIN_WORLD_CLASSES(ROW) \
    ROW(GameThing) ROW(Fountain) ROW(Mover) ROW(Actor) ROW(Scenery) ROW(Spectre)

// Expands to one declaration per world class, such as NewFountain(). It stands outside the unnamed
// namespace so that the functions can be defined in the classes' own files.
#define QUORRIN_DECLARE_CREATE(name) GameThing* New##name();
QUORRIN_WORLD_CLASSES(QUORRIN_DECLARE_CREATE)
#undef QUORRIN_DECLARE_CREATE

namespace
{
// Every class in factory order; a row answers only once its class is there.
ThingClassRow gThingClasses[] = {
    {&NewGameThing, "GameThing"},
    {&NewFountain, "Fountain"},
    {&NewMover, "Mover"},
    {nullptr, "Rune"},
    {&NewActor, "Actor"},
    {nullptr, "Creature"},
    {nullptr, "KeyPoint"},
    {nullptr, "ObserverPoint"},
    {nullptr, "SpawnPoint"},
    {nullptr, "SpecialFx"},
    {nullptr, "Foliage"},
    {&NewScenery, "Scenery"},
    {nullptr, "MarkerRelic"},
    {nullptr, "Crawler"},
    {nullptr, "Strider"},
    {nullptr, "Floater"},
    {nullptr, "DyingThing"},
    {nullptr, "KeyRect"},
    {nullptr, "KeyRadius"},
    {nullptr, "KeyPath"},
    {nullptr, "Projectile"},
    {nullptr, "Explosion1"},
    {nullptr, "Fireball"},
    {nullptr, "AcidBlob"},
    {nullptr, "AcidExplosion"},
    {nullptr, "EnergyBallExplosion"},
    {nullptr, "EnergyBall"},
    {nullptr, "EnergySpiral"},
    {nullptr, "Lightning"},
    {nullptr, "Lightning2"},
    {nullptr, "Lightning2Explosion"},
    {nullptr, "PlasmaBall"},
    {nullptr, "PlasmaSpiral"},
    {nullptr, "AnimaCrystal"},
    {nullptr, "Building"},
    {nullptr, "HiveBld"},
    {nullptr, "AnimaPlant"},
    {nullptr, "StorageBldg"},
    {nullptr, "Fence"},
    {nullptr, "RadarBuilding"},
    {nullptr, "GunTower"},
    {nullptr, "Mine"},
    {&NewSpectre, "Spectre"},
    {nullptr, "BuildingProj"},
    {nullptr, "ObjectLauncher"},
    {nullptr, "RandomThing"},
    {nullptr, "RandomSound"},
    {nullptr, "FountainSpray"},
    {nullptr, "MotherShip"},
    {nullptr, "Gibs"},
    {nullptr, "BloodyBits"},
    {nullptr, "Debris"},
    {nullptr, "AnimaBurst"},
    {nullptr, "Zots"},
    {nullptr, "Missile"},
    {nullptr, "LaserBolt"},
    {nullptr, "Vulcan"},
    {nullptr, "SuckRay"},
    {nullptr, "EnergyBeam"},
    {nullptr, "Halo"},
    {nullptr, "TERMINATOR"},
};

// Walks the names up to the end row, which is not counted. The loop has no other bound, so the end
// row must stay in the table, and a class listed after it would not be found.
int32_t CountClasses()
{
    int32_t count = 0;
    while (std::string_view(gThingClasses[count].mName) != "TERMINATOR")
        ++count;
    return count;
}
}  // namespace

bool NamesEqualIgnoringCase(const char* a, const char* b)
{
    // The comparison inside is true just when both are null; past this test both can be read.
    if (!a || !b)
        return a == b;
    for (;; ++a, ++b)
    {
        const unsigned char ca = static_cast<unsigned char>(*a);
        const unsigned char cb = static_cast<unsigned char>(*b);
        const unsigned char la = (ca >= 'A' && ca <= 'Z') ? static_cast<unsigned char>(ca + 32) : ca;
        const unsigned char lb = (cb >= 'A' && cb <= 'Z') ? static_cast<unsigned char>(cb + 32) : cb;
        // Also stops at the end of the shorter name: for "Mover" and "movers" the sixth bytes are
        // 0 and 's'.
        if (la != lb)
            return false;
        if (ca == 0)
            return true;
    }
}

int32_t GetThingClassCount()
{
    // Registration changes create functions but not names, so one count stays right.
    static const int32_t count = CountClasses();
    return count;
}

const char* GetThingClassName(int32_t i)
{
    if (i < 0 || i >= GetThingClassCount())
        return nullptr;
    return gThingClasses[i].mName;
}

GameThing* CreateThingOfClass(int32_t i)
{
    if (i < 0 || i >= GetThingClassCount() || !gThingClasses[i].mCreate)
        return nullptr;
    return gThingClasses[i].mCreate();
}

// Compares exact types, so a thing of a derived class does not match its base's row. Learning a
// row's type means making a thing of it, so an early call may run the constructors and destructors
// of many classes.
int32_t FindThingClassRow(const GameThing& thing)
{
    // The type of one thing of each row, learnt once a row can make things.
    static std::array<const std::type_info*, 256> types{};
    const std::type_info& type = typeid(thing);
    const int32_t count = std::min<int32_t>(GetThingClassCount(), static_cast<int32_t>(types.size()));
    for (int32_t i = 0; i < count; ++i)
    {
        // A reference, so that what is learnt below is kept for later calls. A row that has no
        // create function, or whose function gave null, stays unknown and is tried again next
        // time.
        const std::type_info*& known = types[static_cast<size_t>(i)];
        if (!known && gThingClasses[i].mCreate)
        {
            // Deleted at the end of this block; the type_info it leads to lasts as long as the
            // program, so the stored pointer stays good.
            const std::unique_ptr<GameThing> sample(gThingClasses[i].mCreate());
            if (GameThing* made = sample.get())
                known = &typeid(*made);
        }
        if (known && *known == type)
            return i;
    }
    return -1;
}

GameThing* CreateThingByName(const char* className)
{
    if (!className)
        return nullptr;
    const int32_t count = GetThingClassCount();
    for (int32_t i = 0; i < count; ++i)
    {
        // The first matching name decides: if its row is still empty the result is null, and the
        // search does not go on.
        if (NamesEqualIgnoringCase(gThingClasses[i].mName, className))
            return gThingClasses[i].mCreate ? gThingClasses[i].mCreate() : nullptr;
    }
    return nullptr;
}

bool RegisterThingClass(const char* className, ThingCreateFunction create)
{
    const int32_t count = GetThingClassCount();
    for (int32_t i = 0; i < count; ++i)
    {
        // Case counts here, unlike in CreateThingByName: "fountain" finds the Fountain row there
        // but not here. Registering a name again replaces its function.
        if (std::string_view(gThingClasses[i].mName) == className)
        {
            gThingClasses[i].mCreate = create;
            return true;
        }
    }
    return false;
}
