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
#include "world/GroundQuery.h"
#include "world/Spectre.h"
#include "world/World.h"

namespace
{
// Where each effect stands in the view: ahead of the avatar, to its left, middle and right.
struct Placed
{
    bool done = false;
    int32_t fireballId = 0;
    Vector3 fireballStart{0.0f, 0.0f, 0.0f};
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
    const Vector3 view = avatar->VObject::s.mOrientation.Rotate(Vector3::UnitX);
    Vector3 ahead(view.x, view.y, 0.0f);
    ahead = ahead.Normalized();
    const Vector3 across(-ahead.y, ahead.x, 0.0f);
    const Vector3 base = avatar->GetPosition() + ahead * 260.0f;
    // The level view: the avatar looks straight ahead at the three.
    avatar->SetView(OnGround(avatar->GetPosition(), 60.0f),
                    Quat(Vector3::UnitZ, std::atan2(ahead.y, ahead.x)));
    gPlaced.done = true;

    effects::SpawnLocal("Explosion1", OnGround(base + across * 90.0f, 40.0f));
    if (auto* spray =
            dynamic_cast<FountainSpray*>(effects::SpawnLocal("FountainSpray", OnGround(base, 0.0f))))
        spray->Start(1);
    Vector3 start = OnGround(base - across * 110.0f, 45.0f);
    GameThing* prototype = world->FindPrototype("Fireball");
    if (auto* ball = dynamic_cast<Fireball*>(prototype ? SpawnObject(1, prototype, &start, 0) : nullptr))
    {
        ball->mTarget.SetPoint(start - across * 2000.0f);
        gPlaced.fireballId = ball->GetId();
        gPlaced.fireballStart = start;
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
    gametest::UseHeadlessEnvironment(14, mDir.Path());
    platform::UseFixedClock(33, 1000000);
    Random::Seed(1);
    effects::SeedRandom(1);
    setenv("QUORRIN_DUMP_FRAMES", "12", 1);
    EXPECT_EQ(WinMain("kst=Kestrune.kst"), kExitOk);
    const std::string log = gametest::ReadText(mDir.Path() / "Quorrin.log");
    ASSERT_TRUE(gPlaced.done) << log;
    ASSERT_NE(gPlaced.fireballId, 0) << log;

    Picture frame;
    ASSERT_TRUE(ReadDump(mDir.Path() / "frame00012.bmp", frame)) << log;
    ASSERT_EQ(frame.width, 640);
    // The view right of the side panel, above the interface, in three columns.
    const struct
    {
        int left;
        const char* name;
    } crops[] = {{66, "effect_fireball"}, {257, "effect_spray"}, {448, "effect_blast"}};
    for (const auto& crop : crops)
    {
        const std::filesystem::path path = mDir.Path() / (std::string(crop.name) + ".bmp");
        ASSERT_TRUE(WriteCrop(frame, crop.left, 40, 191, 260, path));
        EXPECT_EQ(gametest::CompareWithGolden(path, crop.name), "");
    }
}
}  // namespace
