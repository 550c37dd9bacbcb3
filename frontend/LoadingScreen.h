// The screen shown while a scenario is read: background, progress picture, stage text and, in a
// single-player game, the scenario's briefing. The readers report their progress here.
#pragma once

// Stage 0..3 and the fraction of that stage done; ignored without a loading screen and while the
// main menu's own game loads.
void SetLoadingProgress(int stage, float fraction);
// The stage and the fraction of the whole load; either output may be null.
void GetLoadingProgress(int* stage, float* fraction);
