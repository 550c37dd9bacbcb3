// The 3D device: transforms, render and light states, materials, texture handles, viewports and the
// draw-primitive calls, drawing with our software rasterizer into a 16-bit target and z-buffer.
#pragma once

#include "platform/gfx/Device3DCaps.h"
#include "platform/gfx/raster/GeometryPipeline.h"
#include "platform/gfx/raster/Rasterizer.h"
#include "platform/gfx/raster/SampledTexture.h"
#include "platform/gfx/raster/Vertices.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::gfx
{
using raster::LitVertex;
using raster::Matrix4;
using raster::PrimitiveType;
using raster::TransformedVertex;

// Result codes of the device, with the classic values.
enum class DeviceResult : uint32_t
{
    Ok = 0,
    Unsupported = 0x80004001,
    Generic = 0x80004005,
    InvalidParams = 0x80070057,
};

enum class TransformType : uint8_t
{
    World = 1,
    View = 2,
    Projection = 3,
};

enum class VertexType : uint8_t
{
    Vertex = 1,             // untransformed, unlit: not drawn by this device
    LitVertex = 2,          // LitVertex
    TransformedVertex = 3,  // TransformedVertex
};

// Render states. Values are those of the raster enumerations (CompareFunction, ShadeMode, TextureFilter,
// TextureBlend, BlendFactor, FillMode, CullMode), 0/1 for switches, a handle or a colour word.
enum class RenderStateType : uint8_t
{
    TextureHandle,
    TexturePerspective,
    ZEnable,
    ZWriteEnable,
    ZFunc,
    FillMode,
    ShadeMode,
    TextureMag,
    TextureMin,
    TextureMapBlend,
    SrcBlend,
    DestBlend,
    CullMode,
    DitherEnable,
    AlphaBlendEnable,
    FogEnable,
    SpecularEnable,
    StippleEnable,
    ColorKeyEnable,
    AntiAlias,
    WrapU,
    WrapV,
    FogColor,
    Count
};

enum class LightStateType : uint8_t
{
    Material,
    Ambient,
    FogMode,
    FogStart,
    FogEnd,
    Count
};

enum class FogMode : uint32_t
{
    None = 0,
    Exp = 1,
    Exp2 = 2,
    Linear = 3,
};

struct ColorValue
{
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;
};

struct MaterialRecord
{
    ColorValue diffuse;
    ColorValue ambient;
    ColorValue specular;
    ColorValue emissive;
    float power = 0;
    uint32_t textureHandle = 0;
};

// A viewport as the application describes it (pixel rectangle, clip-space window, depth range).
using ViewportParams = raster::Viewport;

enum ClearFlags : uint32_t
{
    kClearTarget = 0x1,
    kClearZBuffer = 0x2,
};

struct ClearRect
{
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
};

class Device3D
{
public:
    // Fails (null) for a GUID no device answers to.
    static std::unique_ptr<Device3D> Create(const Guid& deviceGuid);

    const DeviceInfo& Info() const { return *mInfo; }
    bool IsHardware() const { return mInfo->hardware.colorModel != 0; }
    const DeviceDesc& Desc() const { return IsHardware() ? mInfo->hardware : mInfo->software; }

    // Where drawing goes. Views must stay valid until replaced (set them again after a flip).
    void SetRenderTarget(const raster::RenderTargetView& target, const raster::DepthBufferView& depth);

    DeviceResult BeginScene();
    DeviceResult EndScene();
    bool InScene() const { return mbInScene; }

    DeviceResult SetTransform(TransformType type, const Matrix4& matrix);
    DeviceResult GetTransform(TransformType type, Matrix4& out) const;

    DeviceResult SetRenderState(RenderStateType state, uint32_t value);
    DeviceResult GetRenderState(RenderStateType state, uint32_t& out) const;
    DeviceResult SetLightState(LightStateType state, uint32_t value);
    DeviceResult SetLightState(LightStateType state, float value);
    DeviceResult GetLightState(LightStateType state, uint32_t& out) const;

    // Materials: handles from 1; 0 is never a material.
    DeviceResult CreateMaterial(uint32_t& handle);
    DeviceResult SetMaterial(uint32_t handle, const MaterialRecord& material);
    DeviceResult GetMaterial(uint32_t handle, MaterialRecord& out) const;
    DeviceResult DeleteMaterial(uint32_t handle);

    // Textures: handles from 1; 0 means untextured. Update after the source's pixels or palette change.
    DeviceResult CreateTexture(const raster::TextureView& view, uint32_t& handle);
    DeviceResult UpdateTexture(uint32_t handle, const raster::TextureView& view);
    DeviceResult DeleteTexture(uint32_t handle);

    // Viewports: ids from 1, drawn into once added and made current.
    DeviceResult CreateViewport(uint32_t& id);
    DeviceResult AddViewport(uint32_t id);
    DeviceResult DeleteViewport(uint32_t id);
    DeviceResult SetViewport(uint32_t id, const ViewportParams& params);
    DeviceResult GetViewport(uint32_t id, ViewportParams& out) const;
    DeviceResult SetBackground(uint32_t id, uint32_t materialHandle);
    DeviceResult SetCurrentViewport(uint32_t id);
    // Clears rectangles (clipped to the viewport) of the target to the background material's diffuse
    // colour as it is now, and/or the z-buffer to the far plane.
    DeviceResult Clear(uint32_t id, const ClearRect* rects, int count, uint32_t flags);

    DeviceResult DrawPrimitive(PrimitiveType type, VertexType vertexType, const void* vertices, int count,
                               uint32_t flags);
    DeviceResult DrawIndexedPrimitive(PrimitiveType type, VertexType vertexType, const void* vertices,
                                      int vertexCount, const uint16_t* indices, int indexCount,
                                      uint32_t flags);

    // Threads the rasterizer draws on (1, the default, draws at once). With more, a scene's drawing is
    // split into bands of rows and is complete at EndScene, with the pixels one thread gives.
    void SetRasterThreads(int count) { mRasterizer.SetThreadCount(count); }
    int GetRasterThreads() const { return mRasterizer.ThreadCount(); }
    // Draws what the threads still hold, so that the target's pixels may be read or written elsewhere.
    void Flush() { mRasterizer.Flush(); }
    int RasterThreads() const { return mRasterizer.ThreadCount(); }

    // Whether lit vertices anywhere in the box [low, high] would all be dropped as outside the view under the
    // current transforms (GeometryPipeline::IsBoxOutside).
    bool IsBoxOutsideView(const float low[3], const float high[3])
    {
        return mPipeline.IsBoxOutside(low, high);
    }

    // Triangles and vertices sent since the last reset, for the frame statistics.
    uint32_t TrianglesDrawn() const { return mPipeline.GetCounts().triangles; }
    uint32_t VerticesDrawn() const { return mPipeline.GetCounts().vertices; }
    void ResetCounts() { mPipeline.ResetCounts(); }

    // 0xAARRGGBB of a colour value, each channel clamped to 0..1.
    static uint32_t ColorWord(const ColorValue& color);

private:
    explicit Device3D(const DeviceInfo& info);

    struct MaterialSlot
    {
        bool used = false;
        MaterialRecord record;
    };
    struct ViewportSlot
    {
        bool used = false;
        bool added = false;
        ViewportParams params;
        uint32_t background = 0;
    };

    DeviceResult Draw(PrimitiveType type, VertexType vertexType, const void* vertices, int vertexCount,
                      const uint16_t* indices, int indexCount);
    bool ApplyTexture(uint32_t handle);
    void ApplyFilter();
    const ViewportSlot* FindViewport(uint32_t id) const;

    const DeviceInfo* mInfo;
    raster::Rasterizer mRasterizer;
    raster::GeometryPipeline mPipeline{mRasterizer};
    uint32_t mRenderStates[static_cast<int>(RenderStateType::Count)] = {};
    uint32_t mLightStates[static_cast<int>(LightStateType::Count)] = {};
    std::vector<MaterialSlot> mMaterials;
    std::vector<std::unique_ptr<raster::SampledTexture>> mTextures;  // null: free handle
    std::vector<ViewportSlot> mViewports;
    uint32_t mCurrentViewport = 0;
    bool mbInScene = false;
    bool mbHasTarget = false;
};
}  // namespace platform::gfx
