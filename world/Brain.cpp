/*
 * Forwards brain creation and task messages to the two installed functions, answering null or
 * false while the one needed is null.
 */
#include "world/Brain.h"

namespace
{
BrainMaker gMaker = nullptr;
BrainTaskMessageReader gReader = nullptr;
}  // namespace

void InstallBrains(BrainMaker maker, BrainTaskMessageReader reader)
{
    gMaker = maker;
    gReader = reader;
}

std::unique_ptr<Brain> CreateBrain(GameThing* thing)
{
    return gMaker ? gMaker(thing) : nullptr;
}

bool ApplyBrainTaskMessage(World& world, Buffer& message)
{
    return gReader && gReader(world, message);
}
