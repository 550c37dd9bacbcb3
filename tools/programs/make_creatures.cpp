// make_creatures <model folder>: writes the demo's animated creatures (a crawler, a strider, a floater
// and the worker, each a text model and its run, walk, attack, idle, die, work and eat motions, in a folder
// of its own below the model folder) and the motion database "motions.dat" that names them.
#include <cstdio>
#include <string>

#include "tools/writers/DemoCreatures.h"

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : "models";
    if (!tools::WriteDemoCreatures(folder))
    {
        std::fprintf(stderr, "make_creatures: cannot write the creatures below %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
