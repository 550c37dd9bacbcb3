// The in-process game of this program finds the unit and building classes registered, as the
// quorrin program registers them before it starts.
#include "things/ThingClasses.h"

namespace
{
const bool kThingClassesRegistered = (RegisterThingClasses(), true);
}  // namespace
