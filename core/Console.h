// The debug console: a typed line names a command of a fixed table (in any letter case) and
// gives its arguments.
#pragma once

#include <string>
#include <string_view>

// The words of a console line after the command, read one at a time.
class ConsoleArguments
{
public:
    explicit ConsoleArguments(std::string_view line) : mLine(line) {}

    // The next word (separated by blanks and tabs); false when none is left.
    bool NextWord(std::string& word);
    // The next word read as a C decimal conversion ("abc" reads as 0); false when none is left or the
    // number is not finite ("nan", "inf", "1e99").
    bool NextFloat(float& value);
    bool NextInt(int& value);
    // Degrees typed, radians given.
    bool NextAngle(float& radians);

private:
    std::string_view mLine;
    std::size_t mPosition = 0;
};

using ConsoleHandler = bool (*)(ConsoleArguments& arguments);

struct ConsoleCommand
{
    ConsoleHandler mHandler;  // null: the command's subsystem is not part of the game yet
    const char* mName;
    bool mbRefusedInNetworkGame;
};

// The command table: the commands in their fixed order, then the end row.
constexpr int kConsoleCommandCount = 104;
extern ConsoleCommand gConsoleCommands[kConsoleCommandCount + 1];

// Names the end row with its sentinel.
void InitConsoleCommands();
// Gives the named row (letter case ignored) its handler: the layers above the application install the
// commands of their subsystems at start-up. False when no row has that name.
bool InstallConsoleHandler(const char* name, ConsoleHandler handler);
// Runs the command the line names: its answer, false when no command matches, it is refused in a
// network game, or it is not available. Test machinery may run the refused ones too.
bool ExecuteConsoleCommand(const char* line, bool refuseInNetworkGame = true);

// The movement-update tolerances by dead-reckoning level (the DeadReckon setting, 0..9): distance
// in units and turn in radians.
constexpr int kDeadReckonLevels = 10;
extern float gDeadReckonDistance[kDeadReckonLevels];
extern float gDeadReckonTurn[kDeadReckonLevels];
