// The game's one random source: the classic C-runtime generator (our own copy, so every machine
// draws the same sequence), one state shared by everything that draws from it, and the helpers
// the game uses on top of it.
#pragma once

#include <cstdint>

// The generator itself: state = state * 214013 + 2531011; the result is bits 16..30 of the state.
int Rand();
void SeedRand(uint32_t seed);

class Random
{
public:
    // Seeds the shared generator and keeps the seed.
    static void Seed(uint32_t seed);
    static uint32_t GetSeed();

    // [0, 1]: Rand() times the float nearest 1/32767, so 32767 gives exactly 1.
    static float UnitFloat();
    // Uniform between the two bounds, in either order.
    static float Range(float a, float b);
    // Uniform in [centre - spread, centre + spread].
    static float Spread(float centre, float spread);
};

// [lo, hi] inclusive, bounds in either order.
int RandomInt(int lo, int hi);
// 0 or 1.
int RandomBool();
// The next Rand() value.
int RandomRaw();
