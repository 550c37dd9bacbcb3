#include "core/Random.h"

#include <bit>
#include <utility>

#include "platform/sys/Clock.h"

namespace
{
uint32_t sState = 1;
uint32_t sSeed = 1;

// 3.0518509e-5, the float just above 1/32767.
constexpr float kUnitScale = std::bit_cast<float>(0x38000100u);
}  // namespace

// Each run draws differently: the program's start seeds the generator with the tick count.
static const bool sbSeededAtStart = (Random::Seed(platform::GetTickCount()), true);

int Rand()
{
    sState = sState * 214013u + 2531011u;
    return static_cast<int>((sState >> 16) & 0x7fffu);
}

void SeedRand(uint32_t seed)
{
    sState = seed;
}

void Random::Seed(uint32_t seed)
{
    sSeed = seed;
    SeedRand(seed);
}

uint32_t Random::GetSeed()
{
    return sSeed;
}

float Random::UnitFloat()
{
    return static_cast<float>(Rand()) * kUnitScale;
}

float Random::Range(float a, float b)
{
    if (a > b)
        std::swap(a, b);
    return a + UnitFloat() * (b - a);
}

float Random::Spread(float centre, float spread)
{
    float value = UnitFloat() * spread;
    value = value + value;
    value -= spread;
    return value + centre;
}

int RandomInt(int lo, int hi)
{
    if (lo > hi)
        std::swap(lo, hi);
    // 64-bit span: the whole int range would overflow to 0 in 32 bits.
    const int64_t span = static_cast<int64_t>(hi) - lo + 1;
    return static_cast<int>(lo + Rand() % span);
}

int RandomBool()
{
    return Rand() & 1;
}

int RandomRaw()
{
    return Rand();
}
