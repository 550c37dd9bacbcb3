// Whole frames of the running program, taken with QUORRIN_DUMP_FRAME and compared with stored pictures
// within a tolerance. QUORRIN_UPDATE_GOLDEN=1 writes the pictures afresh (look at them before committing).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/GameServices.h"
#include "app/Program.h"
#include "frontend/PlayScreens.h"
#include "frontend/StateHandlers.h"
#include "platform/sys/Clock.h"
#include "platform/window/EventJournal.h"
#include "server/ServerFacade.h"
#include "tests/game/ProgramRun.h"
#include "tests/support/TempDir.h"
#include "world/Spectre.h"

namespace
{
using platform::WindowMessage;
using platform::WindowMessageType;

// Red, green, blue bytes, rows top first.
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// A 24-bit bottom-up bitmap as the screen dumps write it.
bool ReadDump(const std::filesystem::path& path, Picture& out)
{
    const std::string bytes = gametest::ReadText(path);
    if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    const auto u32 = [&](size_t at)
    {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
    };
    out.width = static_cast<int>(u32(18));
    out.height = static_cast<int>(u32(22));
    const size_t offset = u32(10);
    const size_t row = (static_cast<size_t>(out.width) * 3 + 3) & ~size_t{3};
    if (out.width <= 0 || out.height <= 0 || bytes.size() < offset + row * static_cast<size_t>(out.height))
        return false;
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
        {
            const size_t from = offset + row * static_cast<size_t>(out.height - 1 - y) + static_cast<size_t>(x) * 3;
            uint8_t* to = &out.rgb[(static_cast<size_t>(y) * out.width + x) * 3];
            to[0] = static_cast<uint8_t>(bytes[from + 2]);
            to[1] = static_cast<uint8_t>(bytes[from + 1]);
            to[2] = static_cast<uint8_t>(bytes[from]);
        }
    return true;
}

// A part of a picture.
Picture Crop(const Picture& in, int left, int top, int width, int height)
{
    Picture out;
    out.width = width;
    out.height = height;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            for (int c = 0; c < 3; ++c)
            {
                const bool inside = x >= 0 && y >= 0 && x < in.width && y < in.height;
                out.rgb.push_back(inside ? in.rgb[(static_cast<size_t>(y) * in.width + x) * 3 + c] : 0);
            }
    return out;
}

// Half the size, each pixel the mean of four (keeps the stored pictures small).
Picture Half(const Picture& in)
{
    Picture out;
    out.width = in.width / 2;
    out.height = in.height / 2;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < 3; ++c)
            {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum += in.rgb[(static_cast<size_t>(2 * y + dy) * in.width + 2 * x + dx) * 3 + c];
                out.rgb.push_back(static_cast<uint8_t>(sum / 4));
            }
    return out;
}

bool WritePpm(const std::filesystem::path& path, const Picture& picture)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
    return static_cast<bool>(out);
}

bool ReadPpm(const std::filesystem::path& path, Picture& out)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    if (!(in >> magic >> out.width >> out.height >> maxValue) || magic != "P6" || maxValue != 255 ||
        out.width <= 0 || out.height <= 0)
        return false;
    in.get();
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    in.read(reinterpret_cast<char*>(out.rgb.data()), static_cast<std::streamsize>(out.rgb.size()));
    return in.gcount() == static_cast<std::streamsize>(out.rgb.size());
}

// Share of the pixels whose colours differ by more than a little.
double DifferingShare(const Picture& a, const Picture& b)
{
    if (a.width != b.width || a.height != b.height)
        return 1.0;
    size_t differing = 0;
    for (size_t i = 0; i < a.rgb.size(); i += 3)
    {
        int worst = 0;
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(a.rgb[i + c] - b.rgb[i + c]));
        differing += worst > 24 ? 1 : 0;
    }
    return static_cast<double>(differing) / static_cast<double>(a.rgb.size() / 3);
}

// Compares with the stored picture (or stores it): edges may move by a pixel, nothing may change much.
void ExpectGolden(const std::string& name, const Picture& picture)
{
    const std::filesystem::path path = std::filesystem::path(QUORRIN_GOLDEN_DIR) / (name + ".ppm");
    const char* update = std::getenv("QUORRIN_UPDATE_GOLDEN");
    if (update && std::string(update) == "1")
    {
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(WritePpm(path, picture)) << path;
        return;
    }
    Picture golden;
    ASSERT_TRUE(ReadPpm(path, golden)) << "missing or bad golden picture " << path;
    EXPECT_LE(DifferingShare(picture, golden), 0.01) << name;
}

std::string Key(uint32_t frame, WindowMessageType type, uint32_t scanCode)
{
    WindowMessage message;
    message.mType = type;
    message.mCode = scanCode;
    return platform::EventJournal::FormatLine(frame, message, false);
}

std::string MouseTo(uint32_t frame, int x, int y)
{
    WindowMessage message;
    message.mType = WindowMessageType::MouseMove;
    message.mX = x;
    message.mY = y;
    return platform::EventJournal::FormatLine(frame, message, false);
}

// Where the local avatar was when play ended.
struct AvatarSeen
{
    bool seen = false;
    Vector3 position{0.0f, 0.0f, 0.0f};
    Vector3 start{0.0f, 0.0f, 0.0f};
    Vector3 view{1.0f, 0.0f, 0.0f};
};
AvatarSeen gAvatar;
// Where the view is put when play begins (none when unset).
bool gPlaceView = false;

Vector3 ViewOf(const Spectre& avatar)
{
    return avatar.VObject::s.mOrientation.Rotate(Vector3::UnitX);
}

void EnterPlayWatched(int previous)
{
    EnterPlaySingle(previous);
    Spectre* avatar = TheGame().mSpectre;
    if (!avatar)
        return;
    if (gPlaceView)
    {
        // Behind and above the second army's avatar, looking along +x past it at its houses.
        if (const Spectre* other = GetPlayerSpectre(2))
        {
            const Vector3 place = other->GetPosition() + Vector3(-170.0f, 30.0f, 70.0f);
            avatar->SetView(place, Quat(Vector3::UnitY, 0.52f));
        }
    }
    gAvatar.start = avatar->GetPosition();
    gAvatar.view = ViewOf(*avatar);
}

void ExitPlayWatched(int next)
{
    if (const Spectre* avatar = TheGame().mSpectre)
    {
        gAvatar.seen = true;
        gAvatar.position = avatar->GetPosition();
    }
    if (const auto exit = FrontEndStateHandlers().mExit[PlaySingle])
        exit(next);
}

class FrameGolden : public testing::Test
{
protected:
    FrameGolden()
    {
        gFrameCount = 0;
        gAvatar = AvatarSeen();
        gPlaceView = false;
        mHandlers = FrontEndStateHandlers();
        mHandlers.mEnter[PlaySingle] = EnterPlayWatched;
        mHandlers.mExit[PlaySingle] = ExitPlayWatched;
        gStateHandlers = &mHandlers;
        InstallMenuServices(gGameServices);
        gametest::CopyDemoData(mDir.Path());
    }
    ~FrameGolden() override
    {
        unsetenv("QUORRIN_JOURNAL");
        unsetenv("QUORRIN_DUMP_FRAME");
        platform::UseRealClock();
        gStateHandlers = nullptr;
        gGameServices = GameServices();
    }

    // Runs the program in-process for `frames` frames with the dumps and journal given.
    void Run(unsigned frames, const std::string& dumps, const std::string& journal, const char* commandLine)
    {
        gametest::UseHeadlessEnvironment(frames, mDir.Path());
        // In this process the clock was chosen at start: the same fixed step, from the same time.
        platform::UseFixedClock(33, 1000000);
        setenv("QUORRIN_DUMP_FRAME", dumps.c_str(), 1);
        if (!journal.empty())
        {
            mDir.Write("run.journal", "QuorrinJournal 1\n" + journal);
            setenv("QUORRIN_JOURNAL", ("replay:" + (mDir.Path() / "run.journal").string()).c_str(), 1);
        }
        EXPECT_EQ(WinMain(commandLine), kExitOk);
    }

    Picture Dump(const char* name)
    {
        Picture picture;
        EXPECT_TRUE(ReadDump(mDir.Path() / name, picture)) << name << "\n" << Log();
        return picture;
    }

    std::string Log() const { return gametest::ReadText(mDir.Path() / "Quorrin.log"); }

    testsupport::TempDir mDir;
    testsupport::ScopedCurrentDir mCurrent{mDir.Path()};
    StateHandlerTable mHandlers;
};

// The main menu over the world of the default scenario, its avatar flying by itself; the game's cursor
// where the mouse was moved.
TEST_F(FrameGolden, TheMainMenuOverTheRunningWorldAndTheGameCursor)
{
    Run(42, "80:menu.bmp", MouseTo(4, 400, 400), "");
    const Picture menu = Dump("menu.bmp");
    ASSERT_EQ(menu.width, 640);
    ExpectGolden("main_menu", Half(menu));
    // The cursor's top-left corner is its hot spot (1, 1) up and left of the (smoothed) mouse.
    ExpectGolden("game_cursor", Crop(menu, 380, 380, 40, 40));
}

TEST_F(FrameGolden, AScenarioThatCannotBeReadShowsTheErrorWindow)
{
    Run(12, "20:error.bmp", MouseTo(4, 320, 300), "kst=nosuch.kst");
    EXPECT_NE(Log().find("Game state 12 -> 35"), std::string::npos) << Log();
    ExpectGolden("error_window", Half(Dump("error.bmp")));
}

TEST_F(FrameGolden, TheDefaultScenariosHousesAndAnotherArmysAvatar)
{
    gPlaceView = true;
    Run(6, "8:houses.bmp", "", "kst=Kestrune.kst");
    ExpectGolden("houses_and_avatar", Half(Dump("houses.bmp")));
}

// The avatar flies forward on the bound key (Up) while it is held and stops when it is let go; the
// picture moves with it.
TEST_F(FrameGolden, TheAvatarFliesWithTheBoundKeysAndTheViewMoves)
{
    constexpr uint32_t kUp = 200;
    // Journal and dumps count two frames a main-loop pass: 30 passes of 33 ms with the key held.
    Run(44, "8:before.bmp,84:after.bmp",
        Key(10, WindowMessageType::KeyDown, kUp) + Key(70, WindowMessageType::KeyUp, kUp), "kst=Kestrune.kst");
    ASSERT_TRUE(gAvatar.seen) << Log();
    const Vector3 moved = gAvatar.position - gAvatar.start;
    Vector3 ahead(gAvatar.view.x, gAvatar.view.y, 0.0f);
    ahead = ahead.Normalized();
    // 30 frames of 33 ms: 100 units a second growing by 200 a second, about 200 units in all.
    EXPECT_GT(moved.Dot(ahead), 120.0f) << Log();
    EXPECT_LT(moved.Dot(ahead), 320.0f);
    EXPECT_LT(std::fabs(moved.Dot(Vector3::UnitZ.Cross(ahead))), 1.0f) << "no sideways drift";

    const Picture before = Dump("before.bmp");
    const Picture after = Dump("after.bmp");
    // The 3D view (right of the side panel, above the interface) changed; the flight stopped before
    // the second picture, which is stored.
    EXPECT_GT(DifferingShare(Crop(before, 66, 0, 574, 320), Crop(after, 66, 0, 574, 320)), 0.005);
    ExpectGolden("flight_before", Half(before));
    ExpectGolden("flight_after", Half(after));
}
}  // namespace
