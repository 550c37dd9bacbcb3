// The quorrin program.
#include <string>

#include "app/CommandLine.h"
#include "app/Program.h"

int main(int argc, char** argv)
{
    const std::string commandLine = JoinCommandLine(argc, argv);
    return WinMain(commandLine.c_str());
}
