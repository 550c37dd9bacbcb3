// The movie states: each plays its movie on entry and closes it on leaving.
#pragma once

#include <cstdint>

void EnterLogoMovie(int previous);
void ExitLogoMovie(int next);
void EnterIntroMovie(int previous);
void ExitIntroMovie(int next);
void EnterWonCampaignMovie(int previous);
void ExitWonCampaignMovie(int next);

// The movie states' key: the logo gives way to the intro, the won-campaign movie to the credits over
// the main menu, any other movie to the main menu.
void SkipMovie(uint32_t keyCode);
