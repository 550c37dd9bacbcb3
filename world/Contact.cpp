/*
 * Decides whether two things touch, parts them when they do, and tests one thing against a ray.
 * ContactTest chooses a cheap overlap test and then a contact routine from the shape bits of the
 * pair, giving a normal and a depth. ContactResponse wants its normal pointing from its first
 * thing to its second, so a pair tested as (a, b) has to be answered as (b, a). It writes new
 * velocities and positions into both things before either hears of the collision. The tests
 * themselves change no thing.
 */
#include "world/Contact.h"

#include <algorithm>
#include <cmath>

#include "common/math/Geometry3.h"
#include "world/GameThing.h"
#include "world/ThingMessage.h"
#include "world/VObject.h"

namespace
{
// Serves as a distance below which two centres count as one spot, and as the slack of the box
// test.
constexpr float kTolerance = 0.01f;
// Scales the direction in the cylinder branch of HitTestRay only.
constexpr float kRayLength = 32000.0f;

// Stands in where dividing by a length near zero would give a wild normal; it must stay of unit
// length.
const Vector3 kFallbackNormal(1.0f, 0.0f, 0.0f);

uint32_t Shape(const GameThing* thing)
{
    return thing->s.mCollisionType;
}
bool IsSphere(const GameThing* t)
{
    return (Shape(t) & CollisionType::Sphere) != 0;
}
bool IsCylinder(const GameThing* t)
{
    return (Shape(t) & CollisionType::Cylinder) != 0;
}
// The kind test is what makes the casts to VObject in BoxContact and HitTestRay valid, so it
// cannot be dropped from here.
bool IsBox(const GameThing* t)
{
    return (Shape(t) & CollisionType::OrientedBox) != 0 && t->IsKind(ThingKind::VObject);
}

bool Spheres(GameThing* a, GameThing* b)
{
    return SpheresOverlap(a->GetWorldCollisionCenter(), a->GetCollisionRadius(), b->GetWorldCollisionCenter(),
                          b->GetCollisionRadius());
}
bool Circles(GameThing* a, GameThing* b)
{
    return CirclesOverlap(a->GetWorldCollisionCenter(), a->GetCollisionRadius(), a->GetCollisionCenterHeight(),
                          b->GetWorldCollisionCenter(), b->GetCollisionRadius());
}

// Measures in all three dimensions, and reports a depth even when it is zero or negative; the
// caller has already run the overlap test.
bool SphereContact(GameThing* a, GameThing* b, Vector3& normal, float& depth)
{
    Vector3 n = a->GetWorldCollisionCenter() - b->GetWorldCollisionCenter();
    const float length = n.Length();
    normal = length < kTolerance ? kFallbackNormal : n * (1.0f / length);
    depth = a->GetCollisionRadius() + b->GetCollisionRadius() - length;
    return true;
}

// Unlike the other contacts this one has no fallback normal: centres above one another in the
// ground plane give no contact, and the outputs stay unwritten.
bool FlatContact(GameThing* a, GameThing* b, Vector3& normal, float& depth)
{
    Vector3 n = a->GetWorldCollisionCenter() - b->GetWorldCollisionCenter();
    n.z = 0.0f;
    const float length = n.Length();
    if (length < kTolerance)
        return false;
    normal = n * (1.0f / length);
    depth = a->GetCollisionRadius() + b->GetCollisionRadius() - length;
    return true;
}

// Two upright cylinders push apart in the ground plane: a difference in their heights or in the ground
// under them must not turn the push upwards (the ground takes back any rise), or two creatures standing
// at one spot would never part. Centres at one spot part along x.
bool CylinderContact(GameThing* a, GameThing* b, Vector3& normal, float& depth)
{
    Vector3 n = a->GetWorldCollisionCenter() - b->GetWorldCollisionCenter();
    n.z = 0.0f;
    const float length = n.Length();
    normal = length < kTolerance ? kFallbackNormal : n * (1.0f / length);
    depth = a->GetCollisionRadius() + b->GetCollisionRadius() - length;
    return true;
}

struct OrientedBox
{
    Vector3 centre;
    Vector3 axes[3];
    float half[3];
};

OrientedBox PlaceBox(const VObject* thing)
{
    OrientedBox box;
    const Boundbox& bounds = thing->mModelBounds;
    const Vector3 local = bounds.GetCenter();
    const Quat& q = thing->VObject::s.mOrientation;
    // The model's bounds need not be centred on its origin, so their centre is turned with the
    // thing before it is added to the position.
    box.centre = thing->GetPosition() + q.Rotate(local);
    box.axes[0] = q.Rotate(Vector3(1.0f, 0.0f, 0.0f));
    box.axes[1] = q.Rotate(Vector3(0.0f, 1.0f, 0.0f));
    box.axes[2] = q.Rotate(Vector3(0.0f, 0.0f, 1.0f));
    const Vector3 half = bounds.GetMax() - local;
    box.half[0] = half.x;
    box.half[1] = half.y;
    box.half[2] = half.z;
    return box;
}

// The separating-axis test of two placed boxes over their 15 axes; the largest separation found (the
// least overlap when negative), or false as soon as one axis separates them by more than the tolerance.
bool BoxesTouch(const OrientedBox& a, const OrientedBox& b, float& largest)
{
    float r[3][3];
    float absR[3][3];
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            r[i][j] = a.axes[i].Dot(b.axes[j]);
            // For nearly parallel edges the cross axes below shrink towards zero length; the added
            // tolerance keeps rounding errors there from passing for a gap.
            absR[i][j] = std::fabs(r[i][j]) + kTolerance;
        }
    }
    const Vector3 d = b.centre - a.centre;
    const float t[3] = {d.Dot(a.axes[0]), d.Dot(a.axes[1]), d.Dot(a.axes[2])};
    largest = -1e30f;
    auto axis = [&](float distance, float ra, float rb) {
        // The gap is the centre distance less both reaches. Along x, with aligned cubes of half
        // size 2 and 1 whose centres are 4 apart, it is 4 - (2 + 1.03) = 0.97, which separates
        // them; at 2 apart it is -1.03.
        const float s = std::fabs(distance) - (ra + rb);
        largest = std::max(largest, s);
        return s <= kTolerance;
    };
    for (int i = 0; i < 3; ++i)
        if (!axis(t[i], a.half[i], b.half[0] * absR[i][0] + b.half[1] * absR[i][1] + b.half[2] * absR[i][2]))
            return false;
    for (int j = 0; j < 3; ++j)
    {
        const float distance = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
        if (!axis(distance, a.half[0] * absR[0][j] + a.half[1] * absR[1][j] + a.half[2] * absR[2][j], b.half[j]))
            return false;
    }
    for (int i = 0; i < 3; ++i)
    {
        const int i1 = (i + 1) % 3;
        const int i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j)
        {
            const int j1 = (j + 1) % 3;
            const int j2 = (j + 2) % 3;
            // The axis is the cross product of edge i of a and edge j of b, worked out from r and
            // t without building it. It is perpendicular to both edges, so half[i] of a and
            // half[j] of b add nothing to the reaches.
            const float distance = t[i2] * r[i1][j] - t[i1] * r[i2][j];
            const float ra = a.half[i1] * absR[i2][j] + a.half[i2] * absR[i1][j];
            const float rb = b.half[j1] * absR[i][j2] + b.half[j2] * absR[i][j1];
            if (!axis(distance, ra, rb))
                return false;
        }
    }
    return true;
}

bool BoxContact(GameThing* a, GameThing* b, Vector3& normal, float& depth)
{
    float largest = 0.0f;
    if (!BoxesTouch(PlaceBox(static_cast<VObject*>(a)), PlaceBox(static_cast<VObject*>(b)), largest))
        return false;
    // A gap within the tolerance still passes BoxesTouch and gives a depth just below zero, which
    // ContactResponse ignores.
    depth = -largest;
    Vector3 n = a->GetPosition() - b->GetPosition();
    n.z = 0.0f;
    const float length = n.Length();
    normal = length < kTolerance ? kFallbackNormal : n * (1.0f / length);
    return true;
}

// Written as a negation because every comparison with NaN is false: depth <= 0 would let a NaN
// through into the positions.
bool NotANumberOrSmall(float depth)
{
    return !(depth > 0.0f);
}

// A mass the exchange can divide by.
bool Movable(const GameThing* thing)
{
    // An infinite mass is refused too, since it would turn the exchange into NaN.
    const float mass = thing->GetMass();
    return mass > 0.0f && std::isfinite(mass);
}
}  // namespace

// Compares squares to spare the root. The test is strict, so radii 3 and 2 at distance 5 do not
// overlap (25 < 25 is false).
bool SpheresOverlap(const Vector3& c1, float r1, const Vector3& c2, float r2)
{
    const float sum = r1 + r2;
    return (c1 - c2).LengthSquared() < sum * sum;
}

bool CirclesOverlap(const Vector3& c1, float r1, float /*h1*/, const Vector3& c2, float r2)
{
    return SpheresOverlap(Vector3(c1.x, c1.y, 0.0f), r1, Vector3(c2.x, c2.y, 0.0f), r2);
}

bool CylindersOverlap(const Vector3& c1, float r1, float h1, const Vector3& c2, float r2, float h2)
{
    return CirclesOverlap(c1, r1, h1, c2, r2) && 0.5f * h1 + 0.5f * h2 > 0.0f;
}

// Box is asked first, then cylinder, then sphere, so a thing with several shape bits is taken by
// the first that fits. When the result is false, normal and depth have not been written.
bool ContactTest(GameThing* a, GameThing* b, Vector3& normal, float& depth)
{
    if (!a || !b || !a->IsCollidable() || !b->IsCollidable())
        return false;
    if (IsBox(a))
    {
        if (IsBox(b) && Spheres(a, b))
            return BoxContact(a, b, normal, depth);
        if (!IsBox(b) && IsSphere(b) && Spheres(a, b))
            return SphereContact(a, b, normal, depth);
        if (IsCylinder(b) && Circles(a, b))
            return FlatContact(a, b, normal, depth);
        return false;
    }
    if (IsCylinder(a))
    {
        if (IsCylinder(b))
            return CylindersOverlap(a->GetWorldCollisionCenter(), a->GetCollisionRadius(),
                                    a->GetCollisionCenterHeight(), b->GetWorldCollisionCenter(),
                                    b->GetCollisionRadius(), b->GetCollisionCenterHeight()) &&
                   CylinderContact(a, b, normal, depth);
        // Circles ignores height but SphereContact does not, so true may come with a negative
        // depth. Radii of 10 each, centres 5 apart on the ground and 30 in height, give 20 - 30.4
        // = -10.4, and ContactResponse then does nothing.
        if (IsSphere(b))
            return Circles(a, b) && SphereContact(a, b, normal, depth);
        if (IsBox(b))
            return Circles(a, b) && FlatContact(a, b, normal, depth);
    }
    if (IsSphere(a))
    {
        if (IsCylinder(b))
            return Circles(a, b) && SphereContact(a, b, normal, depth);
        if (IsBox(b))
            return Spheres(a, b) && SphereContact(a, b, normal, depth);
        if (IsSphere(b))
            return Spheres(a, b) && SphereContact(a, b, normal, depth);
    }
    return false;
}

void ContactResponse(GameThing* t, GameThing* o, const Vector3& n, float d)
{
    if (NotANumberOrSmall(d) || !t || !o)
        return;
    Vector3 vt = t->GetVelocity();
    Vector3 vo = o->GetVelocity();
    Vector3 pt = t->GetPosition();
    Vector3 po = o->GetPosition();
    // One flagged thing or one projectile is enough to stop the push for both. Positions then stay
    // as they are, and whatever is not a Mover loses its whole velocity.
    const bool noPush = ((t->s.mCollisionType | o->s.mCollisionType) & CollisionType::ContactNoPush) != 0 ||
                        t->IsKind(ThingKind::Projectile) || o->IsKind(ThingKind::Projectile);
    // A pushable thing without a usable mass stands like one that is not pushable.
    const bool pushT = (t->s.mCollisionType & CollisionType::Pushable) && Movable(t);
    const bool pushO = (o->s.mCollisionType & CollisionType::Pushable) && Movable(o);
    if (noPush)
    {
        if (!t->IsKind(ThingKind::Mover))
            vt = Vector3(0.0f, 0.0f, 0.0f);
        if (!o->IsKind(ThingKind::Mover))
            vo = Vector3(0.0f, 0.0f, 0.0f);
    }
    else if (pushT && pushO)
    {
        const float mt = t->GetMass();
        const float mo = o->GetMass();
        const float ut = vt.Dot(n);
        const float uo = vo.Dot(n);
        // An elastic exchange of the speeds along the normal; sideways motion is kept. Masses 3
        // and 1 with speeds 4 and 0 give ut2 = (12 - 4) / 4 = 2 and uo2 = 3 * 2 / 1 = 6, so the
        // momentum stays 12.
        const float ut2 = (mt * ut + mo * (2.0f * uo - ut)) / (mt + mo);
        const float uo2 = (mt * (ut - ut2) + mo * uo) / mo;
        vt = vt + n * (ut2 - ut);
        vo = vo + n * (uo2 - uo);
        // The two shares add up to 1.1 times the depth, so the pair ends a little apart instead of
        // just touching: a depth of 10 moves each by 5.5.
        pt = pt - n * (0.55f * d);
        po = po + n * (0.55f * d);
    }
    else if (pushT)
    {
        // Only the part along the normal is removed, so t can slide: (3, 4, 0) against a normal of
        // (1, 0, 0) becomes (0, 4, 0).
        vt = vt - n * vt.Dot(n);
        pt = pt - n * (1.1f * d);
    }
    else if (pushO)
    {
        vo = vo - n * vo.Dot(n);
        po = po + n * (1.1f * d);
    }
    else
    {
        pt = pt - n * (0.55f * d);
        po = po + n * (0.55f * d);
    }
    t->SetVelocity(vt);
    t->SetPosition(pt);
    o->SetVelocity(vo);
    o->SetPosition(po);
    // Sent after all four writes, so handlers see the parted state. The pointer argument carries
    // an id, not an address. Both things are used again after the first handler returns, so it
    // must not destroy either.
    t->HandleMessage(ThingMsgCollision, reinterpret_cast<void*>(static_cast<intptr_t>(o->GetId())), 0);
    o->HandleMessage(ThingMsgCollision, reinterpret_cast<void*>(static_cast<intptr_t>(t->GetId())), 0);
}

bool HitTestRay(GameThing* thing, const Vector3& start, const Vector3& direction)
{
    if (!thing || !thing->IsActive() || !thing->IsCollidable())
        return false;
    float t1 = 0.0f;
    float t2 = 0.0f;
    if (IsBox(thing))
    {
        const VObject* visual = static_cast<const VObject*>(thing);
        return IntersectLineOrientedBox(start, direction, visual->mModelBounds, thing->GetPosition(),
                                        visual->VObject::s.mOrientation, Vector3(1.0f, 1.0f, 1.0f), t1, t2);
    }
    if (IsSphere(thing))
        return IntersectLineSphere(start, direction, thing->GetWorldCollisionCenter(), thing->GetCollisionRadius(),
                                   t1, t2);
    if (IsCylinder(thing))
    {
        // t1 and t2 are fractions of this scaled vector, so the heights below must be taken from d
        // and not from direction.
        const Vector3 d = direction * kRayLength;
        if (!IntersectLineCylinder(start, d, thing->GetPosition(), thing->GetCollisionRadius(), t1, t2))
            return false;
        const float base = thing->GetPosition().z;
        const float top = base + thing->GetCollisionCenterHeight();
        const float z1 = start.z + d.z * t1;
        const float z2 = start.z + d.z * t2;
        auto within = [&](float z) { return z >= base && z <= top; };
        // The last two cases catch a line that crosses the whole height between its two side
        // crossings: with base 0 and top 10, crossings at 15 and -5 are both outside, yet it hits.
        return within(z1) || within(z2) || (z1 > top && z2 < base) || (z2 > top && z1 < base);
    }
    return false;
}
