// Keeps the last value of each of 24 device render states, drops requests that change nothing,
// translates the game's small enumerations into device values, and saves and restores chosen states
// by bit mask (Push/Pop).
#pragma once

#include <cstdint>
#include <vector>

#include "common/renderer/DeviceStates.h"

// Two-valued states: ZBuffer, ZBufferWriteEnable and PerspectiveCorrect use 1 for on; the others 0.
enum RenderStateZBuffer : int32_t
{
    RenderStateZBufferOff,
    RenderStateZBufferOn,
    RenderStateZBufferCount
};
enum RenderStateZBufferWriteEnable : int32_t
{
    RenderStateZBufferWriteOff,
    RenderStateZBufferWriteOn,
    RenderStateZBufferWriteEnableCount
};
enum RenderStateZBufferCompare : int32_t
{
    RenderStateZCompareNever,
    RenderStateZCompareLess,
    RenderStateZCompareEqual,
    RenderStateZCompareLessEqual,
    RenderStateZCompareGreater,
    RenderStateZCompareNotEqual,
    RenderStateZCompareGreaterEqual,
    RenderStateZCompareAlways,
    RenderStateZBufferCompareCount
};
enum RenderStatePerspectiveCorrect : int32_t
{
    RenderStatePerspectiveOff,
    RenderStatePerspectiveOn,
    RenderStatePerspectiveCorrectCount
};
enum RenderStateShadeMode : int32_t
{
    RenderStateShadeFlat,
    RenderStateShadeGouraud,
    RenderStateShadePhong,
    RenderStateShadeModeCount
};
enum RenderStateTextureFilter : int32_t
{
    RenderStateFilterNearest,
    RenderStateFilterLinear,
    RenderStateFilterMipNearest,
    RenderStateFilterMipLinear,
    RenderStateFilterLinearMipNearest,
    RenderStateFilterLinearMipLinear,
    RenderStateTextureFilterCount
};
enum RenderStateTextureBlend : int32_t
{
    RenderStateBlendDecal,
    RenderStateBlendModulate,
    RenderStateBlendDecalAlpha,
    RenderStateBlendModulateAlpha,
    RenderStateBlendDecalMask,
    RenderStateBlendModulateMask,
    RenderStateBlendCopy,
    RenderStateBlendAdd,
    RenderStateTextureBlendCount
};
enum RenderStateFillMode : int32_t
{
    RenderStateFillPoint,
    RenderStateFillWireframe,
    RenderStateFillSolid,
    RenderStateFillModeCount
};
enum RenderStateDithering : int32_t
{
    RenderStateDitheringOn,
    RenderStateDitheringOff,
    RenderStateDitheringCount
};
enum RenderStateSpecular : int32_t
{
    RenderStateSpecularOn,
    RenderStateSpecularOff,
    RenderStateSpecularCount
};
enum RenderStateAntiAliasing : int32_t
{
    RenderStateAntiAliasingOn,
    RenderStateAntiAliasingOff,
    RenderStateAntiAliasingCount
};
enum RenderStateFog : int32_t
{
    RenderStateFogOn,
    RenderStateFogOff,
    RenderStateFogCount
};
enum RenderStateFogMode : int32_t
{
    RenderStateFogModeNone,
    RenderStateFogModeExp,
    RenderStateFogModeExp2,
    RenderStateFogModeLinear,
    RenderStateFogModeCount
};
enum RenderStateCull : int32_t
{
    RenderStateCullCCW,
    RenderStateCullCW,
    RenderStateCullNone,
    RenderStateCullCount
};
enum RenderStateTextureWrapU : int32_t
{
    RenderStateWrapUOn,
    RenderStateWrapUOff,
    RenderStateTextureWrapUCount
};
enum RenderStateTextureWrapV : int32_t
{
    RenderStateWrapVOn,
    RenderStateWrapVOff,
    RenderStateTextureWrapVCount
};
enum RenderStateAlphaBlend : int32_t
{
    RenderStateAlphaBlendOn,
    RenderStateAlphaBlendOff,
    RenderStateAlphaBlendCount
};
enum RenderStateAlphaBlendSourceMode : int32_t
{
    RenderStateSourceZero,
    RenderStateSourceOne,
    RenderStateSourceSrcAlpha,
    RenderStateSourceInvSrcAlpha,
    RenderStateSourceDestColor,
    RenderStateSourceBothSrcAlpha,
    RenderStateSourceBothInvSrcAlpha,
    RenderStateSourceSrcAlphaSat,
    RenderStateAlphaBlendSourceModeCount
};
enum RenderStateAlphaBlendDestinationMode : int32_t
{
    RenderStateDestinationZero,
    RenderStateDestinationOne,
    RenderStateDestinationSrcAlpha,
    RenderStateDestinationInvSrcAlpha,
    RenderStateDestinationSrcColor,
    RenderStateDestinationInvSrcColor,
    RenderStateAlphaBlendDestinationModeCount
};
enum RenderStateColorKey : int32_t
{
    RenderStateColorKeyOn,
    RenderStateColorKeyOff,
    RenderStateColorKeyCount
};
enum RenderStateStipple : int32_t
{
    RenderStateStippleOn,
    RenderStateStippleOff,
    RenderStateStippleCount
};

// Push masks, one bit per state.
enum RenderStateMask : unsigned long
{
    RenderStateMaskZBuffer = 0x1,
    RenderStateMaskPerspectiveCorrect = 0x2,
    RenderStateMaskShadeMode = 0x4,
    RenderStateMaskTextureFilter = 0x8,
    RenderStateMaskTextureBlend = 0x10,
    RenderStateMaskFillMode = 0x20,
    RenderStateMaskDithering = 0x40,
    RenderStateMaskSpecular = 0x80,
    RenderStateMaskAntiAliasing = 0x100,
    RenderStateMaskFog = 0x200,
    RenderStateMaskFogMode = 0x400,
    RenderStateMaskFogStart = 0x800,
    RenderStateMaskFogEnd = 0x1000,
    RenderStateMaskFogColor = 0x2000,
    RenderStateMaskZBufferCompare = 0x4000,
    RenderStateMaskCull = 0x8000,
    RenderStateMaskTextureWrapU = 0x10000,
    RenderStateMaskTextureWrapV = 0x20000,
    RenderStateMaskAlphaBlend = 0x40000,
    RenderStateMaskColorKey = 0x80000,
    RenderStateMaskStipple = 0x100000,
    RenderStateMaskAlphaBlendDestinationMode = 0x200000,
    RenderStateMaskAlphaBlendSourceMode = 0x400000,
    RenderStateMaskZBufferWriteEnable = 0x800000,
};

class RenderStateCache
{
public:
    RenderStateCache();
    ~RenderStateCache();
    RenderStateCache(const RenderStateCache&) = delete;
    RenderStateCache& operator=(const RenderStateCache&) = delete;

    // Where changes go, and whether the driver has a z-buffer (without one the z states are only
    // remembered). With no target every value is remembered and nothing is sent.
    void SetTarget(RenderStateTarget* target, bool hasZBuffer);

    // Makes every enumeration state hold its out-of-range count, so the next valid value is sent.
    void Invalidate();

    void SetZBuffer(RenderStateZBuffer value);
    void SetZBufferWriteEnable(RenderStateZBufferWriteEnable value);
    void SetZBufferCompare(RenderStateZBufferCompare value);
    void SetPerspectiveCorrect(RenderStatePerspectiveCorrect value);
    void SetShadeMode(RenderStateShadeMode value);
    void SetTextureFilter(RenderStateTextureFilter value);
    void SetTextureBlend(RenderStateTextureBlend value);
    void SetFillMode(RenderStateFillMode value);
    void SetDithering(RenderStateDithering value);
    void SetSpecular(RenderStateSpecular value);
    void SetAntiAliasing(RenderStateAntiAliasing value);
    void SetFog(RenderStateFog value);
    void SetFogMode(RenderStateFogMode value);
    void SetCull(RenderStateCull value);
    void SetTextureWrapU(RenderStateTextureWrapU value);
    void SetTextureWrapV(RenderStateTextureWrapV value);
    void SetAlphaBlend(RenderStateAlphaBlend value);
    void SetAlphaBlendSourceMode(RenderStateAlphaBlendSourceMode value);
    void SetAlphaBlendDestinationMode(RenderStateAlphaBlendDestinationMode value);
    void SetColorKey(RenderStateColorKey value);
    void SetStipple(RenderStateStipple value);
    // These three are always sent.
    void SetFogColor(unsigned long value);
    void SetFogStart(float value);
    void SetFogEnd(float value);

    // Saves the states named by the mask; Pop puts back the latest unmatched Push. A Pop without a
    // Push is logged and ignored.
    void Push(unsigned long mask);
    void Pop();

    // Current values; callers read them to put a state back by hand.
    RenderStateZBuffer mZBuffer;
    RenderStateZBufferWriteEnable mZBufferWriteEnable;
    RenderStateZBufferCompare mZBufferCompare;
    RenderStatePerspectiveCorrect mPerspectiveCorrect;
    RenderStateShadeMode mShadeMode;
    RenderStateTextureFilter mTextureFilter;
    RenderStateTextureBlend mTextureBlend;
    RenderStateFillMode mFillMode;
    RenderStateDithering mDithering;
    RenderStateSpecular mSpecular;
    RenderStateAntiAliasing mAntiAliasing;
    RenderStateFog mFog;
    RenderStateFogMode mFogMode;
    RenderStateCull mCull;
    RenderStateTextureWrapU mTextureWrapU;
    RenderStateTextureWrapV mTextureWrapV;
    RenderStateAlphaBlend mAlphaBlend;
    RenderStateAlphaBlendSourceMode mAlphaBlendSourceMode;
    RenderStateAlphaBlendDestinationMode mAlphaBlendDestinationMode;
    RenderStateColorKey mColorKey;
    RenderStateStipple mStipple;
    unsigned long mFogColor = 0;
    float mFogStart = 0.0f;
    float mFogEnd = 0.0f;

private:
    void SendRenderState(DeviceRenderState state, uint32_t value);
    void SendLightState(DeviceLightState state, uint32_t value);
    // True when the value is new (and stores it).
    template <typename T>
    static bool Change(T& current, T value);
    // The state's stack and its setter, for Push and Pop.
    void SaveState(unsigned long bit);
    void RestoreState(unsigned long bit);

    RenderStateTarget* mTarget = nullptr;
    bool mbHasZBuffer = true;

    // The stacks keep their capacity, so pushes and pops allocate nothing once warmed up.
    std::vector<unsigned long> mMaskStack;
    std::vector<int32_t> mEnumStacks[21];
    std::vector<unsigned long> mFogColorStack;
    std::vector<float> mFogStartStack;
    std::vector<float> mFogEndStack;
};
