// The world's section of a saved game: the things with ids of 0 or more, each re-created from its
// template and then given its own saved state.
#include <cstring>
#include <functional>
#include <istream>
#include <ostream>

#include "core/BinaryStream.h"
#include "core/Buffer.h"
#include "core/Debugger.h"
#include "core/LoadingProgress.h"
#include "world/GameThing.h"
#include "world/ThingCursor.h"
#include "world/World.h"

bool World::SaveThings(std::ostream& file)
{
    int32_t count = 0;
    for (const GameThing* thing : mThingTable)
    {
        if (thing->s.mId >= 0)
            ++count;
    }
    binio::WriteI32(file, mWorldCounter);
    binio::WriteI32(file, count);
    for (GameThing* thing : mThingTable)
    {
        if (thing->s.mId >= 0 && !SaveThing(thing, file))
            return false;
    }
    if (!file)
    {
        LogLine("World: cannot write the saved things");
        return false;
    }
    return true;
}

bool World::SaveThing(GameThing* thing, std::ostream& file)
{
    Buffer record(kSavedRecordBytes);
    thingio::WriteI32(record, thing->s.mId);
    thingio::WriteText(record, thing->mName);
    thing->HandleMessage(ThingMsgSave, &record, 0);
    const uint16_t length = record.GetLength();
    binio::WriteI32(file, length);
    file.write(reinterpret_cast<const char*>(record.GetData()), length);
    return static_cast<bool>(file);
}

namespace
{
// The section as the load and the check before it walk it: the head (the world counter, handed to
// `head`, and the count), then each record, its length within the largest a record may be and all its
// bytes there, handed to `take` with its index and the count. False, logged, at the first that is not.
bool WalkSavedThings(std::istream& file, const std::function<void(int32_t counter)>& head,
                     const std::function<void(Buffer& record, int32_t index, int32_t count)>& take)
{
    int32_t counter = 0;
    int32_t count = 0;
    if (!binio::ReadI32(file, counter) || !binio::ReadI32(file, count))
    {
        LogLine("World: the saved things' head is cut short");
        return false;
    }
    if (head)
        head(counter);
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t length = 0;
        if (!binio::ReadI32(file, length))
        {
            LogLine("World: saved thing ", i, " of ", count, " is missing");
            return false;
        }
        if (length < 0 || length > World::kSavedRecordBytes)
        {
            LogLine("World: saved thing ", i, " has a length of ", length, " bytes (at most ",
                    World::kSavedRecordBytes, ")");
            return false;
        }
        // The record's own bytes only: its state cannot read beyond them.
        Buffer record(static_cast<uint16_t>(length));
        if (!binio::ReadBytes(file, record.data, static_cast<std::size_t>(length)))
        {
            LogLine("World: saved thing ", i, " is cut short");
            return false;
        }
        if (take)
            take(record, i, count);
    }
    return true;
}
}  // namespace

bool World::LoadThings(std::istream& file)
{
    const bool read = WalkSavedThings(
        file, [this](int32_t counter) { mWorldCounter = counter; },
        [this](Buffer& record, int32_t index, int32_t count)
        {
            LoadThing(record);
            SetLoadingProgress(3, 0.3f + static_cast<float>(index) * 0.7f / static_cast<float>(count));
        });
    if (read)
        ResetCounterFromIds();
    return read;
}

bool World::ReadThingsAside(std::istream& file)
{
    return WalkSavedThings(file, nullptr, nullptr);
}

void World::LoadThing(Buffer& record)
{
    record.Rewind();
    int32_t id = 0;
    String templateName;
    if (!thingio::ReadI32(record, id) || !thingio::ReadText(record, templateName))
    {
        LogLine("World: a saved thing without its template name");
        return;
    }
    const GameThing* prototype = FindPrototype(templateName.CStr());
    if (!prototype)
    {
        LogLine("Unknown parent name!");
        return;
    }
    GameThing* thing = prototype->Clone();
    if (!thing)
        return;
    thing->HandleMessage(ThingMsgLoad, &record, 0);
    if (FindThing(thing->s.mId))
    {
        LogLine("World: saved object id ", thing->s.mId, " is used twice: the later one is left out");
        delete thing;
        return;
    }
    AddThing(thing);
}
