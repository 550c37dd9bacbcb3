// The smallest animated creature the tests and fuzz seeds build on: two bones and one motion.
#pragma once

#include "tools/writers/AnimationWriters.h"

namespace tools
{
// A two-bone creature's text model (axis mode 1 turns y over): the root "hip" at the origin and "arm"
// one unit up z; a square of four vertices, two on each bone.
PozModel TwoBoneModel();

// A motion of 11 frames: the arm turns a quarter about x by frame 10 (two relative keys); the root rises
// two units.
MotMotion ArmMotion(const char* name = "wave");
}  // namespace tools
