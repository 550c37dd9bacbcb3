// Writes the script section of a scenario file: the global types, then the groups of handler
// functions with their locals and instructions. Fixtures give the counts explicitly to build damaged
// sections.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools
{
struct ScriptInstructionSpec
{
    uint32_t opcode = 0;
    int32_t operand = 0;
    float floatOperand = 0.0f;
    std::string text;
};

// Instructions by their operand's kind.
ScriptInstructionSpec ScriptOp(uint32_t opcode, int32_t operand = 0);
ScriptInstructionSpec ScriptPushFloat(float value);
ScriptInstructionSpec ScriptPushString(std::string text);

struct ScriptFunctionSpec
{
    uint32_t kind = 0;  // event kind 0..7
    std::vector<uint32_t> localTypes;
    std::vector<ScriptInstructionSpec> code;
};

struct ScriptSectionSpec
{
    std::vector<uint32_t> globalTypes;
    std::vector<std::vector<ScriptFunctionSpec>> groups;
    // The function count the section states; by default the sum of the groups' functions.
    std::optional<int32_t> functionCount;
};

// The opcodes whose operand is an i32 (2 has an f32, 3 a length and text, the rest none).
bool ScriptOperandIsInt(uint32_t opcode);

std::string ScriptSectionBytes(const ScriptSectionSpec& section);
}  // namespace tools
