// Loading the sprite frames of things as a joining machine does for the host's states: 140 things each asking
// 9,999 frames of a resource that has no files, beside 140 fair things of a resource with 4 frames. Reports
// the time a batch takes and the bytes the batch's things hold through new once loaded (the frames, and the
// materials and textures they made).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/sprites/HeldBytes.h"
#include "common/renderer/MaterialManager.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/TextureManager.h"
#include "core/Debugger.h"
#include "core/FileFinder.h"
#include "tools/writers/ImageWriter.h"
#include "world/VObject.h"

namespace
{
constexpr int kThings = 140;

// A folder of its own holding the fair resource's frames and a cache folder, both searched by an indexing
// finder as the game's are; the renderer headless.
class Scene
{
public:
    Scene()
    {
        namespace fs = std::filesystem;
        mPrevious = fs::current_path();
        mFolder =
            fs::temp_directory_path() / ("quorrin-sprite-bench-" + std::to_string(std::random_device()()));
        fs::create_directories(mFolder / "cache");
        fs::current_path(mFolder);
        for (int i = 0; i < 4; ++i)
        {
            char name[32];
            std::snprintf(name, sizeof name, "flame%04d.bmp", i);
            tools::WriteBmp24(name, tools::SolidImage(16, 16, 0x00FF8000u));
        }
        setenv("QUORRIN_VIDEO", "null", 0);
        Renderer& renderer = TheRenderer();
        mStarted = renderer.Initialize(0, platform::gfx::WindowHandle{}, nullptr, nullptr) &&
                   renderer.Window(320, 240);
        renderer.mResolutionFolder = ".\\cache\\";
        mFinder.SetMode(FileFinder::kIndexMode);
        mFinder.AddSearchPath(".\\");
        mFinder.AddSearchPath(".\\cache\\");
        mPreviousFinder = gFileFinder;
        gFileFinder = &mFinder;
        TheDebugger().SetEcho(false);
    }
    ~Scene()
    {
        gFileFinder = mPreviousFinder;
        TheRenderer().Shutdown();
        std::filesystem::current_path(mPrevious);
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }
    bool Started() const { return mStarted; }

private:
    std::filesystem::path mPrevious;
    std::filesystem::path mFolder;
    FileFinder mFinder;
    FileFinder* mPreviousFinder = nullptr;
    bool mStarted = false;
};

// Each batch is a game of its own: the materials and textures of the last one are gone.
void ForgetPictures()
{
    Renderer& renderer = TheRenderer();
    renderer.mMaterialManager->Clear();
    renderer.mTextureManager->DeleteAllTextures();
}

// Loads the frames of kThings things asking `frames` frames each of resource `resource` (a number after it
// when `ownNames`, so that no two share a stand-in).
void LoadBatch(benchmark::State& state, const char* resource, int frames, bool ownNames)
{
    Scene scene;
    if (!scene.Started())
    {
        state.SkipWithError("no renderer");
        return;
    }
    double heldBytes = 0.0;
    int shown = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        ForgetPictures();
        std::vector<std::unique_ptr<VObject>> things;
        for (int i = 0; i < kThings; ++i)
        {
            auto thing = std::make_unique<VObject>();
            thing->mName = "Visitor";
            thing->mRsrcName = ownNames ? (std::string(resource) + std::to_string(i)).c_str() : resource;
            thing->GameThing::s.mRsrcType = 1;
            thing->GameThing::s.mCollisionRadius = 10.0f;
            thing->s.mNumRsrc = frames;
            things.push_back(std::move(thing));
        }
        const int64_t before = benchsupport::HeldBytes();
        state.ResumeTiming();
        for (const auto& thing : things)
            thing->LoadResources();
        state.PauseTiming();
        heldBytes = static_cast<double>(benchsupport::HeldBytes() - before);
        shown = things.front()->GetSpriteFrameCount();
        things.clear();
        state.ResumeTiming();
    }
    ForgetPictures();
    // What the batch holds: the frames, and the materials and textures they made.
    state.counters["held_bytes"] = heldBytes;
    state.counters["frames_shown"] = shown;
}

void BM_SpriteFramesOfAResourceWithNoFiles(benchmark::State& state)
{
    LoadBatch(state, "ember", 9999, true);
}
BENCHMARK(BM_SpriteFramesOfAResourceWithNoFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SpriteFramesOfAResourceWithFourFrames(benchmark::State& state)
{
    LoadBatch(state, "flame", 4, false);
}
BENCHMARK(BM_SpriteFramesOfAResourceWithFourFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
