// A render-state target for tests: records every state sent, in order.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "common/renderer/DeviceStates.h"

// One recorded call. The light flag keeps the two enums apart: both are stored as plain numbers,
// so without it a render state and a light state with equal numbers would compare equal.
struct SentState
{
    bool light;
    uint32_t state;
    uint32_t value;
    friend bool operator==(const SentState&, const SentState&) = default;
};

inline SentState Render(DeviceRenderState s, uint32_t v)
{
    return {false, static_cast<uint32_t>(s), v};
}

inline SentState Lighting(DeviceLightState s, uint32_t v)
{
    return {true, static_cast<uint32_t>(s), v};
}

class RecordingStateTarget : public RenderStateTarget
{
public:
    void SetRenderState(DeviceRenderState state, uint32_t value) override
    {
        mSent.push_back(Render(state, value));
    }
    void SetLightState(DeviceLightState state, uint32_t value) override
    {
        mSent.push_back(Lighting(state, value));
    }
    // Returns what was recorded since the last call and leaves the list empty, so each expectation
    // covers only the newest calls.
    std::vector<SentState> Take() { return std::exchange(mSent, {}); }

    std::vector<SentState> mSent;
};

// GoogleTest finds this by argument lookup and prints a mismatch as, for example, "render 22=2".
inline void PrintTo(const SentState& s, std::ostream* os)
{
    *os << (s.light ? "light " : "render ") << s.state << "=" << s.value;
}
