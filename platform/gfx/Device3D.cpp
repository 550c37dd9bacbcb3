/*
 * Implements a 3D device on top of a vertex pipeline and a software rasterizer. State calls check
 * their values, keep them as raw 32-bit words for the getters and pass them on in the form the
 * pipeline or rasterizer takes. Textures, materials and viewports live in vectors and are named by
 * index plus one, so that 0 can mean none. Drawing needs a render target; the work is flushed by
 * EndScene, or at once when no scene is open.
 */
#include "platform/gfx/Device3D.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace platform::gfx
{
namespace
{
using raster::BlendFactor;
using raster::CompareFunction;
using raster::CullMode;
using raster::FillMode;
using raster::ShadeMode;
using raster::TextureBlend;
using raster::TextureFilter;

// Gives the slot of a state in its array of words. There is no bounds check here, so the public
// setters and getters compare the state with Count first.
constexpr int Index(RenderStateType state)
{
    return static_cast<int>(state);
}
constexpr int Index(LightStateType state)
{
    return static_cast<int>(state);
}

// The inclusive range of values a render state takes; colours and handles take any value.
bool InRange(RenderStateType state, uint32_t value)
{
    // SetRenderState casts accepted values straight to the rasterizer's enums, so these limits are
    // what keeps numbers outside them from getting through.
    switch (state)
    {
        // For the handle this is only the range test; SetRenderState then checks that it names a
        // live texture.
        case RenderStateType::TextureHandle:
        case RenderStateType::FogColor:
            return true;
        case RenderStateType::ZFunc:
            return value >= 1 && value <= 8;
        case RenderStateType::FillMode:
        case RenderStateType::ShadeMode:
        case RenderStateType::CullMode:
            return value >= 1 && value <= 3;
        case RenderStateType::TextureMag:
        case RenderStateType::TextureMin:
            return value >= 1 && value <= 6;
        case RenderStateType::TextureMapBlend:
            return value >= 1 && value <= 8;
        case RenderStateType::SrcBlend:
        case RenderStateType::DestBlend:
            return value >= 1 && value <= 13;
        case RenderStateType::AntiAlias:
            return value <= 2;
        // States without a case of their own are switches that take 0 or 1, including those that
        // are stored but have no effect.
        default:
            return value <= 1;
    }
}

// Maps 0..1 to 0..255 with rounding, so 0.5 (127.5) becomes 128. The negated comparison also sends
// NaN to 0, which a plain v <= 0 would let through to the rounding.
uint8_t Channel(float v)
{
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<uint8_t>(std::lround(v * 255.0f));
}
}  // namespace

// Returns null for a GUID that FindDevice does not know. The constructor is called through new
// here, and the device keeps a pointer to the info, not a copy.
std::unique_ptr<Device3D> Device3D::Create(const Guid& deviceGuid)
{
    const DeviceInfo* info = FindDevice(deviceGuid);
    if (!info) return nullptr;
    return std::unique_ptr<Device3D>(new Device3D(*info));
}

// Only the words that the getters report are filled in here; they are not passed on one by one.
// The rasterizer starts from a default RasterState instead, so a default changed here must be
// changed there too, or the reported and the effective state differ until the next SetRenderState.
Device3D::Device3D(const DeviceInfo& info) : mInfo(&info)
{
    mRenderStates[Index(RenderStateType::ZEnable)] = 1;
    mRenderStates[Index(RenderStateType::ZWriteEnable)] = 1;
    mRenderStates[Index(RenderStateType::ZFunc)] = static_cast<uint32_t>(CompareFunction::LessEqual);
    mRenderStates[Index(RenderStateType::FillMode)] = static_cast<uint32_t>(FillMode::Solid);
    mRenderStates[Index(RenderStateType::ShadeMode)] = static_cast<uint32_t>(ShadeMode::Gouraud);
    mRenderStates[Index(RenderStateType::TextureMag)] = static_cast<uint32_t>(TextureFilter::Nearest);
    mRenderStates[Index(RenderStateType::TextureMin)] = static_cast<uint32_t>(TextureFilter::Nearest);
    mRenderStates[Index(RenderStateType::TextureMapBlend)] = static_cast<uint32_t>(TextureBlend::Modulate);
    mRenderStates[Index(RenderStateType::SrcBlend)] = static_cast<uint32_t>(BlendFactor::One);
    mRenderStates[Index(RenderStateType::DestBlend)] = static_cast<uint32_t>(BlendFactor::Zero);
    mRenderStates[Index(RenderStateType::CullMode)] = static_cast<uint32_t>(CullMode::CounterClockwise);
    mRenderStates[Index(RenderStateType::TexturePerspective)] = 1;
    // Light states share one array of words, so floats are stored as their bit pattern: 1.0 is
    // kept as 0x3F800000.
    mLightStates[Index(LightStateType::FogEnd)] = std::bit_cast<uint32_t>(1.0f);
    mRasterizer.SetState(raster::RasterState{});
}

// Packs alpha, red, green and blue from the highest byte down: opaque with red 1, green 0.5 and
// blue 0 gives 0xFFFF8000.
uint32_t Device3D::ColorWord(const ColorValue& c)
{
    return static_cast<uint32_t>(Channel(c.a)) << 24 | static_cast<uint32_t>(Channel(c.r)) << 16 |
           static_cast<uint32_t>(Channel(c.g)) << 8 | Channel(c.b);
}

void Device3D::SetRenderTarget(const raster::RenderTargetView& target, const raster::DepthBufferView& depth)
{
    mRasterizer.SetRenderTarget(target);
    mRasterizer.SetDepthBuffer(depth);
    // Read back from the rasterizer and not from the argument, so the flag tells what the
    // rasterizer really holds. Clear and Draw refuse to work without it.
    mbHasTarget = mRasterizer.Target().pixels != nullptr;
    // The pipeline needs a viewport that goes with the new target: the current one if there is
    // one, else the whole target. Id 0 never finds a slot, so it takes the second way.
    if (const ViewportSlot* slot = FindViewport(mCurrentViewport))
        mPipeline.SetViewport(slot->params);
    else
        mPipeline.SetViewport({0, 0, target.width, target.height});
}

// Scenes do not nest: a second BeginScene fails and leaves the open scene as it is.
DeviceResult Device3D::BeginScene()
{
    if (mbInScene) return DeviceResult::Generic;
    mbInScene = true;
    return DeviceResult::Ok;
}

DeviceResult Device3D::EndScene()
{
    if (!mbInScene) return DeviceResult::Generic;
    mbInScene = false;
    // Work recorded during the scene is completed here, so the target's pixels are not sure to be
    // finished before EndScene returns.
    mRasterizer.Flush();
    return DeviceResult::Ok;
}

DeviceResult Device3D::SetTransform(TransformType type, const Matrix4& matrix)
{
    switch (type)
    {
        case TransformType::World:
            mPipeline.SetWorld(matrix);
            return DeviceResult::Ok;
        case TransformType::View:
            mPipeline.SetView(matrix);
            return DeviceResult::Ok;
        case TransformType::Projection:
            mPipeline.SetProjection(matrix);
            return DeviceResult::Ok;
    }
    // Reached only by a value outside the three matrices, such as a number cast to the enum.
    return DeviceResult::InvalidParams;
}

DeviceResult Device3D::GetTransform(TransformType type, Matrix4& out) const
{
    switch (type)
    {
        case TransformType::World:
            out = mPipeline.World();
            return DeviceResult::Ok;
        case TransformType::View:
            out = mPipeline.View();
            return DeviceResult::Ok;
        case TransformType::Projection:
            out = mPipeline.Projection();
            return DeviceResult::Ok;
    }
    return DeviceResult::InvalidParams;
}

DeviceResult Device3D::SetRenderState(RenderStateType state, uint32_t value)
{
    // Both checks come before the store, so a refused call changes neither the reported word nor
    // the rasterizer.
    if (state >= RenderStateType::Count || !InRange(state, value)) return DeviceResult::InvalidParams;
    if (state == RenderStateType::TextureHandle && value != 0 &&
        (value > mTextures.size() || !mTextures[value - 1]))
        return DeviceResult::InvalidParams;
    mRenderStates[Index(state)] = value;
    raster::RasterState& s = mRasterizer.MutableState();
    switch (state)
    {
        case RenderStateType::TextureHandle:
            // The handle was checked above, so the result can be ignored.
            ApplyTexture(value);
            break;
        case RenderStateType::ZEnable:
            s.zEnable = value != 0;
            break;
        case RenderStateType::ZWriteEnable:
            s.zWriteEnable = value != 0;
            break;
        case RenderStateType::ZFunc:
            s.zFunc = static_cast<CompareFunction>(value);
            break;
        case RenderStateType::FillMode:
            s.fillMode = static_cast<FillMode>(value);
            break;
        case RenderStateType::ShadeMode:
            s.shadeMode = static_cast<ShadeMode>(value);
            break;
        case RenderStateType::TextureMag:
        case RenderStateType::TextureMin:
            // The rasterizer has a single filter, so a change to either state works it out again
            // from both stored words.
            ApplyFilter();
            break;
        case RenderStateType::TextureMapBlend:
            s.textureBlend = static_cast<TextureBlend>(value);
            break;
        case RenderStateType::SrcBlend:
            s.srcBlend = static_cast<BlendFactor>(value);
            break;
        case RenderStateType::DestBlend:
            s.destBlend = static_cast<BlendFactor>(value);
            break;
        case RenderStateType::CullMode:
            s.cullMode = static_cast<CullMode>(value);
            break;
        case RenderStateType::AlphaBlendEnable:
            s.alphaBlendEnable = value != 0;
            break;
        case RenderStateType::SpecularEnable:
            s.specularEnable = value != 0;
            break;
        case RenderStateType::ColorKeyEnable:
            s.colorKeyEnable = value != 0;
            break;
        case RenderStateType::FogColor:
            s.fogColor = value;
            break;
        default:
            // Fog is settled per draw; perspective is always on; dithering, stippling, anti-aliasing and the
            // cylindrical wraps are accepted and have no effect here.
            break;
    }
    return DeviceResult::Ok;
}

DeviceResult Device3D::GetRenderState(RenderStateType state, uint32_t& out) const
{
    if (state >= RenderStateType::Count) return DeviceResult::InvalidParams;
    out = mRenderStates[Index(state)];
    return DeviceResult::Ok;
}

DeviceResult Device3D::SetLightState(LightStateType state, uint32_t value)
{
    if (state >= LightStateType::Count) return DeviceResult::InvalidParams;
    if (state == LightStateType::FogMode && value > static_cast<uint32_t>(FogMode::Linear))
        return DeviceResult::InvalidParams;
    mLightStates[Index(state)] = value;
    // The pipeline takes the range as a pair, so a change to one end sends the other again from
    // its stored bits.
    if (state == LightStateType::FogStart || state == LightStateType::FogEnd)
        mPipeline.SetFogRange(std::bit_cast<float>(mLightStates[Index(LightStateType::FogStart)]),
                              std::bit_cast<float>(mLightStates[Index(LightStateType::FogEnd)]));
    return DeviceResult::Ok;
}

// Takes only the two states that hold floats. The bits go to the integer overload, which stores
// them and updates the pipeline.
DeviceResult Device3D::SetLightState(LightStateType state, float value)
{
    if (state != LightStateType::FogStart && state != LightStateType::FogEnd)
        return DeviceResult::InvalidParams;
    return SetLightState(state, std::bit_cast<uint32_t>(value));
}

DeviceResult Device3D::GetLightState(LightStateType state, uint32_t& out) const
{
    if (state >= LightStateType::Count) return DeviceResult::InvalidParams;
    out = mLightStates[Index(state)];
    return DeviceResult::Ok;
}

void Device3D::ApplyFilter()
{
    // The renderer sets both filters alike; the minification filter carries the mip choice.
    const auto min = static_cast<TextureFilter>(mRenderStates[Index(RenderStateType::TextureMin)]);
    const auto mag = static_cast<TextureFilter>(mRenderStates[Index(RenderStateType::TextureMag)]);
    // The minification filter wins unless it is Nearest while magnification is not; then Linear is
    // used. Min Nearest with mag Linear gives Linear, and so does min Linear with mag Nearest.
    TextureFilter filter = min;
    if (min == TextureFilter::Nearest && mag != TextureFilter::Nearest) filter = TextureFilter::Linear;
    mRasterizer.MutableState().textureFilter = filter;
}

// Binds the texture of a handle. Handle 0 unbinds and counts as success; a dead or out-of-range
// handle also unbinds, but returns false.
bool Device3D::ApplyTexture(uint32_t handle)
{
    if (handle == 0 || handle > mTextures.size() || !mTextures[handle - 1])
    {
        mRasterizer.SetTexture(nullptr);
        return handle == 0;
    }
    mRasterizer.SetTexture(mTextures[handle - 1].get());
    return true;
}

DeviceResult Device3D::CreateMaterial(uint32_t& handle)
{
    // The first free slot is used again before the vector grows, so the handle of a deleted
    // material can come back for a new one. The record is reset, and nothing of the old material
    // shows through.
    for (size_t i = 0; i < mMaterials.size(); ++i)
        if (!mMaterials[i].used)
        {
            mMaterials[i] = MaterialSlot{true, {}};
            handle = static_cast<uint32_t>(i + 1);
            return DeviceResult::Ok;
        }
    mMaterials.push_back(MaterialSlot{true, {}});
    handle = static_cast<uint32_t>(mMaterials.size());
    return DeviceResult::Ok;
}

DeviceResult Device3D::SetMaterial(uint32_t handle, const MaterialRecord& material)
{
    if (handle == 0 || handle > mMaterials.size() || !mMaterials[handle - 1].used)
        return DeviceResult::InvalidParams;
    mMaterials[handle - 1].record = material;
    return DeviceResult::Ok;
}

DeviceResult Device3D::GetMaterial(uint32_t handle, MaterialRecord& out) const
{
    if (handle == 0 || handle > mMaterials.size() || !mMaterials[handle - 1].used)
        return DeviceResult::InvalidParams;
    out = mMaterials[handle - 1].record;
    return DeviceResult::Ok;
}

DeviceResult Device3D::DeleteMaterial(uint32_t handle)
{
    if (handle == 0 || handle > mMaterials.size() || !mMaterials[handle - 1].used)
        return DeviceResult::InvalidParams;
    // The slot stays in the vector because erasing it would shift every later material to another
    // handle.
    mMaterials[handle - 1].used = false;
    return DeviceResult::Ok;
}

DeviceResult Device3D::CreateTexture(const raster::TextureView& view, uint32_t& handle)
{
    auto texture = std::make_unique<raster::SampledTexture>();
    // The texture is built before a slot is looked for, so a view that Update refuses takes up no
    // handle.
    if (!texture->Update(view)) return DeviceResult::InvalidParams;
    for (size_t i = 0; i < mTextures.size(); ++i)
        if (!mTextures[i])
        {
            mTextures[i] = std::move(texture);
            handle = static_cast<uint32_t>(i + 1);
            return DeviceResult::Ok;
        }
    mTextures.push_back(std::move(texture));
    handle = static_cast<uint32_t>(mTextures.size());
    return DeviceResult::Ok;
}

DeviceResult Device3D::UpdateTexture(uint32_t handle, const raster::TextureView& view)
{
    if (handle == 0 || handle > mTextures.size() || !mTextures[handle - 1])
        return DeviceResult::InvalidParams;
    mRasterizer.Flush();  // draws recorded with the texture sample it as it was
    return mTextures[handle - 1]->Update(view) ? DeviceResult::Ok : DeviceResult::InvalidParams;
}

DeviceResult Device3D::DeleteTexture(uint32_t handle)
{
    if (handle == 0 || handle > mTextures.size() || !mTextures[handle - 1])
        return DeviceResult::InvalidParams;
    // The order matters: recorded draws may still need the texture, so they are finished first;
    // then it is unbound, because the rasterizer was given a bare pointer; only then is it freed.
    mRasterizer.Flush();
    if (mRenderStates[Index(RenderStateType::TextureHandle)] == handle)
    {
        mRenderStates[Index(RenderStateType::TextureHandle)] = 0;
        mRasterizer.SetTexture(nullptr);
    }
    mTextures[handle - 1].reset();
    return DeviceResult::Ok;
}

DeviceResult Device3D::CreateViewport(uint32_t& id)
{
    for (size_t i = 0; i < mViewports.size(); ++i)
        if (!mViewports[i].used)
        {
            mViewports[i] = ViewportSlot{true, false, {}, 0};
            id = static_cast<uint32_t>(i + 1);
            return DeviceResult::Ok;
        }
    mViewports.push_back(ViewportSlot{true, false, {}, 0});
    id = static_cast<uint32_t>(mViewports.size());
    return DeviceResult::Ok;
}

// Turns an id into its slot, or null for 0, an id past the end or an unused slot. The pointer goes
// into the vector, so it must not be kept across CreateViewport, which may move the slots.
const Device3D::ViewportSlot* Device3D::FindViewport(uint32_t id) const
{
    if (id == 0 || id > mViewports.size() || !mViewports[id - 1].used) return nullptr;
    return &mViewports[id - 1];
}

// SetCurrentViewport and Clear accept a viewport only after this call; its parameters and
// background can be set before.
DeviceResult Device3D::AddViewport(uint32_t id)
{
    if (!FindViewport(id)) return DeviceResult::InvalidParams;
    mViewports[id - 1].added = true;
    return DeviceResult::Ok;
}

DeviceResult Device3D::DeleteViewport(uint32_t id)
{
    if (!FindViewport(id)) return DeviceResult::InvalidParams;
    mViewports[id - 1].added = false;
    // With no current viewport, the next SetRenderTarget uses the whole target. Until then the
    // pipeline keeps the parameters it was last given.
    if (mCurrentViewport == id) mCurrentViewport = 0;
    return DeviceResult::Ok;
}

DeviceResult Device3D::SetViewport(uint32_t id, const ViewportParams& params)
{
    // Writing the clip size tests as !(x > 0) refuses NaN as well as zero and negative sizes. A
    // width or height of 0 is allowed, and Clear then finds nothing to fill.
    if (!FindViewport(id) || params.width < 0 || params.height < 0 || !(params.clipWidth > 0) ||
        !(params.clipHeight > 0) || !std::isfinite(params.clipX) || !std::isfinite(params.clipY) ||
        !std::isfinite(params.minZ) || !std::isfinite(params.maxZ))
        return DeviceResult::InvalidParams;
    mViewports[id - 1].params = params;
    // The pipeline works with its own settings, so a change to the current viewport has to be
    // passed on; the others wait for SetCurrentViewport.
    if (id == mCurrentViewport) mPipeline.SetViewport(params);
    return DeviceResult::Ok;
}

DeviceResult Device3D::GetViewport(uint32_t id, ViewportParams& out) const
{
    const ViewportSlot* slot = FindViewport(id);
    if (!slot) return DeviceResult::InvalidParams;
    out = slot->params;
    return DeviceResult::Ok;
}

// Stores the handle, not the colour, so later changes to the material show in the next Clear.
// Handle 0 is refused: a background can be replaced but not taken away.
DeviceResult Device3D::SetBackground(uint32_t id, uint32_t materialHandle)
{
    if (!FindViewport(id) || materialHandle == 0 || materialHandle > mMaterials.size() ||
        !mMaterials[materialHandle - 1].used)
        return DeviceResult::InvalidParams;
    mViewports[id - 1].background = materialHandle;
    return DeviceResult::Ok;
}

DeviceResult Device3D::SetCurrentViewport(uint32_t id)
{
    const ViewportSlot* slot = FindViewport(id);
    if (!slot || !slot->added) return DeviceResult::InvalidParams;
    mCurrentViewport = id;
    mPipeline.SetViewport(slot->params);
    return DeviceResult::Ok;
}

// Fills the given rectangles, cut to the viewport, with the background colour, the farthest depth
// of 1.0, or both, as the flags ask. A count of 0 succeeds and clears nothing; it does not stand
// for the whole viewport.
DeviceResult Device3D::Clear(uint32_t id, const ClearRect* rects, int count, uint32_t flags)
{
    const ViewportSlot* slot = FindViewport(id);
    if (!slot || !slot->added || (rects == nullptr && count > 0) || count < 0 ||
        (flags & ~(kClearTarget | kClearZBuffer)) != 0)
        return DeviceResult::InvalidParams;
    if (!mbHasTarget) return DeviceResult::Generic;
    uint32_t color = 0;
    // The material may have been deleted since SetBackground, so its slot is checked again.
    // Without a live one the colour stays 0.
    if (slot->background != 0 && slot->background <= mMaterials.size() &&
        mMaterials[slot->background - 1].used)
        color = ColorWord(mMaterials[slot->background - 1].record.diffuse);
    const ViewportParams& vp = slot->params;
    for (int i = 0; i < count; ++i)
    {
        // Right and bottom are exclusive. With a viewport at x 100 and 200 wide, a rectangle from
        // 50 to 400 is cut to 100..300; one from 0 to 80 gives left 100 and right 80 and is
        // skipped.
        const int left = std::max(rects[i].x1, vp.x);
        const int top = std::max(rects[i].y1, vp.y);
        const int right = std::min(rects[i].x2, vp.x + vp.width);
        const int bottom = std::min(rects[i].y2, vp.y + vp.height);
        if (left < right && top < bottom)
            mRasterizer.Clear(left, top, right, bottom, (flags & kClearTarget) != 0, color,
                              (flags & kClearZBuffer) != 0, 1.0f);
    }
    if (!mbInScene) mRasterizer.Flush();  // outside a scene nothing ends it
    return DeviceResult::Ok;
}

DeviceResult Device3D::DrawPrimitive(PrimitiveType type, VertexType vertexType, const void* vertices,
                                     int count, uint32_t)
{
    return Draw(type, vertexType, vertices, count, nullptr, 0);
}

DeviceResult Device3D::DrawIndexedPrimitive(PrimitiveType type, VertexType vertexType, const void* vertices,
                                            int vertexCount, const uint16_t* indices, int indexCount,
                                            uint32_t)
{
    // Draw takes null indices to mean that there is no index list, so a missing list has to be
    // caught here.
    if (indices == nullptr) return DeviceResult::InvalidParams;
    return Draw(type, vertexType, vertices, vertexCount, indices, indexCount);
}

// The common end of both draw calls: checks the request, settles fog for the vertex type, and
// hands the vertices to the matching pipeline method. A false result from the pipeline is reported
// as InvalidParams.
DeviceResult Device3D::Draw(PrimitiveType type, VertexType vertexType, const void* vertices, int vertexCount,
                            const uint16_t* indices, int indexCount)
{
    if (type < PrimitiveType::PointList || type > PrimitiveType::TriangleFan)
        return DeviceResult::InvalidParams;
    // As an unsigned number a negative count becomes huge (-1 is 4294967295), so one comparison
    // catches it along with counts that are too large.
    if (static_cast<uint32_t>(vertexCount) > Desc().maxVertexCount) return DeviceResult::InvalidParams;
    if (!mbHasTarget) return DeviceResult::Generic;
    // Fog is read from the stored words on each draw because it depends on the vertex type as well
    // as on the states; this is why SetRenderState does not touch fogEnable.
    const bool fog = mRenderStates[Index(RenderStateType::FogEnable)] != 0;
    const bool fogMode = mLightStates[Index(LightStateType::FogMode)] != static_cast<uint32_t>(FogMode::None);
    bool ok = false;
    switch (vertexType)
    {
        case VertexType::LitVertex:
            // Fog on eye depth needs a fog mode; the only one computed is linear.
            mRasterizer.MutableState().fogEnable = fog && fogMode;
            ok = mPipeline.DrawLit(type, static_cast<const LitVertex*>(vertices), vertexCount, indices,
                                   indexCount);
            break;
        case VertexType::TransformedVertex:
            // Transformed vertices carry their fog factor in the specular alpha.
            mRasterizer.MutableState().fogEnable = fog;
            ok = mPipeline.DrawTransformed(type, static_cast<const TransformedVertex*>(vertices), vertexCount,
                                           indices, indexCount);
            break;
        default:
            return DeviceResult::Unsupported;
    }
    // Outside a scene no EndScene will follow to complete the draw, so it is flushed here, even
    // when the pipeline reported a failure.
    if (!mbInScene) mRasterizer.Flush();
    return ok ? DeviceResult::Ok : DeviceResult::InvalidParams;
}
}  // namespace platform::gfx
