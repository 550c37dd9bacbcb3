// The per-frame work of animated models: 200 creatures stepped, posed and skinned for one frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "core/Debugger.h"
#include "models/AnimatedModel.h"
#include "models/MotionDatabase.h"
#include "platform/sys/FileSystem.h"
#include "tools/writers/DemoCreatures.h"

namespace
{
// Times one animation step for a whole herd of models. Herd writes the demo creatures to a
// temporary folder, loads them through a MotionDatabase and starts each one walking; the benchmark
// then moves a shared time on by one frame of 1/35 second and animates every model to it.
constexpr int kCreatures = 200;

// The demo creatures in a folder of their own and 200 of them made from it, each walking from another
// point of its motion.
struct Herd
{
    Herd()
    {
        TheDebugger().SetEcho(false);
        folder = std::filesystem::temp_directory_path() / "quorrin_animation_bench";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // Must come before the creatures are written, because "Models" is a relative path.
        std::filesystem::current_path(folder);
        tools::WriteDemoCreatures("Models");
        database = std::make_unique<MotionDatabase>();
        const char* kinds[3] = {"crawler", "strider", "floater"};
        for (int i = 0; i < kCreatures; ++i)
        {
            // The kinds take turns, giving 67 crawlers, 67 striders and 66 floaters.
            const char* kind = kinds[i % 3];
            const String names[1] = {kind};
            AnimatedModel* model =
                database->CreateAnimatedModel((String("Models\\") + kind), names, 1, kind, 1);
            // A model that fails is left out, and PoseAndSkin200 notices the shorter list.
            if (!model)
                continue;
            model->SetFrameRate(35.0f);
            String walk;
            database->GetMotionFile(kind, 1, walk);
            model->PlayMotion(walk, true, 0, "", 0.0f);
            model->Animate(0.0f);
            // Spreads the herd over 20 starting points: model 7 starts at 7 / 35 = 0.2 s, and so
            // does model 27.
            model->Animate(static_cast<float>(i % 20) / 35.0f);
            models.emplace_back(model);
        }
    }

    ~Herd()
    {
        // The models go before the database that made them, and the folder is left before it is
        // removed.
        models.clear();
        database.reset();
        std::error_code ignored;
        std::filesystem::current_path(folder.parent_path(), ignored);
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    std::unique_ptr<MotionDatabase> database;
    std::vector<std::unique_ptr<AnimatedModel>> models;
};

void PoseAndSkin200(benchmark::State& state)
{
    // Static, because the library may call this function several times while it settles the
    // iteration count.
    static Herd herd;
    if (herd.models.size() != kCreatures)
    {
        state.SkipWithError("the creatures could not be made");
        return;
    }
    // Later than the largest starting point, 19 / 35 = 0.54 s, so the first run steps forward for
    // every model.
    float time = 1.0f;
    for (auto _ : state)
    {
        time += 1.0f / 35.0f;
        for (const auto& model : herd.models)
            model->Animate(time);
        benchmark::ClobberMemory();
    }
    state.counters["creatures"] = kCreatures;
}
BENCHMARK(PoseAndSkin200)->Unit(benchmark::kMicrosecond);
}  // namespace
