/*
 * Turns a list of selected units into one destination each. LayOutFormation keeps the ids that
 * resolve to creatures, gathers their collision radii in the same order and passes these to
 * FormationPositions, which does the geometry without touching the world. The two lists are then
 * joined by index, so both must keep the same length and order. Nothing is stored between calls.
 */
#include "interface/FormationLayout.h"

#include <algorithm>
#include <cmath>

#include "interface/InterfaceContext.h"
#include "world/GameThing.h"
#include "world/World.h"

namespace
{
constexpr float kGap = 3.0f;
constexpr float kHalfPi = 1.57079632679f;
constexpr float kTwoPi = 6.28318530718f;

// The offset (x, y) turned about the vertical by `angle`, added to the target.
Vector3 Place(const Vector3& target, float x, float y, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return Vector3(target.x + x * c - y * s, target.y + x * s + y * c, target.z);
}

// The largest radius (never below 0) plus the gap.
float Spacing(const std::vector<float>& radii)
{
    float largest = 0.0f;
    for (float radius : radii)
        largest = std::max(largest, radius);
    return largest + kGap;
}
}  // namespace

// Places are made in the order of `radii`, and the first unit stands on the target itself except
// in a circle. The early return also protects the read of radii[0] below.
std::vector<Vector3> FormationPositions(int formation, const std::vector<float>& radii, float heading,
                                        const Vector3& target)
{
    std::vector<Vector3> places;
    const int n = static_cast<int>(radii.size());
    if (n == 0 || formation < kFormationLine || formation > kFormationCircle)
        return places;
    places.reserve(radii.size());
    // Turned by this angle, local x runs sideways and positive local y runs backwards: with
    // heading 0, a y of 5 lands at target.x - 5.
    const float across = heading + kHalfPi;
    const float first = radii[0] + kGap;
    switch (formation)
    {
    case kFormationLine:
    case kFormationWedge:
    {
        // `left` and `right` are the nearest free edges on each side, already past the gap. With
        // radii of 1 they start at -4 and 4, so the next units centre on 5 and -5, then 10 and
        // -10.
        float left = -first, right = first, depth = formation == kFormationWedge ? first : 0.0f;
        places.push_back(Place(target, 0.0f, 0.0f, across));
        for (int i = 1; i < n; ++i)
        {
            const float r = radii[i];
            if (i % 2 == 1)
            {
                places.push_back(Place(target, right + r, depth, across));
                right += 2.0f * r + kGap;
                if (formation == kFormationWedge)
                    depth += 2.0f * r + kGap;
            }
            else
            {
                places.push_back(Place(target, left - r, depth, across));
                left -= 2.0f * r + kGap;
            }
        }
        break;
    }
    case kFormationColumn:
    {
        // Here local x follows the heading, so negative offsets queue behind the first unit: radii
        // of 1 give 0, -5, -10.
        float back = -first;
        places.push_back(Place(target, 0.0f, 0.0f, heading));
        for (int i = 1; i < n; ++i)
        {
            places.push_back(Place(target, back - radii[i], 0.0f, heading));
            back -= 2.0f * radii[i] + kGap;
        }
        break;
    }
    case kFormationSquare:
    {
        const float g = 2.4f * Spacing(radii);
        // Smallest side whose square holds all units: 5 units give 3, filled as a row of 3 and a
        // row of 2.
        int side = 1;
        while (side * side < n)
            ++side;
        for (int row = 0; static_cast<int>(places.size()) < n; ++row)
        {
            const float y = static_cast<float>(row) * g;
            // Columns fall at 0, 2g, -2g, 4g and so on, while rows are g apart.
            float left = -g, right = g;
            places.push_back(Place(target, 0.0f, y, across));
            for (int column = 1; column < side && static_cast<int>(places.size()) < n; ++column)
            {
                if (column % 2 == 1)
                {
                    places.push_back(Place(target, right + g, y, across));
                    right += 2.0f * g;
                }
                else
                {
                    places.push_back(Place(target, left - g, y, across));
                    left -= 2.0f * g;
                }
            }
        }
        break;
    }
    case kFormationCircle:
    {
        // The radius grows with the count, so neighbours stay at least four spacings apart. A lone
        // unit stands one spacing from the target, and the heading plays no part.
        const float radius = static_cast<float>(n) * Spacing(radii);
        for (int i = 0; i < n; ++i)
        {
            const float angle = static_cast<float>(i) * kTwoPi / static_cast<float>(n);
            places.push_back(
                Vector3(target.x + std::cos(angle) * radius, target.y + std::sin(angle) * radius, target.z));
        }
        break;
    }
    default: break;
    }
    return places;
}

std::vector<FormationPlace> LayOutFormation(int formation, const uint32_t* ids, int count, const Vector3& target,
                                            float heading)
{
    std::vector<FormationPlace> result;
    const World* world = TheInterfaceContext().mWorld;
    if (!world || !ids || count <= 0)
        return result;
    std::vector<float> radii;
    for (int i = 0; i < count; ++i)
    {
        const GameThing* thing = world->FindThing(static_cast<int32_t>(ids[i]));
        if (!thing || !thing->IsKind(ThingKind::Creature))
            continue;
        // Pushed together with its radius, so skipped ids leave no hole between the lists.
        result.push_back({ids[i], target});
        radii.push_back(thing->GetCollisionRadius());
    }
    const std::vector<Vector3> places = FormationPositions(formation, radii, heading, target);
    // An unknown formation yields no places; returning nothing then avoids sending every unit to
    // the bare target.
    if (places.size() != result.size())
        return {};
    for (size_t i = 0; i < places.size(); ++i)
        result[i].position = places[i];
    return result;
}
