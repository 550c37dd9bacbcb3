// The program entry and its fatal paths: the single-instance guard, the restart loop, the error
// boxes and the exit codes.
#pragma once

#include <cstdint>

#include "core/FatalError.h"

// Exit codes of the program.
constexpr int kExitOk = 0;
constexpr int kExitAnotherInstance = 1;
constexpr int kExitNoWindowClass = 2;
constexpr int kExitFatalError = 3;
constexpr int kExitInitFailed = 5;

// Below this much physical memory the game runs with reduced detail.
constexpr uint64_t kReducedDetailMemory = 0x1500000;

// Runs the program with its command line (arguments joined with blanks); gives the exit code.
int WinMain(const char* commandLine);

// Shuts the renderer down when it is up, then shows the text in an error box.
void ShowErrorBox(const char* text);
// The program's FatalError (core/FatalError.h) shows the text in a "Fatal Error" box (once; none for a
// null text) and ends the process with kExitFatalError.
void InstallFatalErrorBox();
// Logs the physical memory; true when it is below `limit` bytes.
bool ReportPhysicalMemory(uint64_t limit);
