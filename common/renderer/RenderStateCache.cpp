/*
 * Filters render state changes on their way to the device. A setter for an enumeration state
 * compares the request with the remembered value, stores it, and then sends the translated device
 * value through the target. Invalidate fills those members with values no valid request can equal,
 * so that the comparison lets the next request through. Push copies the chosen members onto one
 * stack per state and the mask onto another; Pop takes them off and replays them through the same
 * setters. The fog colour, start and end skip the comparison and are sent on each call while there
 * is a target.
 */
#include "common/renderer/RenderStateCache.h"

#include <cstring>

#include "core/Debugger.h"

namespace
{
// Device values of the enumerations, indexed by the game's value.
constexpr uint32_t kCompareValues[] = {1, 2, 3, 4, 5, 6, 7, 8};
constexpr uint32_t kShadeValues[] = {1, 2, 3};
constexpr uint32_t kFilterValues[] = {1, 2, 3, 4, 5, 6};
constexpr uint32_t kBlendValues[] = {1, 2, 3, 4, 5, 6, 7, 8};
constexpr uint32_t kFillValues[] = {1, 2, 3};
// Device values start at 0 here, unlike the other tables, so the game's value and the device's are
// the same number.
constexpr uint32_t kFogModeValues[] = {0, 1, 2, 3};
constexpr uint32_t kCullValues[] = {3, 2, 1};  // CCW, CW, none
// The device numbers these modes in another order, so the entries must stay in step with the
// enumeration: RenderStateSourceDestColor is 4 and gives 9, while RenderStateSourceSrcAlphaSat is
// 7 and gives 11.
constexpr uint32_t kSourceValues[] = {1, 2, 5, 6, 9, 12, 13, 11};
// The colour modes come last in the game's order but have lower device values than the alpha
// modes: RenderStateDestinationSrcAlpha, 2, gives 5 and RenderStateDestinationSrcColor, 4, gives
// 3.
constexpr uint32_t kDestinationValues[] = {1, 2, 5, 6, 3, 4};

// The order in which Push saves and Pop restores.
constexpr unsigned long kMaskOrder[] = {0x1,     0x2,     0x4,     0x8,      0x10,     0x20,
                                        0x40,    0x80,    0x100,   0x200,    0x400,    0x800,
                                        0x1000,  0x2000,  0x4000,  0x800000, 0x8000,   0x10000,
                                        0x20000, 0x40000, 0x80000, 0x100000, 0x400000, 0x200000};

// The table's length is deduced from the array, so a table and its check cannot drift apart. Each
// table has as many entries as its enumeration has real values, so the count that Invalidate
// stores is the first value refused: RenderStateCullCount is 3 and kCullValues ends at index 2.
// The signed test comes first to refuse negative values.
template <typename T, size_t N>
bool InRange(T value, const uint32_t (&)[N])
{
    return static_cast<int32_t>(value) >= 0 && static_cast<size_t>(value) < N;
}

// The light state call takes a 32-bit integer, so a float travels as its bit pattern and not as a
// rounded number: 1.0f becomes 0x3F800000. Copying the bytes avoids reading a float through an
// integer pointer, which the language does not allow.
uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}
}  // namespace

RenderStateCache::RenderStateCache()
{
    // The enumeration members have no initial values of their own, so this must run before a
    // setter compares against them.
    Invalidate();
}

RenderStateCache::~RenderStateCache() = default;

// Only remembers the target, which is not owned and must outlive its use here. Nothing is sent to
// it yet, and a request equal to a remembered value is still dropped; call Invalidate as well when
// the new device's states are not the remembered ones.
void RenderStateCache::SetTarget(RenderStateTarget* target, bool hasZBuffer)
{
    mTarget = target;
    mbHasZBuffer = hasZBuffer;
}

// For example mCull becomes 3, which differs from the valid values 0 to 2. The fog colour, start
// and end are left alone because their setters do not compare. The stacks are untouched too, so a
// Pop after this can still bring back values saved before it.
void RenderStateCache::Invalidate()
{
    mZBuffer = RenderStateZBufferCount;
    mZBufferWriteEnable = RenderStateZBufferWriteEnableCount;
    mZBufferCompare = RenderStateZBufferCompareCount;
    mPerspectiveCorrect = RenderStatePerspectiveCorrectCount;
    mShadeMode = RenderStateShadeModeCount;
    mTextureFilter = RenderStateTextureFilterCount;
    mTextureBlend = RenderStateTextureBlendCount;
    mFillMode = RenderStateFillModeCount;
    mDithering = RenderStateDitheringCount;
    mSpecular = RenderStateSpecularCount;
    mAntiAliasing = RenderStateAntiAliasingCount;
    mFog = RenderStateFogCount;
    mFogMode = RenderStateFogModeCount;
    mCull = RenderStateCullCount;
    mTextureWrapU = RenderStateTextureWrapUCount;
    mTextureWrapV = RenderStateTextureWrapVCount;
    mAlphaBlend = RenderStateAlphaBlendCount;
    mAlphaBlendSourceMode = RenderStateAlphaBlendSourceModeCount;
    mAlphaBlendDestinationMode = RenderStateAlphaBlendDestinationModeCount;
    mColorKey = RenderStateColorKeyCount;
    mStipple = RenderStateStippleCount;
}

void RenderStateCache::SendRenderState(DeviceRenderState state, uint32_t value)
{
    if (mTarget)
    {
        mTarget->SetRenderState(state, value);
    }
}

// The fog mode, start and end take this way; the fog switch and the fog colour go through
// SendRenderState.
void RenderStateCache::SendLightState(DeviceLightState state, uint32_t value)
{
    if (mTarget)
    {
        mTarget->SetLightState(state, value);
    }
}

template <typename T>
bool RenderStateCache::Change(T& current, T value)
{
    if (current == value)
    {
        return false;
    }
    // Stored before the caller checks the range, so an out-of-range value is remembered although
    // nothing is sent for it. The next valid value then counts as a change.
    current = value;
    return true;
}

// On/off states: the game's value 0 or 1 and what it means on the device.
#define QUORRIN_TOGGLE_SETTER(Name, member, deviceState, valueForZero, valueForOne)    \
    void RenderStateCache::Set##Name(RenderState##Name value)                          \
    {                                                                                  \
        if (!Change(member, value))                                                    \
        {                                                                              \
            return;                                                                    \
        }                                                                              \
        if (value == 0 || value == 1)                                                  \
        {                                                                              \
            SendRenderState(deviceState, value == 0 ? (valueForZero) : (valueForOne)); \
        }                                                                              \
    }

// States translated through a table.
#define QUORRIN_TABLE_SETTER(Name, member, deviceState, table) \
    void RenderStateCache::Set##Name(RenderState##Name value)  \
    {                                                          \
        if (!Change(member, value))                            \
        {                                                      \
            return;                                            \
        }                                                      \
        if (InRange(value, table))                             \
        {                                                      \
            SendRenderState(deviceState, table[value]);        \
        }                                                      \
    }

void RenderStateCache::SetZBuffer(RenderStateZBuffer value)
{
    // Change has to stand first: with the operands swapped, a missing z-buffer would end the test
    // early and the value would not be remembered.
    if (!Change(mZBuffer, value) || !mbHasZBuffer)
    {
        return;
    }
    // Keeps the count value, which Pop can hand back after an Invalidate, from being sent as
    // "off".
    if (value == RenderStateZBufferOff || value == RenderStateZBufferOn)
    {
        const uint32_t on = value == RenderStateZBufferOn ? 1 : 0;
        SendRenderState(DeviceRenderState::ZEnable, on);
        SendRenderState(DeviceRenderState::ZWriteEnable, on);
    }
}

void RenderStateCache::SetZBufferWriteEnable(RenderStateZBufferWriteEnable value)
{
    if (!Change(mZBufferWriteEnable, value) || !mbHasZBuffer)
    {
        return;
    }
    if (value == RenderStateZBufferWriteOff || value == RenderStateZBufferWriteOn)
    {
        SendRenderState(DeviceRenderState::ZWriteEnable, value == RenderStateZBufferWriteOn ? 1 : 0);
    }
}

void RenderStateCache::SetZBufferCompare(RenderStateZBufferCompare value)
{
    if (!Change(mZBufferCompare, value) || !mbHasZBuffer)
    {
        return;
    }
    // RenderStateZCompareLessEqual, for example, is 3 and is sent as 4.
    if (InRange(value, kCompareValues))
    {
        SendRenderState(DeviceRenderState::ZFunc, kCompareValues[value]);
    }
}

void RenderStateCache::SetTextureFilter(RenderStateTextureFilter value)
{
    if (!Change(mTextureFilter, value))
    {
        return;
    }
    if (InRange(value, kFilterValues))
    {
        // One remembered value drives both magnification and minification, so the two cannot be
        // set apart through this class. RenderStateFilterLinear, 1, sends 2 to each.
        SendRenderState(DeviceRenderState::TextureMag, kFilterValues[value]);
        SendRenderState(DeviceRenderState::TextureMin, kFilterValues[value]);
    }
}

void RenderStateCache::SetFogMode(RenderStateFogMode value)
{
    if (!Change(mFogMode, value))
    {
        return;
    }
    if (InRange(value, kFogModeValues))
    {
        // Fog mode is a light state, which is why this setter is written out: the table macro
        // sends render states only.
        SendLightState(DeviceLightState::FogMode, kFogModeValues[value]);
    }
}

// The last two arguments are the device values for the game's 0 and 1. Perspective correction has
// off as 0 and passes 0, 1. The other toggles have on as 0 and pass 1, 0, so
// SetFog(RenderStateFogOn) stores 0 and sends 1. Swapping a pair would turn the state round.
QUORRIN_TOGGLE_SETTER(PerspectiveCorrect, mPerspectiveCorrect, DeviceRenderState::TexturePerspective, 0, 1)
QUORRIN_TABLE_SETTER(ShadeMode, mShadeMode, DeviceRenderState::ShadeMode, kShadeValues)
QUORRIN_TABLE_SETTER(TextureBlend, mTextureBlend, DeviceRenderState::TextureMapBlend, kBlendValues)
QUORRIN_TABLE_SETTER(FillMode, mFillMode, DeviceRenderState::FillMode, kFillValues)
QUORRIN_TOGGLE_SETTER(Dithering, mDithering, DeviceRenderState::DitherEnable, 1, 0)
QUORRIN_TOGGLE_SETTER(Specular, mSpecular, DeviceRenderState::SpecularEnable, 1, 0)
// Anti-aliasing on is the device's sort-dependent mode (1), off is none (0).
QUORRIN_TOGGLE_SETTER(AntiAliasing, mAntiAliasing, DeviceRenderState::AntiAlias, 1, 0)
QUORRIN_TOGGLE_SETTER(Fog, mFog, DeviceRenderState::FogEnable, 1, 0)
QUORRIN_TABLE_SETTER(Cull, mCull, DeviceRenderState::CullMode, kCullValues)
QUORRIN_TOGGLE_SETTER(TextureWrapU, mTextureWrapU, DeviceRenderState::WrapU, 1, 0)
QUORRIN_TOGGLE_SETTER(TextureWrapV, mTextureWrapV, DeviceRenderState::WrapV, 1, 0)
QUORRIN_TOGGLE_SETTER(AlphaBlend, mAlphaBlend, DeviceRenderState::AlphaBlendEnable, 1, 0)
QUORRIN_TABLE_SETTER(AlphaBlendSourceMode, mAlphaBlendSourceMode, DeviceRenderState::SrcBlend, kSourceValues)
QUORRIN_TABLE_SETTER(AlphaBlendDestinationMode, mAlphaBlendDestinationMode, DeviceRenderState::DestBlend,
                     kDestinationValues)
QUORRIN_TOGGLE_SETTER(ColorKey, mColorKey, DeviceRenderState::ColorKeyEnable, 1, 0)
QUORRIN_TOGGLE_SETTER(Stipple, mStipple, DeviceRenderState::StippleEnable, 1, 0)

#undef QUORRIN_TOGGLE_SETTER
#undef QUORRIN_TABLE_SETTER

void RenderStateCache::SetFogColor(unsigned long value)
{
    // Invalidate has no marker for a colour, so there is no comparison here; a first request for
    // the initial 0 still reaches the device. The member is written so that Push has the current
    // colour to save.
    mFogColor = value;
    SendRenderState(DeviceRenderState::FogColor, static_cast<uint32_t>(value));
}

void RenderStateCache::SetFogStart(float value)
{
    mFogStart = value;
    // The device gets the bits of the float, while the member keeps the float itself for Push.
    SendLightState(DeviceLightState::FogStart, FloatBits(value));
}

void RenderStateCache::SetFogEnd(float value)
{
    mFogEnd = value;
    SendLightState(DeviceLightState::FogEnd, FloatBits(value));
}

// Enumeration states by their push bit: the stack index, and the member read and written as an int.
namespace
{
// Gives Push and Pop the same slot for a state. The result is not the bit's position:
// RenderStateMaskZBufferWriteEnable is 0x800000 and has slot 1. Slots run from 0 to 20 and must
// stay within the 21 entries of mEnumStacks. The fog colour, start and end have no slot because
// their stacks hold other types.
int StackIndexOf(unsigned long bit)
{
    // The stacks in declaration order: ZBuffer, ZBufferWriteEnable, AlphaBlend, AlphaBlendSourceMode,
    // AlphaBlendDestinationMode, ColorKey, Stipple, ZBufferCompare, PerspectiveCorrect, ShadeMode,
    // TextureFilter, TextureBlend, FillMode, Dithering, Specular, AntiAliasing, Fog, FogMode, Cull,
    // TextureWrapU, TextureWrapV.
    switch (bit)
    {
    case RenderStateMaskZBuffer: return 0;
    case RenderStateMaskZBufferWriteEnable: return 1;
    case RenderStateMaskAlphaBlend: return 2;
    case RenderStateMaskAlphaBlendSourceMode: return 3;
    case RenderStateMaskAlphaBlendDestinationMode: return 4;
    case RenderStateMaskColorKey: return 5;
    case RenderStateMaskStipple: return 6;
    case RenderStateMaskZBufferCompare: return 7;
    case RenderStateMaskPerspectiveCorrect: return 8;
    case RenderStateMaskShadeMode: return 9;
    case RenderStateMaskTextureFilter: return 10;
    case RenderStateMaskTextureBlend: return 11;
    case RenderStateMaskFillMode: return 12;
    case RenderStateMaskDithering: return 13;
    case RenderStateMaskSpecular: return 14;
    case RenderStateMaskAntiAliasing: return 15;
    case RenderStateMaskFog: return 16;
    case RenderStateMaskFogMode: return 17;
    case RenderStateMaskCull: return 18;
    case RenderStateMaskTextureWrapU: return 19;
    case RenderStateMaskTextureWrapV: return 20;
    default: return -1;
    }
}
}  // namespace

// Copies the current member and changes nothing on the device. A new state needs a case here, in
// RestoreState and in StackIndexOf, and its bit in kMaskOrder, or Push and Pop will pass it over.
void RenderStateCache::SaveState(unsigned long bit)
{
    switch (bit)
    {
    case RenderStateMaskFogColor: mFogColorStack.push_back(mFogColor); return;
    case RenderStateMaskFogStart: mFogStartStack.push_back(mFogStart); return;
    case RenderStateMaskFogEnd: mFogEndStack.push_back(mFogEnd); return;
    default: break;
    }
    const int index = StackIndexOf(bit);
    // The enumerations are all based on int32_t, so one stack type holds any of them without loss,
    // the out-of-range counts included.
    int32_t value = 0;
    switch (bit)
    {
    case RenderStateMaskZBuffer: value = mZBuffer; break;
    case RenderStateMaskZBufferWriteEnable: value = mZBufferWriteEnable; break;
    case RenderStateMaskAlphaBlend: value = mAlphaBlend; break;
    case RenderStateMaskAlphaBlendSourceMode: value = mAlphaBlendSourceMode; break;
    case RenderStateMaskAlphaBlendDestinationMode: value = mAlphaBlendDestinationMode; break;
    case RenderStateMaskColorKey: value = mColorKey; break;
    case RenderStateMaskStipple: value = mStipple; break;
    case RenderStateMaskZBufferCompare: value = mZBufferCompare; break;
    case RenderStateMaskPerspectiveCorrect: value = mPerspectiveCorrect; break;
    case RenderStateMaskShadeMode: value = mShadeMode; break;
    case RenderStateMaskTextureFilter: value = mTextureFilter; break;
    case RenderStateMaskTextureBlend: value = mTextureBlend; break;
    case RenderStateMaskFillMode: value = mFillMode; break;
    case RenderStateMaskDithering: value = mDithering; break;
    case RenderStateMaskSpecular: value = mSpecular; break;
    case RenderStateMaskAntiAliasing: value = mAntiAliasing; break;
    case RenderStateMaskFog: value = mFog; break;
    case RenderStateMaskFogMode: value = mFogMode; break;
    case RenderStateMaskCull: value = mCull; break;
    case RenderStateMaskTextureWrapU: value = mTextureWrapU; break;
    case RenderStateMaskTextureWrapV: value = mTextureWrapV; break;
    // Leaves before an index of -1 could be used below.
    default: return;
    }
    mEnumStacks[index].push_back(value);
}

// Takes the latest saved value off the state's stack and hands it to the public setter, which
// updates the member and the device together. An empty stack leaves the state as it is.
void RenderStateCache::RestoreState(unsigned long bit)
{
    switch (bit)
    {
    case RenderStateMaskFogColor:
        if (!mFogColorStack.empty())
        {
            const unsigned long value = mFogColorStack.back();
            mFogColorStack.pop_back();
            SetFogColor(value);
        }
        return;
    case RenderStateMaskFogStart:
        if (!mFogStartStack.empty())
        {
            const float value = mFogStartStack.back();
            mFogStartStack.pop_back();
            SetFogStart(value);
        }
        return;
    case RenderStateMaskFogEnd:
        if (!mFogEndStack.empty())
        {
            const float value = mFogEndStack.back();
            mFogEndStack.pop_back();
            SetFogEnd(value);
        }
        return;
    default: break;
    }
    const int index = StackIndexOf(bit);
    // The index must be tested first, since -1 would reach outside the array.
    if (index < 0 || mEnumStacks[index].empty())
    {
        return;
    }
    const int32_t value = mEnumStacks[index].back();
    mEnumStacks[index].pop_back();
    // The setter drops a value that still equals the current one. If cull was none at Push and
    // SetCull then chose clockwise, the restore sends 1; had nothing changed, it would send
    // nothing. A saved count value is stored again without being sent, so the device keeps its
    // setting until the next valid request.
    switch (bit)
    {
    case RenderStateMaskZBuffer: SetZBuffer(static_cast<RenderStateZBuffer>(value)); break;
    case RenderStateMaskZBufferWriteEnable:
        SetZBufferWriteEnable(static_cast<RenderStateZBufferWriteEnable>(value));
        break;
    case RenderStateMaskAlphaBlend: SetAlphaBlend(static_cast<RenderStateAlphaBlend>(value)); break;
    case RenderStateMaskAlphaBlendSourceMode:
        SetAlphaBlendSourceMode(static_cast<RenderStateAlphaBlendSourceMode>(value));
        break;
    case RenderStateMaskAlphaBlendDestinationMode:
        SetAlphaBlendDestinationMode(static_cast<RenderStateAlphaBlendDestinationMode>(value));
        break;
    case RenderStateMaskColorKey: SetColorKey(static_cast<RenderStateColorKey>(value)); break;
    case RenderStateMaskStipple: SetStipple(static_cast<RenderStateStipple>(value)); break;
    case RenderStateMaskZBufferCompare:
        SetZBufferCompare(static_cast<RenderStateZBufferCompare>(value));
        break;
    case RenderStateMaskPerspectiveCorrect:
        SetPerspectiveCorrect(static_cast<RenderStatePerspectiveCorrect>(value));
        break;
    case RenderStateMaskShadeMode: SetShadeMode(static_cast<RenderStateShadeMode>(value)); break;
    case RenderStateMaskTextureFilter: SetTextureFilter(static_cast<RenderStateTextureFilter>(value)); break;
    case RenderStateMaskTextureBlend: SetTextureBlend(static_cast<RenderStateTextureBlend>(value)); break;
    case RenderStateMaskFillMode: SetFillMode(static_cast<RenderStateFillMode>(value)); break;
    case RenderStateMaskDithering: SetDithering(static_cast<RenderStateDithering>(value)); break;
    case RenderStateMaskSpecular: SetSpecular(static_cast<RenderStateSpecular>(value)); break;
    case RenderStateMaskAntiAliasing: SetAntiAliasing(static_cast<RenderStateAntiAliasing>(value)); break;
    case RenderStateMaskFog: SetFog(static_cast<RenderStateFog>(value)); break;
    case RenderStateMaskFogMode: SetFogMode(static_cast<RenderStateFogMode>(value)); break;
    case RenderStateMaskCull: SetCull(static_cast<RenderStateCull>(value)); break;
    case RenderStateMaskTextureWrapU: SetTextureWrapU(static_cast<RenderStateTextureWrapU>(value)); break;
    case RenderStateMaskTextureWrapV: SetTextureWrapV(static_cast<RenderStateTextureWrapV>(value)); break;
    default: break;
    }
}

void RenderStateCache::Push(unsigned long mask)
{
    // The mask is kept so that Pop needs no argument. Even a mask of 0 takes an entry and needs
    // its own Pop.
    mMaskStack.push_back(mask);
    // Bits that are not in kMaskOrder stay in the stored mask but save nothing, here or in Pop.
    for (unsigned long bit : kMaskOrder)
    {
        if (mask & bit)
        {
            SaveState(bit);
        }
    }
}

void RenderStateCache::Pop()
{
    // Guards back(), which must not be called on an empty vector.
    if (mMaskStack.empty())
    {
        LogLine("RenderStateCache::Pop() without a matching Push; ignored.");
        return;
    }
    // Each Pop takes from the same stacks its Push added to, so nested calls with different masks
    // stay in step. After Push(0x8200) for cull and fog and Push(0x200) for fog, the fog stack
    // holds two values and the cull stack one; the first Pop restores fog alone, the second both.
    const unsigned long mask = mMaskStack.back();
    mMaskStack.pop_back();
    // The order counts for the z states: SetZBuffer also sends ZWriteEnable, so it has to run
    // before SetZBufferWriteEnable or it would overwrite the write setting just restored. Bit 0x1
    // therefore stands ahead of 0x800000 in kMaskOrder.
    for (unsigned long bit : kMaskOrder)
    {
        if (mask & bit)
        {
            RestoreState(bit);
        }
    }
}
