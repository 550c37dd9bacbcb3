/*
 * One list of class names is expanded twice: first into a declaration of a New function for each
 * name, then into RegisterThingClass calls that pair the name's text with that function.
 */
#include "things/ThingClasses.h"

#include "things/EffectClasses.h"
#include "things/RunePowers.h"
#include "world/ClassFactory.h"

// A name added here also needs its New function defined elsewhere, or the link fails: Rune becomes
// NewRune, registered as "Rune".
#define QUORRIN_THINGS_CLASSES(ROW)                                                                \
    ROW(Rune)                                                                                      \
    ROW(KeyPoint)                                                                                  \
    ROW(ObserverPoint) ROW(SpawnPoint) ROW(Foliage) ROW(MarkerRelic) ROW(KeyRect) ROW(KeyRadius)   \
        ROW(KeyPath) ROW(AnimaCrystal) ROW(Building) ROW(HiveBld) ROW(AnimaPlant) ROW(StorageBldg) \
            ROW(Fence) ROW(RadarBuilding) ROW(GunTower) ROW(Mine) ROW(RandomSound) ROW(MotherShip) \
                ROW(Creature) ROW(Strider) ROW(Floater) ROW(Crawler)

#define QUORRIN_DECLARE_CREATE(name) GameThing* New##name();
QUORRIN_THINGS_CLASSES(QUORRIN_DECLARE_CREATE)
#undef QUORRIN_DECLARE_CREATE

void RegisterThingClasses()
{
#define QUORRIN_REGISTER(name) RegisterThingClass(#name, &New##name);
    QUORRIN_THINGS_CLASSES(QUORRIN_REGISTER)
#undef QUORRIN_REGISTER
    RegisterEffectClasses();
    InstallRunePowers();
}
