// The bones that buildings move on their animated models, checked in the posed bones and the skinned
// vertices of the demo's models: the gun tower's turret follows the turret heading, the storage's fill grows
// with what it holds, the anima plant's part grows while it is built; and the crawler carries its turret.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "models/AnimatedModel.h"
#include "models/Model.h"
#include "models/MotionDatabase.h"
#include "tests/support/TempDir.h"
#include "tests/things/EffectsFixture.h"
#include "things/BuildingKinds.h"
#include "things/Creature.h"
#include "tools/writers/DemoCreatures.h"

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;

// The demo's models and motion database in a folder of their own, the world's templates as the demo has
// them.
class BuildingBones : public effectstest::EffectsTest
{
protected:
    BuildingBones() : mCwd(mDir.Path())
    {
        EXPECT_TRUE(tools::WriteDemoCreatures("Models"));
        gMotionDatabase = new MotionDatabase();
    }
    ~BuildingBones() override
    {
        mWorld.DeleteRemovedThings(true);
        delete gMotionDatabase;
        gMotionDatabase = nullptr;
    }

    // A finished building of the player's, at full size, its rise played out.
    template <typename T>
    T* Finished(const char* name, Vector3 at)
    {
        auto* building = Spawn<T>(name, 1, at);
        if (!building)
            return nullptr;
        building->mBuildProgress = 1.0f;
        building->SetScale(building->mFullScale);
        Settle(*building);
        return building;
    }

    void Settle(GameThing& thing)
    {
        for (int i = 0; i < 30; ++i)
            Tick(thing, 0.05f);
    }

    // The skinned vertices of a thing's current model, relative to the model's origin.
    static std::vector<Vector3> Skinned(const VObject& thing)
    {
        thing.GetAnimatedModel()->ApplyKeptPoses();
        std::vector<Vector3> out;
        const auto* model = static_cast<const DynamicModel*>(thing.GetAnimatedModel()->GetCurrentModel());
        for (int i = 0; i < model->mVertexUserCount; ++i)
            for (int u = 0; u < model->mVertexUsers[i].GetCount(); ++u)
            {
                const Direct3DLitVertex* v = model->mVertexUsers[i][u];
                out.emplace_back(v->x, v->y, v->z);
            }
        return out;
    }

    testsupport::TempDir mDir;
    testsupport::ScopedCurrentDir mCwd;
};

TEST_F(BuildingBones, TheTurretBoneTurnsToTheTurretHeadingWithinTheBuilding)
{
    auto* tower = Finished<GunTower>("GunTower1", {1000.0f, 1000.0f, 0.0f});
    ASSERT_NE(tower, nullptr);
    ASSERT_NE(tower->GetAnimatedModel(), nullptr);
    const Bone* turret = tower->GetAnimatedModel()->FindBone("turret");
    ASSERT_NE(turret, nullptr);
    const struct
    {
        float heading;  // the building's
        float turret;   // the turret's, in the world
    } cases[] = {{0.0f, 0.0f}, {0.0f, 0.5f * kPi}, {0.5f * kPi, kPi}, {0.25f * kPi, 1.75f * kPi}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "heading " << c.heading << " turret " << c.turret);
        tower->SetHeading(c.heading);
        tower->mTurretHeading = c.turret;
        Tick(*tower, 0.05f);
        tower->GetAnimatedModel()->ApplyKeptPoses();
        // The bone turned about the model's up axis by the turret heading less the building's.
        const float turn = c.turret - c.heading;
        const Vector3 forward = turret->worldRotation.Rotate(Vector3(1.0f, 0.0f, 0.0f));
        EXPECT_NEAR(forward.x, std::cos(turn), 1e-4f);
        EXPECT_NEAR(forward.y, std::sin(turn), 1e-4f);
        EXPECT_NEAR(forward.z, 0.0f, 1e-4f);
        EXPECT_NEAR(turret->position.z, 64.0f, 1e-3f) << "on top of the tower";
        // The barrel's tip, the turret's vertices farthest from the tower's axis, points the same way.
        std::vector<Vector3> vertices;
        for (const Vector3& v : Skinned(*tower))
            if (v.z > 64.5f)
                vertices.push_back(v);
        const auto across = [](const Vector3& v) { return v.x * v.x + v.y * v.y; };
        std::sort(vertices.begin(), vertices.end(),
                  [&](const Vector3& a, const Vector3& b) { return across(a) > across(b); });
        ASSERT_FALSE(vertices.empty());
        Vector3 tip(0.0f, 0.0f, 0.0f);
        for (const Vector3& v : vertices)
            if (across(v) > across(vertices.front()) - 0.01f)
                tip += v;
        EXPECT_NEAR(std::atan2(tip.y, tip.x), std::remainder(turn, 2.0f * kPi), 1e-3f);
    }
}

TEST_F(BuildingBones, TheFillBoneGrowsWithWhatTheStorageHolds)
{
    auto* storage = Finished<StorageBldg>("GreenStorage", {1000.0f, 1000.0f, 0.0f});
    ASSERT_NE(storage, nullptr);
    ASSERT_NE(storage->GetAnimatedModel(), nullptr);
    const Bone* fill = storage->GetAnimatedModel()->FindBone("fill");
    ASSERT_NE(fill, nullptr);
    const struct
    {
        const char* what;
        float capacity[3];
        float stored[3];
        float scale;
    } cases[] = {
        {"empty", {100, 100, 100}, {0, 0, 0}, 1.0f},
        {"half of all three", {100, 100, 100}, {150, 0, 0}, 1.5f},
        {"full", {100, 0, 0}, {100, 0, 0}, 2.0f},
        {"without room", {0, 0, 0}, {0, 0, 0}, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::copy(std::begin(c.capacity), std::end(c.capacity), storage->mAnimaCapacity);
        std::copy(std::begin(c.stored), std::end(c.stored), storage->mAnimaStored);
        Tick(*storage, 0.05f);
        EXPECT_FLOAT_EQ(storage->mFillScale, c.scale);
        EXPECT_NEAR(fill->scale.x, c.scale, 1e-6f);
        EXPECT_NEAR(fill->scale.z, c.scale, 1e-6f);
        // The anima between the posts stands from the ground to 20 x the scale.
        float top = 0.0f;
        for (const Vector3& v : Skinned(*storage))
            if (std::fabs(v.x) < 21.0f && std::fabs(v.y) < 21.0f)
                top = std::max(top, v.z);
        EXPECT_NEAR(top, 20.0f * c.scale, 1e-3f);
    }
}

TEST_F(BuildingBones, ThePlantsPartGrowsFromItsLeastScaleWhileItIsBuilt)
{
    auto* plant = Spawn<AnimaPlant>("AnimaPlant", 1, {1000.0f, 1000.0f, 0.0f});
    ASSERT_NE(plant, nullptr);
    ASSERT_NE(plant->GetAnimatedModel(), nullptr);
    const Bone* part = plant->GetAnimatedModel()->FindBone("part");
    ASSERT_NE(part, nullptr);
    plant->mBuildMotionStart = 0.2f;
    plant->SetScale(plant->mFullScale);
    const struct
    {
        float progress;
        float scale;
    } cases[] = {{0.1f, 0.25f}, {0.2f, 0.25f}, {0.6f, 0.625f}, {0.99f, 0.990625f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "progress " << c.progress);
        plant->mBuildProgress = c.progress;
        Tick(*plant, 0.0f);
        EXPECT_NEAR(plant->mPartScale, c.scale, 1e-5f);
        EXPECT_NEAR(part->scale.x, c.scale, 1e-5f);
        // The bone's offset on the base scales with it: the spire's top stands at 90 x the scale, within
        // the base (30 high) while the part is small.
        float top = 0.0f;
        for (const Vector3& v : Skinned(*plant))
            top = std::max(top, v.z);
        EXPECT_NEAR(top, std::max(30.0f, 90.0f * c.scale), 1e-3f);
    }
}

// The crawler's turret is its own shared static model, placed on its back by the crawler's orientation;
// without the turret's file it goes without one.
TEST_F(BuildingBones, TheCrawlerCarriesItsTurretModelOrGoesWithout)
{
    auto* crawler = Spawn<Crawler>("Crawler1", 1, {1000.0f, 1000.0f, 0.0f});
    ASSERT_NE(crawler, nullptr);
    EXPECT_EQ(crawler->mTurretModelName, String("crawlerturret"));
    EXPECT_EQ(crawler->mTurretModel, nullptr) << "no model file in this folder";
    const Vector3 at = crawler->GetPosition();
    crawler->VObject::s.mOrientation = Quat();
    const Vector3 turret = crawler->GetTurretPosition();
    EXPECT_NEAR(turret.x, at.x + 5.0218f, 1e-3f);
    EXPECT_NEAR(turret.y, at.y - 1.54382f, 1e-3f);
    EXPECT_NEAR(turret.z, at.z + 6.22567f, 1e-3f);
    crawler->VObject::s.mOrientation = Quat(Vector3(0.0f, 0.0f, 1.0f), 0.5f * kPi);
    const Vector3 turned = crawler->GetTurretPosition();
    EXPECT_NEAR(turned.x, at.x + 1.54382f, 1e-3f);
    EXPECT_NEAR(turned.y, at.y + 5.0218f, 1e-3f);
    crawler->Draw();
}
}  // namespace
