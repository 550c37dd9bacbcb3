/*
 * Each setter writes the type tag and clears the fields that do not belong to it, so no old number
 * or text survives a change of type. The readers go by the tag alone.
 */
#include <utility>

#include "server/ScenarioScript.h"

void ScriptValue::SetInt(int32_t value)
{
    type = kInt;
    intValue = value;
    floatValue = 0.0f;
    stringValue.reset();
}

void ScriptValue::SetFloat(float value)
{
    type = kFloat;
    intValue = 0;
    floatValue = value;
    stringValue.reset();
}

void ScriptValue::SetString(const char* text)
{
    SetString(std::string(text ? text : ""));
}

void ScriptValue::SetString(std::string text)
{
    type = kString;
    intValue = 0;
    floatValue = 0.0f;
    stringValue = std::move(text);
}

void ScriptValue::SetUntyped()
{
    type = kUntyped;
    intValue = 0;
    floatValue = 0.0f;
    stringValue.reset();
}

float ScriptValue::AsFloat() const
{
    if (type == kInt)
        return static_cast<float>(intValue);
    if (type == kFloat)
        return floatValue;
    return 0.0f;
}

bool ScriptValue::IsTrue() const
{
    switch (type)
    {
    case kInt: return intValue != 0;
    // The same 0.001 margin as in the script's equality test: 0.0005 is false, and so is -0.0005.
    case kFloat: return floatValue >= 0.001f || floatValue <= -0.001f;
    case kString: return stringValue && !stringValue->empty();
    default: return false;
    }
}
