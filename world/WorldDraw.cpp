// The world's draw passes over the 3 x 3 grid cells around the viewer, and which things the local
// player sees.
#include "world/WorldDraw.h"

#include "common/renderer/Renderer.h"
#include "core/Settings.h"
#include "world/GameThing.h"
#include "world/GroundQuery.h"
#include "world/ServerLink.h"
#include "world/Spectre.h"
#include "world/VObject.h"
#include "world/World.h"
#include "world/WorldContext.h"

namespace
{
Vector3 gDrawEye{0.0f, 0.0f, 0.0f};

// Kinds drawn in the late pass (projectiles and the other late kind).
constexpr uint32_t kLateKinds = 0x4400000;
constexpr uint32_t kLateViewBit = 0x20;
constexpr uint32_t kAllianceMask = 8;

// The viewer: the local avatar, else the draw eye.
Vector3 ViewerPosition()
{
    const WorldContext& game = TheWorldContext();
    return game.mSpectre ? game.mSpectre->GetPosition() : gDrawEye;
}

VObject* Drawable(const World& world, const ThingGrid& grid, const ThingGridIterator& at)
{
    GameThing* thing = world.FindThing(at.GetId(grid));
    if (!thing || !thing->IsKind(ThingKind::VObject) || thing->s.mRsrcType == 0)
        return nullptr;
    auto* object = static_cast<VObject*>(thing);
    return object->mbVisible ? object : nullptr;
}

bool IsLate(const GameThing& thing)
{
    return (thing.mViewFlags & kLateViewBit) != 0 || thing.IsKind(kLateKinds);
}
}  // namespace

const Vector3& GetDrawEye()
{
    return gDrawEye;
}

void SetDrawEye(const Vector3& eye)
{
    gDrawEye = eye;
}

void World::DrawNearbyThings()
{
    const Vector3 viewer = ViewerPosition();
    ThingGridIterator iterator;
    mThingGrid.FirstInNeighbourhood(ThingGrid::CellIndex(viewer.x), ThingGrid::CellIndex(viewer.y), iterator);
    DrawCellThings(iterator);
    RenderStateCache& states = TheRenderer().mRenderStateCache;
    // The late pass keyed, without fog; keying ends after it.
    states.SetColorKey(RenderStateColorKeyOn);
    states.SetFog(RenderStateFogOff);
    DrawCellThingsLate(iterator);
    states.SetColorKey(RenderStateColorKeyOff);
}

void World::DrawThingOverlays(ThingGridIterator& iterator)
{
    const Vector3 viewer = ViewerPosition();
    mThingGrid.FirstInNeighbourhood(ThingGrid::CellIndex(viewer.x), ThingGrid::CellIndex(viewer.y), iterator);
    const Settings* settings = TheWorldContext().mSettings;
    if (!settings || !settings->ModelShadowsOn)
        return;
    ThingGridIterator walk = iterator;
    for (; !walk.AtEnd(); walk.Next(mThingGrid))
        if (VObject* object = Drawable(*this, mThingGrid, walk))
            object->DrawOverlay();
}

void World::DrawCellThings(const ThingGridIterator& iterator)
{
    ThingGridIterator walk = iterator;
    for (; !walk.AtEnd(); walk.Next(mThingGrid))
    {
        VObject* object = Drawable(*this, mThingGrid, walk);
        if (object && !IsLate(*object))
            object->Draw();
    }
}

void World::DrawCellThingsLate(ThingGridIterator& iterator)
{
    for (; !iterator.AtEnd(); iterator.Next(mThingGrid))
    {
        VObject* object = Drawable(*this, mThingGrid, iterator);
        if (object && IsLate(*object))
            object->Draw();
    }
}

bool World::IsThingVisible(const GameThing* thing) const
{
    if (!thing)
        return false;
    // Whose side the thing is on matters only to an avatar, hidden from its own side outside a network
    // game, and to a hidden thing, hidden from the others.
    const bool avatar = thing->IsKind(ThingKind::Spectre);
    const bool hidden =
        thing->IsKind(ThingKind::VObject) && static_cast<const VObject*>(thing)->GetStatusTimer(0) >= 0.0f;
    if (avatar || hidden)
    {
        const int32_t local = GetLocalPlayerIndex();
        const int32_t owner = thing->GetPlayerId();
        if (owner == local || ArePlayersAllied(local, owner, kAllianceMask))
        {
            if (avatar && !IsNetworkGame())
                return false;
        }
        else if (hidden)
        {
            return false;
        }
    }
    const GroundQuery* ground = GetGroundQuery();
    if (!ground)
        return true;
    // A beam is seen when any of it is, whichever of its ends the view holds.
    Vector3 a;
    Vector3 b;
    if ((thing->mViewFlags & GameThing::kViewBeam) && thing->GetBeamEnds(0, a, b))
        return ground->IsAreaVisible(a, b);
    if ((thing->mViewFlags & GameThing::kViewSecondBeam) && thing->GetBeamEnds(1, a, b))
        return ground->IsAreaVisible(a, b);
    return ground->IsSquareVisible(thing->GetPosition(), thing->GetCollisionRadius());
}
