/*
 * Checks which device calls the render-state cache makes for a given series of setter calls, and
 * which it holds back. Each test drives a cache wired to a recording target, then compares the
 * recorded states, in order, with a literal list. Reading the record also empties it, so many
 * tests take it once in the middle just to drop the calls made by their setup. The later tests
 * cover saving and restoring states with Push and Pop, including nesting, order and an unmatched
 * Pop. The last one runs a cache that has no target.
 */
#include <gtest/gtest.h>

#include <bit>

#include "common/renderer/RenderStateCache.h"
#include "tests/renderer/RecordingStateTarget.h"
#include "tests/support/TempDir.h"

using S = DeviceRenderState;
using L = DeviceLightState;
using Sent = std::vector<SentState>;

namespace
{
class RenderStateCacheTest : public testing::Test
{
protected:
    // The second argument says whether there is a z-buffer. Setting the target sends nothing by
    // itself, so tests start with an empty record.
    void SetUp() override { cache.SetTarget(&device, true); }

    RecordingStateTarget device;
    RenderStateCache cache;
};
}  // namespace

TEST_F(RenderStateCacheTest, UnchangedValuesNeverReachTheDevice)
{
    // Only the first call is sent, as device value 2; the second finds the same value remembered
    // and stops there.
    cache.SetCull(RenderStateCullCW);
    cache.SetCull(RenderStateCullCW);
    EXPECT_EQ(device.Take(), (Sent{Render(S::CullMode, 2)}));

    cache.SetFillMode(RenderStateFillSolid);
    // Invalidate makes the cache stop relying on what it sent before, so the same fill mode goes
    // out a second time.
    cache.Invalidate();
    cache.SetFillMode(RenderStateFillSolid);
    EXPECT_EQ(device.Take(), (Sent{Render(S::FillMode, 3), Render(S::FillMode, 3)}));
}

TEST_F(RenderStateCacheTest, EachSetterTranslatesToTheDeviceValue)
{
    // One setter call and the exact device calls it must cause. The lambdas capture nothing, which
    // is what lets them convert to a plain function pointer.
    struct Case
    {
        void (*set)(RenderStateCache&);
        Sent sent;
    };
    // A setter may send more than one state: turning the z-buffer on also turns z writes on, and
    // one texture filter sets both the magnify and the minify filter. Fog start and end are
    // floats, passed to the device as their raw bits in a 32-bit value.
    const Case cases[] = {
        {[](RenderStateCache& c) { c.SetZBuffer(RenderStateZBufferOn); },
         {Render(S::ZEnable, 1), Render(S::ZWriteEnable, 1)}},
        {[](RenderStateCache& c) { c.SetZBufferWriteEnable(RenderStateZBufferWriteOff); },
         {Render(S::ZWriteEnable, 0)}},
        {[](RenderStateCache& c) { c.SetZBufferCompare(RenderStateZCompareLessEqual); },
         {Render(S::ZFunc, 4)}},
        {[](RenderStateCache& c) { c.SetPerspectiveCorrect(RenderStatePerspectiveOn); },
         {Render(S::TexturePerspective, 1)}},
        {[](RenderStateCache& c) { c.SetShadeMode(RenderStateShadeGouraud); }, {Render(S::ShadeMode, 2)}},
        {[](RenderStateCache& c) { c.SetTextureFilter(RenderStateFilterMipLinear); },
         {Render(S::TextureMag, 4), Render(S::TextureMin, 4)}},
        {[](RenderStateCache& c) { c.SetTextureBlend(RenderStateBlendAdd); },
         {Render(S::TextureMapBlend, 8)}},
        {[](RenderStateCache& c) { c.SetDithering(RenderStateDitheringOn); }, {Render(S::DitherEnable, 1)}},
        {[](RenderStateCache& c) { c.SetSpecular(RenderStateSpecularOff); }, {Render(S::SpecularEnable, 0)}},
        {[](RenderStateCache& c) { c.SetAntiAliasing(RenderStateAntiAliasingOn); },
         {Render(S::AntiAlias, 1)}},
        {[](RenderStateCache& c) { c.SetFog(RenderStateFogOn); }, {Render(S::FogEnable, 1)}},
        {[](RenderStateCache& c) { c.SetFogMode(RenderStateFogModeLinear); }, {Lighting(L::FogMode, 3)}},
        {[](RenderStateCache& c) { c.SetCull(RenderStateCullCCW); }, {Render(S::CullMode, 3)}},
        {[](RenderStateCache& c) { c.SetCull(RenderStateCullNone); }, {Render(S::CullMode, 1)}},
        {[](RenderStateCache& c) { c.SetTextureWrapU(RenderStateWrapUOff); }, {Render(S::WrapU, 0)}},
        {[](RenderStateCache& c) { c.SetTextureWrapV(RenderStateWrapVOn); }, {Render(S::WrapV, 1)}},
        {[](RenderStateCache& c) { c.SetAlphaBlend(RenderStateAlphaBlendOn); },
         {Render(S::AlphaBlendEnable, 1)}},
        {[](RenderStateCache& c) { c.SetAlphaBlend(RenderStateAlphaBlendOff); },
         {Render(S::AlphaBlendEnable, 0)}},
        {[](RenderStateCache& c) { c.SetAlphaBlendSourceMode(RenderStateSourceSrcAlpha); },
         {Render(S::SrcBlend, 5)}},
        {[](RenderStateCache& c) { c.SetAlphaBlendSourceMode(RenderStateSourceSrcAlphaSat); },
         {Render(S::SrcBlend, 11)}},
        {[](RenderStateCache& c) { c.SetAlphaBlendDestinationMode(RenderStateDestinationInvSrcAlpha); },
         {Render(S::DestBlend, 6)}},
        {[](RenderStateCache& c) { c.SetAlphaBlendDestinationMode(RenderStateDestinationSrcColor); },
         {Render(S::DestBlend, 3)}},
        {[](RenderStateCache& c) { c.SetColorKey(RenderStateColorKeyOn); }, {Render(S::ColorKeyEnable, 1)}},
        {[](RenderStateCache& c) { c.SetStipple(RenderStateStippleOff); }, {Render(S::StippleEnable, 0)}},
        {[](RenderStateCache& c) { c.SetFogColor(0xFF808080); }, {Render(S::FogColor, 0xFF808080)}},
        {[](RenderStateCache& c) { c.SetFogStart(300.0f); },
         {Lighting(L::FogStart, std::bit_cast<uint32_t>(300.0f))}},
        {[](RenderStateCache& c) { c.SetFogEnd(350.0f); },
         {Lighting(L::FogEnd, std::bit_cast<uint32_t>(350.0f))}},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        // A new cache and target for each case, because a value remembered from an earlier case
        // could hold back the call under test.
        RenderStateCache fresh;
        RecordingStateTarget target;
        fresh.SetTarget(&target, true);
        cases[i].set(fresh);
        EXPECT_EQ(target.Take(), cases[i].sent) << "case " << i;
    }
}

TEST_F(RenderStateCacheTest, OutOfRangeValuesAreRememberedButNotSent)
{
    // 7 has no device value, so the member keeps it but the device hears nothing. The cull value
    // -1 checks the same at the lower end.
    cache.SetTextureFilter(static_cast<RenderStateTextureFilter>(7));
    EXPECT_EQ(cache.mTextureFilter, 7);
    cache.SetCull(static_cast<RenderStateCull>(-1));
    EXPECT_TRUE(device.Take().empty());
    // A valid value after the bad one differs from the remembered 7, so it is sent as usual.
    cache.SetTextureFilter(RenderStateFilterNearest);
    EXPECT_EQ(device.Take(), (Sent{Render(S::TextureMag, 1), Render(S::TextureMin, 1)}));
}

TEST_F(RenderStateCacheTest, WithoutAZBufferTheZStatesAreOnlyRemembered)
{
    // Sets the same target again, now without a z-buffer. The three z setters must still update
    // their members, since callers can read or push them.
    cache.SetTarget(&device, false);
    cache.SetZBuffer(RenderStateZBufferOn);
    cache.SetZBufferWriteEnable(RenderStateZBufferWriteOff);
    cache.SetZBufferCompare(RenderStateZCompareLess);
    EXPECT_TRUE(device.Take().empty());
    EXPECT_EQ(cache.mZBuffer, RenderStateZBufferOn);
    EXPECT_EQ(cache.mZBufferWriteEnable, RenderStateZBufferWriteOff);
    EXPECT_EQ(cache.mZBufferCompare, RenderStateZCompareLess);
}

// These three setters skip the comparison with the remembered value: two equal fog starts and two
// equal fog colours make four calls.
TEST_F(RenderStateCacheTest, FogColourStartAndEndAreAlwaysSent)
{
    cache.SetFogStart(10.0f);
    cache.SetFogStart(10.0f);
    cache.SetFogColor(5);
    cache.SetFogColor(5);
    EXPECT_EQ(device.Take().size(), 4u);
}

TEST_F(RenderStateCacheTest, PopPutsBackEachSavedStateOnceThroughTheSetters)
{
    cache.SetAlphaBlend(RenderStateAlphaBlendOff);
    cache.SetAlphaBlendSourceMode(RenderStateSourceZero);
    cache.SetAlphaBlendDestinationMode(RenderStateDestinationZero);
    cache.SetCull(RenderStateCullCW);
    // Drops the calls made while setting the starting values.
    device.Take();

    // The mask is 0x400000 + 0x200000 + 0x40000, the three alpha blend states. Push only saves
    // them and sends nothing.
    cache.Push(0x640000);
    EXPECT_TRUE(device.Take().empty());
    cache.SetAlphaBlend(RenderStateAlphaBlendOn);
    cache.SetAlphaBlendSourceMode(RenderStateSourceSrcAlpha);
    cache.SetAlphaBlendDestinationMode(RenderStateDestinationInvSrcAlpha);
    cache.SetCull(RenderStateCullNone);
    device.Take();

    cache.Pop();
    // Restored in push-bit order (0x40000, then 0x400000, then 0x200000); the cull was not saved.
    EXPECT_EQ(device.Take(),
              (Sent{Render(S::AlphaBlendEnable, 0), Render(S::SrcBlend, 1), Render(S::DestBlend, 1)}));
    // The cull was outside the mask, so the value set after the Push stays.
    EXPECT_EQ(cache.mCull, RenderStateCullNone);
}

TEST_F(RenderStateCacheTest, NestedPushesRestoreOnlyTheirOwnStates)
{
    cache.SetZBuffer(RenderStateZBufferOn);
    cache.SetZBufferWriteEnable(RenderStateZBufferWriteOn);
    // The outer level saves only the z-buffer state and the inner one only the write state, so
    // each Pop must touch just its own.
    cache.Push(RenderStateMaskZBuffer);
    cache.SetZBuffer(RenderStateZBufferOff);
    cache.Push(RenderStateMaskZBufferWriteEnable);
    cache.SetZBufferWriteEnable(RenderStateZBufferWriteOff);
    device.Take();

    cache.Pop();
    // The inner Pop turns writes back on and leaves the z-buffer off, as it was when the inner
    // Push was made.
    EXPECT_EQ(device.Take(), (Sent{Render(S::ZWriteEnable, 1)}));
    EXPECT_EQ(cache.mZBuffer, RenderStateZBufferOff);
    cache.Pop();
    // Writes were already on after the inner Pop, yet ZWriteEnable goes out again: SetZBuffer
    // sends it along with ZEnable.
    EXPECT_EQ(device.Take(), (Sent{Render(S::ZEnable, 1), Render(S::ZWriteEnable, 1)}));
}

TEST_F(RenderStateCacheTest, PopRestoresZBufferBeforeItsWriteState)
{
    cache.SetZBuffer(RenderStateZBufferOn);
    cache.SetZBufferWriteEnable(RenderStateZBufferWriteOff);
    // Saves the z-buffer on with writes off, a pair that comes back right only if the write state
    // is restored last.
    cache.Push(RenderStateMaskZBuffer | RenderStateMaskZBufferWriteEnable | RenderStateMaskFogStart);
    cache.SetZBuffer(RenderStateZBufferOff);
    cache.SetZBufferWriteEnable(RenderStateZBufferWriteOn);
    device.Take();
    cache.Pop();
    // Restoring the z-buffer first also sends ZWriteEnable 1, and the saved write state then puts
    // it back to 0. In the other order the device would end with writes on. Fog start lies between
    // them in bit order; it was never set, so its saved value is 0, and it is sent even though it
    // has not changed.
    EXPECT_EQ(device.Take(), (Sent{Render(S::ZEnable, 1), Render(S::ZWriteEnable, 1),
                                   Lighting(L::FogStart, 0), Render(S::ZWriteEnable, 0)}));
}

TEST_F(RenderStateCacheTest, EmptyMaskAndUnmatchedPopChangeNothing)
{
    cache.SetCull(RenderStateCullCW);
    // An empty mask still adds a level, so the first Pop below has a partner and restores nothing.
    cache.Push(0);
    cache.SetCull(RenderStateCullNone);
    device.Take();
    cache.Pop();
    EXPECT_TRUE(device.Take().empty());

    testsupport::LogCapture log;
    // No level is left for this Pop. It must log the mismatch and send nothing.
    cache.Pop();
    EXPECT_TRUE(device.Take().empty());
    EXPECT_TRUE(log.Contains("without a matching Push"));
}

TEST(RenderStateCacheNoTarget, RemembersValuesWithoutADevice)
{
    RenderStateCache cache;
    // The count value marks a state that has not been set yet. It equals no real cull mode, so the
    // first real one always counts as a change.
    EXPECT_EQ(cache.mCull, RenderStateCullCount);
    cache.SetCull(RenderStateCullCW);
    EXPECT_EQ(cache.mCull, RenderStateCullCW);
}
