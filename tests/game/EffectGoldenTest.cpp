// Effects in the running program, pictured at fixed times: a blast, a fountain's spray and a fireball in
// flight, spawned in front of the avatar when play begins; each crop is compared with its stored picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/GameServices.h"
#include "app/Program.h"
#include "common/renderer/BMPImage.h"
#include "core/Random.h"
#include "frontend/PlayScreens.h"
#include "frontend/StateHandlers.h"
#include "platform/sys/Clock.h"
#include "server/ServerFacade.h"
#include "tests/game/GoldenScreen.h"
#include "tests/game/ProgramRun.h"
#include "tests/support/TempDir.h"
#include "things/EffectsCommon.h"
#include "things/ProjectileKinds.h"
#include "things/SprayEffects.h"
#include "tools/writers/ImageWriter.h"
#include "world/EffectTextures.h"
#include "world/GroundQuery.h"
#include "world/Spectre.h"
#include "world/World.h"

namespace
{
// The three effects over the lake of the default scenario, in front of the avatar: the fireball on the
// left flying further left, the fountain's spray in the middle, the blast on the right.
struct Placed
{
    bool done = false;
    uint32_t frame = 0;  // the frame play began in
    int32_t fireballId = 0;
};
Placed gPlaced;

Vector3 OnGround(Vector3 at, float above)
{
    if (const GroundQuery* ground = GetGroundQuery())
        at.z = std::max(ground->GetHeight(at.x, at.y), ground->GetWaterLevel()) + above;
    return at;
}

void EnterPlayWithEffects(int previous)
{
    EnterPlaySingle(previous);
    Spectre* avatar = TheGame().mSpectre;
    World* world = TheGame().mWorld;
    if (!avatar || !world)
        return;
    const float side = world->GetWorldSide();
    const Vector3 lake(0.55f * side, 0.45f * side, 0.0f);
    // Looking along +x from the lake's west shore: +y is to the left.
    avatar->SetView(OnGround(lake - Vector3(300.0f, 0.0f, 0.0f), 50.0f), Quat());
    gPlaced.done = true;
    gPlaced.frame = gFrameCount;

    effects::SpawnLocal("Explosion1", OnGround(lake + Vector3(0.0f, -70.0f, 0.0f), 12.0f));
    if (auto* spray =
            dynamic_cast<FountainSpray*>(effects::SpawnLocal("FountainSpray", OnGround(lake, 0.0f))))
        spray->Start(1);
    Vector3 start = OnGround(lake + Vector3(0.0f, 60.0f, 0.0f), 12.0f);
    GameThing* prototype = world->FindPrototype("Fireball");
    if (auto* ball = dynamic_cast<Fireball*>(prototype ? SpawnObject(1, prototype, &start, 0) : nullptr))
    {
        ball->mTarget.SetPoint(start + Vector3(0.0f, 2000.0f, 0.0f));
        ball->Mover::s.mMaxSpeed = 60.0f;
        gPlaced.fireballId = ball->GetId();
    }
}

struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

bool ReadDump(const std::filesystem::path& path, Picture& out)
{
    std::ifstream in(path, std::ios::binary);
    BMPImage bitmap;
    if (!in || bitmap.Read(in) != BMPImage::kOk || bitmap.infoHeader.bitCount != 24)
        return false;
    out.width = bitmap.infoHeader.width;
    out.height = std::abs(bitmap.infoHeader.height);
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    for (size_t i = 0; i < out.rgb.size(); i += 3)
    {
        out.rgb[i] = bitmap.pixels[i + 2];
        out.rgb[i + 1] = bitmap.pixels[i + 1];
        out.rgb[i + 2] = bitmap.pixels[i];
    }
    return true;
}

bool WriteCrop(const Picture& in, int left, int top, int width, int height, const std::filesystem::path& path)
{
    tools::ImagePixels out = tools::SolidImage(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const int sx = left + x;
            const int sy = top + y;
            if (sx < 0 || sy < 0 || sx >= in.width || sy >= in.height)
                continue;
            const uint8_t* p = &in.rgb[(static_cast<size_t>(sy) * in.width + sx) * 3];
            tools::SetPixel(out, x, y, p[0], p[1], p[2]);
        }
    return tools::WriteBmp24(path.string(), out);
}

class EffectGolden : public testing::Test
{
protected:
    EffectGolden()
    {
        gPlaced = Placed();
        mHandlers = FrontEndStateHandlers();
        mHandlers.mEnter[PlaySingle] = EnterPlayWithEffects;
        gStateHandlers = &mHandlers;
        InstallMenuServices(gGameServices);
        // As the program installs them: the effect materials, blended or keyed.
        gGameServices.mAlphaEffectsEnabled = AlphaEffectsEnabled;
        gGameServices.mLoadSpecialFxTextures = LoadSpecialFxTextures;
        gametest::CopyDemoData(mDir.Path());
    }
    ~EffectGolden() override
    {
        unsetenv("QUORRIN_DUMP_FRAMES");
        platform::UseRealClock();
        gStateHandlers = nullptr;
        gGameServices = GameServices();
    }

    testsupport::TempDir mDir;
    testsupport::ScopedCurrentDir mCurrent{mDir.Path()};
    StateHandlerTable mHandlers;
};

TEST_F(EffectGolden, ABlastAFountainsSprayAndAFireballInFlight)
{
    gametest::UseHeadlessEnvironment(30, mDir.Path());
    platform::UseFixedClock(33, 1000000);
    Random::Seed(1);
    effects::SeedRandom(1);
    std::string dumps;
    for (int frame = 6; frame <= 28; ++frame)
        dumps += (dumps.empty() ? "" : ",") + std::to_string(frame);
    setenv("QUORRIN_DUMP_FRAMES", dumps.c_str(), 1);
    EXPECT_EQ(WinMain("kst=Kestrune.kst"), kExitOk);
    const std::string log = gametest::ReadText(mDir.Path() / "Quorrin.log");
    ASSERT_TRUE(gPlaced.done) << log;
    ASSERT_NE(gPlaced.fireballId, 0) << log;

    // A quarter of a second after they were made.
    const uint32_t shown = gPlaced.frame + 8;
    char name[32];
    std::snprintf(name, sizeof(name), "frame%05u.bmp", shown);
    Picture frame;
    ASSERT_TRUE(ReadDump(mDir.Path() / name, frame)) << shown << "\n" << log;
    ASSERT_EQ(frame.width, 640);
    // The view above the interface, in three columns.
    const struct
    {
        int left;
        const char* name;
    } crops[] = {{0, "effect_fireball"}, {213, "effect_spray"}, {426, "effect_blast"}};
    for (const auto& crop : crops)
    {
        const std::filesystem::path path = mDir.Path() / (std::string(crop.name) + ".bmp");
        ASSERT_TRUE(WriteCrop(frame, crop.left, 0, 213, 320, path));
        EXPECT_EQ(gametest::CompareWithGolden(path, crop.name), "");
    }
}
}  // namespace
