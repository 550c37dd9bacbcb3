// The script built-ins that give orders (9-20): each builds one order and hands a copy to the unit's
// brain in place of its orders.
#include <memory>
#include <string>

#include "server/ScenarioScript.h"
#include "world/Brain.h"
#include "world/GameThing.h"
#include "world/MarkerPlaces.h"
#include "world/Order.h"
#include "world/World.h"

namespace
{
// The patrol route a key thing marks: a looping rectangle, a path of points, or one point.
void SetPatrolRoute(const GameThing& key, Order& order)
{
    // The thing's own position is the first waypoint in all three shapes, and every height is set
    // to 0.
    const Vector3& at = key.GetPosition();
    if (const RectPlace* rect = AsRectPlace(&key))
    {
        // The corners run round the rectangle starting at the thing. A thing at (10, 20) with its
        // far corner at (50, 60) gives (10, 20), (10, 60), (50, 60), (50, 20).
        order.waypoints = {Vector3(at.x, at.y, 0.0f), Vector3(at.x, rect->mFarY, 0.0f),
                           Vector3(rect->mFarX, rect->mFarY, 0.0f), Vector3(rect->mFarX, at.y, 0.0f)};
        // The two other shapes leave the flag as the caller's order has it.
        order.flag = 1;
        return;
    }
    order.waypoints = {Vector3(at.x, at.y, 0.0f)};
    if (const PathPlace* path = AsPathPlace(&key))
    {
        for (int32_t i = 0; i < PathPlace::kMaxPoints && i < path->mPointCount; ++i)
        {
            // A negative x ends the path early, even when mPointCount promises more points.
            if (path->mPoints[i][0] < 0.0f)
                break;
            order.waypoints.emplace_back(path->mPoints[i][0], path->mPoints[i][1], 0.0f);
        }
    }
}
}  // namespace

void ScenarioScript::GiveScriptOrder(int32_t number, const ScriptValue* args)
{
    World* world = GetWorld();
    GameThing* unit = nullptr;
    if (!world || !BuiltinThing(args[0], unit))
        return;
    GameThing* other = nullptr;
    Order order;
    // Built-ins 9 and 10 are meant for buildings, the rest for creatures; the kind test after the
    // switch uses this.
    const bool forBuilding = number == 9 || number == 10;
    switch (number)
    {
    case 9:
    {
        // A missing string gives an empty name. The conditional yields a temporary copy, which the
        // reference keeps alive to the end of the block.
        const std::string& name = args[1].stringValue ? *args[1].stringValue : std::string();
        const int32_t index = world->FindPrototypeIndex(name.c_str());
        if (index < 0)
            return;
        order.code = OrderBuild;
        order.target = index;
        break;
    }
    case 10: order.code = OrderAbortTask; break;
    // The id goes into the order as the script gave it, not looked up here, because no position is
    // needed from the thing. Built-ins 15 and 16 do the same.
    case 11: order = Order{OrderAttack, {0.0f, 0.0f, 0.0f}, args[1].intValue, {}, 0}; break;
    case 12:
        if (!BuiltinThing(args[1], other))
            return;
        // This order carries both the place and the id, so the other thing must be found before it
        // can be built.
        order = Order{OrderGetRune, other->GetPosition(), args[1].intValue, {}, 0};
        break;
    case 13:
    {
        const std::string& name = args[1].stringValue ? *args[1].stringValue : std::string();
        const int32_t index = world->FindPrototypeIndex(name.c_str());
        if (index < 0 || !BuiltinThing(args[2], other))
            return;
        order = Order{OrderBuild, other->GetPosition(), index, {}, 0};
        break;
    }
    case 14:
        if (!BuiltinThing(args[1], other))
            return;
        order = Order{OrderGuardPosition, other->GetPosition(), 0, {}, 0};
        break;
    case 15: order = Order{OrderGuardObject, {0.0f, 0.0f, 0.0f}, args[1].intValue, {}, 0}; break;
    case 16: order = Order{OrderHeal, {0.0f, 0.0f, 0.0f}, args[1].intValue, {}, 0}; break;
    case 17:
        if (!BuiltinThing(args[1], other))
            return;
        order = Order{OrderMove, other->GetPosition(), 0, {}, 0};
        break;
    case 18:
        if (!BuiltinThing(args[1], other))
            return;
        order.code = OrderPatrol;
        SetPatrolRoute(*other, order);
        break;
    case 19: order.code = OrderScatter; break;
    case 20: order.code = OrderAbortTask; break;
    default: return;
    }
    const bool isBuilding = unit->IsKind(ThingKind::Building);
    const bool isCreature = unit->IsKind(ThingKind::Creature);
    // A unit of the wrong kind ends the call here, with the order built but not given.
    if (forBuilding ? !isBuilding : !isCreature)
        return;
    if (Brain* brain = unit->GetBrain())
        brain->SetOrder(std::make_unique<Order>(order));
}
