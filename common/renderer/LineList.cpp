/*
 * Holds an array of lit vertices and sends it to the device as separate lines.
 */
#include "common/renderer/LineList.h"

#include "common/renderer/Renderer.h"
#include "core/Debugger.h"

namespace gfx = platform::gfx;

int LineList::SetSize(uint32_t n)
{
    // Checked before the allocation, so a refused size leaves the old array and count alone.
    if (n > kMaxVertices)
    {
        LogLine("LineList::SetSize(", n, ") refused: at most ", kMaxVertices, " vertices.");
        return -1;
    }
    mVertices = std::make_unique<Direct3DLitVertex[]>(n);
    mCount = n;
    mAllocated = true;
    return 0;
}

void LineList::Free()
{
    mAllocated = false;
    mVertices.reset();
    mCount = 0;
}

int LineList::Draw()
{
    gfx::Device3D* device = TheRenderer().mDevice.get();
    if (!device || !mVertices)
    {
        return -1;
    }
    // The count passed is in vertices: ten lines are sent as 20.
    const gfx::DeviceResult result =
        device->DrawPrimitive(gfx::PrimitiveType::LineList, gfx::VertexType::LitVertex, mVertices.get(),
                              static_cast<int>(mCount), 0);
    return result == gfx::DeviceResult::Ok ? 0 : -1;
}
