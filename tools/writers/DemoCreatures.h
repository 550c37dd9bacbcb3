// The demo content's animated creatures, built from boxes: a crawler on four legs, a strider on two long
// legs, a floater with two fins and the worker ("aaa"). Each has a text model and its motions (run 0,
// walk 1, attacks 2 and 3, idle 4, die 8, work 11, eat 12), and lines in the motion database. The lightning bolt's model and its one motion
// "lightning" are made the same way, and so are the buildings whose bones the game scales or turns (gun
// tower, storage, anima plant), each with its rise (10).
#pragma once

#include <string>
#include <vector>

#include "tools/writers/AnimationWriters.h"

namespace tools
{
struct DemoMotion
{
    int id = 0;
    MotMotion motion;  // its name is the motion file's, unique over every creature
    int trigger1 = -1;
    int trigger2 = -1;
};

struct DemoCreature
{
    std::string name;       // the model's name in the motion database and its file
    std::string directory;  // below the models folder
    PozModel model;
    std::vector<DemoMotion> motions;
};

std::vector<DemoCreature> DemoCreatures();
// The database lines of the creatures, their directories below `modelsFolder` ("Models").
std::vector<MotionLine> DemoMotionLines(const std::vector<DemoCreature>& creatures,
                                        const std::string& modelsFolder);
// Writes every creature's files below `modelsFolder` and the database "motions.dat" in it; false when a
// file cannot be written.
bool WriteDemoCreatures(const std::string& modelsFolder);
}  // namespace tools
