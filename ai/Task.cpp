/*
 * Gives tasks their common life: a serial at construction, lookups of owner and target by id, and
 * a record that can be rebuilt. Save writes the type and common fields, then SaveFields adds the
 * task's own; CreateFromBuffer reads the type, has Make build the blank task and lets Load read
 * the rest in the same order. Child tasks go through the same pair, so records nest. The serial
 * counter is shared by all tasks.
 */
#include "ai/Task.h"

#include "ai/AI.h"
#include "core/ProgramContext.h"
#include "server/ServerFacade.h"
#include "world/GameThing.h"
#include "world/InterfaceNotes.h"
#include "world/VObject.h"
#include "world/World.h"

namespace
{
uint32_t gSerialCounter = 0;
}

uint32_t GameClockMs()
{
    return TheProgramContext().GetElapsedMs();
}

void Task::Timer::Restart()
{
    start = GameClockMs();
}

bool Task::Timer::HasRunOut() const
{
    return HasRunOut(GameClockMs());
}

// The start is saved as a clock reading, not as time elapsed, so a loaded timer is measured
// against the clock then running.
void Task::Timer::Save(ai::RecordWriter& out) const
{
    out.PutU32(start);
    out.PutI32(duration);
}

bool Task::Timer::Load(ai::RecordReader& in)
{
    return in.GetU32(start) && in.GetI32(duration);
}

Task::Task(AI* ai, TaskType type, int32_t ownerId)
    : mType(type), mOwnerId(ownerId), mAI(ai), mSerial(++gSerialCounter)
{
}

bool Task::Start()
{
    mActive = 1;
    thingui::NoteChanged(mOwnerId);
    return true;
}

World* Task::GetWorld() const
{
    return mAI ? mAI->GetWorld() : nullptr;
}

GameThing* Task::Find(int32_t id) const
{
    World* world = GetWorld();
    return world && id != 0 ? world->FindThing(id) : nullptr;
}

Surface* Task::GetTargetIcon() const
{
    const auto* target = dynamic_cast<const VObject*>(Find(GetTargetId()));
    return target ? target->GetIconBitmap() : nullptr;
}

GameThing* Task::GetOwner() const
{
    return Find(mOwnerId);
}

void Task::Save(ai::RecordWriter& out) const
{
    out.PutU16(static_cast<uint16_t>(mType));
    out.PutU32(mSerial);
    out.PutU32(static_cast<uint32_t>(mOwnerId));
    out.PutU8(mAborted);
    out.PutU8(mActive);
    SaveFields(out);
}

// The saved serial replaces the one the constructor took; RaiseSerialCounter must therefore run
// after a load, or new tasks could repeat loaded serials.
bool Task::Load(ai::RecordReader& in)
{
    uint32_t owner = 0;
    if (!in.GetU32(mSerial) || !in.GetU32(owner) || !in.GetU8(mAborted) || !in.GetU8(mActive))
        return false;
    mOwnerId = static_cast<int32_t>(owner);
    return LoadFields(in) && in.Ok();
}

std::unique_ptr<Task> Task::CreateFromBuffer(AI* ai, ai::RecordReader& in)
{
    uint16_t type = 0;
    if (!in.GetU16(type))
        return nullptr;
    // Checked before the cast to TaskType: 26 is already out of range. The depth limit stops a
    // record of children within children from recursing without end.
    if (type >= TaskTypeCount || in.mDepth >= ai::RecordReader::kMaxDepth)
    {
        PlayerLogLine(ai ? ai->GetOwnerPlayer() : 0, "AI: refused a task record of type ", type);
        in.Fail();
        return nullptr;
    }
    std::unique_ptr<Task> task = Make(ai, static_cast<TaskType>(type));
    if (!task)
    {
        PlayerLogLine(ai ? ai->GetOwnerPlayer() : 0, "AI: no task of type ", type, " in this build");
        in.Fail();
        return nullptr;
    }
    // Counts nesting only; it is lowered again on failure too, so records side by side do not add
    // up.
    ++in.mDepth;
    const bool loaded = task->Load(in);
    --in.mDepth;
    if (!loaded)
    {
        in.Fail();
        return nullptr;
    }
    task->mType = type;
    return task;
}

void Task::SaveChild(ai::RecordWriter& out, const Task* child)
{
    out.PutU8(child ? 1 : 0);
    if (child)
        child->Save(out);
}

bool Task::LoadChild(AI* ai, ai::RecordReader& in, TaskType type, std::unique_ptr<Task>& child)
{
    child.reset();
    uint8_t present = 0;
    if (!in.GetU8(present))
        return false;
    if (!present)
        return true;
    child = CreateFromBuffer(ai, in);
    // LoadChildAs casts the result without a check of its own, so a child of another type must be
    // refused here.
    if (!child || child->GetType() != type)
    {
        child.reset();
        return in.Fail();
    }
    return true;
}

uint32_t Task::GetSerialCounter()
{
    return gSerialCounter;
}

void Task::RaiseSerialCounter(uint32_t atLeast)
{
    if (gSerialCounter < atLeast)
        gSerialCounter = atLeast;
}
