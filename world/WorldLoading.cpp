// The world's part of the scenario file: the templates and the layers of instances.
#include <istream>

#include "core/BinaryStream.h"
#include "core/Debugger.h"
#include "core/LoadingProgress.h"
#include "world/ClassFactory.h"
#include "world/GameThing.h"
#include "world/World.h"
#include "world/WorldContext.h"

namespace
{
// Loads the scenario's world section in two stages: the templates, then the instances built
// against them. The templates go first because an instance names its template by index and takes
// its name from it. In both stages a thing is created by class name and reads its own fields from
// the shared stream, so the first record that fails ends the load. What was added before a failure
// stays in the world.
constexpr uint32_t kLoadingTemplates = 0x1;

// Low-memory mode leaves things of this kind out of the world.
bool SkippedInLowMemory(const GameThing* thing)
{
    return gReducedDetail != 0 && thing->IsKind(ThingKind::LowMemorySkipped);
}
}  // namespace

bool World::ReadTemplates(std::istream& file)
{
    if (!ReadTemplateList(file))
        return false;
    mLoadFlags |= kLoadingTemplates;
    // Sent only once the whole list is in mTemplates, with the loading flag raised again because
    // ReadTemplateList has cleared it.
    SendAfterLoad(ThingMsgAfterLoad, nullptr, 0);
    mLoadFlags &= ~kLoadingTemplates;
    return true;
}

bool World::ReadTemplateList(std::istream& file)
{
    mLoadFlags |= kLoadingTemplates;
    // The reading sits in a lambda so that its early returns still pass the line that clears the
    // flag. A count of zero or less reads nothing and succeeds.
    const bool read = [&]
    {
        int32_t count = 0;
        if (!binio::ReadI32(file, count))
            return false;
        for (int32_t i = 0; i < count; ++i)
        {
            SetLoadingProgress(1, static_cast<float>(i) / static_cast<float>(count));
            if (!ReadTemplate(file))
                return false;
        }
        return true;
    }();
    mLoadFlags &= ~kLoadingTemplates;
    return read;
}

bool World::ReadTemplate(std::istream& file)
{
    String templateName;
    if (!ReadFixedString32(file, templateName))
    {
        LogLine("Error reading class name");
        return false;
    }
    String className;
    if (!ReadFixedString32(file, className))
    {
        LogLine("Error reading parent name");
        return false;
    }
    GameThing* thing = CreateThingByName(className.CStr());
    if (!thing)
    {
        LogLine("Template class name : ", className, " not recognized!");
        return false;
    }
    if (!thing->HandleMessage(ThingMsgReadRecord, &file, 0))
    {
        LogLine("Class template failed to find parent class: ", className, ". Class: ", templateName);
        delete thing;
        return false;
    }
    // Set after the record is read, so the name from the head of the entry replaces whatever the
    // record left in mName. Until AddTail the thing belongs to this method, which is why the
    // failure above deletes it.
    thing->mName = templateName;
    thing->mParentName = className;
    mTemplates.AddTail(thing);
    return true;
}

void World::SendAfterLoad(uint32_t id, void* payload, intptr_t extra)
{
    for (ThingList::Iterator it(mTemplates); it.Value(); it.Next())
        (*it.Value())->HandleMessage(id, payload, extra);
}

bool World::ReadInstances(std::istream& file, float progressBase, float progressSpan)
{
    int32_t count = 0;
    if (!binio::ReadI32(file, count))
        return false;
    for (int32_t j = 0; j < count; ++j)
    {
        // With a base of 0.2 and a span of 0.5, instance 5 of 10 reports 0.45.
        SetLoadingProgress(3,
                           progressBase + progressSpan * static_cast<float>(j) / static_cast<float>(count));
        GameThing* thing = ReadInstance(file);
        if (!thing)
        {
            LogLine("Error reading instance information. Aborting with load incomplete! ");
            return false;
        }
        // The record has been read in full by now, so dropping the thing leaves the stream at the
        // next one.
        if (SkippedInLowMemory(thing))
        {
            delete thing;
            continue;
        }
        if (FindThing(thing->s.mId))
        {
            // Two things under one id: every look-up, removal and saved game would mix them up.
            LogLine("Object id ", thing->s.mId, " is used twice: the later instance is left out");
            delete thing;
            continue;
        }
        thing->s.mPosition.z = 0.0f;
        thing->UpdateCollisionCenter();
        // The file's y axis runs the other way: on a world 1000 wide, 200 becomes 800. This has to
        // happen before AddThing.
        thing->s.mPosition.y = mWorldSide - thing->s.mPosition.y;
        thing->UpdateCollisionCenter();
        AddThing(thing);
    }
    ResetCounterFromIds();
    return true;
}

GameThing* World::ReadInstance(std::istream& file)
{
    int32_t templateIndex = 0;
    if (!binio::ReadI32(file, templateIndex))
        return nullptr;
    const GameThing* prototype = GetPrototype(templateIndex);
    if (!prototype)
        return nullptr;
    String className;
    if (!ReadFixedString32(file, className))
        return nullptr;
    GameThing* thing = CreateThingByName(className.CStr());
    if (!thing)
        return nullptr;
    if (!thing->HandleMessage(ThingMsgReadRecord, &file, 0))
    {
        delete thing;
        return nullptr;
    }
    // A skipped thing is still returned, since null would make ReadInstances abort; it only misses
    // the after-load message. The payload of 1 sets instances apart from templates, which get
    // null.
    if (!SkippedInLowMemory(thing))
    {
        // Named before it loads, so that what it loads and says is under its template's name.
        thing->mName = prototype->mName;
        thing->mParentName = className;
        thing->HandleMessage(ThingMsgAfterLoad, ThingPayload(1), 0);
    }
    return thing;
}
