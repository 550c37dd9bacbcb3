// The scenario's compiled script: typed globals and groups of small stack-machine functions run as
// event handlers on the deciding machine, with the script's timers, objectives and saved state.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <istream>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

class GameThing;
class RealServer;
class World;

// The value of every variable, stack entry and built-in argument.
struct ScriptValue
{
    enum Type : uint32_t
    {
        kUntyped = 0,
        kInt = 1,
        kFloat = 2,
        kString = 3,
    };

    uint32_t type = kUntyped;
    int32_t intValue = 0;
    float floatValue = 0.0f;
    // Present only for a string value (a string global starts without one).
    std::optional<std::string> stringValue;

    void SetInt(int32_t value);
    void SetFloat(float value);
    // A null text gives the empty string.
    void SetString(const char* text);
    void SetString(std::string text);
    void SetUntyped();

    float AsFloat() const;
    bool IsTrue() const;
};

struct ScriptInstruction
{
    uint32_t opcode = 0;
    int32_t operand = 0;
    float floatOperand = 0.0f;
    std::optional<std::string> text;
};

struct ScriptFunction
{
    std::vector<uint32_t> localTypes;
    std::vector<ScriptInstruction> code;
};

// One queued handler call. Every event kind's parameters are ints; a kind with fewer than two
// leaves the rest unset.
struct ScriptProcess
{
    uint32_t function = 0;
    std::unique_ptr<int32_t> argument0;
    std::unique_ptr<int32_t> argument1;
};

struct ScriptTimer
{
    int32_t id = 0;
    int32_t delayMs = 0;
    float due = 0.0f;  // script time in seconds
};

// Event kinds: the index into the scenario's event table and into a thing's script slots.
enum ScriptEvent : uint32_t
{
    kScriptEventStart = 0,
    kScriptEventPeriodic = 1,
    kScriptEventTimer = 2,
    kScriptEventSpawned = 3,
    kScriptEventCollision = 4,
    kScriptEventDamaged = 5,
    kScriptEventDestroyed = 6,
    kScriptEventBuilt = 7,
    kScriptEventCount = 8,
};

// How many int parameters a handler of that event kind takes (0, 1 or 2).
int32_t ScriptEventParameterCount(uint32_t kind);

enum ScriptOpcode : uint32_t
{
    kOpPushInt = 1,
    kOpPushFloat = 2,
    kOpPushString = 3,
    kOpPushLocal = 4,
    kOpPushLocalIndexed = 5,
    kOpPushLocalIndexedKeep = 6,
    kOpPushGlobal = 7,
    kOpPushGlobalIndexed = 8,
    kOpPushGlobalIndexedKeep = 9,
    kOpPop = 10,
    kOpJump = 11,
    kOpJumpIfFalse = 12,
    kOpCallBuiltin = 13,
    kOpAdd = 14,
    kOpSubtract = 15,
    kOpMultiply = 16,
    kOpDivide = 17,
    kOpStoreLocal = 18,
    kOpStoreLocalIndexed = 19,
    kOpStoreGlobal = 20,
    kOpStoreGlobalIndexed = 21,
    kOpAnd = 22,
    kOpOr = 23,
    kOpNot = 24,
    kOpEqual = 25,
    kOpNotEqual = 26,
    kOpLess = 27,
    kOpGreater = 28,
    kOpLessEqual = 29,
    kOpGreaterEqual = 30,
};

class ScenarioScript
{
public:
    static constexpr int kLocalCount = 300;
    static constexpr float kPeriodSeconds = 3.0f;
    static constexpr size_t kEndTextSize = 1000;
    // A handler that runs longer than this is stopped, so a looping script cannot hang the game.
    static constexpr int64_t kMaxStepsPerProcess = 1000000;
    static constexpr int32_t kBuiltinCount = 48;

    ScenarioScript();
    ~ScenarioScript();
    ScenarioScript(const ScenarioScript&) = delete;
    ScenarioScript& operator=(const ScenarioScript&) = delete;

    // Reads the script section of a scenario file at the stream's position; scenarioGroup names
    // the function group that holds the scenario's own handlers (-1 none). False (and a log line)
    // on a short or malformed section, which leaves the script empty.
    bool ReadFromKst(std::istream& file, int32_t scenarioGroup);

    // Binds the script to the deciding server's world: things and templates get their script
    // slots, things with a periodic handler are watched.
    void BindWorld(RealServer* server);
    void BindThingScripts(GameThing* thing);
    void WatchThing(uint32_t id);

    // Queues the start handlers (the scenario's, then each live thing's) and runs them.
    void Begin();
    // One frame of script time: periodic handlers, due timers, then every queued process.
    void Run(float seconds);
    // Takes the process over; it runs at the next Run (or in the running one).
    void QueueProcess(std::unique_ptr<ScriptProcess> process);
    // Queues a function with up to two int arguments (as the function's event kind takes them).
    void QueueHandler(int32_t function, int32_t argument0, int32_t argument1);

    // The mission objectives by id; `changed` tells whether they changed since the last call.
    const std::map<int32_t, std::string>& GetObjectives(uint8_t& changed);

    // The script's part of a saved game; Load runs after ReadFromKst of the same scenario.
    bool SaveState(std::ostream& out) const;
    bool Load(std::istream& in);

    // Empties the program and resets the run state (not `enabled`).
    void Clear();

    // Timers and objectives, as the built-ins keep them.
    int32_t StartTimer(int32_t milliseconds);
    void StopTimer(int32_t id);
    int32_t AddObjective(const std::string& text);
    void RemoveObjective(int32_t id);

    // Queries for the server, the built-ins and tests.
    bool IsEnabled() const { return enabled != 0; }
    void Disable() { enabled = 0; }
    RealServer* GetServer() const { return server; }
    int32_t GetEventHandler(uint32_t kind) const;
    int32_t GetFunctionCount() const { return static_cast<int32_t>(functions.size()); }
    uint32_t GetFunctionKind(int32_t function) const;
    int32_t GetGlobalCount() const { return static_cast<int32_t>(globals.size()); }
    const ScriptValue& GetGlobal(int32_t index) const { return globals.at(static_cast<size_t>(index)); }
    ScriptValue& GetGlobal(int32_t index) { return globals.at(static_cast<size_t>(index)); }
    const std::list<ScriptTimer>& GetTimers() const { return timers; }
    const std::vector<uint32_t>& GetWatched() const { return watched; }
    size_t GetQueuedProcessCount() const { return processes.size(); }
    float GetScriptTime() const { return scriptTime; }
    float GetPeriodicAccumulator() const { return periodicAccumulator; }
    int32_t GetLastTimerId() const { return lastTimerId; }
    const char* GetEndText() const { return endText.data(); }
    // The world of the owning server; null before BindWorld.
    World* GetWorld() const;
    // The value stack, for tests of the machine.
    const std::deque<ScriptValue>& GetStack() const { return stack; }
    const ScriptValue& GetLocal(int32_t index) const { return locals.at(static_cast<size_t>(index)); }

private:
    void Execute(const ScriptProcess& process);
    void CallBuiltin(int32_t number);
    // Ends the game for the player once: a win or a loss.
    void EndGameForPlayer(int32_t player, bool wins);
    bool BuiltinThing(const ScriptValue& argument, GameThing*& thing) const;
    // Built-ins 9-20 (server/OrderBuiltins.cpp).
    void GiveScriptOrder(int32_t number, const ScriptValue* args);
    void ApplyOperator(uint32_t opcode);
    ScriptValue Pop();
    ScriptValue* Local(int32_t index);
    ScriptValue* Global(int32_t index);
    // The group whose functions a thing's script index names; false when there is none.
    bool GroupRange(int32_t group, uint32_t& first, uint32_t& count) const;
    void SetEndText(const char* text);

    uint32_t enabled = 1;
    RealServer* server = nullptr;
    std::array<char, kEndTextSize> endText{};
    std::vector<uint32_t> groupFirst;
    std::vector<uint32_t> groupCount;
    std::vector<ScriptValue> globals;
    std::vector<uint32_t> globalTypes;  // as the scenario declares them (saved games follow these)
    std::vector<ScriptFunction> functions;
    std::vector<uint32_t> functionKinds;
    std::array<int32_t, kScriptEventCount> eventTable{};
    std::list<ScriptTimer> timers;
    int32_t lastTimerId = -1;
    float periodicAccumulator = 0.0f;
    float scriptTime = 0.0f;
    std::vector<uint32_t> watched;
    std::map<int32_t, std::string> objectives;
    int32_t lastObjectiveId = 0;
    uint8_t objectivesChanged = 1;
    std::array<uint8_t, 6> playerDone{};
    std::deque<std::unique_ptr<ScriptProcess>> processes;
    std::vector<ScriptValue> locals;
    std::deque<ScriptValue> stack;
};
