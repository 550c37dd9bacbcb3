// What the terrain leaves out: the view's ground outline marked on the culling images, and nodes hidden
// behind nearer ground on the screen (the horizon).
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "common/math/MathCore.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Viewport.h"
#include "core/Debugger.h"
#include "terrain/Terrain.h"

namespace
{
// World units per grid cell. Node corners count cells, so corner 64 lies 64 * 16 = 1024 units from
// its block's origin.
constexpr float kCellSide = 16.0f;

// The side of a water tile of a size class (8, 4 or 2 cells); flat tiles reach 4 units further.
float WaterTileSide(int sizeClass)
{
    // Class 0 gives 16 * 8 + 4 = 132 units, class 1 gives 68 and class 2 gives 36.
    return kCellSide * static_cast<float>(8 >> sizeClass) + 4.0f;
}
// The lookups below test only for a value other than 0.
constexpr uint8_t kMarked = 127;
// Rows of the outline are widened by this many pixels each side, and its ends by this many rows.
constexpr int kMargin = 4;
// Lower and upper bound for x, y and z in turn, each scaled by the point's w when tested; depth
// runs from 0 to w.
constexpr float kClipBounds[6] = {-1.0f, 1.0f, -1.0f, 1.0f, 0.0f, 1.0f};

// Leaves the result undivided by w, so that polygons can be clipped before points behind the eye
// are projected.
Vector4 Transform4(const Vector3& p, const Matrix4& m)
{
    Vector4 v(p.x, p.y, p.z, 1.0f);
    v *= m;
    return v;
}

// Distance of a point from the plane k of the clip volume: inside when >= 0.
float PlaneDistance(const Vector4& p, const float bounds[6], int k)
{
    // The bound is multiplied by w instead of dividing the point by it, so the sign also holds
    // where w is zero or negative. A point with x = 3 and w = 2 gives 1 * 2 - 3 = -1 at plane 1
    // and is outside.
    switch (k)
    {
    case 0: return p.x - bounds[0] * p.w;
    case 1: return bounds[1] * p.w - p.x;
    case 2: return p.y - bounds[2] * p.w;
    case 3: return bounds[3] * p.w - p.y;
    case 4: return p.z - bounds[4] * p.w;
    default: return bounds[5] * p.w - p.z;
    }
}
}  // namespace

// Cuts a convex polygon by one plane after another, each pass reading one buffer and writing the
// other. The count goes in as the number of points and comes back as the number left; out needs
// room for six more than went in. When nothing is left, count becomes 0, out stays untouched and
// the result is false. Two points work as well: they are treated as a flat polygon, which clips
// the segment between them.
bool ClipToViewVolume(const float bounds[6], int& count, const Vector4* points, Vector4* out)
{
    // Two buffers big enough for a polygon that gains one point per plane.
    constexpr int kMaxPoints = 16;
    Vector4 buffers[2][kMaxPoints];
    // At most 10 points are taken, which leaves room for the six that the planes can add.
    int n = std::min(count, kMaxPoints - 6);
    std::copy(points, points + n, buffers[0]);
    int from = 0;
    // The depth planes first: a polygon reaching behind the eye must lose that part before the side planes
    // are met, or the side planes' crossings land on the wrong side of the eye.
    static constexpr int kPlaneOrder[6] = {4, 5, 0, 1, 2, 3};
    for (int k : kPlaneOrder)
    {
        const Vector4* in = buffers[from];
        Vector4* next = buffers[1 - from];
        int m = 0;
        for (int i = 0; i < n; ++i)
        {
            const Vector4& a = in[i];
            const Vector4& b = in[(i + 1) % n];
            const float da = PlaneDistance(a, bounds, k);
            const float db = PlaneDistance(b, bounds, k);
            if (da >= 0.0f)
                next[m++] = a;
            // The edge crosses the plane when exactly one end is inside. The crossing is added
            // after a and before the next point, which keeps the outline's order.
            if ((da >= 0.0f) != (db >= 0.0f) && n > 1)
            {
                // The signs differ here, so the divisor cannot be zero. With da = 3 and db = -1, t
                // is 0.75, three quarters of the way from a to b.
                const float t = da / (da - db);
                next[m++] = Vector4(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                                    a.w + (b.w - a.w) * t);
            }
        }
        n = m;
        from = 1 - from;
        if (n == 0)
        {
            count = 0;
            return false;
        }
    }
    std::copy(buffers[from], buffers[from] + n, out);
    count = n;
    return true;
}

// Takes the full angle in degrees and keeps half of it in radians: 90 degrees becomes pi / 4. The
// projection matrix is rebuilt only when one of the four values differs from the last call.
void Terrain::SetView(float fieldOfViewDegrees, float aspect, float nearDistance, float farDistance)
{
    const float half = fieldOfViewDegrees * std::numbers::pi_v<float> / 360.0f;
    // Compared before the members are overwritten, or a change could no longer be seen.
    const bool changed = aspect != mAspectRatio || half != mHalfFieldOfView || nearDistance != mNearDistance ||
                         farDistance != mFarDistance;
    mHalfFieldOfView = half;
    mNearDistance = nearDistance;
    mFarDistance = farDistance;
    if (!changed)
        return;
    mAspectRatio = aspect;
    TheRenderer().BuildProjectionMatrix(mProjection);
    for (int c = 0; c < 4; ++c)
        mProjection.m[8 + c] = -mProjection.m[8 + c];
    // UpdateView redraws the culling images only while this is set.
    mbViewChanged = 1;
}

// Takes the lens from the renderer, finds where the far corners of the view lie in the world and
// hands them on as the ground footprint. The view matrix and the eye point must already belong to
// the current view, since both are read here.
void Terrain::UpdateView()
{
    const ProjectionParameters& p = TheRenderer().mProjection;
    SetView(p.mFieldOfView * 180.0f / std::numbers::pi_v<float>, p.mAspectRatio, p.mNearClip, p.mFarClip);

    // The far corners, in the view's own frame (it looks along -z), carried into the world.
    const float t = std::tan(mHalfFieldOfView);
    // The angle spans the width, and the height follows from the aspect. With a half angle of 45
    // degrees, a far distance of 1000 and an aspect of 2, across is 1000 and up is 500.
    const float f = mFarDistance;
    const float across = t * f;
    const float up = mAspectRatio > 0.0f ? t * f / mAspectRatio : across;
    const Matrix4 inverse = mViewMatrix.Inverse();
    const Vector3 a = Vector3(-across, -up, -f) * inverse;
    const Vector3 b = Vector3(across, -up, -f) * inverse;
    const Vector3 c = Vector3(-across, up, -f) * inverse;
    const Vector3 d = Vector3(across, up, -f) * inverse;
    const Vector3 far = Vector3(0.0f, 0.0f, -f) * inverse;
    // Must come after SetView, which may have just replaced the projection. The horizon and
    // IsAreaVisible project with this product.
    mViewProjection = mViewMatrix * mProjection;
    const float dx = far.x - mEyePoint.x;
    const float dy = far.y - mEyePoint.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // When the view points straight up or down, the far centre falls on the eye's own ground point
    // and has no direction; the last one is kept.
    if (length > 1e-4f)
    {
        mViewDirectionX = dx / length;
        mViewDirectionY = dy / length;
    }
    SetViewFootprint(mEyePoint, a, b, c, d, far);
    if (mbViewChanged)
        UpdateCullingImages();
}

// Drops the eye and the four far corners to the ground and picks the order that walks round their
// outline. Here a and b are the lower left and right corners, c and d the upper ones.
// BuildCullingImages follows mFootprintOrder and expects a convex outline.
void Terrain::SetViewFootprint(const Vector3& eye, const Vector3& a, const Vector3& b, const Vector3& c,
                               const Vector3& d, const Vector3& far)
{
    mFootprintPoints[0] = Vector2(eye.x, eye.y);
    mFootprintPoints[1] = Vector2(b.x, b.y);
    mFootprintPoints[2] = Vector2(a.x, a.y);
    mFootprintPoints[3] = Vector2(c.x, c.y);
    mFootprintPoints[4] = Vector2(d.x, d.y);
    // The direction over the ground from the eye to the middle of the lower far edge.
    float fx = 0.5f * (a.x + b.x) - eye.x;
    float fy = 0.5f * (a.y + b.y) - eye.y;
    const float length = std::sqrt(fx * fx + fy * fy);
    if (length > 0.0f)
    {
        fx /= length;
        fy /= length;
    }
    // True when the corner lies ahead of the eye, or level with it, along that direction. With the
    // direction (0, -1), the eye at 0 and c at y = 200, the sum is 200, so c lies on the other
    // side of the eye.
    const bool behindA = fx * (eye.x - a.x) + fy * (eye.y - a.y) <= 0.0f;
    const bool behindC = fx * (eye.x - c.x) + fy * (eye.y - c.y) <= 0.0f;
    const auto set = [this](std::initializer_list<int> order)
    {
        mFootprintCount = 0;
        for (int k : order)
            mFootprintOrder[mFootprintCount++] = k;
    };
    // With both corners ahead, the eye's ground point is itself a corner of the outline. Otherwise
    // the view is so steep that the eye lies among the four far corners, and they alone form it.
    if (behindA && behindC)
    {
        // In a level view the upper corners fall on the lower ones, which leaves a triangle.
        if (b.x == d.x && b.y == d.y && a.x == c.x && a.y == c.y)
            set({0, 2, 1});
        else if (far.z >= eye.z)
            set({0, 3, 2, 1, 4});
        else
            set({0, 2, 3, 4, 1});
    }
    else
    {
        set({1, 2, 3, 4});
    }
}

// Draws the footprint into every level, then gives each its origin and scale. All levels share one
// origin, and the pixels per unit halve with each coarser level, so the loop starts at the finest.
// On failure the origins and scales stay as they were, but the cells are already cleared, so
// nothing counts as visible.
bool Terrain::UpdateCullingImages()
{
    float originX = 0.0f;
    float originY = 0.0f;
    float scale = 0.0f;
    if (!BuildCullingImages(originX, originY, scale))
        return false;
    for (int level = GetCullingImageCount() - 1; level >= 0; --level)
    {
        CullingImage& image = mCullingImages[level];
        image.mOriginX = originX;
        image.mOriginY = originY;
        image.mScale = scale;
        scale *= 0.5f;
    }
    return true;
}

// Fills the outline into the finest image row by row, then derives the coarser levels from its row
// spans. The three outputs are complete only when the result is true.
bool Terrain::BuildCullingImages(float& originX, float& originY, float& scale)
{
    for (CullingImage& image : mCullingImages)
        std::fill(image.mCells.begin(), image.mCells.end(), 0);
    // Cleared along with the cells and before any early return, so that the spans cannot describe
    // an older view than the cells do.
    ClearFinestSpans();
    if (mCullingImages.empty() || !mAtlas || !mAtlas->IsInitialized())
        return false;
    const int side = mCullingImages.back().mSide;
    // The image covers 3072 units, three blocks of 1024. A side of 192 would give one pixel per
    // 16-unit cell.
    scale = static_cast<float>(side) * (1.0f / 3072.0f);

    uint16_t qx = 0;
    uint16_t qy = 0;
    mAtlas->GetEyeQuadrant(qx, qy);
    // The block one step before the eye's on both axes is the low corner of the three by three, so
    // its origin becomes that of the images. For an eye in quadrant 0 this asks for -1.
    const int slot = mAtlas->GetQuadrantSlot(static_cast<int16_t>(qx - 1), static_cast<int16_t>(qy - 1));
    if (slot < 0 || !mSlotRecords[slot])
        return false;
    originX = mSlotRecords[slot]->mOriginX;
    originY = mSlotRecords[slot]->mOriginY;

    // The outline in pixels, without repeated points.
    int px[5];
    int py[5];
    int n = 0;
    for (int k = 0; k < mFootprintCount; ++k)
    {
        const Vector2 p = mFootprintPoints[mFootprintOrder[k]];
        const float fx = (p.x - originX) * scale + 0.5f;
        const float fy = (p.y - originY) * scale + 0.5f;
        // The float is limited before the cast because converting one beyond the range of int is
        // undefined, and a value that is not finite becomes 0. Points outside the image are pinned
        // to its edge.
        const int x = std::clamp(std::isfinite(fx) ? static_cast<int>(std::clamp(fx, -1e6f, 1e6f)) : 0, 0, side - 1);
        const int y = std::clamp(std::isfinite(fy) ? static_cast<int>(std::clamp(fy, -1e6f, 1e6f)) : 0, 0, side - 1);
        if (n > 0 && px[n - 1] == x && py[n - 1] == y)
            continue;
        px[n] = x;
        py[n] = y;
        ++n;
    }
    // The outline is closed, so a last point equal to the first is a repeat too.
    while (n > 1 && px[n - 1] == px[0] && py[n - 1] == py[0])
        --n;
    // Fewer than three distinct pixels enclose no area; the images stay empty.
    if (n < 3)
        return false;

    // Counter-clockwise.
    const float ax = static_cast<float>(px[1] - px[0]);
    const float ay = static_cast<float>(py[1] - py[0]);
    const float bx = static_cast<float>(px[n - 1] - px[0]);
    const float by = static_cast<float>(py[n - 1] - py[0]);
    // The cross product of the two edges leaving point 0. Edges (1, 0) and (0, 1) give 1 and stay;
    // a negative result means clockwise, and reversing from index 1 on keeps the starting point.
    if (ax * by - ay * bx < 0.0f)
    {
        std::reverse(px + 1, px + n);
        std::reverse(py + 1, py + n);
    }

    // Each row's extent over every edge of the (convex) outline.
    mRowLeft.assign(static_cast<std::size_t>(side), side);
    // A left end of side and a right end of -1 mark a row as empty, and the first edge that meets
    // the row replaces both.
    mRowRight.assign(static_cast<std::size_t>(side), -1);
    int top = side;
    int bottom = -1;
    for (int i = 0; i < n; ++i)
    {
        const int j = (i + 1) % n;
        int x0 = px[i], y0 = py[i], x1 = px[j], y1 = py[j];
        // Edges are walked with y rising, so the ends swap as pairs and the slope below is columns
        // per row.
        if (y0 > y1)
        {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        const float step = y1 != y0 ? static_cast<float>(x1 - x0) / static_cast<float>(y1 - y0) : 0.0f;
        float x = static_cast<float>(x0);
        for (int y = y0; y <= y1; ++y)
        {
            const int column = static_cast<int>(x + 0.5f);
            // A level edge has only one row, which must take in both its ends: from (3, 7) to (9,
            // 7) the row gets 3 to 9. Other edges give one rounded column per row.
            const int low = y == y1 && y1 == y0 ? std::min(x0, x1) : column;
            const int high = y == y1 && y1 == y0 ? std::max(x0, x1) : column;
            mRowLeft[y] = std::min(mRowLeft[y], low);
            mRowRight[y] = std::max(mRowRight[y], high);
            x += step;
        }
        top = std::min(top, y0);
        bottom = std::max(bottom, y1);
    }
    // Widened, and carried a few rows beyond both ends.
    std::vector<int>& left = mRowLeft;
    std::vector<int>& right = mRowRight;
    // Read before the rows are widened; otherwise the extra rows above and below would get the
    // margin twice.
    const int firstLeft = left[top], firstRight = right[top];
    const int lastLeft = left[bottom], lastRight = right[bottom];
    for (int y = top; y <= bottom; ++y)
    {
        left[y] = std::max(left[y] - kMargin, 0);
        right[y] = std::min(right[y] + kMargin, side - 1);
    }
    // With top at 10, rows 9 down to 6 repeat the widened first row. Rows that would fall outside
    // the image are skipped.
    for (int k = 1; k <= kMargin; ++k)
    {
        if (top - k >= 0)
        {
            left[top - k] = std::max(firstLeft - kMargin, 0);
            right[top - k] = std::min(firstRight + kMargin, side - 1);
        }
        if (bottom + k < side)
        {
            left[bottom + k] = std::max(lastLeft - kMargin, 0);
            right[bottom + k] = std::min(lastRight + kMargin, side - 1);
        }
    }
    // Moved only now, since the loop above counts its rows from the old ends.
    top = std::max(top - kMargin, 0);
    bottom = std::min(bottom + kMargin, side - 1);

    CullingImage& finest = mCullingImages.back();
    if (mbLogCullingEdges)
        LogLine("edge lists (y:l->r)");
    // Writes each span twice, as marked cells and as the left and right ends that IsSquareVisible
    // reads. The two must stay in step.
    for (int y = top; y <= bottom; ++y)
    {
        if (mbLogCullingEdges)
            LogLine(y, ":", left[y], "->", right[y]);
        mFinestLeft[y] = left[y];
        mFinestRight[y] = right[y];
        for (int x = left[y]; x <= right[y]; ++x)
            finest.mCells[static_cast<std::size_t>(y) * side + x] = kMarked;
    }
    // One request logs one outline.
    mbLogCullingEdges = false;

    // Coarser levels: each row the union of its two finer rows, halved.
    int levelSide = side;
    // Works in the same row arrays it reads. Row r is written after rows 2r and 2r + 1 have been
    // read, and later rows read only higher ones, so nothing is overwritten too early.
    for (int level = GetCullingImageCount() - 2; level >= 0; --level)
    {
        CullingImage& image = mCullingImages[level];
        const int newTop = top / 2;
        const int newBottom = bottom / 2;
        for (int r = newTop; r <= newBottom; ++r)
        {
            int l = levelSide;
            int rr = -1;
            for (int y = 2 * r; y <= 2 * r + 1; ++y)
            {
                // Rows outside the finer outline may hold leftovers from an earlier level and must
                // not join the union.
                if (y < top || y > bottom)
                    continue;
                l = std::min(l, left[y]);
                rr = std::max(rr, right[y]);
            }
            // Finer rows of 5 to 8 and 3 to 6 join to 3 to 8, which halves to 1 to 4.
            left[r] = l / 2;
            right[r] = rr < 0 ? -1 : rr / 2;
        }
        top = newTop;
        bottom = newBottom;
        levelSide = image.mSide;
        for (int y = top; y <= bottom; ++y)
        {
            for (int x = left[y]; x <= right[y] && x < levelSide; ++x)
                image.mCells[static_cast<std::size_t>(y) * levelSide + x] = kMarked;
        }
    }
    return true;
}

// ---- visibility ----

bool Terrain::IsCellCornerVisible(float x, float y, int level) const
{
    // A level without an image counts as not visible, which also covers the case of no images at
    // all.
    if (level < 0 || level >= GetCullingImageCount())
        return false;
    const CullingImage& image = mCullingImages[level];
    const float fx = (x - image.mOriginX) * image.mScale;
    const float fy = (y - image.mOriginY) * image.mScale;
    // Written as a negated comparison so that NaN is turned away too, before the casts.
    if (!(std::fabs(fx) < 1e6f) || !(std::fabs(fy) < 1e6f))
        return false;
    const int cx = static_cast<int>(fx);
    const int cy = static_cast<int>(fy);
    // The pixel holding the point and its neighbours towards higher x and y. A point at (5.7, 2.2)
    // tests (5, 2), (6, 2), (6, 3) and (5, 3).
    static constexpr int kCells[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& cell : kCells)
    {
        const int ix = cx + cell[0];
        const int iy = cy + cell[1];
        if (ix >= 0 && iy >= 0 && ix < image.mSide && iy < image.mSide &&
            image.mCells[static_cast<std::size_t>(iy) * image.mSide + ix] != 0)
            return true;
    }
    return false;
}

// Tests from the node's low corner, in the image of the given level. mCurrentBlock must name the
// node's own block, because corners are counted from that block's origin.
bool Terrain::IsNodeVisible(const QuadtreeNode* node, int level) const
{
    const QuadrantRecord* record = mSlotRecords[mCurrentBlock];
    if (!record)
        return false;
    return IsCellCornerVisible(record->mOriginX + kCellSide * node->mCorners[0][0],
                               record->mOriginY + kCellSide * node->mCorners[0][1], level);
}

namespace
{
// The cell of a coordinate along one axis of an image; -1 outside it.
int CellOf(float coordinate, float origin, const CullingImage& image)
{
    // The cast cuts towards zero, so anything between -1 and 0 falls into cell 0: -0.4 gives 0,
    // while -1.2 gives -1. NaN fails both comparisons and gives -1 as well.
    const float f = (coordinate - origin) * image.mScale;
    return f > -1.0f && f < static_cast<float>(image.mSide) ? static_cast<int>(f) : -1;
}

bool IsMarked(const CullingImage& image, float x, float y)
{
    const float fx = (x - image.mOriginX) * image.mScale;
    const float fy = (y - image.mOriginY) * image.mScale;
    // The same limits as in CellOf, checked before the casts and the index into the cells.
    if (!(fx > -1.0f && fy > -1.0f && fx < static_cast<float>(image.mSide) && fy < static_cast<float>(image.mSide)))
        return false;
    const int cx = static_cast<int>(fx);
    const int cy = static_cast<int>(fy);
    return image.mCells[static_cast<std::size_t>(cy) * image.mSide + cx] != 0;
}
}  // namespace

bool Terrain::IsPointVisible(float x, float y) const
{
    return !mCullingImages.empty() && IsMarked(mCullingImages.back(), x, y);
}

// Looks up the centre and the four corners of a square that reaches r to each side. Three columns
// and three rows are worked out once and combined, and the finest level's row spans answer in
// place of its cells.
bool Terrain::IsSquareVisible(float x, float y, float r) const
{
    if (mCullingImages.empty())
        return false;
    const CullingImage& image = mCullingImages.back();
    // The five points share three columns and three rows; each point is looked up in its row's span.
    const float xs[3] = {x, x + r, x - r};
    const float ys[3] = {y, y + r, y - r};
    int columns[3];
    int rows[3];
    for (int k = 0; k < 3; ++k)
    {
        columns[k] = CellOf(xs[k], image.mOriginX, image);
        rows[k] = CellOf(ys[k], image.mOriginY, image);
    }
    // The checks for -1 must come first, as the row then indexes the span arrays. A cleared row
    // runs from side to -1 and accepts no column.
    const auto marked = [&](int column, int row)
    { return column >= 0 && row >= 0 && mFinestLeft[row] <= column && column <= mFinestRight[row]; };
    return marked(columns[0], rows[0]) || marked(columns[1], rows[1]) || marked(columns[2], rows[1]) ||
           marked(columns[2], rows[2]) || marked(columns[1], rows[2]);
}

void Terrain::ClearFinestSpans()
{
    const int side = mCullingImages.empty() ? 0 : mCullingImages.back().mSide;
    mFinestLeft.assign(static_cast<std::size_t>(side), side);
    mFinestRight.assign(static_cast<std::size_t>(side), -1);
}

// True when either point stands on marked ground or when the segment between them passes through
// the view volume, which can happen with both ends outside it.
bool Terrain::IsAreaVisible(const Vector3& a, const Vector3& b) const
{
    if (IsPointVisible(a.x, a.y) || IsPointVisible(b.x, b.y))
        return true;
    const Vector4 points[2] = {Transform4(a, mViewProjection), Transform4(b, mViewProjection)};
    // Two points plus at most one for each of the six planes.
    Vector4 out[8];
    int count = 2;
    return ClipToViewVolume(kClipBounds, count, points, out);
}

// Writes columns * rows points, row by row, which out must have room for. The first point lies on
// a whole multiple of 16 units, and the grid runs from there towards higher x and y. A null out or
// an empty grid writes nothing.
void Terrain::SampleHeightGrid(const Vector3& point, int columns, int rows, Vector3* out) const
{
    if (!out || columns <= 0 || rows <= 0)
        return;
    const float x0 = kCellSide * static_cast<float>(RoundFloatToInt(point.x / kCellSide));
    const float y0 = kCellSide * static_cast<float>(RoundFloatToInt(point.y / kCellSide));
    for (int j = 0; j < rows; ++j)
    {
        for (int i = 0; i < columns; ++i)
        {
            Vector3& p = out[j * columns + i];
            p.x = x0 + kCellSide * static_cast<float>(i);
            p.y = y0 + kCellSide * static_cast<float>(j);
            p.z = GetFileHeight(p.x, p.y);
        }
    }
}

// ---- the horizon ----

namespace
{
// Corners run from 0 to 64 within a block, so either value puts the node on the block's edge.
bool OnQuadrantBorder(const QuadtreeNode* node)
{
    for (const auto& corner : node->mCorners)
    {
        if (corner[0] == 0 || corner[0] == 64 || corner[1] == 0 || corner[1] == 64)
            return true;
    }
    return false;
}
}  // namespace

// Hides ground behind nearer ground, using one screen height per pixel column. It gathers the
// drawn leaves of all blocks, tests them from near to far and then passes the result up to their
// parents. Nodes drawn this frame carry mFrameStamp and hidden ones its negative, so the stamps
// and mViewProjection must be ready before the call. HideCoveredWater later reads the node list
// and the width left here.
void Terrain::HorizonCullBlocks()
{
    ChangeMesh();
    const Viewport* viewport = TheRenderer().mCurrentViewport;
    const int width = viewport && viewport->mData.mWidth > 0 ? viewport->mData.mWidth : 640;
    // The fixed array serves widths up to 640, with one entry to spare. The wide one only grows,
    // and its pointer is taken after the resize, which may move the data.
    if (width + 1 > 641)
    {
        if (static_cast<int>(mWideHorizon.size()) < width + 1)
            mWideHorizon.resize(static_cast<std::size_t>(width + 1));
        mHorizonBuffer = mWideHorizon.data();
    }
    else
    {
        mHorizonBuffer = mHorizon;
    }
    mHorizonWidth = width;
    // Heights on the screen run from -1 to 1 after clipping, so the first ground to reach a column
    // rises above this value.
    std::fill(mHorizonBuffer, mHorizonBuffer + width + 1, -999.0f);

    // Every drawn node, nearest first: a subtree's far nodes must not raise the horizon before another
    // subtree's nearer ones are tested.
    // Room for every leaf of the nine blocks, made once: later views allocate nothing.
    constexpr std::size_t kMostNodes = static_cast<std::size_t>(TerrainAtlas::kSlots) * 4096;
    mHorizonNodes.reserve(kMostNodes);
    mNodeReach.reserve(kMostNodes);
    mHorizonNodes.clear();
    for (int slot = 0; slot < TerrainAtlas::kSlots; ++slot)
    {
        if (!mSlotRecords[slot] || mBlocks[slot].Root()->mStamp != mFrameStamp)
            continue;
        // HorizonCullNode takes the block's record from this member and stores the slot with each
        // node.
        mCurrentBlock = static_cast<int16_t>(slot);
        HorizonCullNode(mBlocks[slot].Root(), 0);
    }
    std::sort(mHorizonNodes.begin(), mHorizonNodes.end(),
              [](const HorizonNode& a, const HorizonNode& b) { return a.mDistance < b.mDistance; });
    for (const HorizonNode& entry : mHorizonNodes)
    {
        mCurrentBlock = entry.mSlot;
        QuadtreeNode* node = entry.mNode;
        bool keep = false;
        // A node that has children but is drawn whole, next to a neighbour refined further, is
        // drawn as a fan. It is still tested, but must not raise the horizon.
        if (node->mChildren && mTransitionOn)
        {
            int depths[4];
            GetNeighbourDepths(node, entry.mLevel, depths);
            keep = depths[0] > entry.mLevel || depths[1] > entry.mLevel || depths[2] > entry.mLevel ||
                   depths[3] > entry.mLevel;
        }
        const bool hidden = HorizonTestNode(node, entry.mLevel, keep);
        // The stamp and the count that HorizonTestNode changed are both put back. The horizon
        // needs no repair, since a hidden node has raised no column.
        if (hidden && OnQuadrantBorder(node))
        {
            // Border nodes stay, so that no gap opens along a neighbouring block.
            node->mStamp = mFrameStamp;
            --mStats.mNodesHidden;
        }
    }
    // A refined node whose drawn nodes are all hidden is hidden too.
    for (int slot = 0; slot < TerrainAtlas::kSlots; ++slot)
    {
        if (mSlotRecords[slot] && mBlocks[slot].Root()->mStamp == mFrameStamp)
            HideCoveredNode(mBlocks[slot].Root(), 0);
    }
}

// Goes down through the refined nodes drawn this frame and lists those drawn whole, with their
// distance. It tests nothing itself and returns false in either case.
bool Terrain::HorizonCullNode(QuadtreeNode* node, int level)
{
    ChangeMesh();
    if (node->mChildren && node->mDepth > level)
    {
        for (int k = 0; k < 4; ++k)
        {
            QuadtreeNode* child = &node->mChildren[k];
            if (child->mStamp == mFrameStamp)
                HorizonCullNode(child, level + 1);
        }
        return false;
    }
    const QuadrantRecord& record = *mSlotRecords[mCurrentBlock];
    const float x0 = record.mOriginX + kCellSide * node->mCorners[0][0];
    const float y0 = record.mOriginY + kCellSide * node->mCorners[0][1];
    const float x1 = record.mOriginX + kCellSide * node->mCorners[2][0];
    const float y1 = record.mOriginY + kCellSide * node->mCorners[2][1];
    // Distance along x from the eye to the node's nearest side, 0 when the eye is between the
    // sides. For an eye at 100 and sides at 160 and 224 this is max(60, 0, -124) = 60. The squared
    // sum is enough for sorting.
    const float dx = std::max({x0 - mEyePoint.x, 0.0f, mEyePoint.x - x1});
    const float dy = std::max({y0 - mEyePoint.y, 0.0f, mEyePoint.y - y1});
    mHorizonNodes.push_back({node, dx * dx + dy * dy, mCurrentBlock, static_cast<int16_t>(level)});
    return false;
}

// Works from the leaves up: a refined node becomes hidden when none of its children is still
// drawn. It must run after every leaf has been tested and the border nodes have been restored.
bool Terrain::HideCoveredNode(QuadtreeNode* node, int level)
{
    ChangeMesh();
    if (node->mStamp == -mFrameStamp)
        return true;
    // A node not drawn this frame counts as hidden, so it does not keep its parent visible.
    if (node->mStamp != mFrameStamp)
        return true;
    if (!node->mChildren || node->mDepth <= level)
        return false;
    bool hidden = true;
    for (int k = 0; k < 4; ++k)
    {
        QuadtreeNode* child = &node->mChildren[k];
        // The call stands before the && so that every child is visited and stamped, even after one
        // has proved visible.
        if (child->mStamp == mFrameStamp || child->mStamp == -mFrameStamp)
            hidden = HideCoveredNode(child, level + 1) && hidden;
    }
    if (hidden)
        node->mStamp = static_cast<int16_t>(-mFrameStamp);
    return hidden;
}

// Hides the node unless its outline rises above the horizon somewhere, and counts it when hidden.
// mCurrentBlock must be set to the node's block first.
bool Terrain::HorizonTestNode(QuadtreeNode* node, int, bool keepHorizon)
{
    ChangeMesh();
    const QuadrantRecord& record = *mSlotRecords[mCurrentBlock];
    Vector3 points[4];
    for (int k = 0; k < 4; ++k)
        points[k] = CornerPoint(record, node, k);
    if (OutlineAboveHorizon(points, mHorizonBuffer, !keepHorizon))
        return false;
    node->mStamp = static_cast<int16_t>(-mFrameStamp);
    ++mStats.mNodesHidden;
    return true;
}

// Projects a four-cornered outline, clips it and compares each edge with the horizon, column by
// column. True means that some part may be seen; an outline wholly outside the view gives false.
// With raise set, the horizon is lifted to the outline wherever that is higher. It uses
// mHorizonWidth, so the buffer must be at least that wide.
bool Terrain::OutlineAboveHorizon(const Vector3 points[4], float* horizon, bool raise) const
{
    Vector4 corners[4];
    for (int k = 0; k < 4; ++k)
        corners[k] = Transform4(points[k], mViewProjection);
    Vector4 clipped[16];
    int count = 4;
    bool visible = false;
    if (ClipToViewVolume(kClipBounds, count, corners, clipped))
    {
        const float width = static_cast<float>(mHorizonWidth);
        for (int i = 0; i < count; ++i)
        {
            const Vector4& p = clipped[i];
            const Vector4& q = clipped[(i + 1) % count];
            // An edge that cannot be divided by w counts as visible, which errs towards drawing.
            if (!(p.w > 0.0f) || !(q.w > 0.0f))
            {
                visible = true;
                continue;
            }
            float xl = p.x / p.w, yl = p.y / p.w;
            float xr = q.x / q.w, yr = q.y / q.w;
            if (xl > xr)
            {
                std::swap(xl, xr);
                std::swap(yl, yr);
            }
            // Screen x from -1 to 1 becomes a column. At a width of 640, xl = -0.5 gives 160 and
            // xr = 0.25 gives 400; the right end is rounded and stays outside the loop.
            int l = static_cast<int>((xl + 1.0f) * width * 0.5f);
            int r = static_cast<int>((xr + 1.0f) * width * 0.5f + 0.5f);
            float y = yl;
            float step = 0.0f;
            if (r != l)
                step = (yr - yl) / static_cast<float>(r - l);
            else
                y = std::max(yl, yr);
            // An outline that touches the first column counts as visible whatever its height, and
            // so does one that reaches the right edge below.
            if (l < 1)
            {
                y -= step * static_cast<float>(l);
                l = 0;
                visible = true;
            }
            if (r >= mHorizonWidth)
            {
                r = mHorizonWidth;
                visible = true;
            }
            for (int c = l; c < r; ++c)
            {
                // Edges of one outline may meet columns that its earlier edges have raised. That
                // cannot hide it, because raising a column has already set visible.
                if (y > horizon[c])
                {
                    visible = true;
                    if (raise)
                        horizon[c] = y;
                }
                y += step;
            }
        }
    }
    return visible;
}

// Returns null when the block is not drawn. The root's stamp shows this only after
// HorizonCullBlocks has finished. The quadrant number counts row by row across the map.
const std::vector<WaterPatch>* Terrain::DrawnWaterPatches(int slot, const QuadrantFile& file) const
{
    // A block whose ground the horizon hid as a whole shows no water either.
    if (!mSlotRecords[slot] || mBlocks[slot].Root()->mStamp != mFrameStamp)
        return nullptr;
    int16_t qx = 0;
    int16_t qy = 0;
    mAtlas->GetSlotQuadrant(slot, qx, qy);
    return file.GetWaterPatch(qy * file.GetQuadrantsPerRow() + qx);
}

// Marks water tiles that lie wholly behind nearer ground. Tiles are sorted by their nearest point
// and ground nodes by their farthest; walking both lists together lets each tile meet only the
// ground in front of it. It must follow HorizonCullBlocks in the same frame, whose nodes, stamps
// and width it uses.
void Terrain::HideCoveredWater()
{
    const QuadrantFile* file = mAtlas ? mAtlas->GetQuadrantFile() : nullptr;
    if (!mbDrawWater || !file || !file->IsOpen() || file->GetWaterLevel() < 0.0f)
        return;
    const float level = file->GetWaterLevel();
    // The waves lift and lower the inner vertices by at most the layers' amplitudes.
    const float swell = std::fabs(mWaterAmplitudes[0]) + std::fabs(mWaterAmplitudes[1]);
    const auto square = [](float a) { return a * a; };

    // Room for the most tiles any quadrant has, once a map: later views allocate nothing.
    if (mWaterListsFile != file)
    {
        // The sizes are worked out again only when another file object appears here.
        mWaterListsFile = file;
        std::size_t most = 0;
        for (int q = 0; q < file->GetQuadrantsPerRow() * file->GetRows(); ++q)
            if (const std::vector<WaterPatch>* patches = file->GetWaterPatch(q))
                most = std::max(most, patches->size());
        for (std::vector<uint8_t>& hidden : mWaterHidden)
            hidden.reserve(most);
        mWaterTileReach.reserve(most * TerrainAtlas::kSlots);
    }
    mWaterTileReach.clear();
    for (int slot = 0; slot < TerrainAtlas::kSlots; ++slot)
    {
        const std::vector<WaterPatch>* patches = DrawnWaterPatches(slot, *file);
        if (!patches)
            continue;
        // Every tile starts as shown, and its flag has the same index as its patch. Tiles skipped
        // below keep the 0.
        mWaterHidden[slot].assign(patches->size(), 0);
        for (std::size_t i = 0; i < patches->size(); ++i)
        {
            const WaterPatch& patch = (*patches)[i];
            // The size class picks the culling level, so smaller tiles are looked up in finer
            // images: class 0 at level 3, class 2 at level 5.
            if (patch.mSizeClass >= kWaterSurfaces || !IsCellCornerVisible(patch.mX, patch.mY, patch.mSizeClass + 3))
                continue;
            const float side = WaterTileSide(patch.mSizeClass);
            const float dx = std::max({patch.mX - mEyePoint.x, 0.0f, mEyePoint.x - patch.mX - side});
            const float dy = std::max({patch.mY - mEyePoint.y, 0.0f, mEyePoint.y - patch.mY - side});
            mWaterTileReach.push_back({dx * dx + dy * dy, slot, static_cast<int>(i)});
        }
    }
    if (mWaterTileReach.empty())
        return;

    // The drawn ground, by its farthest point: only ground wholly nearer than a tile can hide it.
    mNodeReach.clear();
    for (std::size_t i = 0; i < mHorizonNodes.size(); ++i)
    {
        const HorizonNode& entry = mHorizonNodes[i];
        // Nodes hidden by the horizon are not drawn and so cannot cover water.
        if (entry.mNode->mStamp != mFrameStamp)
            continue;
        const QuadrantRecord& record = *mSlotRecords[entry.mSlot];
        const float x0 = record.mOriginX + kCellSide * entry.mNode->mCorners[0][0];
        const float y0 = record.mOriginY + kCellSide * entry.mNode->mCorners[0][1];
        const float x1 = record.mOriginX + kCellSide * entry.mNode->mCorners[2][0];
        const float y1 = record.mOriginY + kCellSide * entry.mNode->mCorners[2][1];
        // The farther side on each axis, squared and added. With the eye at 0 and sides at 16 and
        // 48, x contributes 48 * 48 = 2304.
        const float far = std::max(square(x0 - mEyePoint.x), square(x1 - mEyePoint.x)) +
                          std::max(square(y0 - mEyePoint.y), square(y1 - mEyePoint.y));
        mNodeReach.push_back({far, entry.mSlot, static_cast<int>(i)});
    }
    const auto nearer = [](const WaterTileReach& a, const WaterTileReach& b) { return a.mDistance < b.mDistance; };
    std::sort(mWaterTileReach.begin(), mWaterTileReach.end(), nearer);
    std::sort(mNodeReach.begin(), mNodeReach.end(), nearer);
    // A horizon of its own, because the one from HorizonCullBlocks already includes ground farther
    // away than a given tile.
    mWaterHorizon.assign(static_cast<std::size_t>(mHorizonWidth) + 1, -999.0f);

    std::size_t next = 0;
    for (const WaterTileReach& tile : mWaterTileReach)
    {
        // The position in the list is kept between tiles, since ground nearer than one tile is
        // nearer than all later ones. With nodes at 90, 250 and 500 and tiles at 100 and 400, the
        // first tile meets one node, the second two, and the last node is never used.
        for (; next < mNodeReach.size() && mNodeReach[next].mDistance <= tile.mDistance; ++next)
        {
            const HorizonNode& entry = mHorizonNodes[static_cast<std::size_t>(mNodeReach[next].mIndex)];
            mCurrentBlock = entry.mSlot;
            // A node drawn as a fan may dip below its straight sides: it raises nothing.
            if (entry.mNode->mChildren && mTransitionOn)
            {
                int depths[4];
                GetNeighbourDepths(entry.mNode, entry.mLevel, depths);
                if (depths[0] > entry.mLevel || depths[1] > entry.mLevel || depths[2] > entry.mLevel ||
                    depths[3] > entry.mLevel)
                    continue;
            }
            const QuadrantRecord& record = *mSlotRecords[entry.mSlot];
            Vector3 points[4];
            for (int k = 0; k < 4; ++k)
                points[k] = CornerPoint(record, entry.mNode, k);
            OutlineAboveHorizon(points, mWaterHorizon.data(), true);
        }
        int16_t qx = 0;
        int16_t qy = 0;
        mAtlas->GetSlotQuadrant(tile.mSlot, qx, qy);
        const WaterPatch& patch =
            (*file->GetWaterPatch(qy * file->GetQuadrantsPerRow() + qx))[static_cast<std::size_t>(tile.mIndex)];
        const float side = WaterTileSide(patch.mSizeClass);
        bool visible = false;
        // Tests the tile as a flat square at the highest and at the lowest level the waves can
        // reach; it is hidden only if both stay below the ground. Passing false keeps water from
        // raising the horizon, so no tile hides another.
        for (const float z : {level + swell, level - swell})
        {
            const Vector3 points[4] = {{patch.mX, patch.mY, z},
                                       {patch.mX + side, patch.mY, z},
                                       {patch.mX + side, patch.mY + side, z},
                                       {patch.mX, patch.mY + side, z}};
            visible = visible || OutlineAboveHorizon(points, mWaterHorizon.data(), false);
        }
        if (!visible)
        {
            mWaterHidden[tile.mSlot][static_cast<std::size_t>(tile.mIndex)] = 1;
            ++mStats.mWaterTilesHidden;
        }
    }
}
