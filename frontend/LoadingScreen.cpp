#include "frontend/LoadingScreen.h"

namespace
{
int gStage = 0;
float gFraction = 0.0f;
}  // namespace

void SetLoadingProgress(int stage, float fraction)
{
    gStage = stage;
    gFraction = (fraction + static_cast<float>(stage)) * 0.25f;
}

void GetLoadingProgress(int* stage, float* fraction)
{
    if (stage)
        *stage = gStage;
    if (fraction)
        *fraction = gFraction;
}
