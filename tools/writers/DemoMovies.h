// The demo content's movies: short, small moving pictures with a tone, one look for each.
#pragma once

#include <string>

#include "tools/writers/AviWriter.h"

namespace tools
{
enum class DemoMovie
{
    Logo,         // a gold square crossing a night-blue field, 440 Hz
    Intro,        // colour bars rolling past a bouncing green ball, a rising tone
    WonCampaign,  // a gold ring growing on purple, a major chord
};

AviWriter MakeDemoMovie(DemoMovie movie);
}  // namespace tools
