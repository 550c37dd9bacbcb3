// The quorrin program.
#include <string>

#include "app/CommandLine.h"
#include "app/Game.h"
#include "app/Program.h"
#include "frontend/StateHandlers.h"

int main(int argc, char** argv)
{
    gStateHandlers = &FrontEndStateHandlers();
    const std::string commandLine = JoinCommandLine(argc, argv);
    return WinMain(commandLine.c_str());
}
