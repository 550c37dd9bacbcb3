// The default scenario's terrain drawn by the game's renderer, headless: the renderer brought up in a
// window of the given size over the generated data folder, the scenario read, and views rendered from a
// place, a heading and a pitch. Shared by the terrain's drawing tests and its benchmark.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/math/Transform.h"
#include "common/renderer/Material.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Viewport.h"
#include "core/FileFinder.h"
#include "core/Settings.h"
#include "platform/gfx/Device3D.h"
#include "platform/gfx/Surface.h"
#include "server/ScenarioScript.h"
#include "server/ServerFacade.h"
#include "terrain/Terrain.h"
#include "tests/support/TestContext.h"
#include "tests/terrain/TerrainView.h"
#include "things/ThingClasses.h"
#include "world/ScenarioReader.h"
#include "world/World.h"
#include "world/WorldContext.h"

namespace terraintest
{
class DemoTerrainScene
{
public:
    // Brings up the renderer at width x height over the data folder and reads the default scenario; Ready()
    // tells whether all of it worked.
    DemoTerrainScene(const std::filesystem::path& dataFolder, int width, int height)
        : mPrevious(std::filesystem::current_path())
    {
        std::filesystem::current_path(dataFolder);
        mSettings = std::make_unique<Settings>();
        WorldContext& game = Context();
        game.mSettings = mSettings.get();
        game.mWorld = &mWorld;
        mFinder.SetMode(FileFinder::kIndexMode);
        mFinder.AddSearchPath(".\\models\\textures\\");
        mFinder.AddSearchPath(".\\bitmaps\\");
        mPreviousFinder = gFileFinder;
        gFileFinder = &mFinder;

        Renderer& renderer = TheRenderer();
        renderer.mUseResolutionFolder = false;
        if (!renderer.Initialize(0, platform::gfx::WindowHandle{}, nullptr, nullptr) || !renderer.Window(width, height))
            return;
        mViewport = renderer.CreateViewport(0, 0, width, height);
        if (!mViewport)
            return;
        renderer.SetCurrentViewport(mViewport);
        renderer.BeginScene();
        renderer.SetAspectRatio(static_cast<float>(width) / static_cast<float>(height));
        renderer.SetFarClip(std::cos(0.49751243f * 3.14159265358979f * 0.5f) * 1024.0f);
        renderer.EndScene();
        game.mCamera = nullptr;
        // The scenario's units and buildings are made by their classes, and its script is read through the
        // server, as the program installs them.
        RegisterThingClasses();
        InstallServerFacade();
        mReady = LoadKstFile("Kestrune.kst", &mWorld, &mTerrain, &mScript, true, true) && mTerrain;
        if (mReady)
            SetTimeOfDay(0.0f);
    }

    ~DemoTerrainScene()
    {
        delete mTerrain;
        delete mScript;
        Renderer& renderer = TheRenderer();
        if (mViewport)
            renderer.DeleteViewport(mViewport);
        renderer.mCurrentViewport = nullptr;
        renderer.Shutdown();
        renderer.mUseResolutionFolder = true;
        gFileFinder = mPreviousFinder;
        WorldContext& game = Context();
        game.mSettings = nullptr;
        game.mWorld = nullptr;
        std::filesystem::current_path(mPrevious);
    }

    DemoTerrainScene(const DemoTerrainScene&) = delete;
    DemoTerrainScene& operator=(const DemoTerrainScene&) = delete;

    bool Ready() const { return mReady; }
    Terrain& GetTerrain() { return *mTerrain; }
    Settings& GetSettings() { return *mSettings; }
    Viewport& GetViewport() { return *mViewport; }

    // Moves the eye (the per-tick update) and sets the renderer's view to match.
    void Look(const Vector3& eye, float heading, float pitch)
    {
        const Matrix4 frame = ViewFrame(eye, heading, pitch);
        TheRenderer().SetViewMatrix(RendererView(frame));
        mTerrain->UpdateResidentQuadrants(eye, frame);
    }

    // The day/night cycle at that time of day (0 noon, 0.5 midnight) with the background following it.
    void SetTimeOfDay(float time)
    {
        if (DayNightCycle* cycle = mTerrain->GetDayNightCycle())
            cycle->SetTime(time);
        mTerrain->UpdateBackground(0.0f);
        if (const Material* background = mTerrain->GetBackgroundMaterial())
            mViewport->SetBackgroundMaterial(TheRenderer(), background);
    }

    // One frame of the terrain alone: the viewport cleared to `clear` (0xRRGGBB, or the background material
    // when negative), then Terrain::Draw. The triangles it drew.
    int Render(int64_t clear = -1)
    {
        Renderer& renderer = TheRenderer();
        renderer.BeginScene();
        renderer.mRenderStateCache.SetZBuffer(RenderStateZBufferOn);
        renderer.mRenderStateCache.SetZBufferWriteEnable(RenderStateZBufferWriteOn);
        renderer.ClearViewport();
        if (clear >= 0)
        {
            const ViewportData& d = mViewport->mData;
            const platform::gfx::PixelView view = renderer.mBackBuffer->View();
            const uint16_t pixel = static_cast<uint16_t>(((clear >> 19) & 0x1F) << 11 | ((clear >> 10) & 0x3F) << 5 |
                                                         ((clear >> 3) & 0x1F));
            for (int y = d.mY; y < d.mY + d.mHeight; ++y)
            {
                auto* row = reinterpret_cast<uint16_t*>(view.Row(y));
                for (int x = d.mX; x < d.mX + d.mWidth; ++x)
                    row[x] = pixel;
            }
        }
        const int triangles = mTerrain->Draw();
        renderer.EndScene();
        return triangles;
    }

    // The back buffer as 0xRRGGBB pixels, each channel widened from 5-6-5.
    std::vector<uint32_t> Pixels() const
    {
        const platform::gfx::PixelView view = TheRenderer().mBackBuffer->View();
        std::vector<uint32_t> out;
        out.reserve(static_cast<std::size_t>(view.width) * view.height);
        for (int y = 0; y < view.height; ++y)
        {
            const auto* row = reinterpret_cast<const uint16_t*>(view.Row(y));
            for (int x = 0; x < view.width; ++x)
            {
                const uint32_t p = row[x];
                const uint32_t r = ((p >> 11) & 0x1F) * 255 / 31;
                const uint32_t g = ((p >> 5) & 0x3F) * 255 / 63;
                const uint32_t b = (p & 0x1F) * 255 / 31;
                out.push_back(r << 16 | g << 8 | b);
            }
        }
        return out;
    }

private:
    static WorldContext& Context()
    {
        return testsupport::TestContext<WorldContext, InstallWorldContext, TheWorldContext>();
    }

    std::filesystem::path mPrevious;
    std::unique_ptr<Settings> mSettings;
    World mWorld;
    FileFinder mFinder;
    FileFinder* mPreviousFinder = nullptr;
    Viewport* mViewport = nullptr;
    Terrain* mTerrain = nullptr;
    ScenarioScript* mScript = nullptr;
    bool mReady = false;
};
}  // namespace terraintest
