// The demo's animated creatures (and the worker): every kind loads from the generated data with its
// motions and their triggers, and the crawler drawn at two key frames of its attack matches stored
// pictures. Set QUORRIN_UPDATE_GOLDEN=1 to write the pictures afresh (then look at them before committing).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/renderer/Camera.h"
#include "common/renderer/Renderer.h"
#include "models/AnimatedModel.h"
#include "models/Model.h"
#include "models/MotionDatabase.h"
#include "tests/models/ModelFixture.h"

using namespace modeltest;
namespace fs = std::filesystem;

namespace
{
constexpr int kWidth = 320;
constexpr int kHeight = 240;

class AnimatedCreatureTest : public ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        fs::copy(fs::path(QUORRIN_DATA_DIR) / "models", mDir.Path() / "models", fs::copy_options::recursive);
        mDatabase = std::make_unique<MotionDatabase>();
    }

    void TearDown() override
    {
        mModel.reset();
        mDatabase.reset();
        ModelFixture::TearDown();
    }

    std::unique_ptr<AnimatedModel> Create(const std::string& kind)
    {
        const String names[1] = {kind.c_str()};
        std::unique_ptr<AnimatedModel> model(
            mDatabase->CreateAnimatedModel(("Models\\" + kind).c_str(), names, 1, kind.c_str(), 1));
        if (model)
            model->SetFrameRate(35.0f);
        return model;
    }

    std::unique_ptr<MotionDatabase> mDatabase;
    std::unique_ptr<AnimatedModel> mModel;
};

TEST_F(AnimatedCreatureTest, EveryKindLoadsWithItsMotionsAndMovesWithThem)
{
    for (const std::string kind : {"crawler", "strider", "floater", "aaa"})
    {
        SCOPED_TRACE(kind);
        const std::unique_ptr<AnimatedModel> model = Create(kind);
        ASSERT_NE(model, nullptr);
        for (int id : {0, 1, 2, 3, 4, 8, 11, 12})
        {
            String file;
            int trigger = -1;
            int second = -1;
            ASSERT_TRUE(mDatabase->GetMotionInfo(kind.c_str(), id, file, trigger, second)) << id;
            const int frames = mDatabase->GetMotionFrameCount(file);
            EXPECT_GT(frames, 10) << file;
            // The strikes, the work and the bite happen at a trigger inside the motion.
            if (id == 2 || id == 3 || id == 11 || id == 12)
            {
                EXPECT_GT(trigger, 1) << file;
                EXPECT_LT(trigger, frames - 1) << file;
            }
        }
        // The walk moves the vertices; the death leaves the creature's body lower than it stood.
        const auto* part = static_cast<const DynamicModel*>(model->GetCurrentModel());
        String walk;
        mDatabase->GetMotionFile(kind.c_str(), 1, walk);
        model->PlayMotion(walk, true, 0, "", 0.0f);
        model->Animate(0.0f);
        const float standing = model->GetRoot()->position.z;
        std::vector<Vector3> before;
        for (int v = 0; v < part->mVertexUserCount; ++v)
            before.emplace_back(part->mVertexUsers[v][0]->x, part->mVertexUsers[v][0]->y,
                                part->mVertexUsers[v][0]->z);
        model->Animate(5.0f / 35.0f);
        int moved = 0;
        for (int v = 0; v < part->mVertexUserCount; ++v)
            moved +=
                std::fabs(part->mVertexUsers[v][0]->z - before[static_cast<size_t>(v)].z) > 0.01f ? 1 : 0;
        EXPECT_GT(moved, 8);

        String die;
        mDatabase->GetMotionFile(kind.c_str(), 8, die);
        ASSERT_TRUE(model->QueueMotion(die, false, true, 0, "", 0.0f, true));
        for (int step = 1; step <= 40; ++step)
            model->Animate(5.0f / 35.0f + static_cast<float>(step) / 35.0f);
        EXPECT_LT(model->GetRoot()->position.z, standing - 0.3f);
        EXPECT_EQ(model->GetMotionLength(""), 31);
    }
}

// Every field a step or a pose leaves in two trees of the same shape, bone by bone; the first bone that
// differs, or "".
std::string FirstDifference(const Bone* a, const Bone* b)
{
    for (; a && b; a = a->nextSibling, b = b->nextSibling)
    {
        const auto same = [](const Quat& p, const Quat& q)
        { return p.x == q.x && p.y == q.y && p.z == q.z && p.w == q.w; };
        if (a->frame != b->frame || a->lastTime != b->lastTime || a->transitionFrames != b->transitionFrames ||
            a->transitionProgress != b->transitionProgress || a->playing != b->playing || a->loop != b->loop ||
            a->nextLoop != b->nextLoop || a->blend != b->blend || a->transitionActive != b->transitionActive ||
            a->keepsPose != b->keepsPose || a->currentMotion != b->currentMotion || a->nextMotion != b->nextMotion ||
            a->previousMotion != b->previousMotion || a->position.x != b->position.x ||
            a->position.y != b->position.y || a->position.z != b->position.z || !same(a->rotation, b->rotation) ||
            !same(a->worldRotation, b->worldRotation))
            return a->name.CStr();
        const std::string below = FirstDifference(a->firstChild, b->firstChild);
        if (!below.empty())
            return below;
    }
    return a || b ? "the shape" : "";
}

// A creature stepped without posing while only its root plays steps the root alone; read at any point,
// its bones are as those of a twin whose whole tree walks every step: through walking, a strike on the
// head bone alone, steps posed in view, a blended switch and a stepped frame rate.
TEST_F(AnimatedCreatureTest, StepsOfTheRootAloneLeaveWhatSteppingEveryBoneLeaves)
{
    const std::unique_ptr<AnimatedModel> alone = Create("crawler");
    const std::unique_ptr<AnimatedModel> whole = Create("crawler");
    ASSERT_TRUE(alone && whole);
    String walk;
    String strike;
    String die;
    ASSERT_TRUE(mDatabase->GetMotionFile("crawler", 1, walk));
    ASSERT_TRUE(mDatabase->GetMotionFile("crawler", 2, strike));
    ASSERT_TRUE(mDatabase->GetMotionFile("crawler", 8, die));
    int behind = 0;
    for (int step = 0; step < 240; ++step)
    {
        const bool inView = (step / 30) % 3 == 1;
        for (AnimatedModel* model : {alone.get(), whole.get()})
        {
            if (step == 0)
                model->PlayMotion(walk, true, 0, "", 0.0f);
            if (step == 70)
            {
                ASSERT_TRUE(model->PlayMotion(strike, false, 0, "head", 0.0f));
            }
            if (step == 150)
                model->QueueMotion(die, false, true, 0, "", 0.0f, true);
            model->stepFrames = step >= 200 && step < 210 ? 1 : 0;
            model->pose = inView ? 1 : 0;
            model->skin = model->pose;
        }
        const float time = static_cast<float>(step) / 30.0f;
        alone->Animate(time);
        // The twin walks its whole tree at every step.
        AnimateArgs args;
        args.time = time;
        args.rate = whole->framesPerSecond;
        args.level = whole->currentLevel;
        args.pose = whole->pose != 0;
        args.skin = whole->skin != 0;
        args.stepFrames = whole->stepFrames != 0;
        whole->root->Animate(args, MotionState{}, false);
        ASSERT_EQ(alone->GetMotionFrame(""), whole->GetMotionFrame("")) << "step " << step;
        ASSERT_EQ(alone->GetMotionLength(""), whole->GetMotionLength("")) << "step " << step;
        // The bones below the root wait for their time until they are read.
        behind += alone->root->firstChild->lastTime != time ? 1 : 0;
        if (step % 7 == 3 || step == 239)
        {
            ASSERT_EQ(FirstDifference(alone->GetRoot(), whole->GetRoot()), "") << "step " << step;
        }
    }
    EXPECT_GT(behind, 100) << "most steps out of view stepped the root alone";
}

// A camera beside the creature, looking at it from its left and a little above.
void AddSideCamera(Camera::FrameCallback callback)
{
    Renderer& r = TheRenderer();
    Camera* camera = new Camera;
    camera->SetViewport(r.CreateViewport(0, 0, kWidth, kHeight), "side");
    camera->mbUseOrientation = false;
    camera->mPosition = Vector3(-0.5f, 4.0f, 2.2f);
    camera->mTarget = Vector3(0.4f, 0.0f, 1.0f);
    camera->mUp = Vector3(0, 0, 1);
    camera->mFrameCallback = callback;
    r.AddCamera("side", camera);
}

AnimatedModel* gCreature = nullptr;

void DrawCreature(Camera*)
{
    Renderer& r = TheRenderer();
    r.ClearViewport();
    // The crawler is built eight times the size of the unit camera's view.
    const float k = 1.0f / 8.0f;
    gCreature->DrawAt(Vector3(0, 0, 0), Quat(), Vector3(k, k, k), ModelDrawAll);
}

std::vector<uint8_t> BackBufferRgb()
{
    const platform::gfx::PixelView view = TheRenderer().mBackBuffer->View();
    std::vector<uint8_t> rgb;
    rgb.reserve(static_cast<size_t>(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
    {
        const auto* row = reinterpret_cast<const uint16_t*>(view.Row(y));
        for (int x = 0; x < kWidth; ++x)
        {
            const uint16_t p = row[x];
            rgb.push_back(static_cast<uint8_t>((p >> 11) * 255 / 31));
            rgb.push_back(static_cast<uint8_t>(((p >> 5) & 0x3F) * 255 / 63));
            rgb.push_back(static_cast<uint8_t>((p & 0x1F) * 255 / 31));
        }
    }
    return rgb;
}

void CompareWithGolden(const std::string& name, const std::vector<uint8_t>& rgb)
{
    const fs::path path = fs::path(QUORRIN_GOLDEN_DIR) / (name + ".ppm");
    const char* update = std::getenv("QUORRIN_UPDATE_GOLDEN");
    if (update && std::string(update) == "1")
    {
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
        out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
        ASSERT_TRUE(static_cast<bool>(out));
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    ASSERT_TRUE(in >> magic >> width >> height >> maxValue) << "missing golden picture " << path;
    ASSERT_EQ(magic, "P6");
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    in.get();
    std::vector<uint8_t> golden(rgb.size());
    in.read(reinterpret_cast<char*>(golden.data()), static_cast<std::streamsize>(golden.size()));
    ASSERT_EQ(in.gcount(), static_cast<std::streamsize>(golden.size()));
    int off = 0;
    int worst = 0;
    for (size_t i = 0; i < rgb.size(); i += 3)
    {
        int d = 0;
        for (size_t c = 0; c < 3; ++c)
            d = std::max(d, std::abs(static_cast<int>(rgb[i + c]) - static_cast<int>(golden[i + c])));
        worst = std::max(worst, d);
        off += d > 16 ? 1 : 0;
    }
    // A few pixels along edges may move by rounding; nothing may change much.
    EXPECT_LE(off, kWidth * kHeight / 200) << name << ": pixels differing; worst " << worst;
}

TEST_F(AnimatedCreatureTest, TheCrawlersAttackAtTwoKeyFramesMatchesItsPictures)
{
    Renderer& r = Start();
    mModel = Create("crawler");
    ASSERT_NE(mModel, nullptr);
    gCreature = mModel.get();
    mModel->GetCurrentModel()->mTextured = 0;
    AddSideCamera(&DrawCreature);
    String attack;
    ASSERT_TRUE(mDatabase->GetMotionFile("crawler", 2, attack));
    mModel->PlayMotion(attack, false, 0, "", 0.0f);
    mModel->Animate(0.0f);

    // The attack's keys: reared back at frame 6, lunging at frame 10.
    std::vector<uint8_t> pictures[2];
    const int frames[2] = {6, 10};
    for (int i = 0; i < 2; ++i)
    {
        mModel->Animate(static_cast<float>(frames[i]) / 35.0f);
        ASSERT_NEAR(mModel->GetMotionFrame(""), static_cast<float>(frames[i]), 1e-3f);
        r.RenderFrame();
        pictures[i] = BackBufferRgb();
        CompareWithGolden("crawler_attack_" + std::to_string(frames[i]), pictures[i]);
    }
    // The creature shows (not just the background) and the two poses differ.
    int covered = 0;
    int differing = 0;
    for (size_t p = 0; p < pictures[0].size(); p += 3)
    {
        covered += pictures[0][p] != pictures[0][0] || pictures[0][p + 1] != pictures[0][1] ? 1 : 0;
        differing += pictures[0][p] != pictures[1][p] || pictures[0][p + 1] != pictures[1][p + 1] ? 1 : 0;
    }
    EXPECT_GT(covered, kWidth * kHeight / 20);
    EXPECT_GT(differing, 300);
}
}  // namespace
