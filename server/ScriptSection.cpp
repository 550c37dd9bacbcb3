// The script section of a scenario file and the script's part of a saved game.
#include <algorithm>

#include "core/BinaryStream.h"
#include "core/Debugger.h"
#include "core/LoadingProgress.h"
#include "server/ScenarioScript.h"

namespace
{
constexpr int kScriptLoadingStage = 2;
// Texts are read in pieces, so a length the stream cannot back is refused before much is allocated.
constexpr uint32_t kTextChunk = 4096;

// A text of 10000 bytes is read as 4096, 4096 and 1808. On a short stream the text holds a partly
// filled tail, so callers must drop it when this returns false.
bool ReadText(std::istream& in, uint32_t length, std::string& text)
{
    text.clear();
    while (length > 0)
    {
        const uint32_t piece = std::min(length, kTextChunk);
        const size_t at = text.size();
        text.resize(at + piece);
        if (!binio::ReadBytes(in, text.data() + at, piece))
            return false;
        length -= piece;
    }
    return true;
}

// Tells which opcodes are followed by a 32-bit integer in the file. The stream has no instruction
// lengths, so a wrong entry here would shift the reading of everything after it. An opcode with an
// integer operand must be listed both here and in the machine's switch.
bool OperandIsInt(uint32_t opcode)
{
    switch (opcode)
    {
    case kOpPushInt:
    case kOpPushLocal:
    case kOpPushLocalIndexed:
    case kOpPushLocalIndexedKeep:
    case kOpPushGlobal:
    case kOpPushGlobalIndexed:
    case kOpPushGlobalIndexedKeep:
    case kOpJump:
    case kOpJumpIfFalse:
    case kOpCallBuiltin:
    case kOpStoreLocal:
    case kOpStoreLocalIndexed:
    case kOpStoreGlobal:
    case kOpStoreGlobalIndexed: return true;
    default: return false;
    }
}

// The operand's form follows from the opcode: an integer, a float, a length with its text, or
// nothing. An unknown opcode is accepted as one without an operand, and the machine later steps
// over it.
bool ReadInstruction(std::istream& in, ScriptInstruction& instruction)
{
    if (!binio::ReadU32(in, instruction.opcode))
        return false;
    if (OperandIsInt(instruction.opcode))
        return binio::ReadI32(in, instruction.operand);
    if (instruction.opcode == kOpPushFloat)
        return binio::ReadF32(in, instruction.floatOperand);
    if (instruction.opcode == kOpPushString)
    {
        uint32_t length = 0;
        std::string text;
        if (!binio::ReadU32(in, length) || !ReadText(in, length, text))
            return false;
        instruction.text = std::move(text);
    }
    return true;
}

// One function; the reason for a refusal goes into `error`.
bool ReadFunction(std::istream& in, uint32_t& kind, ScriptFunction& function, const char*& error)
{
    int32_t localCount = 0;
    int32_t instructionCount = 0;
    // A short read returns without touching `error`, so the caller's default reason stands. Only
    // values that were read but are out of range set their own.
    if (!binio::ReadU32(in, kind) || !binio::ReadI32(in, localCount))
        return false;
    // ReadFromKst later uses the kind as an index into eventTable without another check.
    if (kind >= kScriptEventCount)
    {
        error = "event kind out of range";
        return false;
    }
    // This bound is what lets Execute write the local types into its fixed array unchecked.
    if (localCount < 0 || localCount > ScenarioScript::kLocalCount)
    {
        error = "local count out of range";
        return false;
    }
    function.localTypes.resize(static_cast<size_t>(localCount));
    for (uint32_t& type : function.localTypes)
        if (!binio::ReadU32(in, type))
            return false;
    if (!binio::ReadI32(in, instructionCount))
        return false;
    if (instructionCount < 0)
    {
        error = "negative instruction count";
        return false;
    }
    // The code grows one instruction at a time and nothing is reserved from the count, so a huge
    // count in a short stream fails at the first missing instruction instead of allocating for all
    // of them.
    for (int32_t i = 0; i < instructionCount; ++i)
    {
        ScriptInstruction instruction;
        if (!ReadInstruction(in, instruction))
            return false;
        function.code.push_back(std::move(instruction));
    }
    return true;
}

// Gives a global its starting value: zero for the numbers, and for a string the type tag alone
// with no text. Such a string reads as empty in comparisons, counts as false and is saved with
// length 0. An unknown type becomes untyped.
void SetValueOfType(ScriptValue& value, uint32_t type)
{
    switch (type)
    {
    case ScriptValue::kInt: value.SetInt(0); break;
    case ScriptValue::kFloat: value.SetFloat(0.0f); break;
    case ScriptValue::kString:
        value.SetUntyped();
        value.type = ScriptValue::kString;
        break;
    default: value.SetUntyped(); break;
    }
}
}  // namespace

// Reads globals, then groups of functions, then fills the event table from the chosen group. The
// section replaces whatever script was there, and a refusal leaves the object cleared rather than
// half filled.
bool ScenarioScript::ReadFromKst(std::istream& file, int32_t scenarioGroup)
{
    Clear();
    // The lambda captures this by reference, so its early returns and ReadFunction can swap in a
    // more exact reason for the log line.
    const char* error = "short section";
    bool ok = [&]
    {
        int32_t count = 0;
        if (!binio::ReadI32(file, count))
            return false;
        if (count < 0)
        {
            error = "negative global count";
            return false;
        }
        for (int32_t i = 0; i < count; ++i)
        {
            uint32_t type = 0;
            if (!binio::ReadU32(file, type))
                return false;
            // globalTypes keeps the declared type beside each value. A store can change the type
            // of the value itself, while the saved game's layout follows the declared one.
            globalTypes.push_back(type);
            ScriptValue value;
            SetValueOfType(value, type);
            globals.push_back(std::move(value));
        }
        SetLoadingProgress(kScriptLoadingStage, 0.25f);

        int32_t groups = 0;
        int32_t functionCount = 0;
        if (!binio::ReadI32(file, groups) || !binio::ReadI32(file, functionCount))
            return false;
        if (groups < 0 || functionCount < 0)
        {
            error = "negative group or function count";
            return false;
        }
        for (int32_t g = 0; g < groups; ++g)
        {
            uint32_t n = 0;
            if (!binio::ReadU32(file, n))
                return false;
            // The subtraction cannot wrap, because this same test keeps functions.size() from
            // passing functionCount. With 5 functions announced and 3 read, a group of 3 is
            // refused since only 2 remain.
            if (n > static_cast<uint32_t>(functionCount) - functions.size())
            {
                error = "groups hold more functions than the section counts";
                return false;
            }
            // Functions of all groups lie in one flat list, and a group is just its first index
            // and its length. Two groups of 2 and 3 give first 0 and 2, with functions 2 to 4 in
            // the second.
            groupFirst.push_back(static_cast<uint32_t>(functions.size()));
            groupCount.push_back(n);
            for (uint32_t f = 0; f < n; ++f)
            {
                uint32_t kind = 0;
                ScriptFunction function;
                if (!ReadFunction(file, kind, function, error))
                    return false;
                // functionKinds and functions grow together, so one index serves both.
                functionKinds.push_back(kind);
                functions.push_back(std::move(function));
            }
            // The groups cover the progress from 0.25 to 0.75: after the second of four it stands
            // at 0.5. With no groups the loop body does not run, so there is no division by zero.
            SetLoadingProgress(kScriptLoadingStage, 0.25f + 0.5f * static_cast<float>(g + 1) / groups);
        }
        if (functions.size() != static_cast<size_t>(functionCount))
        {
            error = "groups hold fewer functions than the section counts";
            return false;
        }
        return true;
    }();

    if (!ok)
    {
        LogLine("ScenarioScript: bad script section (", error, ")");
        Clear();
        return false;
    }

    // A group that GroupRange does not find is no error: the script is loaded, but no handler is
    // entered in the event table.
    uint32_t first = 0;
    uint32_t count = 0;
    if (GroupRange(scenarioGroup, first, count))
        for (uint32_t f = first; f < first + count; ++f)
        {
            // Each event kind has one entry, so if a group holds two functions of the same kind,
            // the later one answers the event.
            eventTable[functionKinds[f]] = static_cast<int32_t>(f);
            SetLoadingProgress(kScriptLoadingStage,
                               0.75f + 0.25f * static_cast<float>(f - first + 1) / count);
        }
    SetLoadingProgress(kScriptLoadingStage, 1.0f);
    return true;
}

// Writes globals, timers, the counters and the objectives, in the order in which Load reads them.
// The globals carry neither a count nor type tags, so a state can only be read back with the same
// script section loaded.
bool ScenarioScript::SaveState(std::ostream& out) const
{
    for (size_t i = 0; i < globals.size(); ++i)
    {
        const ScriptValue& value = globals[i];
        // The declared type picks the format, so Load knows how many bytes to expect. A global of
        // another type writes nothing.
        switch (globalTypes[i])
        {
        case ScriptValue::kInt: binio::WriteI32(out, value.intValue); break;
        case ScriptValue::kFloat: binio::WriteF32(out, value.floatValue); break;
        case ScriptValue::kString:
        {
            const std::string* text = value.stringValue ? &*value.stringValue : nullptr;
            binio::WriteU32(out, text ? static_cast<uint32_t>(text->size()) : 0);
            if (text)
                out.write(text->data(), static_cast<std::streamsize>(text->size()));
            break;
        }
        default: break;
        }
    }
    binio::WriteU32(out, static_cast<uint32_t>(timers.size()));
    for (const ScriptTimer& timer : timers)
    {
        binio::WriteI32(out, timer.id);
        binio::WriteI32(out, timer.delayMs);
        binio::WriteF32(out, timer.due);
    }
    binio::WriteI32(out, lastTimerId);
    binio::WriteF32(out, periodicAccumulator);
    binio::WriteF32(out, scriptTime);
    binio::WriteU32(out, static_cast<uint32_t>(objectives.size()));
    for (const auto& [id, text] : objectives)
    {
        binio::WriteI32(out, id);
        binio::WriteU32(out, static_cast<uint32_t>(text.size()));
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    // A stream error stays set once it occurs, so one test at the end covers all the writes above.
    return out.good();
}

// Mirrors SaveState field by field and needs the globals already laid out by ReadFromKst. On
// failure the script keeps its present state, though the stream has been read part of the way.
bool ScenarioScript::Load(std::istream& in)
{
    // Everything is read aside first: a short state changes nothing.
    std::vector<ScriptValue> loadedGlobals(globals.size());
    std::list<ScriptTimer> loadedTimers;
    std::map<int32_t, std::string> loadedObjectives;
    int32_t loadedLastTimerId = -1;
    float loadedAccumulator = 0.0f;
    float loadedTime = 0.0f;

    bool ok = [&]
    {
        for (size_t i = 0; i < globals.size(); ++i)
        {
            ScriptValue& value = loadedGlobals[i];
            switch (globalTypes[i])
            {
            case ScriptValue::kInt:
            {
                int32_t number = 0;
                if (!binio::ReadI32(in, number))
                    return false;
                value.SetInt(number);
                break;
            }
            case ScriptValue::kFloat:
            {
                float number = 0.0f;
                if (!binio::ReadF32(in, number))
                    return false;
                value.SetFloat(number);
                break;
            }
            case ScriptValue::kString:
            {
                uint32_t length = 0;
                std::string text;
                if (!binio::ReadU32(in, length) || !ReadText(in, length, text))
                    return false;
                value.SetString(std::move(text));
                break;
            }
            // Nothing was saved for such a global, so its present value is carried over; otherwise
            // the swap below would reset it.
            default: value = globals[i]; break;
            }
        }
        uint32_t timerCount = 0;
        if (!binio::ReadU32(in, timerCount))
            return false;
        for (uint32_t i = 0; i < timerCount; ++i)
        {
            ScriptTimer timer;
            if (!binio::ReadI32(in, timer.id) || !binio::ReadI32(in, timer.delayMs) ||
                !binio::ReadF32(in, timer.due))
                return false;
            loadedTimers.push_back(timer);
        }
        if (!binio::ReadI32(in, loadedLastTimerId) || !binio::ReadF32(in, loadedAccumulator) ||
            !binio::ReadF32(in, loadedTime))
            return false;
        uint32_t objectiveCount = 0;
        if (!binio::ReadU32(in, objectiveCount))
            return false;
        for (uint32_t i = 0; i < objectiveCount; ++i)
        {
            int32_t id = 0;
            uint32_t length = 0;
            std::string text;
            if (!binio::ReadI32(in, id) || !binio::ReadU32(in, length) || !ReadText(in, length, text))
                return false;
            // If an id occurs twice, the later text replaces the earlier one.
            loadedObjectives[id] = std::move(text);
        }
        return true;
    }();

    if (!ok)
    {
        LogLine("ScenarioScript: the saved script state is short");
        return false;
    }
    // From here on nothing can fail, so the whole state changes together.
    globals = std::move(loadedGlobals);
    timers = std::move(loadedTimers);
    lastTimerId = loadedLastTimerId;
    periodicAccumulator = loadedAccumulator;
    scriptTime = loadedTime;
    objectives = std::move(loadedObjectives);
    // The last id is not saved; new objectives go after the largest loaded one.
    lastObjectiveId = objectives.empty() ? 0 : std::max(objectives.rbegin()->first, 0);
    return true;
}
