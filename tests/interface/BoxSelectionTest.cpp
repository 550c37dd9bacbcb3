// Box selection and clicks in the 3D view through a real camera and ground: what the box's four planes
// take in, own units before enemies, units the ground hides from the eye, and what a click points at.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "common/renderer/Camera.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Viewport.h"
#include "interface/GameInterface.h"
#include "server/ServerFacade.h"
#include "terrain/Terrain.h"
#include "tests/interface/InterfaceFixture.h"
#include "tests/interface/InterfaceTestContext.h"
#include "tests/support/StubServer.h"
#include "tools/writers/QuadrantFileWriter.h"
#include "world/Order.h"
#include "world/VObject.h"
#include "world/World.h"

namespace
{
using interfacetest::InterfaceFixture;

// Player 1 is local, player 2 its enemy; the orders given are kept.
class LocalPlayerServer : public StubServer
{
public:
    explicit LocalPlayerServer(World* world) : StubServer(world) {}
    int32_t GetLocalPlayerIndex() override { return 1; }
    bool ArePlayersAllied(int32_t a, int32_t b, uint32_t mask) override
    {
        return a == b ? mask != 1 : mask == 1 && a && b;
    }
    void SetOrder(int32_t, const uint32_t* ids, int32_t count, const Order& order) override
    {
        mOrders.push_back({std::vector<uint32_t>(ids, ids + count), order.code, order.target, order.position});
    }
    struct Given
    {
        std::vector<uint32_t> ids;
        int32_t code;
        int32_t target;
        Vector3 position;
    };
    std::vector<Given> mOrders;
};

// Flat ground with a wall of earth 150 high across y 1200..1250 (x 900..1100).
float Ridge(float x, float y)
{
    return y >= 1200.0f && y <= 1250.0f && x >= 900.0f && x <= 1100.0f ? 150.0f : 0.0f;
}

// The view looks from the south-west of the units, down on them, over the 640 x 332 view.
class BoxSelectionTest : public InterfaceFixture
{
protected:
    static constexpr int kViewHeight = 332;

    void SetUp() override
    {
        InterfaceFixture::SetUp();
        InterfaceContext& game = interfacetest::TestInterface();
        tools::QuadrantMap map;
        map.height = Ridge;
        mDir.Write("ridge.tgf", tools::QuadrantFileBytes(map));
        mTerrain = std::make_unique<Terrain>();
        ASSERT_EQ(mTerrain->Load("ridge.tgf", nullptr, 0, nullptr), 0);
        game.mTerrain = mTerrain.get();
        game.mWorld = &mWorld;
        mServer = std::make_unique<LocalPlayerServer>(&mWorld);
        InstallServerFacade();
        gServer = mServer.get();

        // The camera owns its viewport.
        mViewport = new Viewport();
        mViewport->mData.mWidth = 640;
        mViewport->mData.mHeight = kViewHeight;
        mCamera.mViewport = mViewport;
        mCamera.mPosition = mEye;
        game.mCamera = &mCamera;
        Renderer& renderer = TheRenderer();
        renderer.mProjection.mAspectRatio = 640.0f / kViewHeight;
        renderer.mProjection.mFieldOfView = 1.0f;
        renderer.SetProjectionMatrix();
        renderer.SetViewLookAt(mEye, Vector3(1000, 1000, 0), Vector3(0, 0, 1));
        MakeInterface(3072);
    }

    void TearDown() override
    {
        InterfaceContext& game = interfacetest::TestInterface();
        game.mCamera = nullptr;
        game.mTerrain = nullptr;
        gServer = nullptr;
        mServer.reset();
        InterfaceFixture::TearDown();
        game.mWorld = nullptr;
        TheRenderer().ResetTransforms();
    }

    uint32_t Add(int32_t player, float x, float y)
    {
        auto* thing = new VObject();
        thing->GameThing::s.mId = mNextId++;
        thing->GameThing::s.mPlayerId = player;
        thing->VObject::s.mPlacementFlags = VObject::kPlaceRecordFlag;
        thing->mbVisible = 1;
        // A ball 8 units round standing on the ground, as the pick ray meets it.
        thing->GameThing::s.mCollisionType = CollisionType::Collidable | CollisionType::Sphere;
        thing->GameThing::s.mCollisionRadius = 8.0f;
        thing->GameThing::s.mCollisionCenter = Vector3(0.0f, 0.0f, 8.0f);
        thing->VObject::s.mHeightOffset = 16.0f;
        thing->GameThing::s.mbTargetable = 1;
        thing->SetPosition(Vector3(x, y, Ridge(x, y)));
        mWorld.AddThing(thing);
        mWorld.RebuildThingGrid();
        return static_cast<uint32_t>(thing->GetId());
    }

    // The view pixel whose pick ray passes nearest the point.
    void ScreenPointOf(uint32_t id, int& x, int& y) const
    {
        const Vector3 toward = (mWorld.FindThing(static_cast<int32_t>(id))->GetPosition() - mEye).Normalized();
        float best = -2.0f;
        for (int step : {8, 1})
        {
            const int fromX = step == 8 ? 0 : std::max(0, x - 8);
            const int toX = step == 8 ? 640 : std::min(640, x + 9);
            const int fromY = step == 8 ? 0 : std::max(0, y - 8);
            const int toY = step == 8 ? kViewHeight : std::min(kViewHeight, y + 9);
            for (int py = fromY; py < toY; py += step)
                for (int px = fromX; px < toX; px += step)
                {
                    Vector3 ray;
                    TheRenderer().GetPickRay(ray, *mViewport, px, py);
                    const float dot = ray.Normalized().Dot(toward);
                    if (dot > best)
                    {
                        best = dot;
                        x = px;
                        y = py;
                    }
                }
        }
    }

    // A left press held past half a second, then let go at the other corner.
    void Drag(int x0, int y0, int x1, int y1)
    {
        mClockMs += 1000;
        platform::UseFixedClock(20, mClockMs);
        mInterface->OnLButtonDown(x0, y0);
        mInterface->OnMouseMove(x1, y1);
        mClockMs += 600;
        platform::UseFixedClock(20, mClockMs);
        mInterface->Draw();
        ASSERT_TRUE(mInterface->IsBoxDrag());
        mInterface->OnLButtonUp(x1, y1);
    }

    std::vector<uint32_t> Selection() const
    {
        std::vector<uint32_t> ids(mInterface->GetSelection(),
                                  mInterface->GetSelection() + mInterface->GetSelectionCount());
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    Vector3 mEye{1000, 600, 200};
    std::unique_ptr<Terrain> mTerrain;
    World mWorld;
    std::unique_ptr<LocalPlayerServer> mServer;
    Camera mCamera;
    Viewport* mViewport = nullptr;
    int32_t mNextId = 10;
    uint32_t mClockMs = 1000;
};

TEST_F(BoxSelectionTest, OwnUnitsBeforeEnemiesAndNothingTheGroundHides)
{
    const uint32_t ownLeft = Add(1, 980, 1000);
    const uint32_t ownRight = Add(1, 1020, 1000);
    const uint32_t enemyNear = Add(2, 1000, 950);
    const uint32_t enemyAside = Add(2, 1150, 1000);
    const uint32_t behindTheRidge = Add(1, 1000, 1400);
    // Sanity of the view: every unit is on screen, the hidden one above the others.
    int x[5] = {};
    int y[5] = {};
    const uint32_t ids[5] = {ownLeft, ownRight, enemyNear, enemyAside, behindTheRidge};
    for (int i = 0; i < 5; ++i)
    {
        ScreenPointOf(ids[i], x[i], y[i]);
        ASSERT_GT(x[i], 2) << i;
        ASSERT_LT(x[i], 637) << i;
        ASSERT_GT(y[i], 2) << i;
        ASSERT_LT(y[i], kViewHeight - 3) << i;
    }
    ASSERT_LT(y[4], y[0]);

    // A box round one point of the view, a few pixels each way.
    const auto around = [&](int i, int margin) { Drag(x[i] - margin, y[i] - margin, x[i] + margin, y[i] + margin); };
    // The whole view: the own units met, the enemies left out, the one behind the ridge dropped.
    Drag(1, 1, 639, kViewHeight - 1);
    EXPECT_EQ(Selection(), (std::vector<uint32_t>{ownLeft, ownRight}));
    // Enemies alone are taken when no own unit is in the box.
    around(3, 3);
    EXPECT_EQ(Selection(), (std::vector<uint32_t>{enemyAside}));
    // The hidden unit alone in its box: the ground still hides it.
    around(4, 3);
    EXPECT_TRUE(Selection().empty());
    // The box's edges: a unit just outside the box on each side is not taken.
    Drag(x[0] + 2, y[0] - 4, x[0] + 6, y[0] + 4);
    EXPECT_TRUE(Selection().empty());
    Drag(x[0] - 4, y[0] + 2, x[0] + 4, y[0] + 6);
    EXPECT_TRUE(Selection().empty());
    Drag(x[0] - 6, y[0] - 4, x[0] - 2, y[0] + 4);
    EXPECT_TRUE(Selection().empty());
    Drag(x[0] - 4, y[0] - 6, x[0] + 4, y[0] - 2);
    EXPECT_TRUE(Selection().empty());
    around(0, 3);
    EXPECT_EQ(Selection(), (std::vector<uint32_t>{ownLeft}));
}
}  // namespace

namespace
{
// Clicks in the view go to the thing under the pointer, or to the ground it points at.
TEST_F(BoxSelectionTest, ClicksInTheViewResolveToThingsOrTheGround)
{
    const uint32_t own = Add(1, 980, 1000);
    const uint32_t enemy = Add(2, 1150, 1000);
    int ownX = 0, ownY = 0, enemyX = 0, enemyY = 0;
    ScreenPointOf(own, ownX, ownY);
    ScreenPointOf(enemy, enemyX, enemyY);
    // The ground half way between the eye and the units, at the bottom of the view.
    const int groundX = 320;
    const int groundY = kViewHeight - 20;
    Vector3 groundRay;
    TheRenderer().GetPickRay(groundRay, *mViewport, groundX, groundY);
    auto& orders = mServer->mOrders;
    struct Case
    {
        const char* what;
        int x, y;
        std::vector<uint32_t> selectedBefore;
        std::vector<uint32_t> selectedAfter;
        int32_t orderCode;  // -1: no order
        int32_t orderTarget;
    };
    const Case cases[] = {
        {"own unit, nothing selected", ownX, ownY - 3, {}, {own}, -1, 0},
        {"enemy, own unit selected", enemyX, enemyY - 3, {own}, {own}, OrderAttack, static_cast<int32_t>(enemy)},
        {"enemy, nothing selected", enemyX, enemyY - 3, {}, {enemy}, -1, 0},
        {"ground, own unit selected", groundX, groundY, {own}, {own}, OrderMove, 0},
        {"sky, own unit selected", 320, 1, {own}, {own}, -1, 0},
    };
    for (const Case& c : cases)
    {
        orders.clear();
        mInterface->CancelOrClearSelection();
        for (uint32_t id : c.selectedBefore)
            mInterface->ToggleSelection(id);
        mClockMs += 1000;
        platform::UseFixedClock(20, mClockMs);
        mInterface->OnLButtonDown(c.x, c.y);
        mInterface->OnLButtonUp(c.x, c.y);
        EXPECT_EQ(Selection(), c.selectedAfter) << c.what;
        if (c.orderCode < 0)
        {
            EXPECT_TRUE(orders.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(orders.size(), 1u) << c.what;
        EXPECT_EQ(orders[0].ids, std::vector<uint32_t>{own}) << c.what;
        EXPECT_EQ(orders[0].code, c.orderCode) << c.what;
        EXPECT_EQ(orders[0].target, c.orderTarget) << c.what;
        if (c.orderCode == OrderMove)
        {
            // On the flat ground along the pointer's ray.
            EXPECT_NEAR(orders[0].position.z, 0.0f, 0.5f);
            const Vector3 along = (orders[0].position - mEye).Normalized();
            EXPECT_GT(along.Dot(groundRay.Normalized()), 0.999f);
        }
    }
}
}  // namespace
