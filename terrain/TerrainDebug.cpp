// The terrain's console switches, its culling image dump and the debug lines drawn over the ground.
#include <string>

#include "core/Debugger.h"
#include "terrain/Terrain.h"

namespace
{
// Red, green, blue, yellow, cyan, magenta, white.
constexpr uint32_t kDebugColours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00,
                                      0xFF00FFFF, 0xFFFF00FF, 0xFFFFFFFF};
constexpr int kDebugColourCount = static_cast<int>(sizeof(kDebugColours) / sizeof(kDebugColours[0]));
}  // namespace

// Column c of the frame is one view axis, (m[c], m[3+c], m[6+c]), in the order forward, side, up,
// and m[9+c] is minus the eye's dot product with it. The result keeps the eye, looks along -z and
// puts the old heading at the top of the picture.
Transform TopDownEyeFrame(const Transform& eyeFrame)
{
    const float* m = eyeFrame.m;
    const Vector3 forward(m[0], m[3], m[6]);
    const Vector3 up(m[2], m[5], m[8]);
    // The eye: minus the translation taken back out of the axes.
    Vector3 eye(0.0f, 0.0f, 0.0f);
    for (int column = 0; column < 3; ++column)
        eye = eye - Vector3(m[column], m[3 + column], m[6 + column]) * m[9 + column];
    // The heading: the view's forward on the ground, or its up when it already looks straight down.
    Vector3 heading(forward.x, forward.y, 0.0f);
    if (heading.LengthSquared() < 1.0e-6f)
        heading = Vector3(up.x, up.y, 0.0f);
    // The +x fallback keeps Normalized from ever getting a near-zero vector.
    heading = heading.LengthSquared() < 1.0e-6f ? Vector3(1.0f, 0.0f, 0.0f) : heading.Normalized();
    const Vector3 axes[3] = {Vector3(0.0f, 0.0f, -1.0f), Vector3(-heading.y, heading.x, 0.0f), heading};
    Transform frame;
    for (int column = 0; column < 3; ++column)
    {
        frame.m[column] = axes[column].x;
        frame.m[3 + column] = axes[column].y;
        frame.m[6 + column] = axes[column].z;
        frame.m[9 + column] = -eye.Dot(axes[column]);
    }
    return frame;
}

void Terrain::ToggleBackfaceCulling()
{
    mBackfaceCullingOn = mBackfaceCullingOn ? 0 : 1;
    LogLine(mBackfaceCullingOn ? "backface culling is on" : "backface culling is off");
}

bool Terrain::DumpCullingImages(const char* name) const
{
    bool ok = true;
    for (int level = 0; level < GetCullingImageCount(); ++level)
    {
        const CullingImage& image = mCullingImages[level];
        const std::string file = std::string(name ? name : "") + std::to_string(level) + ".bmp";
        // The write stands before "&& ok", so one failed image does not stop the later ones. A
        // null name gives "0.bmp", "1.bmp" and so on.
        ok = WriteCullingImageBmp(Filename(file.c_str()), image.mCells.data(), image.mSide) && ok;
    }
    return ok;
}

int Terrain::NewDebugLine()
{
    if (GetDebugLineCount() >= kMaxDebugLines)
        return -1;
    mDebugLines.emplace_back();
    return GetDebugLineCount() - 1;
}

bool Terrain::SetDebugLine(int index, int count, const Vector3* points)
{
    const uint32_t colour = kDebugColours[mDebugColour];
    // The colour moves on before the index is checked, so a rejected call uses one up too; after
    // seven calls the colours repeat.
    mDebugColour = (mDebugColour + 1) % kDebugColourCount;
    if (index < 0 || index >= GetDebugLineCount())
        return false;
    std::vector<Direct3DLitVertex>& line = mDebugLines[index];
    // The old line is cleared first, so null points or fewer than two empty it and still count as
    // success.
    line.clear();
    if (!points || count < 2)
        return true;
    // A line list takes separate pairs, so inner points go in twice: four points give 0, 1, 1, 2,
    // 2, 3, which is 2 * 4 - 2 = 6 vertices.
    line.reserve(static_cast<std::size_t>(2 * count - 2));
    for (int i = 0; i < count; ++i)
    {
        Direct3DLitVertex vertex;
        vertex.SetPosition(points[i].x, points[i].y, points[i].z);
        vertex.color = colour;
        line.push_back(vertex);
        if (i > 0 && i < count - 1)
            line.push_back(vertex);
    }
    return true;
}

bool Terrain::SetGroundDebugLine(int index, int count, const Vector3* points)
{
    // The heights go into a copy, leaving the caller's points alone. Only the points are put on
    // the ground; the segments between them stay straight.
    std::vector<Vector3> lifted;
    if (points && count > 0)
    {
        lifted.assign(points, points + count);
        for (Vector3& point : lifted)
            point.z = GetHeight(point.x, point.y);
    }
    return SetDebugLine(index, count, lifted.empty() ? nullptr : lifted.data());
}

void Terrain::ClearDebugLines()
{
    mDebugLines.clear();
}
