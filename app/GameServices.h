// What the application calls in the layers built on top of it (the world and what follows), filled in by
// the program before start-up. A null entry is a part the program runs without (as the tests do).
#pragma once

struct GameServices
{
    // True when effects are drawn alpha-blended: a hardware driver and the UseAlpha setting.
    bool (*mAlphaEffectsEnabled)() = nullptr;
    // Reads the shared special-effect materials.
    bool (*mLoadSpecialFxTextures)() = nullptr;
};

extern GameServices gGameServices;
