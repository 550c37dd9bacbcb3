/*
 * Fills vertex lists with line ends and draws them: a turning ring of eight segments and a box of
 * twelve edges. Both work from one shared state that holds the ring's angle and the two lists,
 * which are sized on first use and then refilled at each draw. The ring's corners are computed in
 * world coordinates, while the box's are relative to the thing and placed by a translation matrix
 * that is replaced again afterwards.
 */
#include "interface/WorldMarkers.h"

#include <cmath>

#include "common/math/Matrix4.h"
#include "common/renderer/Color.h"
#include "common/renderer/LineList.h"
#include "common/renderer/Renderer.h"
#include "platform/sys/Clock.h"
#include "world/GroundQuery.h"
#include "world/VObject.h"

namespace
{
constexpr float kTwoPi = 6.283185307178f;
// Raises the ring over the ground so that its lines do not lie in the surface itself.
constexpr float kRingLift = 4.0f;

// One angle serves every ring, so they turn together. `started` keeps the first call from counting
// the time since tick 0 as a turn.
struct RingState
{
    float angle = 0.0f;
    uint32_t lastTick = 0;
    bool started = false;
    LineList octagon;
    LineList box;
};

RingState& Ring()
{
    static RingState state;
    return state;
}

float GroundHeight(float x, float y)
{
    const GroundQuery* ground = GetGroundQuery();
    return ground ? ground->GetHeight(x, y) : 0.0f;
}

// Opaque: the rings keep their colours whatever the vertex alpha.
void DrawLines(LineList& list)
{
    Renderer& renderer = TheRenderer();
    // Looked up at each draw: the renderer may have made its materials anew since the last.
    if (Material* material = renderer.GetColorMaterial(Color(255, 255, 255, 255)))
        renderer.SetMaterial(material);
    list.Draw();
}
}  // namespace

// Any kind outside 0 to 2 comes out black, not just 3.
uint32_t GroundMarkerColour(int kind)
{
    switch (kind)
    {
    case 0: return Color(255, 210, 0, 0).GetWord();
    case 1:
    case 2: return Color(255, 0, 0, 0).GetWord();
    default: return Color(0, 0, 0, 0).GetWord();
    }
}

float AdvanceGroundMarkerAngle(uint32_t now)
{
    RingState& ring = Ring();
    // The time step makes the speed independent of the number of rings: a second ring in the same
    // millisecond adds 0, and 500 ms add 0.05 radian. The unsigned difference also holds when the
    // counter wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    if (ring.started)
        ring.angle += static_cast<float>(now - ring.lastTick) * 0.001f * 0.1f;
    ring.started = true;
    ring.lastTick = now;
    // Kept below a full turn, since a float that grew on and on would lose the small steps.
    if (ring.angle >= kTwoPi)
        ring.angle = std::fmod(ring.angle, kTwoPi);
    return ring.angle;
}

// Corner i lies at i * 45 degrees, turned on by `angle`: with radius 10 and angle 0, corner 2 is
// 10 along y from the centre. Each corner asks for its own ground height, so the ring follows a
// slope.
void GroundMarkerCorners(const Vector3& position, float radius, float angle, float (*groundHeight)(float, float),
                         Vector3 (&corners)[8])
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    for (int i = 0; i < 8; ++i)
    {
        const float a = static_cast<float>(i) * kTwoPi / 8.0f;
        const float x = radius * std::cos(a);
        const float y = radius * std::sin(a);
        Vector3& corner = corners[i];
        corner.x = position.x + x * c - y * s;
        corner.y = position.y + x * s + y * c;
        corner.z = groundHeight ? groundHeight(corner.x, corner.y) + kRingLift : position.z;
    }
}

void DrawGroundMarker(const Vector3& position, float radius, int kind)
{
    RingState& ring = Ring();
    const float angle = AdvanceGroundMarkerAngle(platform::GetTickCount());
    // Sized once, for 8 segments of 2 ends; a nonzero answer is a failure and draws nothing. The
    // angle has moved on by then, so the turning does not depend on it.
    if (!ring.octagon.mVertices && ring.octagon.SetSize(16) != 0)
        return;
    Vector3 corners[8];
    GroundMarkerCorners(position, radius, angle, GetGroundQuery() ? GroundHeight : nullptr, corners);
    const uint32_t colour = GroundMarkerColour(kind);
    for (int i = 0; i < 8; ++i)
    {
        Direct3DLitVertex* pair = &ring.octagon.mVertices[2 * i];
        const Vector3& a = corners[i];
        // The remainder closes the ring: segment 7 runs from corner 7 back to corner 0.
        const Vector3& b = corners[(i + 1) % 8];
        pair[0].SetPosition(a.x, a.y, a.z);
        pair[1].SetPosition(b.x, b.y, b.z);
        pair[0].color = pair[1].color = colour;
    }
    TheRenderer().SetWorldMatrix(Matrix4());
    DrawLines(ring.octagon);
}

void DrawCollisionBox(const GameThing& thing)
{
    const auto* object = dynamic_cast<const VObject*>(&thing);
    if (!object)
        return;
    RingState& ring = Ring();
    if (!ring.box.mVertices && ring.box.SetSize(24) != 0)
        return;
    const Boundbox& bounds = object->mModelBounds;
    Vector3 corners[8];
    for (int i = 0; i < 8; ++i)
    {
        // The bits of i choose the side on each axis, bit 0 for x, 1 for y and 2 for z: corner 5
        // takes the largest x, the smallest y and the largest z.
        const Vector3 local((i & 1) ? bounds.GetMax().x : bounds.GetMin().x, (i & 2) ? bounds.GetMax().y : bounds.GetMin().y,
                            (i & 4) ? bounds.GetMax().z : bounds.GetMin().z);
        // The turn is applied here, so the world matrix below needs only the position.
        corners[i] = object->s.mOrientation.Rotate(local);
    }
    // The two corners of an edge differ in a single bit: the first four edges run along x, the
    // next four along y and the last four along z. A new corner numbering would need a new table.
    static constexpr int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                          {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    const uint32_t cyan = Color(0, 255, 255, 0).GetWord();
    for (int e = 0; e < 12; ++e)
    {
        Direct3DLitVertex* pair = &ring.box.mVertices[2 * e];
        const Vector3& a = corners[kEdges[e][0]];
        const Vector3& b = corners[kEdges[e][1]];
        pair[0].SetPosition(a.x, a.y, a.z);
        pair[1].SetPosition(b.x, b.y, b.z);
        pair[0].color = pair[1].color = cyan;
    }
    TheRenderer().SetWorldMatrix(Matrix4::FromTranslation(thing.GetPosition()));
    DrawLines(ring.box);
    // Without this, later lines that rely on the world matrix left here would be shifted by the
    // thing's position.
    TheRenderer().SetWorldMatrix(Matrix4());
}
