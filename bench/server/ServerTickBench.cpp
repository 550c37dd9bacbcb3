/*
 * Measures the server's frame while a small script runs beside the world's things. LoopingScript
 * assembles the script from instructions, turns it into the bytes of a script section and lets
 * ScenarioScript read them, so the script arrives by the loading path. BM_ServerTick fills the
 * world first, then gives world and script to the server, starts it and times Update alone.
 */
#include <benchmark/benchmark.h>

#include <sstream>

#include "core/Debugger.h"
#include "server/RealServer.h"
#include "server/ScenarioScript.h"
#include "tests/support/ServerTestContext.h"
#include "tools/writers/ScriptSectionWriter.h"
#include "world/GameThing.h"
#include "world/World.h"

namespace
{
// A script whose periodic handler, for the scenario and for every thing of group 1, adds to a global
// in a short loop.
ScenarioScript* LoopingScript()
{
    using tools::ScriptOp;
    // Jump targets are instruction indexes counted from 0, so adding or removing a line means
    // correcting them. Index 3 is the loop's test and 17 is just past the last instruction, which
    // ends the handler. Local 2 counts from 0 to 19, so one run adds 20 to global 0.
    const std::vector<tools::ScriptInstructionSpec> loop = {ScriptOp(kOpPushInt, 0),
                                                            ScriptOp(kOpStoreLocal, 2),
                                                            ScriptOp(kOpPop),
                                                            ScriptOp(kOpPushLocal, 2),
                                                            ScriptOp(kOpPushInt, 20),
                                                            ScriptOp(kOpLess),
                                                            ScriptOp(kOpJumpIfFalse, 17),
                                                            ScriptOp(kOpPushGlobal, 0),
                                                            ScriptOp(kOpPushInt, 1),
                                                            ScriptOp(kOpAdd),
                                                            ScriptOp(kOpStoreGlobal, 0),
                                                            ScriptOp(kOpPop),
                                                            ScriptOp(kOpPushLocal, 2),
                                                            ScriptOp(kOpPushInt, 1),
                                                            ScriptOp(kOpAdd),
                                                            ScriptOp(kOpStoreLocal, 2),
                                                            ScriptOp(kOpJump, 3)};
    tools::ScriptSectionSpec section;
    // Declares global 0, the one the loop adds to.
    section.globalTypes = {ScriptValue::kInt};
    const tools::ScriptFunctionSpec periodic{kScriptEventPeriodic, {1, 1, 1}, loop};
    // Group 0 serves the scenario and group 1 the things whose script index is 1; both have the
    // same handler.
    section.groups = {{periodic}, {periodic}};
    auto* script = new ScenarioScript();
    std::istringstream in(tools::ScriptSectionBytes(section));
    script->ReadFromKst(in, 0);
    return script;
}

// The deciding server's frame over `count` things, a tenth of them watched by the script.
void BM_ServerTick(benchmark::State& state)
{
    TheDebugger().SetEcho(false);
    testsupport::TestServerContext().mNoAvatar = 1;
    World world;
    for (int i = 0; i < state.range(0); ++i)
    {
        auto* thing = new GameThing();
        thing->s.mId = i + 1;
        // Spreads the things evenly over players 1 to 4: i = 5 belongs to player 2.
        thing->s.mPlayerId = 1 + i % 4;
        // Every tenth thing is in group 1 and the others have -1, no group. With 1000 things that
        // makes 100 handlers beside the scenario's own.
        thing->mScriptIndex = (i % 10 == 0) ? 1 : -1;
        // Scatters the things over a square of 8192 without random numbers, so each run has the
        // same layout: i = 100 lands at (4908, 7100).
        thing->SetPosition(
            Vector3(static_cast<float>((i * 131) % 8192), static_cast<float>((i * 71) % 8192), 0.0f));
        world.AddThing(thing);
    }
    RealServer server(&world, LoopingScript());
    server.Start();
    for (auto _ : state)
        server.Update(0.033f);
    // Counts things, not frames, so the rates for 1000 and 4000 can be compared directly.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ServerTick)->Arg(1000)->Arg(4000);
}  // namespace
