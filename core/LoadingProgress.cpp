/*
 * Passes progress reports and queries to two installed callbacks, dropping reports while any mute
 * object lives.
 */
#include "core/LoadingProgress.h"

namespace
{
LoadingProgressSetter gSetter = nullptr;
LoadingProgressGetter gGetter = nullptr;
// A count rather than a flag, so that nested mutes work: reports resume when the last one is
// destroyed.
int gMutes = 0;
}  // namespace

void InstallLoadingProgress(LoadingProgressSetter set, LoadingProgressGetter get)
{
    gSetter = set;
    gGetter = get;
}

void SetLoadingProgress(int stage, float fraction)
{
    if (gSetter && gMutes == 0)
        gSetter(stage, fraction);
}

void GetLoadingProgress(int* stage, float* fraction)
{
    if (gGetter)
    {
        gGetter(stage, fraction);
        return;
    }
    if (stage)
        *stage = 0;
    if (fraction)
        *fraction = 0.0f;
}

MutedLoadingProgress::MutedLoadingProgress()
{
    ++gMutes;
}

MutedLoadingProgress::~MutedLoadingProgress()
{
    --gMutes;
}
