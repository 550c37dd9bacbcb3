/*
 * Turns a section spec into bytes in one forward pass. The builders set an opcode and the one
 * operand field that goes with it; the writer later picks the field from the opcode alone. An
 * operand left in another field is therefore not written: ScriptOp(2, 5) comes out with the float
 * 0.
 */
#include "tools/writers/ScriptSectionWriter.h"

#include "core/ByteOrder.h"

namespace tools
{
namespace
{
constexpr uint32_t kPushFloat = 2;
constexpr uint32_t kPushString = 3;
}  // namespace

ScriptInstructionSpec ScriptOp(uint32_t opcode, int32_t operand)
{
    ScriptInstructionSpec instruction;
    instruction.opcode = opcode;
    instruction.operand = operand;
    return instruction;
}

ScriptInstructionSpec ScriptPushFloat(float value)
{
    ScriptInstructionSpec instruction;
    instruction.opcode = kPushFloat;
    instruction.floatOperand = value;
    return instruction;
}

ScriptInstructionSpec ScriptPushString(std::string text)
{
    ScriptInstructionSpec instruction;
    instruction.opcode = kPushString;
    instruction.text = std::move(text);
    return instruction;
}

bool ScriptOperandIsInt(uint32_t opcode)
{
    switch (opcode)
    {
    case 1:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 11:
    case 12:
    case 13:
    case 18:
    case 19:
    case 20:
    case 21: return true;
    default: return false;
    }
}

std::string ScriptSectionBytes(const ScriptSectionSpec& section)
{
    std::string out;
    AppendI32(out, static_cast<int32_t>(section.globalTypes.size()));
    for (uint32_t type : section.globalTypes)
        AppendU32(out, type);
    // Summed ahead of the main loop because the total precedes the groups in the output; groups of
    // 3 and 1 functions give 4.
    int32_t functionCount = 0;
    for (const auto& group : section.groups)
        functionCount += static_cast<int32_t>(group.size());
    AppendI32(out, static_cast<int32_t>(section.groups.size()));
    // A stated count replaces the sum in this word only; the sizes written for each group still
    // come from the vectors.
    AppendI32(out, section.functionCount.value_or(functionCount));
    for (const auto& group : section.groups)
    {
        AppendU32(out, static_cast<uint32_t>(group.size()));
        for (const ScriptFunctionSpec& function : group)
        {
            AppendU32(out, function.kind);
            AppendI32(out, static_cast<int32_t>(function.localTypes.size()));
            for (uint32_t type : function.localTypes)
                AppendU32(out, type);
            AppendI32(out, static_cast<int32_t>(function.code.size()));
            for (const ScriptInstructionSpec& instruction : function.code)
            {
                AppendU32(out, instruction.opcode);
                // An opcode that matches no branch is written as its word alone, so opcode 10
                // takes 4 bytes and opcode 1 takes 8.
                if (ScriptOperandIsInt(instruction.opcode))
                    AppendI32(out, instruction.operand);
                else if (instruction.opcode == kPushFloat)
                    AppendF32(out, instruction.floatOperand);
                else if (instruction.opcode == kPushString)
                {
                    // The length counts the text's bytes, and neither terminator nor padding
                    // follows: "AAA" takes 4 + 4 + 3 = 11 bytes with its opcode.
                    AppendU32(out, static_cast<uint32_t>(instruction.text.size()));
                    out += instruction.text;
                }
            }
        }
    }
    return out;
}
}  // namespace tools
