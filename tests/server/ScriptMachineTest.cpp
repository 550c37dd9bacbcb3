/*
 * Runs small instruction lists through the script machine and checks what they leave in the
 * script's globals, the world and the server. A test builds function specs, Bind writes them into
 * a section and starts a new server over the fixture's world, handlers are queued, and Run
 * executes them with the given number of seconds as elapsed time. Evaluate shortens that path to a
 * single expression whose result lands in global 0. The tests share gServer and TestServerContext,
 * which live outside the fixture, so settings and the server pointer have to be put in place and
 * cleared around each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/ServerFacade.h"
#include "tests/server/ServerFixtures.h"
#include "world/MarkerPlaces.h"
#include "world/VObject.h"

namespace
{
using namespace servertest;
using tools::ScriptFunctionSpec;
using tools::ScriptInstructionSpec;
using tools::ScriptOp;
using tools::ScriptPushFloat;
using tools::ScriptPushString;
using tools::ScriptSectionSpec;

ScriptInstructionSpec Int(int32_t value)
{
    return ScriptOp(kOpPushInt, value);
}

ScriptInstructionSpec Call(int32_t builtin)
{
    return ScriptOp(kOpCallBuiltin, builtin);
}

// Global g += 1.
std::vector<ScriptInstructionSpec> Count(int32_t global)
{
    // A store leaves its value on the stack, as the spawn test relies on when it stores an id and
    // then calls a built-in on it. Here the leftover does not matter, because the function ends.
    return {ScriptOp(kOpPushGlobal, global), Int(1), ScriptOp(kOpAdd), ScriptOp(kOpStoreGlobal, global)};
}

// A script over a world with a deciding server bound to it.
class ScriptMachineTest : public ::testing::Test
{
protected:
    ScriptMachineTest()
    {
        // The members are already constructed when this body runs, so mGuard exists before the
        // shared settings are changed.
        testsupport::TestServerContext().mSetup.mArmies = 4;
        testsupport::TestServerContext().mNoAvatar = 1;
    }

    // Group 0 holds the scenario's handlers; the functions are numbered in order across groups.
    ScenarioScript& Bind(const std::vector<std::vector<ScriptFunctionSpec>>& groups, int32_t globals = 4)
    {
        ScriptSectionSpec section;
        // Every global is declared int, so tests can read intValue straight away and count up from
        // 0.
        section.globalTypes.assign(static_cast<size_t>(globals), ScriptValue::kInt);
        section.groups = groups;
        // The assignment below builds the new server first and destroys the old one afterwards.
        // Clearing gServer beforehand keeps it from pointing at a destroyed server in between.
        gServer = nullptr;
        mServer = std::make_unique<RecordingRealServer>(&mWorld, MakeScript(section));
        gServer = mServer.get();
        EXPECT_TRUE(mServer->Start());
        // The reference belongs to the server just bound. The next Bind destroys that server, so a
        // test must not use an earlier reference after binding again.
        return *mServer->GetScript();
    }

    // One function that runs the code and leaves the top in global 0.
    ScriptValue Evaluate(std::vector<ScriptInstructionSpec> code)
    {
        // The store takes the index just after the given code. A jump to that index therefore
        // lands on it: with three instructions, a jump to 3 still stores the result.
        code.push_back(ScriptOp(kOpStoreGlobal, 0));
        ScenarioScript& script = Bind({{ScriptFunctionSpec{kScriptEventTimer, {}, code}}});
        // Bind declared global 0 as int. Without this, a store that never ran would read as int 0
        // and could pass for a result.
        script.GetGlobal(0).SetUntyped();
        // The arguments are the function's number and the two values for its first locals. Running
        // with 0 seconds executes the queue without moving time forward.
        script.QueueHandler(0, 0, 0);
        script.Run(0.0f);
        return script.GetGlobal(0);
    }

    // This body runs before the members are destroyed, so gServer is already null when mServer
    // goes.
    ~ScriptMachineTest() override { gServer = nullptr; }

    // The order of these members matters, since they are destroyed from the bottom up: the server
    // goes before the world it points to, and the guard goes last.
    GameSettingsGuard mGuard;
    World mWorld;
    std::unique_ptr<RecordingRealServer> mServer;
};

// Puts type and value into one text, so int 1 and float 1 do not compare equal and a failure shows
// both. Floats get six decimals from std::to_string, so 3.5 becomes "float 3.500000", and "(none)"
// tells a string without text from an empty one.
std::string Describe(const ScriptValue& v)
{
    switch (v.type)
    {
    case ScriptValue::kInt: return "int " + std::to_string(v.intValue);
    case ScriptValue::kFloat: return "float " + std::to_string(v.floatValue);
    case ScriptValue::kString: return "string " + v.stringValue.value_or("(none)");
    default: return "untyped";
    }
}

ScriptValue Value(uint32_t type, int32_t i = 0, float f = 0.0f, const char* s = nullptr)
{
    ScriptValue v;
    if (type == ScriptValue::kInt)
        v.SetInt(i);
    else if (type == ScriptValue::kFloat)
        v.SetFloat(f);
    else if (type == ScriptValue::kString)
        v.SetString(s);
    return v;
}

// Two ints give a wrapping int result, while a float, string or untyped operand turns the
// arithmetic into float. Comparisons and logic give int 1 or 0. Only two strings are compared as
// text; against a number a string counts as 0.0, so "abc" == 0 holds and "5" >= 1 does not.
TEST_F(ScriptMachineTest, OperatorsFollowTheirOperandsTypes)
{
    const auto I = [](int32_t i) { return Value(ScriptValue::kInt, i); };
    const auto F = [](float f) { return Value(ScriptValue::kFloat, 0, f); };
    struct Case
    {
        const char* name;
        std::vector<ScriptInstructionSpec> code;
        ScriptValue expected;
    };
    // Floats closer than about 0.001 count as equal, so 1.0 equals 1.0005, and 0.0005 counts as
    // false. Dividing by zero gives an untyped value, which is false in turn, so its negation is
    // int 1. Operands missing from the stack, or read from a local that does not exist, count as
    // 0.0 and make the sum a float: 4 plus local 300 is 4.0.
    const Case cases[] = {
        {"7 / 2", {Int(7), Int(2), ScriptOp(kOpDivide)}, I(3)},
        {"-7 / 2 truncates", {Int(-7), Int(2), ScriptOp(kOpDivide)}, I(-3)},
        {"7.0 / 2", {ScriptPushFloat(7.0f), Int(2), ScriptOp(kOpDivide)}, F(3.5f)},
        {"7 / 0", {Int(7), Int(0), ScriptOp(kOpDivide)}, ScriptValue{}},
        {"min / -1 wraps", {Int(INT32_MIN), Int(-1), ScriptOp(kOpDivide)}, I(INT32_MIN)},
        {"max + 1 wraps", {Int(INT32_MAX), Int(1), ScriptOp(kOpAdd)}, I(INT32_MIN)},
        {"3 - 5", {Int(3), Int(5), ScriptOp(kOpSubtract)}, I(-2)},
        {"string * 2", {ScriptPushString("9"), Int(2), ScriptOp(kOpMultiply)}, F(0.0f)},
        {"abc == abc", {ScriptPushString("abc"), ScriptPushString("abc"), ScriptOp(kOpEqual)}, I(1)},
        {"abc == abd", {ScriptPushString("abc"), ScriptPushString("abd"), ScriptOp(kOpEqual)}, I(0)},
        {"abc == 0", {ScriptPushString("abc"), Int(0), ScriptOp(kOpEqual)}, I(1)},
        {"1.0 == 1.0005", {ScriptPushFloat(1.0f), ScriptPushFloat(1.0005f), ScriptOp(kOpEqual)}, I(1)},
        {"1.0 != 1.0005", {ScriptPushFloat(1.0f), ScriptPushFloat(1.0005f), ScriptOp(kOpNotEqual)}, I(0)},
        {"abc != abd", {ScriptPushString("abc"), ScriptPushString("abd"), ScriptOp(kOpNotEqual)}, I(1)},
        {"2 < 3", {Int(2), Int(3), ScriptOp(kOpLess)}, I(1)},
        {"2.5 > 2", {ScriptPushFloat(2.5f), Int(2), ScriptOp(kOpGreater)}, I(1)},
        {"3 <= 3", {Int(3), Int(3), ScriptOp(kOpLessEqual)}, I(1)},
        {"string >= 1", {ScriptPushString("5"), Int(1), ScriptOp(kOpGreaterEqual)}, I(0)},
        {"1 and 0.0005", {Int(1), ScriptPushFloat(0.0005f), ScriptOp(kOpAnd)}, I(0)},
        {"0 or x", {Int(0), ScriptPushString("x"), ScriptOp(kOpOr)}, I(1)},
        {"not empty string", {ScriptPushString(""), ScriptOp(kOpNot)}, I(1)},
        {"not 7 / 0", {Int(7), Int(0), ScriptOp(kOpDivide), ScriptOp(kOpNot)}, I(1)},
        {"an operator on an empty stack", {ScriptOp(kOpAdd)}, F(0.0f)},
        {"a local outside the machine counts 0.0",
         {Int(4), ScriptOp(kOpPushLocal, 300), ScriptOp(kOpAdd)},
         F(4.0f)},
    };
    // Evaluate binds a new server for each case, so globals written by one case do not reach the
    // next.
    for (const Case& c : cases)
        EXPECT_EQ(Describe(Evaluate(c.code)), Describe(c.expected)) << c.name;
}

// Jump targets are instruction indexes counted from 0 in the function, not offsets from the jump.
// Stores keep their value on the stack, which is why several cases pop before going on.
TEST_F(ScriptMachineTest, JumpsIndexesAndStoresMoveTheRightValues)
{
    struct Case
    {
        const char* name;
        std::vector<ScriptInstructionSpec> code;
        int32_t expected;
    };
    // Indexed instructions add the index on the stack to their operand: index 2 with operand 10 is
    // local 12, and index 2 with operand 1 is global 3. The keeping read leaves the index under
    // the value, so index 1 and the 1 held in global 2 add up to 2. The jump to 1000 also skips
    // the store Evaluate appends, so the 3 stored earlier remains.
    const Case cases[] = {
        {"jump over a push", {Int(1), ScriptOp(kOpJump, 3), Int(2)}, 1},
        {"jump if false taken", {Int(5), Int(0), ScriptOp(kOpJumpIfFalse, 4), Int(6)}, 5},
        {"jump if false not taken", {Int(5), Int(1), ScriptOp(kOpJumpIfFalse, 4), Int(6)}, 6},
        {"store and push a local",
         {Int(41), ScriptOp(kOpStoreLocal, 3), ScriptOp(kOpPop), ScriptOp(kOpPushLocal, 3)},
         41},
        {"indexed local store then read",
         {Int(2), Int(9), ScriptOp(kOpStoreLocalIndexed, 10), ScriptOp(kOpPop), Int(2),
          ScriptOp(kOpPushLocalIndexed, 10)},
         9},
        {"indexed read keeps the index",
         {Int(1), ScriptOp(kOpStoreGlobal, 2), ScriptOp(kOpPop), Int(1),
          ScriptOp(kOpPushGlobalIndexedKeep, 1), ScriptOp(kOpAdd)},
         2},
        {"indexed global store",
         {Int(2), Int(8), ScriptOp(kOpStoreGlobalIndexed, 1), ScriptOp(kOpPushGlobal, 3)},
         8},
        {"a jump past the end ends the function",
         {Int(3), ScriptOp(kOpStoreGlobal, 0), ScriptOp(kOpJump, 1000), Int(4), ScriptOp(kOpStoreGlobal, 0)},
         3},
        {"an unknown built-in leaves the stack", {Int(3), Call(48), Call(-1)}, 3},
    };
    for (const Case& c : cases)
    {
        const ScriptValue result = Evaluate(c.code);
        EXPECT_EQ(Describe(result), "int " + std::to_string(c.expected)) << c.name;
    }
}

// Processes share one set of locals. Starting a function stamps its declared types on them but
// does not clear their values, so a handler can see what an earlier one left behind.
TEST_F(ScriptMachineTest, LocalsKeepTheirValueBetweenProcessesButTakeTheirType)
{
    ScriptFunctionSpec writer{
        kScriptEventTimer, {ScriptValue::kInt, ScriptValue::kInt}, {Int(77), ScriptOp(kOpStoreLocal, 1)}};
    ScriptFunctionSpec reader{kScriptEventTimer,
                              {ScriptValue::kInt, ScriptValue::kFloat},
                              {ScriptOp(kOpPushLocal, 1), ScriptOp(kOpStoreGlobal, 0)}};
    // Both functions sit in group 0 and are numbered 0 and 1 in the order listed; the QueueHandler
    // calls below use these numbers.
    ScenarioScript& script = Bind({{writer, reader}});
    script.QueueHandler(0, 0, 0);
    script.QueueHandler(1, 0, 0);
    script.Run(0.0f);
    const ScriptValue& seen = script.GetGlobal(0);
    EXPECT_EQ(seen.type, ScriptValue::kFloat);
    // The type now says float, yet the int field still holds the writer's 77. Pushing and storing
    // must carry the whole value along, not just the field its type selects.
    EXPECT_EQ(seen.intValue, 77);
}

TEST_F(ScriptMachineTest, HandlersGetTheirEventsArgumentsInTheirFirstLocals)
{
    ScriptFunctionSpec damaged{kScriptEventDamaged,
                               {ScriptValue::kInt, ScriptValue::kInt},
                               {ScriptOp(kOpPushLocal, 0), ScriptOp(kOpStoreGlobal, 0),
                                ScriptOp(kOpPushLocal, 1), ScriptOp(kOpStoreGlobal, 1)}};
    ScenarioScript& script = Bind({{damaged}});
    // The process is built by hand and handed to the server instead of to the script. The script's
    // next Run must still execute it, with argument0 in local 0 and argument1 in local 1.
    auto process = std::make_unique<ScriptProcess>();
    process->function = 0;
    process->argument0 = std::make_unique<int32_t>(1234);
    process->argument1 = std::make_unique<int32_t>(3);
    mServer->QueueProcess(std::move(process));
    script.Run(0.0f);
    EXPECT_EQ(script.GetGlobal(0).intValue, 1234);
    EXPECT_EQ(script.GetGlobal(1).intValue, 3);
}

// A Run fires the timers that have fallen due by its end, earliest first, and those due at the
// same time in the order they were started. A timer started by a handler waits for the next Run
// even with no delay; otherwise a handler restarting a 0 ms timer could keep one Run going
// forever.
TEST_F(ScriptMachineTest, TimersFireInOrderAtTheNextRunAfterTheyFallDue)
{
    // The timer handler appends its id to global 0 as decimal digits and starts a 0 ms timer once.
    ScriptFunctionSpec onTimer{
        kScriptEventTimer,
        {ScriptValue::kInt},
        {ScriptOp(kOpPushGlobal, 0), Int(10), ScriptOp(kOpMultiply), ScriptOp(kOpPushLocal, 0),
         ScriptOp(kOpAdd), ScriptOp(kOpStoreGlobal, 0), ScriptOp(kOpPushLocal, 0), Int(1), ScriptOp(kOpEqual),
         ScriptOp(kOpJumpIfFalse, 13), Int(0), Call(3), ScriptOp(kOpPop)}};
    ScenarioScript& script = Bind({{onTimer}});
    // Starting from 9 makes id 0 visible as a digit; from 0 it would vanish as a leading zero. The
    // digits then grow as 9, 91, 913, 9130, 91302.
    script.GetGlobal(0).SetInt(9);
    script.StartTimer(1000);  // 0
    script.StartTimer(500);   // 1
    script.StartTimer(1000);  // 2
    script.Run(0.4f);
    EXPECT_EQ(script.GetGlobal(0).intValue, 9);
    script.Run(0.2f);  // 1 fires and starts 3 with 0 ms: not in this run
    EXPECT_EQ(script.GetGlobal(0).intValue, 91);
    // Timer 3 is due at 0.6 s, ahead of timers 0 and 2 at 1.0 s, so it is at the front of the
    // list.
    EXPECT_EQ(script.GetTimers().front().id, 3);
    script.Run(0.0f);
    EXPECT_EQ(script.GetGlobal(0).intValue, 913);
    // Time reaches 1.0 s, where timers 0 and 2 are both due; they fire in the order they were
    // started.
    script.Run(0.4f);
    EXPECT_EQ(script.GetGlobal(0).intValue, 91302);
    EXPECT_TRUE(script.GetTimers().empty());
}

// A due timer leaves the list even when there is no function to call for it, so such timers do not
// pile up.
TEST_F(ScriptMachineTest, TimersWithoutAHandlerAreDropped)
{
    ScenarioScript& script = Bind({{}});
    script.StartTimer(10);
    script.Run(1.0f);
    EXPECT_TRUE(script.GetTimers().empty());
}

// A thing's mScriptIndex picks the group whose handlers it uses. The watch list is already filled
// when Bind returns, so things and their indexes are set up before it.
TEST_F(ScriptMachineTest, PeriodicHandlersRunEveryThreeSecondsForTheScenarioAndWatchedThings)
{
    GameThing* watched = AddThing(mWorld, 5, 2);
    watched->mScriptIndex = 1;
    GameThing* other = AddThing(mWorld, 6, 3);
    other->mScriptIndex = 1;
    ScriptFunctionSpec scenario{kScriptEventPeriodic, {}, Count(0)};
    // The thing's handler adds its id into global 1 and its owner into global 2.
    ScriptFunctionSpec thing{kScriptEventPeriodic,
                             {ScriptValue::kInt, ScriptValue::kInt},
                             {ScriptOp(kOpPushGlobal, 1), ScriptOp(kOpPushLocal, 0), ScriptOp(kOpAdd),
                              ScriptOp(kOpStoreGlobal, 1), ScriptOp(kOpPushGlobal, 2),
                              ScriptOp(kOpPushLocal, 1), ScriptOp(kOpAdd), ScriptOp(kOpStoreGlobal, 2)}};
    ScenarioScript& script = Bind({{scenario}, {thing}});
    EXPECT_EQ(script.GetWatched().size(), 2u);

    script.Run(2.0f);
    EXPECT_EQ(script.GetGlobal(0).intValue, 0);
    // The total is now 3.3 s, one period of 3 s and 0.3 s over. Both things run group 1's handler
    // once, adding ids 5 + 6 = 11 and owners 2 + 3 = 5.
    script.Run(1.3f);
    EXPECT_NEAR(script.GetPeriodicAccumulator(), 0.3f, 1e-5f)
        << "the 0.3 s over the period count towards the next";
    EXPECT_EQ(script.GetGlobal(0).intValue, 1);
    EXPECT_EQ(script.GetGlobal(1).intValue, 11);
    EXPECT_EQ(script.GetGlobal(2).intValue, 5);

    // A thing that is gone, or whose slot no longer holds the handler, leaves the watch list.
    mServer->RemoveObject(0, 6);
    mWorld.Update(0.0f);
    watched->SetScriptSlot(kScriptEventPeriodic, -1);
    // With the 0.3 s carried over, the scenario's handler runs a second time. Global 1 staying at
    // 11 shows that neither thing's handler ran, and the empty list shows that both were dropped
    // during this run.
    script.Run(3.0f);
    EXPECT_EQ(script.GetGlobal(0).intValue, 2);
    EXPECT_EQ(script.GetGlobal(1).intValue, 11);
    EXPECT_TRUE(script.GetWatched().empty());
}

// Time left over from one period counts towards the next, so the average pace does not depend on
// the frame length. With 0.7 s frames the first run comes at 3.5 s and leaves 0.5 s, so the next
// comes at 6.3 s, only 2.8 s later.
TEST_F(ScriptMachineTest, PeriodicHandlersKeepTheirPaceWhateverTheFrameLength)
{
    // Global 0 counts the scenario's periodic runs.
    ScriptFunctionSpec scenario{kScriptEventPeriodic, {}, Count(0)};
    const struct
    {
        float frame;
        int frames;
        int runs;
    } cases[] = {
        {0.7f, 9, 2},    // 6.3 s: at 3.5 s and at 6.3 s
        {0.7f, 8, 1},    // 5.6 s
        {1.0f, 30, 10},  // exact periods
        {2.9f, 10, 9},   // 29 s: one run each time the leftovers make up another period
        {7.0f, 2, 2},    // a long frame runs the handler once
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.frames << " frames of " << c.frame << " s");
        ScenarioScript& script = Bind({{scenario}});
        for (int i = 0; i < c.frames; ++i)
            script.Run(c.frame);
        EXPECT_EQ(script.GetGlobal(0).intValue, c.runs);
        // A 7 s frame covers two whole periods but runs the handler once. The leftover must still
        // end below one period, so the extra period is dropped and does not build up a backlog of
        // runs.
        EXPECT_LT(script.GetPeriodicAccumulator(), ScenarioScript::kPeriodSeconds);
    }
}

// The scenario's handler makes global 0 equal to 0 * 10 + 1 = 1, then the thing's makes it 1 * 10
// + 2 = 12. The other order would give 21. Thing 6 is given no script index, and a start handler
// run for it as well would add another 2.
TEST_F(ScriptMachineTest, BeginRunsTheScenariosStartThenTheThings)
{
    AddThing(mWorld, 5, 2)->mScriptIndex = 1;
    AddThing(mWorld, 6, 2);
    // Global 0 = global 0 * 10 + n: the order shows in the digits.
    auto append = [](int32_t n)
    {
        return std::vector<ScriptInstructionSpec>{ScriptOp(kOpPushGlobal, 0), Int(10),
                                                  ScriptOp(kOpMultiply),      Int(n),
                                                  ScriptOp(kOpAdd),           ScriptOp(kOpStoreGlobal, 0)};
    };
    ScenarioScript& script = Bind({{ScriptFunctionSpec{kScriptEventStart, {}, append(1)}},
                                   {ScriptFunctionSpec{kScriptEventStart, {}, append(2)}}});
    script.Begin();
    EXPECT_EQ(script.GetGlobal(0).intValue, 12);
}

// Function 0 jumps to itself forever. The machine has to cut it off, or Run would never return,
// and then carry on with the rest of the queue, so the second handler still counts to 1.
TEST_F(ScriptMachineTest, AnEndlessHandlerIsStopped)
{
    ScenarioScript& script = Bind({{ScriptFunctionSpec{kScriptEventTimer, {}, {ScriptOp(kOpJump, 0)}},
                                    ScriptFunctionSpec{kScriptEventTimer, {}, Count(0)}}});
    script.QueueHandler(0, 0, 0);
    script.QueueHandler(1, 0, 0);
    script.Run(0.0f);
    EXPECT_EQ(script.GetGlobal(0).intValue, 1);
    EXPECT_EQ(script.GetQueuedProcessCount(), 0u);
}

// The number given to Call selects the built-in, which takes its arguments from the stack in the
// order they were pushed. Asking about a thing that does not exist gives a fixed answer of the
// usual type: empty text, -1, -1.0 or 0.
TEST_F(ScriptMachineTest, ConversionAndTextBuiltins)
{
    struct Case
    {
        const char* name;
        std::vector<ScriptInstructionSpec> code;
        std::string expected;
    };
    // Float to int drops the fraction towards zero, so -2.7 becomes -2. A float too large for an
    // int is held at the maximum, since a plain C++ cast would be undefined there. Built-in 8
    // takes two values and returns none, leaving the 1 at the bottom.
    const Case cases[] = {
        {"float to int", {ScriptPushFloat(-2.7f), Call(45)}, "int -2"},
        {"huge float to int", {ScriptPushFloat(1e20f), Call(45)}, "int 2147483647"},
        {"float to string", {ScriptPushFloat(1.5f), Call(32)}, "string 1.500000"},
        {"int to string", {Int(-42), Call(31)}, "string -42"},
        {"int to float", {Int(3), Call(44)}, "float 3.000000"},
        {"join", {ScriptPushString("ab"), ScriptPushString("cd"), Call(30)}, "string abcd"},
        {"no operation takes two", {Int(1), Int(2), Int(3), Call(8)}, "int 1"},
        {"missing thing's name", {Int(999), Call(24)}, "string "},
        {"missing thing's owner", {Int(999), Call(25)}, "int -1"},
        {"missing thing's x", {Int(999), Call(26)}, "float -1.000000"},
        {"missing thing exists", {Int(999), Call(5)}, "int 0"},
        {"anima of nobody", {Int(12), Call(21)}, "float 0.000000"},
        {"objects of a player not in use", {Int(6), Call(43)}, "int 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Describe(Evaluate(c.code)), c.expected) << c.name;
}

TEST_F(ScriptMachineTest, ThingBuiltinsReadTheWorld)
{
    // Scripts see y measured from the opposite side of the world: 2048 - 48 = 2000. The x
    // coordinate is passed on unchanged, as 10.
    mWorld.SetWorldSide(2048.0f);
    GameThing* thing = AddThing(mWorld, 5, 3, 0, Vector3{10.0f, 48.0f, 0.0f});
    thing->mName = String("Marker");
    struct Case
    {
        int32_t builtin;
        std::string expected;
    };
    for (const Case& c : {Case{5, "int 1"}, Case{24, "string Marker"}, Case{25, "int 3"},
                          Case{26, "float 10.000000"}, Case{27, "float 2000.000000"}})
        EXPECT_EQ(Describe(Evaluate({Int(5), Call(c.builtin)})), c.expected) << c.builtin;
}

// A scenario's rectangle or circle marker, as the marker classes make them.
class AreaThing : public GameThing, public RectPlace, public RadiusPlace
{
public:
    // Both marker shapes come from this one class, so the kind bit set here is what tells a
    // rectangle from a circle.
    explicit AreaThing(uint32_t kind) { mKind |= kind; }
};

// Built-in 28 counts the creatures of everyone but the given player and leaves out invisible ones.
// Built-in 29 counts the player's own creatures, invisible or not. Both return 0 for an area id
// that is unknown or is not a marker.
TEST_F(ScriptMachineTest, AreaCountsTakeTheCreaturesOfARectangleOrACircle)
{
    // Player 1's creatures: one seen, one invisible; player 2's: one seen, one invisible, one outside;
    // a building of player 2 inside.
    const auto creature = [this](int32_t id, int32_t player, Vector3 at, bool invisible)
    {
        auto* unit = new VObject();
        unit->mKind |= ThingKind::Creature;
        unit->GameThing::s.mId = id;
        unit->GameThing::s.mPlayerId = player;
        unit->GameThing::s.mCollisionType = CollisionType::Collidable | CollisionType::Cylinder;
        unit->GameThing::s.mCollisionRadius = 5.0f;
        unit->SetPosition(at);
        // A positive effect time makes the creature invisible for this test; -1 leaves it seen.
        unit->SetEffectTime0(invisible ? 30.0f : -1.0f);
        mWorld.AddThing(unit);
    };
    creature(11, 1, {110, 110, 0}, false);
    creature(12, 1, {150, 120, 0}, true);
    creature(21, 2, {120, 150, 0}, false);
    creature(22, 2, {130, 130, 0}, true);
    creature(23, 2, {900, 900, 0}, false);
    // The building stands inside both areas. Counting it would raise player 1's result for
    // built-in 28 from 1 to 2.
    GameThing* building = AddThing(mWorld, 30, 2, ThingKind::Building, Vector3{140, 140, 0});
    building->s.mCollisionType = CollisionType::Collidable;

    // A rectangle stored with its far corner below and left of its position, a circle, and a thing that
    // is neither.
    auto* rect = new AreaThing(ThingKind::KeyRect);
    rect->s.mId = 40;
    rect->SetPosition({200, 200, 0});
    // The far corner is smaller than the position on both axes, so the area runs from 100 to 200
    // only if the corners are put in order before comparing. All creatures but number 23 at (900,
    // 900) are inside.
    rect->mFarX = 100.0f;
    rect->mFarY = 100.0f;
    mWorld.AddThing(rect);
    auto* circle = new AreaThing(ThingKind::KeyRadius);
    circle->s.mId = 41;
    circle->SetPosition({130, 130, 0});
    // The farthest of the four near creatures is number 11 at (110, 110), about 28.3 from the
    // centre, so a radius of 40 holds them all.
    circle->mRadius = 40.0f;
    mWorld.AddThing(circle);
    AddThing(mWorld, 42, 0, 0, Vector3{130, 130, 0});

    struct Case
    {
        int32_t builtin;
        int32_t player;
        int32_t area;
        int32_t count;
    };
    const Case cases[] = {
        {28, 1, 40, 1},  // player 2's seen creature; not the invisible one, not the one outside
        {29, 1, 40, 2},  // both of player 1's, the invisible one too
        {28, 2, 40, 1},
        {29, 2, 40, 2},
        {28, 3, 40, 2},  // everybody else's seen creatures
        {29, 3, 40, 0},
        {28, 1, 41, 1},  // the circle holds all four near creatures too
        {29, 1, 41, 2},
        {28, 1, 42, 0},  // neither a rectangle nor a circle
        {29, 1, 99, 0},  // no such thing
    };
    // The player is pushed before the area id, and the built-ins rely on that order.
    for (const Case& c : cases)
        EXPECT_EQ(Describe(Evaluate({Int(c.player), Int(c.area), Call(c.builtin)})), "int " + std::to_string(c.count))
            << c.builtin << " player " << c.player << " area " << c.area;
}

// The spawn built-in takes a template name, an owner and the id of the thing to appear at, and
// returns the new id. Lower-case "crawler" still finds the template "Crawler". The spawned
// creature uses the handlers of group 1.
TEST_F(ScriptMachineTest, SpawnAndDestroyGoThroughTheServerAndTheDestroyedHandler)
{
    AddTemplate(mWorld, "Crawler", ThingKind::Creature, 1);
    AddThing(mWorld, 5, 0, 0, Vector3{50.0f, 60.0f, 0.0f});
    // Group 1: the creature's destroyed handler keeps its id and owner in globals 1 and 2, and
    // whether it is still found in global 3.
    ScriptFunctionSpec destroyed{kScriptEventDestroyed,
                                 {ScriptValue::kInt, ScriptValue::kInt},
                                 {ScriptOp(kOpPushLocal, 0), ScriptOp(kOpStoreGlobal, 1),
                                  ScriptOp(kOpPushLocal, 1), ScriptOp(kOpStoreGlobal, 2)}};
    // The stored id stays on the stack, where built-in 6 takes it and destroys the creature. The
    // two later spawns name an unknown template and a missing place. The first result also stays
    // on the stack, so the final add joins both failures into global 3, where 0 is expected.
    ScriptFunctionSpec spawn{kScriptEventTimer,
                             {},
                             {ScriptPushString("crawler"), Int(2), Int(5), Call(0),
                              ScriptOp(kOpStoreGlobal, 0), Call(6), ScriptPushString("Nothing"), Int(2),
                              Int(5), Call(0), ScriptOp(kOpStoreGlobal, 3), ScriptPushString("Crawler"),
                              Int(2), Int(999), Call(0), ScriptOp(kOpAdd), ScriptOp(kOpStoreGlobal, 3)}};
    ScenarioScript& script = Bind({{spawn}, {destroyed}});
    script.QueueHandler(0, 0, 0);
    // One Run is enough for both steps: the destroyed handler queued by the spawn function's
    // destroy call is executed before Run returns.
    script.Run(0.0f);
    const int32_t id = script.GetGlobal(0).intValue;
    EXPECT_GT(id, 0) << "the server's things get shared ids";
    EXPECT_EQ(script.GetGlobal(1).intValue, id);
    EXPECT_EQ(script.GetGlobal(2).intValue, 2);
    EXPECT_EQ(script.GetGlobal(3).intValue, 0);
    EXPECT_EQ(mServer->GetPlayerObjectCount(2), 0u);
    // The player's object count drops at once, but the thing is checked for absence from the world
    // only after this update.
    mWorld.Update(0.0f);
    EXPECT_EQ(mWorld.FindThing(id), nullptr);
}

// Built-in 1 declares a player the winner, 2 the loser, and 7 sets the closing text. With
// mVictoryConditions at 0 the first two have no effect: the script stays enabled, the outcome
// stays 0 and later handlers still run.
TEST_F(ScriptMachineTest, TheEndOfTheGameComesOncePerPlayerAndOnlyWhenTheScriptDecides)
{
    const std::string longText(1200, 'x');
    ScriptFunctionSpec show{kScriptEventTimer, {}, {ScriptPushString(longText), Call(7)}};
    ScriptFunctionSpec wins{kScriptEventTimer, {ScriptValue::kInt}, {ScriptOp(kOpPushLocal, 0), Call(1)}};
    ScriptFunctionSpec loses{kScriptEventTimer, {ScriptValue::kInt}, {ScriptOp(kOpPushLocal, 0), Call(2)}};
    ScriptFunctionSpec count{kScriptEventTimer, {}, Count(0)};

    testsupport::TestServerContext().mSetup.mVictoryConditions = 0;
    {
        // This reference lives in its own block because the second Bind destroys the server it
        // belongs to.
        ScenarioScript& script = Bind({{show, wins, loses, count}});
        script.QueueHandler(1, 3, 0);
        script.QueueHandler(2, 1, 0);
        script.QueueHandler(3, 0, 0);
        script.Run(0.0f);
        EXPECT_TRUE(script.IsEnabled());
        EXPECT_EQ(script.GetGlobal(0).intValue, 1);
        EXPECT_EQ(mServer->GetOutcome(), 0u);
    }

    testsupport::TestServerContext().mSetup.mVictoryConditions = 2;
    ScenarioScript& script = Bind({{show, wins, loses, count}});
    // The player joins after Bind, because each Bind starts with a new server that knows nothing
    // of earlier players.
    mServer->JoinLocalPlayer(1, "Ann");
    script.QueueHandler(0, 0, 0);
    script.QueueHandler(2, 9, 0);  // outside 0-5: nothing
    script.QueueHandler(3, 0, 0);
    script.QueueHandler(2, 1, 0);  // the local player loses: the game ends here
    script.QueueHandler(3, 0, 0);
    script.Run(0.0f);
    // The 1200 characters are cut to 999, both in the script and in the result text of the shared
    // context.
    EXPECT_EQ(std::string(script.GetEndText()), longText.substr(0, 999));
    EXPECT_EQ(std::string(testsupport::TestServerContext().mResultText.CStr()), longText.substr(0, 999));
    // Only the count queued before the losing call ran. Ending the game empties the queue, so the
    // second count is discarded and global 0 stays at 1.
    EXPECT_EQ(script.GetGlobal(0).intValue, 1);
    EXPECT_FALSE(script.IsEnabled());
    EXPECT_EQ(mServer->GetOutcome(), 2u);
    EXPECT_EQ(script.GetQueuedProcessCount(), 0u);
}

TEST_F(ScriptMachineTest, ObjectivesAndRelationsFromTheScript)
{
    // The first objective's number is stored, and the second's goes straight from the stack to
    // built-in 41, which removes it again. That leaves only objective 1. Built-ins 38 and 36 take
    // two players, and the change shows in the second one's record at the first one's index:
    // record 3, relation 2.
    ScriptFunctionSpec code{
        kScriptEventTimer,
        {},
        {ScriptPushString("Find the fountain"), Call(40), ScriptOp(kOpStoreGlobal, 0),
         ScriptPushString("Hold"), Call(40), Call(41), Int(2), Int(3), Call(38), Int(1), Int(4), Call(36)}};
    ScenarioScript& script = Bind({{code}});
    uint8_t changed = 0;
    script.GetObjectives(changed);
    script.QueueHandler(0, 0, 0);
    script.Run(0.0f);
    const auto* objectives = mServer->GetScriptObjectives(&changed);
    ASSERT_NE(objectives, nullptr);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(*objectives, (std::map<int32_t, std::string>{{1, "Find the fountain"}}));
    EXPECT_EQ(script.GetGlobal(0).intValue, 1);
    EXPECT_EQ(mServer->GetRecord(3)->relation[2], 14u);
    EXPECT_EQ(mServer->GetRecord(4)->relation[1], 6u);
}
}  // namespace
