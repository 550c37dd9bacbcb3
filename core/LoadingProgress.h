// Where the readers of a game report how far they are. The front end's loading screen takes the reports
// once it has been made (it installs itself); until then they are ignored and nothing is loaded.
#pragma once

// Stages from here on mean waiting for the host.
constexpr int kLoadingWaitingStage = 4;

using LoadingProgressSetter = void (*)(int stage, float fraction);
using LoadingProgressGetter = void (*)(int* stage, float* fraction);
void InstallLoadingProgress(LoadingProgressSetter set, LoadingProgressGetter get);

// Stage 0..3 and the fraction of that stage done.
void SetLoadingProgress(int stage, float fraction);
// The stage and the fraction of the whole load (0 and 0 with nothing installed); either output may be null.
void GetLoadingProgress(int* stage, float* fraction);

// While one lives, reports go nowhere: readers run aside from the load the screen shows (a saved game
// checked against its scenario) leave the screen as it is.
class MutedLoadingProgress
{
public:
    MutedLoadingProgress();
    ~MutedLoadingProgress();
    MutedLoadingProgress(const MutedLoadingProgress&) = delete;
    MutedLoadingProgress& operator=(const MutedLoadingProgress&) = delete;
};
