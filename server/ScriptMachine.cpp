// The stack machine that runs one handler from start to end.
#include <cmath>
#include <cstdint>

#include "core/Debugger.h"
#include "server/ScenarioScript.h"

namespace
{
// Integer arithmetic needs two ints. One float operand moves the whole operation to floats, so 7 /
// 2 gives 3 while 7 / 2.0 gives 3.5.
bool BothInt(const ScriptValue& a, const ScriptValue& b)
{
    return a.type == ScriptValue::kInt && b.type == ScriptValue::kInt;
}

bool BothString(const ScriptValue& a, const ScriptValue& b)
{
    return a.type == ScriptValue::kString && b.type == ScriptValue::kString;
}

// A string value may have no text yet, as a string global has before its first store. The static
// empty string gives such a value a reference that stays valid after the return.
const std::string& TextOf(const ScriptValue& value)
{
    static const std::string empty;
    return value.stringValue ? *value.stringValue : empty;
}

// 32-bit two's complement arithmetic without signed overflow.
int32_t Wrap(int64_t value)
{
    // Going through unsigned keeps the low 32 bits: 2147483647 + 1 arrives as 2147483648 and
    // leaves as -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}
}  // namespace

ScriptValue ScenarioScript::Pop()
{
    // An empty stack yields a default value instead of failing, so a handler that pops too much
    // carries on.
    if (stack.empty())
        return ScriptValue{};
    ScriptValue value = std::move(stack.back());
    stack.pop_back();
    return value;
}

// Null means the index lies outside the fixed array of locals. Execute reads a null as a default
// value and drops a store to it.
ScriptValue* ScenarioScript::Local(int32_t index)
{
    if (index < 0 || index >= kLocalCount)
        return nullptr;
    return &locals[static_cast<size_t>(index)];
}

// The limit here is the number of globals the script section declared, not a constant. The pointer
// goes straight into the vector and holds only while globals is not resized or replaced.
ScriptValue* ScenarioScript::Global(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= globals.size())
        return nullptr;
    return &globals[static_cast<size_t>(index)];
}

void ScenarioScript::ApplyOperator(uint32_t opcode)
{
    // The right operand was pushed last and comes off first: after pushing 7 and 2, a is 7, b is 2
    // and subtraction gives 5. Both are popped before the switch, so kOpAnd and kOpOr have no
    // short circuit.
    const ScriptValue b = Pop();
    const ScriptValue a = Pop();
    ScriptValue r;
    const bool ints = BothInt(a, b);
    const float fa = a.AsFloat();
    const float fb = b.AsFloat();
    switch (opcode)
    {
    case kOpAdd: ints ? r.SetInt(Wrap(int64_t{a.intValue} + b.intValue)) : r.SetFloat(fa + fb); break;
    case kOpSubtract: ints ? r.SetInt(Wrap(int64_t{a.intValue} - b.intValue)) : r.SetFloat(fa - fb); break;
    case kOpMultiply: ints ? r.SetInt(Wrap(int64_t{a.intValue} * b.intValue)) : r.SetFloat(fa * fb); break;
    case kOpDivide:
        if (ints)
        {
            // With a zero divisor r stays a default value, because integer division by zero is
            // undefined in C++. The 64-bit quotient covers -2147483648 / -1, which gives
            // 2147483648 and wraps to -2147483648.
            if (b.intValue != 0)
                r.SetInt(Wrap(int64_t{a.intValue} / b.intValue));
        }
        else
            r.SetFloat(fa / fb);
        break;
    case kOpAnd: r.SetInt(a.IsTrue() && b.IsTrue() ? 1 : 0); break;
    case kOpOr: r.SetInt(a.IsTrue() || b.IsTrue() ? 1 : 0); break;
    // Two strings compare by text. A mixed pair compares as floats, where AsFloat turns a string
    // or untyped value into 0. Floats less than 0.001 apart are equal, so 1.0 matches 1.0004.
    case kOpEqual:
        if (ints)
            r.SetInt(a.intValue == b.intValue);
        else if (BothString(a, b))
            r.SetInt(TextOf(a) == TextOf(b));
        else
            r.SetInt(std::fabs(fa - fb) < 0.001f);
        break;
    case kOpNotEqual:
        if (ints)
            r.SetInt(a.intValue != b.intValue);
        else if (BothString(a, b))
            r.SetInt(TextOf(a) != TextOf(b));
        else
            r.SetInt(std::fabs(fa - fb) > 0.001f);
        break;
    case kOpLess: r.SetInt(ints ? a.intValue < b.intValue : fa < fb); break;
    case kOpGreater: r.SetInt(ints ? a.intValue > b.intValue : fa > fb); break;
    case kOpLessEqual: r.SetInt(ints ? a.intValue <= b.intValue : fa <= fb); break;
    case kOpGreaterEqual: r.SetInt(ints ? a.intValue >= b.intValue : fa >= fb); break;
    default: break;
    }
    // One result is pushed whatever the opcode, so two operands are replaced by one value.
    stack.push_back(std::move(r));
}

void ScenarioScript::Execute(const ScriptProcess& process)
{
    if (process.function >= functions.size())
        return;
    const ScriptFunction& function = functions[process.function];
    // The unchecked index relies on ReadFunction, which refuses a function with more than
    // kLocalCount locals.
    for (size_t i = 0; i < function.localTypes.size(); ++i)
        locals[i].type = function.localTypes[i];
    const int32_t parameters = ScriptEventParameterCount(functionKinds[process.function]);
    // Arguments land in the first locals after the types are set, and SetInt makes such a local an
    // int. An absent argument leaves its local alone. The array has two entries, so an event kind
    // may have at most two parameters.
    const int32_t* arguments[2] = {process.argument0.get(), process.argument1.get()};
    for (int32_t p = 0; p < parameters; ++p)
        if (arguments[p])
            locals[static_cast<size_t>(p)].SetInt(*arguments[p]);

    const int64_t count = static_cast<int64_t>(function.code.size());
    int64_t pc = 0;
    int64_t steps = 0;
    // Running past the last instruction is the normal end, and a jump to a negative or too large
    // target ends the handler the same way.
    while (pc >= 0 && pc < count)
    {
        // Stops a handler that loops without end. The counter rises before the test, so
        // kMaxStepsPerProcess instructions run and the next one is refused.
        if (++steps > kMaxStepsPerProcess)
        {
            LogLine("ScenarioScript: function ", process.function, " stopped after ", kMaxStepsPerProcess,
                    " steps");
            break;
        }
        const ScriptInstruction& instruction = function.code[static_cast<size_t>(pc)];
        const int32_t operand = instruction.operand;
        int64_t next = pc + 1;
        switch (instruction.opcode)
        {
        case kOpPushInt:
        {
            ScriptValue value;
            value.SetInt(operand);
            stack.push_back(std::move(value));
            break;
        }
        case kOpPushFloat:
        {
            ScriptValue value;
            value.SetFloat(instruction.floatOperand);
            stack.push_back(std::move(value));
            break;
        }
        case kOpPushString:
        {
            ScriptValue value;
            value.SetString(instruction.text ? *instruction.text : std::string());
            stack.push_back(std::move(value));
            break;
        }
        case kOpPushLocal:
        case kOpPushGlobal:
        {
            const ScriptValue* source = instruction.opcode == kOpPushLocal ? Local(operand) : Global(operand);
            stack.push_back(source ? *source : ScriptValue{});
            break;
        }
        case kOpPushLocalIndexed:
        case kOpPushLocalIndexedKeep:
        case kOpPushGlobalIndexed:
        case kOpPushGlobalIndexedKeep:
        {
            // The keep forms leave the index under the fetched value, so an indexed store can use
            // it again. For a compound assignment the stack goes from [3] to [3, old], then [3,
            // new], and the store takes both.
            const bool keep = instruction.opcode == kOpPushLocalIndexedKeep ||
                              instruction.opcode == kOpPushGlobalIndexedKeep;
            int32_t index = 0;
            if (keep)
                index = stack.empty() ? 0 : stack.back().intValue;
            else
                index = Pop().intValue;
            // The operand is the array's first slot: operand 10 with index 3 reads slot 13. A sum
            // outside the range is caught by Local or Global.
            const int32_t slot = Wrap(int64_t{operand} + index);
            const bool local =
                instruction.opcode == kOpPushLocalIndexed || instruction.opcode == kOpPushLocalIndexedKeep;
            const ScriptValue* source = local ? Local(slot) : Global(slot);
            stack.push_back(source ? *source : ScriptValue{});
            break;
        }
        case kOpPop: Pop(); break;
        case kOpJump: next = operand; break;
        case kOpJumpIfFalse:
            if (!Pop().IsTrue())
                next = operand;
            break;
        case kOpCallBuiltin: CallBuiltin(operand); break;
        case kOpStoreLocal:
        case kOpStoreGlobal:
        {
            // The value stays on the stack after the store, so an assignment can itself be used as
            // a value; a kOpPop discards it.
            ScriptValue* target = instruction.opcode == kOpStoreLocal ? Local(operand) : Global(operand);
            if (target && !stack.empty())
                *target = stack.back();
            break;
        }
        case kOpStoreLocalIndexed:
        case kOpStoreGlobalIndexed:
        {
            // The value lies above the index, so it must be popped first. It is pushed back
            // afterwards to match the plain stores.
            ScriptValue value = Pop();
            const int32_t slot = Wrap(int64_t{operand} + Pop().intValue);
            ScriptValue* target = instruction.opcode == kOpStoreLocalIndexed ? Local(slot) : Global(slot);
            if (target)
                *target = value;
            stack.push_back(std::move(value));
            break;
        }
        case kOpNot:
        {
            ScriptValue value;
            value.SetInt(Pop().IsTrue() ? 0 : 1);
            stack.push_back(std::move(value));
            break;
        }
        case kOpAdd:
        case kOpSubtract:
        case kOpMultiply:
        case kOpDivide:
        case kOpAnd:
        case kOpOr:
        case kOpEqual:
        case kOpNotEqual:
        case kOpLess:
        case kOpGreater:
        case kOpLessEqual:
        case kOpGreaterEqual: ApplyOperator(instruction.opcode); break;
        default: break;
        }
        pc = next;
    }
    // Whatever the handler left behind is dropped, also after the step limit, so the next handler
    // starts with an empty stack.
    stack.clear();
}
