/*
 * Keeps the script's run state and schedules its handlers. BindWorld comes first and enters
 * function numbers into the script slots of things and prototypes; Begin then queues the start
 * handlers, and Run is called with the seconds passed. Events do not execute code directly: they
 * put a process into one queue, which Run empties in first-in, first-out order. Timers, watched
 * things and objectives are plain lists that the built-ins and Run share.
 */
#include "server/ScenarioScript.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "server/RealServer.h"
#include "world/GameThing.h"
#include "world/World.h"

namespace
{
constexpr const char* kDefaultEndText = "Game Over";
}  // namespace

int32_t ScriptEventParameterCount(uint32_t kind)
{
    switch (kind)
    {
    case kScriptEventStart: return 0;
    case kScriptEventTimer: return 1;
    // Kinds 3 to 7 take two parameters; a number outside the table, such as 8, takes none.
    default: return kind < kScriptEventCount ? 2 : 0;
    }
}

ScenarioScript::ScenarioScript() : locals(kLocalCount)
{
    // -1 marks an event without a handler. The zeros from the member's initialiser would name
    // function 0.
    eventTable.fill(-1);
    SetEndText(kDefaultEndText);
}

ScenarioScript::~ScenarioScript()
{
    Clear();
}

void ScenarioScript::Clear()
{
    server = nullptr;
    SetEndText(kDefaultEndText);
    groupFirst.clear();
    groupCount.clear();
    globals.clear();
    globalTypes.clear();
    functions.clear();
    functionKinds.clear();
    eventTable.fill(-1);
    processes.clear();
    timers.clear();
    // StartTimer adds one before use, so the first timer gets id 0, while the first objective gets
    // id 1.
    lastTimerId = -1;
    periodicAccumulator = 0.0f;
    scriptTime = 0.0f;
    watched.clear();
    objectives.clear();
    lastObjectiveId = 0;
    // Set so that the next GetObjectives call reports the emptied list as a change.
    objectivesChanged = 1;
    playerDone.fill(0);
    stack.clear();
}

int32_t ScenarioScript::GetEventHandler(uint32_t kind) const
{
    return kind < kScriptEventCount ? eventTable[kind] : -1;
}

uint32_t ScenarioScript::GetFunctionKind(int32_t function) const
{
    // A bad number gives kScriptEventCount, which is no event kind and which
    // ScriptEventParameterCount answers with 0.
    if (function < 0 || function >= GetFunctionCount())
        return kScriptEventCount;
    return functionKinds[static_cast<size_t>(function)];
}

void ScenarioScript::SetEndText(const char* text)
{
    // The zero fill and the limit of 999 characters together keep the last byte 0, so a longer
    // text is cut and still terminated.
    endText.fill('\0');
    if (text)
        std::strncpy(endText.data(), text, kEndTextSize - 1);
}

// On false, first and count keep the values the caller gave them.
bool ScenarioScript::GroupRange(int32_t group, uint32_t& first, uint32_t& count) const
{
    if (group < 0 || static_cast<size_t>(group) >= groupFirst.size())
        return false;
    first = groupFirst[static_cast<size_t>(group)];
    count = groupCount[static_cast<size_t>(group)];
    return true;
}

World* ScenarioScript::GetWorld() const
{
    return server ? server->GetWorld() : nullptr;
}

void ScenarioScript::BindWorld(RealServer* owner)
{
    server = owner;
    if (World* world = GetWorld())
    {
        for (GameThing* thing : world->GetThingTable())
        {
            BindThingScripts(thing);
            if (thing->GetScriptSlot(kScriptEventPeriodic) >= 0)
                WatchThing(static_cast<uint32_t>(thing->GetId()));
        }
        for (int32_t i = 0; GameThing* prototype = world->GetPrototype(i); ++i)
            BindThingScripts(prototype);
    }
    // The ranges serve only the binding above. From here on GroupRange fails for every group, so a
    // later BindThingScripts stops after InitScriptSlots.
    groupFirst.clear();
    groupFirst.shrink_to_fit();
    groupCount.clear();
    groupCount.shrink_to_fit();
}

void ScenarioScript::BindThingScripts(GameThing* thing)
{
    if (!thing)
        return;
    thing->InitScriptSlots();
    uint32_t first = 0;
    uint32_t count = 0;
    if (!GroupRange(thing->mScriptIndex, first, count))
        return;
    // The function's kind picks the slot and its number is the value. A group with first 5 and
    // count 2, whose kinds are 1 and 6, puts 5 into slot 1 and 6 into slot 6.
    for (uint32_t f = first; f < first + count; ++f)
        thing->SetScriptSlot(static_cast<int32_t>(functionKinds[f]), static_cast<int32_t>(f));
}

void ScenarioScript::WatchThing(uint32_t id)
{
    // An id listed twice would have its periodic handler queued twice in each period.
    if (std::find(watched.begin(), watched.end(), id) == watched.end())
        watched.push_back(id);
}

void ScenarioScript::Begin()
{
    if (eventTable[kScriptEventStart] >= 0)
        QueueHandler(eventTable[kScriptEventStart], 0, 0);
    if (World* world = GetWorld())
        for (GameThing* thing : world->GetThingTable())
            if (thing->IsActive() && thing->GetScriptSlot(kScriptEventStart) >= 0)
                QueueHandler(thing->GetScriptSlot(kScriptEventStart), 0, 0);
    // Zero seconds runs what was queued without moving script time on.
    Run(0.0f);
}

void ScenarioScript::QueueProcess(std::unique_ptr<ScriptProcess> process)
{
    if (process)
        processes.push_back(std::move(process));
}

void ScenarioScript::QueueHandler(int32_t function, int32_t argument0, int32_t argument1)
{
    if (function < 0 || function >= GetFunctionCount())
        return;
    auto process = std::make_unique<ScriptProcess>();
    process->function = static_cast<uint32_t>(function);
    // Surplus arguments are dropped according to the function's kind. The bound above is taken
    // from functions, so functionKinds must stay the same length.
    const int32_t parameters = ScriptEventParameterCount(functionKinds[static_cast<size_t>(function)]);
    if (parameters > 0)
        process->argument0 = std::make_unique<int32_t>(argument0);
    if (parameters > 1)
        process->argument1 = std::make_unique<int32_t>(argument1);
    processes.push_back(std::move(process));
}

void ScenarioScript::Run(float seconds)
{
    // Script time stands still until BindWorld has set a server.
    if (!server)
        return;

    periodicAccumulator += seconds;
    scriptTime += seconds;
    // The periodic handlers are queued once per call, however many periods have passed: 2.5
    // seconds held plus 4 new ones make 6.5, which queues them once and leaves 0.5.
    if (periodicAccumulator >= kPeriodSeconds)
    {
        // What is left over the whole periods is seconds of the next period.
        periodicAccumulator = std::fmod(periodicAccumulator, kPeriodSeconds);
        if (eventTable[kScriptEventPeriodic] >= 0)
            QueueHandler(eventTable[kScriptEventPeriodic], 0, 0);
        World* world = GetWorld();
        for (auto it = watched.begin(); it != watched.end();)
        {
            GameThing* thing = world ? world->FindThing(static_cast<int32_t>(*it)) : nullptr;
            const int32_t handler = thing ? thing->GetScriptSlot(kScriptEventPeriodic) : -1;
            // A thing that is gone or has no periodic handler leaves the watch list here, so
            // nobody else has to take it out.
            if (handler < 0)
            {
                it = watched.erase(it);
                continue;
            }
            QueueHandler(handler, thing->GetId(), thing->GetPlayerId());
            ++it;
        }
    }

    // StartTimer keeps the list sorted by due time, so looking at the front is enough. A due timer
    // is removed even when the scenario has no timer handler.
    while (!timers.empty() && timers.front().due <= scriptTime)
    {
        if (eventTable[kScriptEventTimer] >= 0)
            QueueHandler(eventTable[kScriptEventTimer], timers.front().id, 0);
        timers.pop_front();
    }

    while (!processes.empty())
    {
        // Taken out of the queue before it runs, because a handler may queue more processes. Those
        // are run by this same loop.
        std::unique_ptr<ScriptProcess> process = std::move(processes.front());
        processes.pop_front();
        // Tested for each process: once a handler has ended the game, the rest are discarded
        // without running.
        if (enabled == 1)
            Execute(*process);
    }
}

const std::map<int32_t, std::string>& ScenarioScript::GetObjectives(uint8_t& changed)
{
    // Reading clears the flag, so only the first caller after a change is told of it.
    changed = objectivesChanged;
    objectivesChanged = 0;
    return objectives;
}

int32_t ScenarioScript::StartTimer(int32_t milliseconds)
{
    ScriptTimer timer;
    // The addition is done unsigned because signed overflow is undefined.
    lastTimerId = static_cast<int32_t>(static_cast<uint32_t>(lastTimerId) + 1u);
    timer.id = lastTimerId;
    timer.delayMs = milliseconds;
    timer.due = scriptTime + static_cast<float>(milliseconds) * 0.001f;
    // Placed before the first timer that is due later, so timers due at the same moment fire in
    // the order they were started. At script time 10, a delay of 1500 ms is due at 11.5.
    auto later =
        std::find_if(timers.begin(), timers.end(), [&](const ScriptTimer& t) { return t.due > timer.due; });
    timers.insert(later, timer);
    return timer.id;
}

// An unknown id does nothing. A timer that Run has already taken off the list can no longer be
// stopped, and its queued handler still runs.
void ScenarioScript::StopTimer(int32_t id)
{
    auto it = std::find_if(timers.begin(), timers.end(), [id](const ScriptTimer& t) { return t.id == id; });
    if (it != timers.end())
        timers.erase(it);
}

int32_t ScenarioScript::AddObjective(const std::string& text)
{
    lastObjectiveId = static_cast<int32_t>(static_cast<uint32_t>(lastObjectiveId) + 1u);
    const int32_t id = lastObjectiveId;
    objectives[id] = text;
    objectivesChanged = 1;
    return id;
}

void ScenarioScript::RemoveObjective(int32_t id)
{
    objectives.erase(id);
    objectivesChanged = 1;
}
