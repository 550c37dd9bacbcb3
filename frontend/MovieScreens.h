// The movie states: each plays its movie on entry and closes it on leaving.
#pragma once

void EnterLogoMovie(int previous);
void ExitLogoMovie(int next);
void EnterIntroMovie(int previous);
void ExitIntroMovie(int next);
void EnterWonCampaignMovie(int previous);
void ExitWonCampaignMovie(int next);
