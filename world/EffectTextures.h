// The shared special-effect materials: alpha-blended where the device and the settings allow it,
// colour-keyed otherwise, and the look chosen for special effects.
#pragma once

#include <cstdint>

// The look of special effects, 0 to 4.
extern int32_t gSpecialFxStyle;

// True when the current 3D driver is a hardware one and the UseAlpha setting is on.
bool AlphaEffectsEnabled();
// Reads the alpha or the colour-key effect script, then the common one; the style goes back to 0.
bool LoadSpecialFxTextures();
void SetSpecialFxStyle(int32_t style);
