// The scrolling sky: the screen above the horizon covered by a strip of screen-space vertices whose
// texture co-ordinates come from where the view rays meet a very large sphere hanging above the eye.
#include <algorithm>
#include <bit>
#include <cmath>

#include "common/math/Geometry3.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Viewport.h"
#include "core/Settings.h"
#include "platform/gfx/Device3D.h"
#include "terrain/Terrain.h"
#include "terrain/TerrainContext.h"

namespace gfx = platform::gfx;

namespace
{
// DrawSkyDome puts the sphere's top mSkyHeight above the eye, so the huge radius gives a nearly
// flat ceiling: at height 1000 a level ray meets it about 14100 units away.
constexpr float kSkyRadius = 100000.0f;
constexpr float kEdge = 1.01f;
}  // namespace

// hit is written only on success. Roots -50 and 150 give 150, roots 20 and 80 give 20, and two
// negative roots mean the sphere lies wholly behind the ray.
bool IntersectRayWithSky(const Vector3& origin, const Vector3& direction, const Vector3& centre, float radius,
                         Vector3& hit, float& t)
{
    float t1 = 0.0f;
    float t2 = 0.0f;
    if (!IntersectLineSphere(origin, direction, centre, radius, t1, t2))
        return false;
    // From inside, the nearer root lies behind: take the one ahead.
    t = t1 < 0.0f ? t2 : t1;
    if (t < 0.0f)
        return false;
    hit = origin + direction * t;
    return true;
}

void Terrain::DrawSkyDome(const Vector3& lookAt, const Vector3& eye)
{
    // Cleared before the early returns, so a frame that skips the sky reports no vertices and
    // mSkyDrawn false.
    mSkyVertexCount = 0;
    mStats.mSkyDrawn = false;
    if (mSkyHeight < 0.0f)
        return;
    Renderer& renderer = TheRenderer();
    const Viewport* viewport = renderer.mCurrentViewport;
    if (!viewport || viewport->mData.mWidth <= 2 || viewport->mData.mHeight <= 2)
        return;
    const float width = static_cast<float>(viewport->mData.mWidth);
    const float height = static_cast<float>(viewport->mData.mHeight);

    Vector3 direction = lookAt - eye;
    if (direction.LengthSquared() <= 0.0f)
        return;
    direction.Normalize();
    const float across = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    // mHalfFieldOfView is the horizontal half angle; dividing its tangent by width over height
    // gives the vertical one.
    const float halfVertical = std::atan(std::tan(mHalfFieldOfView) / (mAspectRatio > 0.0f ? mAspectRatio : 1.0f));
    float rows = height;
    if (across > 0.01f)
    {
        const float pitch = std::atan2(direction.z, across);
        if (pitch < -halfVertical)
            return;
        // The horizon's row counted from the top: a level view gives half the height, a pitch of
        // +halfVertical gives all of it and -halfVertical gives 0. Steeper upward views keep the
        // full height.
        if (pitch <= halfVertical)
            rows = (direction.z / across) * (height * 0.5f) / std::tan(halfVertical) + height * 0.5f;
    }
    rows = std::min(rows, height);
    if (rows < kEdge)
        return;

    const Vector3 centre(eye.x, eye.y, eye.z + mSkyHeight - kSkyRadius);
    // The buffer holds 15 rows; taller views space their rows further apart.
    const int count = std::clamp(static_cast<int>(rows) / 32, 2, kSkyVertices / 2);
    const TerrainContext& context = TheTerrainContext();
    const Settings* settings = context.mSettings;
    const bool fog = settings ? settings->FogOn != 0 : true;
    const float viewScale = context.mViewScale > 0.0f ? context.mViewScale : 1.0f;
    const float textureFactor = mSkyTextureScale / viewScale;
    int r = 255, g = 255, b = 255;
    if (mDayNight)
        mDayNight->GetBackgroundColor(r, g, b);
    const uint32_t rgb = (static_cast<uint32_t>(r & 0xFF) << 16) | (static_cast<uint32_t>(g & 0xFF) << 8) |
                         static_cast<uint32_t>(b & 0xFF);
    // With the default distances the sky fades from depth 300 to 3500, a span of 3200. At depth
    // 1900 f is 0.5 and alpha 127.
    const float fogSpan = mFogEnd * 10.0f - mFogStart;

    const float left = static_cast<float>(viewport->mData.mX) + kEdge;
    const float right = static_cast<float>(viewport->mData.mX) + width - kEdge;
    const float top = static_cast<float>(viewport->mData.mY) + kEdge;
    // For 240 rows count is 7 and the spacing about 39.7; 768 rows would give 24, cut to 15. The
    // minimum of 2 keeps the divisor above zero.
    const float spacing = (rows - 2.0f * kEdge) / static_cast<float>(count - 1);
    for (int row = 0; row < count; ++row)
    {
        const float y = top + spacing * static_cast<float>(row);
        for (int side = 0; side < 2; ++side)
        {
            const float x = side == 0 ? left : right;
            Vector3 ray;
            renderer.GetPickRay(ray, *viewport, static_cast<int>(x), static_cast<int>(y));
            Vector3 hit;
            float t = 0.0f;
            if (!IntersectRayWithSky(eye, ray, centre, kSkyRadius, hit, t))
            {
                // One miss drops the whole strip. No render state has been pushed yet, so
                // returning here leaves nothing to restore.
                mSkyVertexCount = 0;
                return;
            }
            Vector4 clip(hit.x, hit.y, hit.z, 1.0f);
            clip *= mViewProjection;
            Direct3DLitVertex& vertex = mSkyVertices[2 * row + side];
            vertex.x = x;
            vertex.y = y;
            vertex.z = 0.99f;
            // A transformed vertex carries 1/w in this field as float bits, which makes Direct3D
            // interpolate the texture in perspective across the screen-space strip.
            vertex.reserved = std::bit_cast<uint32_t>(clip.w != 0.0f ? 1.0f / clip.w : 1.0f);
            // hit is a world point, so the texture stays put over the ground as the eye moves and
            // only the offsets scroll it.
            vertex.u = hit.x * textureFactor + mSkyOffsetU;
            vertex.v = hit.y * textureFactor + mSkyOffsetV;
            uint32_t alpha = 255;
            if (fog && fogSpan > 0.0f)
            {
                const float f = std::clamp(((hit - eye).Dot(direction) - mFogStart) / fogSpan, 0.0f, 1.0f);
                alpha = static_cast<uint32_t>(255.0f * (1.0f - f));
            }
            vertex.color = (alpha << 24) | rgb;
            vertex.specular = 0xFF000000u;
        }
    }
    mSkyVertexCount = 2 * count;

    // The sky binds its own material, so the remembered texture set no longer tells what is bound;
    // -1 matches no index.
    mCurrentTextureSet = -1;
    RenderStateCache& states = renderer.mRenderStateCache;
    states.Push(RenderStateMaskZBuffer | RenderStateMaskAlphaBlend | RenderStateMaskAlphaBlendSourceMode |
                RenderStateMaskAlphaBlendDestinationMode);
    states.SetZBuffer(RenderStateZBufferOff);
    if (fog)
    {
        states.SetAlphaBlend(RenderStateAlphaBlendOn);
        states.SetAlphaBlendSourceMode(RenderStateSourceSrcAlpha);
        states.SetAlphaBlendDestinationMode(RenderStateDestinationInvSrcAlpha);
    }
    renderer.SetMaterial(mOverlayMaterial);
    mCurrentMaterial = mOverlayMaterial;
    if (renderer.mDevice)
        renderer.mDevice->DrawPrimitive(gfx::PrimitiveType::TriangleStrip, gfx::VertexType::TransformedVertex,
                                        mSkyVertices, mSkyVertexCount, 0);
    states.Pop();
    mStats.mSkyDrawn = true;
}
