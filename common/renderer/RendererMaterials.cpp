// The renderer's share of textures and materials: binding them on the device, the forwarders of the
// material manager, the texture format choice, the debug triangles and the texture-memory report.
#include <sstream>

#include "common/math/Matrix4.h"
#include "common/renderer/Material.h"
#include "common/renderer/MaterialManager.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Texture.h"
#include "common/renderer/TextureManager.h"
#include "platform/sys/FileSystem.h"

namespace gfx = platform::gfx;

// Binds nothing when mTexturing is off or the texture is null: both cases send handle 0 and clear
// mCurrentTexture. mCurrentTexture is updated before the device is asked, so it changes even when
// the call then returns false.
bool Renderer::SetTexture(Texture* texture)
{
    const bool bind = mTexturing && texture;
    const uint32_t handle = bind ? texture->mHandle : 0;
    mCurrentTexture = bind ? texture : nullptr;
    return mDevice &&
           mDevice->SetRenderState(gfx::RenderStateType::TextureHandle, handle) == gfx::DeviceResult::Ok;
}

// Sends the material to the device first and its texture second. mCurrentMaterial is set last, so
// it changes only when every step that applied has succeeded. A null material, as GetMaterial may
// hand on, gives false.
bool Renderer::SetMaterial(Material* material)
{
    if (!material || !mDevice ||
        mDevice->SetLightState(gfx::LightStateType::Material, material->mHandle) != gfx::DeviceResult::Ok)
    {
        return false;
    }
    // A material without a texture passes null here, which unbinds the texture of the material
    // before it. With mTextureOnMaterial off, the bound texture stays as it is.
    if (mTextureOnMaterial && !SetTexture(material->mTexture))
    {
        return false;
    }
    mCurrentMaterial = material;
    return true;
}

Material* Renderer::GetMaterial(const char* name, bool loadTexture)
{
    return mMaterialManager ? mMaterialManager->GetMaterial(name, loadTexture) : nullptr;
}

bool Renderer::ReleaseMaterial(Material* material)
{
    return mMaterialManager && mMaterialManager->ReleaseMaterial(material);
}

Material* Renderer::GetColorMaterial(const Color& color)
{
    return mMaterialManager ? mMaterialManager->GetColorMaterial(color) : nullptr;
}

bool Renderer::ChooseTextureFormat(int kind)
{
    return mTextureManager && mTextureManager->ChooseTextureFormat(kind);
}

// Appends three vertices in order. DrawDebugTriangles divides the vertex count by 3 and builds its
// indices on this grouping, so vertices must go in by threes.
void Renderer::AddDebugTriangle(const Direct3DLitVertex& a, const Direct3DLitVertex& b,
                                const Direct3DLitVertex& c)
{
    mDebugTriangles.Add(a);
    mDebugTriangles.Add(b);
    mDebugTriangles.Add(c);
}

// Draws every triangle twice, the second time with its winding reversed, so that it shows from
// either side under back-face culling. The list is not emptied here, so the same triangles are
// drawn again by the next call.
void Renderer::DrawDebugTriangles()
{
    // Static, so that the index arrays live on between calls; their contents are written anew each
    // time.
    static DynamicArray<uint16_t> front(1000);
    static DynamicArray<uint16_t> back(1000);
    // 16-bit indices reach the first 65535 vertices.
    int triangles = mDebugTriangles.GetCount() / 3;
    // The limit is 21845 triangles, whose highest index is 65534. Triangles past it are left out
    // of the drawing without a message.
    if (triangles > 0xFFFF / 3)
    {
        triangles = 0xFFFF / 3;
    }
    // Leaving on an empty list also keeps &mDebugTriangles[0] below from naming an element that
    // does not exist.
    if (triangles == 0 || !mDevice)
    {
        return;
    }
    front.SetSize(triangles * 3);
    back.SetSize(triangles * 3);
    for (int i = 0; i < triangles; ++i)
    {
        // For i = 2 the first vertex is 6: front gets 6, 7, 8 and back gets 6, 8, 7.
        const auto first = static_cast<uint16_t>(3 * i);
        front[3 * i] = first;
        front[3 * i + 1] = static_cast<uint16_t>(first + 1);
        front[3 * i + 2] = static_cast<uint16_t>(first + 2);
        back[3 * i] = first;
        back[3 * i + 1] = static_cast<uint16_t>(first + 2);
        back[3 * i + 2] = static_cast<uint16_t>(first + 1);
    }
    BeginScene();
    // The fill mode is changed between this Push and the Pop below, so the two must stay paired
    // around both draws.
    mRenderStateCache.Push(RenderStateMaskFillMode);
    mRenderStateCache.SetFillMode(RenderStateFillSolid);
    SetWorldMatrix(Matrix4());
    // The result is ignored: without the material the triangles are still drawn, with whatever was
    // bound before.
    SetMaterial(GetMaterial("checkerboard.bmp", true));
    DrawIndexedPrimitive(&mDebugTriangles[0], triangles * 3, &front[0], triangles * 3, 0);
    DrawIndexedPrimitive(&mDebugTriangles[0], triangles * 3, &back[0], triangles * 3, 0);
    mRenderStateCache.Pop();
    EndScene();
}

// Collects the whole report in memory and writes it in one go at the end. Without a texture
// manager the totals are 0 and the report is still written.
void Renderer::WriteTextureReport(const Filename& name)
{
    std::ostringstream out;
    out << "Current list of textures" << '\n' << "========================" << '\n';
    uint64_t totalCalculated = 0;
    uint64_t totalReported = 0;
    if (mTextureManager)
    {
        for (TextureManager::Iterator it(*mTextureManager); it.Value(); it.Next())
        {
            const Texture& texture = *it.Value()->mValue;
            const gfx::SurfaceDesc& desc = texture.mDescription;
            // The pitch is used rather than the width because rows may be padded: 256 rows of 512
            // bytes make 131072. The height is widened first so that the product is worked out in
            // 64 bits.
            const uint64_t bitmap = texture.mSurface ? static_cast<uint64_t>(desc.height) * desc.pitch : 0;
            uint64_t palette = 0;
            if (desc.pixelFormat.flags & gfx::kPixelPalette8)
            {
                // 256 entries of 3 bytes each; the 4-bit case below has 16 entries, hence 48.
                palette = 768;
            }
            else if (desc.pixelFormat.flags & gfx::kPixelPalette4)
            {
                palette = 48;
            }
            out << it.Value()->mKey << " : " << desc.width << " x " << desc.height << " : ";
            if (palette == 0)
            {
                out << bitmap << " bytes calculated";
            }
            else
            {
                out << bitmap + palette << " bytes (Bitmap : " << bitmap << ", Palette : " << palette
                    << ") calculated";
            }
            out << " and " << texture.mTextureMemory << " bytes reported." << '\n';
            totalCalculated += bitmap + palette;
            totalReported += texture.mTextureMemory;
        }
    }
    uint32_t total = 0;
    uint32_t free = 0;
    GetAvailableVideoMemory(gfx::kCapsVideoMemory, total, free);
    out << '\n'
        << "Total Calculated Bytes = " << totalCalculated << '\n'
        << "Total Reported Bytes = " << totalReported << '\n'
        << '\n'
        << "Total Memory on video card for textures = " << total << '\n'
        << " Free Memory on video card for textures = " << free << '\n';
    platform::WriteFileAtomically(name.CStr(), out.str());
}
