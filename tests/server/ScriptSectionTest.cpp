/*
 * Checks how a script is read from the bytes of a scenario section, how its running state is saved
 * and loaded, and how timers and values behave without a server or world. Sections are described
 * as specs, turned into bytes by the section writer and parsed by ReadFromKst; the failure cases
 * change the spec or the bytes in between. Loading a state needs a script that has already read
 * the same section, since the state fills in that script's globals.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/ByteOrder.h"
#include "server/ScenarioScript.h"
#include "tools/writers/ScriptSectionWriter.h"

namespace
{
using tools::ScriptFunctionSpec;
using tools::ScriptOp;
using tools::ScriptPushFloat;
using tools::ScriptPushString;
using tools::ScriptSectionSpec;

// Two groups: the scenario's handlers (start, periodic, a second start that replaces the first) and
// a thing's group; globals of every type.
ScriptSectionSpec SampleSection()
{
    // Functions are numbered across groups in the order listed: start 0, periodic 1, laterStart 2
    // and damaged 3. The tests below expect these numbers.
    ScriptSectionSpec section;
    // The reader has no type 9 and is expected to turn it into an untyped global instead of
    // refusing the section.
    section.globalTypes = {ScriptValue::kInt, ScriptValue::kFloat, ScriptValue::kString, 9};
    ScriptFunctionSpec start{
        kScriptEventStart, {ScriptValue::kInt}, {ScriptOp(kOpPushInt, 7), ScriptOp(kOpStoreGlobal, 0)}};
    ScriptFunctionSpec periodic{
        kScriptEventPeriodic,
        {ScriptValue::kInt, ScriptValue::kInt},
        {ScriptPushFloat(2.5f), ScriptPushString("hello"), ScriptOp(kOpPop), ScriptOp(kOpPop)}};
    ScriptFunctionSpec laterStart{kScriptEventStart, {}, {}};
    ScriptFunctionSpec damaged{
        kScriptEventDamaged, {ScriptValue::kInt, ScriptValue::kInt}, {ScriptOp(kOpNot)}};
    section.groups = {{start, periodic, laterStart}, {damaged}};
    return section;
}

// For tests that do not care where the stream stands afterwards; the first test keeps its own
// stream because it does.
bool Read(ScenarioScript& script, const std::string& bytes, int32_t group)
{
    std::istringstream in(bytes);
    return script.ReadFromKst(in, group);
}

TEST(ScriptSection, ReadsGlobalsFunctionsAndTheScenarioGroupsHandlers)
{
    ScenarioScript script;
    const std::string bytes = tools::ScriptSectionBytes(SampleSection()) + "tail";
    std::istringstream in(bytes);
    ASSERT_TRUE(script.ReadFromKst(in, 0));

    ASSERT_EQ(script.GetGlobalCount(), 4);
    EXPECT_EQ(script.GetGlobal(0).type, ScriptValue::kInt);
    EXPECT_EQ(script.GetGlobal(1).type, ScriptValue::kFloat);
    EXPECT_EQ(script.GetGlobal(2).type, ScriptValue::kString);
    // A string global starts without any text, which is not the same as holding an empty string.
    EXPECT_FALSE(script.GetGlobal(2).stringValue.has_value());
    EXPECT_EQ(script.GetGlobal(3).type, ScriptValue::kUntyped);

    ASSERT_EQ(script.GetFunctionCount(), 4);
    EXPECT_EQ(script.GetFunctionKind(3), kScriptEventDamaged);
    EXPECT_EQ(script.GetEventHandler(kScriptEventStart), 2);  // the later start handler wins
    EXPECT_EQ(script.GetEventHandler(kScriptEventPeriodic), 1);
    EXPECT_EQ(script.GetEventHandler(kScriptEventDamaged), -1);  // another group's

    // The reader stops exactly at the section's end.
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "tail");
}

// The group passed to the reader decides only whose handlers enter the event table. Group 1 gives
// function 3 for damage and no start handler. Groups -1 and 5 do not exist, so the table stays at
// -1 throughout, yet the section still reads successfully.
TEST(ScriptSection, TheScenarioGroupDecidesTheEventTable)
{
    struct Case
    {
        int32_t group;
        int32_t damagedHandler;
        int32_t startHandler;
    };
    for (const Case& c : {Case{1, 3, -1}, Case{-1, -1, -1}, Case{5, -1, -1}})
    {
        ScenarioScript script;
        ASSERT_TRUE(Read(script, tools::ScriptSectionBytes(SampleSection()), c.group)) << c.group;
        EXPECT_EQ(script.GetEventHandler(kScriptEventDamaged), c.damagedHandler) << c.group;
        EXPECT_EQ(script.GetEventHandler(kScriptEventStart), c.startHandler) << c.group;
    }
}

// A refused section must not leave half a script behind. Several cases fail only after the globals
// and some functions have been read, so the reader has to discard what it already took in.
TEST(ScriptSection, DamagedSectionsAreRefusedAndLeaveAnEmptyScript)
{
    const std::string good = tools::ScriptSectionBytes(SampleSection());

    ScriptSectionSpec tooFew = SampleSection();
    // The spec can state a function count that differs from its groups. The groups hold 4
    // functions, so 3 is too few and 9 too many.
    tooFew.functionCount = 3;
    ScriptSectionSpec tooMany = SampleSection();
    tooMany.functionCount = 9;
    ScriptSectionSpec badKind = SampleSection();
    badKind.groups[1][0].kind = 8;
    ScriptSectionSpec tooManyLocals = SampleSection();
    // One local more than the machine holds, which tests the limit exactly.
    tooManyLocals.groups[0][0].localTypes.assign(ScenarioScript::kLocalCount + 1, ScriptValue::kInt);

    std::string negativeGlobals;
    AppendI32(negativeGlobals, -1);
    std::string hugeText = tools::ScriptSectionBytes(SampleSection());
    // The "hello" string's length field, made to claim far more than the stream holds.
    const size_t at = hugeText.find("hello") - 4;
    StoreU32(hugeText, at, 0x7FFFFFFF);

    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"cut in the globals", good.substr(0, 10)},
        {"cut in a function", good.substr(0, good.size() - 3)},
        {"groups hold more functions than counted", tools::ScriptSectionBytes(tooFew)},
        {"groups hold fewer functions than counted", tools::ScriptSectionBytes(tooMany)},
        {"event kind out of range", tools::ScriptSectionBytes(badKind)},
        {"more locals than the machine has", tools::ScriptSectionBytes(tooManyLocals)},
        {"negative global count", negativeGlobals},
        {"text longer than the stream", hugeText},
    };
    for (const auto& c : cases)
    {
        ScenarioScript script;
        EXPECT_FALSE(Read(script, c.bytes, 0)) << c.name;
        EXPECT_EQ(script.GetFunctionCount(), 0) << c.name;
        EXPECT_EQ(script.GetGlobalCount(), 0) << c.name;
        EXPECT_EQ(script.GetEventHandler(kScriptEventStart), -1) << c.name;
    }
}

// A section with no globals and no groups is accepted even though group 0 is asked for, and the
// closing text then has its default.
TEST(ScriptSection, AnEmptySectionIsAValidScript)
{
    ScenarioScript script;
    EXPECT_TRUE(Read(script, tools::ScriptSectionBytes({}), 0));
    EXPECT_EQ(script.GetFunctionCount(), 0);
    EXPECT_STREQ(script.GetEndText(), "Game Over");
}

// The state must bring back values, timers and objectives, together with the counters behind their
// numbering, so that a loaded game carries on where the saved one stopped.
TEST(ScriptState, SavedStateLoadsBackIntoTheSameScenario)
{
    ScenarioScript saved;
    ASSERT_TRUE(Read(saved, tools::ScriptSectionBytes(SampleSection()), 0));
    saved.GetGlobal(0).SetInt(-42);
    saved.GetGlobal(1).SetFloat(2.25f);
    saved.GetGlobal(2).SetString("wave two");
    saved.GetGlobal(3).SetInt(5);  // untyped in the scenario: not saved
    saved.StartTimer(5000);
    saved.StartTimer(1000);
    saved.StartTimer(5000);
    // Timers 1 and 2 remain. No time has passed, so they are due at 1.0 s and 5.0 s. The last id
    // must load as 2, or a later timer could reuse an id.
    saved.StopTimer(0);
    saved.AddObjective("Find the fountain");
    saved.AddObjective("Hold the hill");
    saved.RemoveObjective(1);
    saved.AddObjective("Survive");

    std::ostringstream out;
    ASSERT_TRUE(saved.SaveState(out));

    ScenarioScript loaded;
    // The section comes first because it supplies the globals and their types. Global 3 therefore
    // stays untyped after loading, although the saved script had put an int in it.
    ASSERT_TRUE(Read(loaded, tools::ScriptSectionBytes(SampleSection()), 0));
    std::istringstream in(out.str());
    ASSERT_TRUE(loaded.Load(in));
    // Load must consume the whole state and nothing beyond it, so that data following it in a
    // stream would be read from the right place.
    EXPECT_EQ(in.peek(), EOF);

    EXPECT_EQ(loaded.GetGlobal(0).intValue, -42);
    EXPECT_EQ(loaded.GetGlobal(1).floatValue, 2.25f);
    EXPECT_EQ(loaded.GetGlobal(2).stringValue, "wave two");
    EXPECT_EQ(loaded.GetGlobal(3).type, ScriptValue::kUntyped);
    ASSERT_EQ(loaded.GetTimers().size(), 2u);
    EXPECT_EQ(loaded.GetTimers().front().id, 1);
    EXPECT_EQ(loaded.GetTimers().front().delayMs, 1000);
    EXPECT_EQ(loaded.GetTimers().back().id, 2);
    EXPECT_EQ(loaded.GetTimers().back().due, 5.0f);
    EXPECT_EQ(loaded.GetLastTimerId(), 2);
    uint8_t changed = 0;
    const auto& objectives = loaded.GetObjectives(changed);
    EXPECT_EQ(objectives, (std::map<int32_t, std::string>{{2, "Hold the hill"}, {3, "Survive"}}));

    // A second save of the loaded script gives the same bytes.
    std::ostringstream again;
    ASSERT_TRUE(loaded.SaveState(again));
    // Comparing the bytes also covers saved fields that are not checked one by one above.
    EXPECT_EQ(again.str(), out.str());

    // The script's next objective follows the loaded ones instead of replacing one of them.
    EXPECT_EQ(loaded.AddObjective("Escape"), 4);
    EXPECT_EQ(loaded.GetObjectives(changed).size(), 3u);
}

// Load must change the script only once everything has been read. The cut one byte before the end
// shows this best: nearly the whole state has arrived, and still none of it may be applied.
TEST(ScriptState, AShortStateIsRefusedAndChangesNothing)
{
    ScenarioScript saved;
    ASSERT_TRUE(Read(saved, tools::ScriptSectionBytes(SampleSection()), 0));
    saved.GetGlobal(2).SetString("a long enough text");
    saved.AddObjective("Objective");
    std::ostringstream out;
    ASSERT_TRUE(saved.SaveState(out));
    const std::string bytes = out.str();

    for (size_t cut : {size_t{0}, size_t{3}, size_t{12}, bytes.size() - 1})
    {
        ScenarioScript loaded;
        ASSERT_TRUE(Read(loaded, tools::ScriptSectionBytes(SampleSection()), 0));
        // The saved script never set global 0, so a partly applied load would show up as a lost
        // 11.
        loaded.GetGlobal(0).SetInt(11);
        std::istringstream in(bytes.substr(0, cut));
        EXPECT_FALSE(loaded.Load(in)) << cut;
        EXPECT_EQ(loaded.GetGlobal(0).intValue, 11) << cut;
        uint8_t changed = 0;
        EXPECT_TRUE(loaded.GetObjectives(changed).empty()) << cut;
    }
}

// The list is kept sorted by due time, and a new timer goes behind those due at the same moment.
// It grows as 0, then 1 0, then 1 0 2, then 1 3 0 2.
TEST(ScriptTimers, EqualDueTimesKeepTheirOrderAndIdsCountFromZero)
{
    ScenarioScript script;
    EXPECT_EQ(script.StartTimer(2000), 0);
    EXPECT_EQ(script.StartTimer(1000), 1);
    EXPECT_EQ(script.StartTimer(2000), 2);
    EXPECT_EQ(script.StartTimer(1000), 3);
    std::vector<int32_t> order;
    for (const ScriptTimer& timer : script.GetTimers())
        order.push_back(timer.id);
    EXPECT_EQ(order, (std::vector<int32_t>{1, 3, 0, 2}));
    script.StopTimer(3);
    // Stopping an id that is not in the list does nothing, so only timer 3 is gone and three
    // remain.
    script.StopTimer(99);
    EXPECT_EQ(script.GetTimers().size(), 3u);
}

// A float is true from a magnitude of 0.001 upwards, so 0.0009 is false and -0.001 is true. A
// string is true when it has any characters, but its float view is 0.0 whatever they are, so "7"
// does not become 7.
TEST(ScriptValueTest, TruthAndFloatViewFollowTheType)
{
    struct Case
    {
        ScriptValue value;
        bool truth;
        float asFloat;
    };
    auto make = [](auto set)
    {
        ScriptValue v;
        set(v);
        return v;
    };
    const Case cases[] = {
        {make([](ScriptValue& v) { v.SetInt(0); }), false, 0.0f},
        {make([](ScriptValue& v) { v.SetInt(-3); }), true, -3.0f},
        {make([](ScriptValue& v) { v.SetFloat(0.0009f); }), false, 0.0009f},
        {make([](ScriptValue& v) { v.SetFloat(-0.001f); }), true, -0.001f},
        {make([](ScriptValue& v) { v.SetString(""); }), false, 0.0f},
        {make([](ScriptValue& v) { v.SetString("7"); }), true, 0.0f},
        {make([](ScriptValue& v) { v.SetString(nullptr); }), false, 0.0f},
        {ScriptValue{}, false, 0.0f},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(cases[i].value.IsTrue(), cases[i].truth) << i;
        EXPECT_EQ(cases[i].value.AsFloat(), cases[i].asFloat) << i;
    }
    ScriptValue v;
    v.SetString("text");
    // Setting an int must also drop the old text; otherwise the value would go on holding a string
    // its type no longer mentions.
    v.SetInt(4);
    EXPECT_FALSE(v.stringValue.has_value());
}
}  // namespace
