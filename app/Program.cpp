#include "app/Program.h"

#include <cstdlib>
#include <new>

#include "app/Game.h"
#include "app/MainWindow.h"
#include "core/Debugger.h"
#include "platform/sys/Memory.h"
#include "platform/sys/MessageBox.h"
#include "platform/sys/SingleInstance.h"
#include "platform/window/WindowMessageBox.h"

namespace
{
constexpr const char* kInstanceGuard = "Quorrin";
constexpr const char* kErrorBoxTitle = "Kestrune : Major error!";
constexpr const char* kOutOfMemoryText =
    "The application has run out of memory! This is a catastrophic condition, so it is shutting down. Sorry.";
constexpr const char* kUncaughtText =
    "A fatal error has occurred. If this problem persists\nplease contact the developer.";

platform::MessageBoxSink gNextSink = nullptr;

// Every box the player sees also goes to the log.
void LoggingSink(std::string_view title, std::string_view text, platform::MessageBoxIcon icon)
{
    LogLine(title, ": ", text);
    if (gNextSink)
        gNextSink(title, text, icon);
    else
        platform::WriteMessageBoxToStderr(title, text, icon);
}

void OutOfMemory()
{
    FatalError(kOutOfMemoryText);
}

int RunRestartLoop(const char* commandLine)
{
    for (;;)
    {
        TheDebugger().Open("Quorrin.log");
        Game& game = TheGame();
        if (!RegisterWindowClass())
        {
            ShowErrorBox("Unable to register window class!");
            return kExitNoWindowClass;
        }
        if (game.Init(commandLine) != 0)
        {
            ShowErrorBox("Unable to initialize correctly.");
            return kExitInitFailed;
        }
        game.EnterFirstState();
        gRestart = 0;
        game.RunMainLoop();
        game.Shutdown();
        game.ShutDownRenderer();
        if (!gRestart)
            return kExitOk;
    }
}

[[noreturn]] void EndWithFatalErrorBox(const char* text)
{
    static bool running = false;
    if (running)
    {
        // A fatal error while the first one ends the process: leave at once.
        std::_Exit(kExitFatalError);
    }
    running = true;
    TheGame().ShutDownRenderer();
    if (text)
        platform::ShowMessageBox("Fatal Error", text, platform::MessageBoxIcon::Exclamation);
    std::exit(kExitFatalError);
}
}  // namespace

void InstallFatalErrorBox()
{
    InstallFatalErrorHandler(EndWithFatalErrorBox);
}

int WinMain(const char* commandLine)
{
    InstallFatalErrorBox();
    static bool sinkInstalled = false;
    if (!sinkInstalled)
    {
        gNextSink = platform::SetMessageBoxSink(LoggingSink);
        // Where a display exists the boxes are shown on screen too.
        platform::InstallWindowMessageBox();
        sinkInstalled = true;
    }

    // The guards stay held until the process ends, restarts included. The data folder (the current one)
    // is refused to a copy under another guard too: two copies would overwrite each other's saves.
    if (platform::AcquireInstanceGuard(platform::InstanceGuardName(kInstanceGuard)) ==
            platform::InstanceGuard::AnotherRunning ||
        platform::AcquireFolderGuard(".") == platform::InstanceGuard::AnotherRunning)
    {
        ShowErrorBox("An instance of this game is already running!");
        return kExitAnotherInstance;
    }
    std::set_new_handler(OutOfMemory);

    try
    {
        StartProgramRun();
        return RunRestartLoop(commandLine ? commandLine : "");
    }
    catch (...)
    {
        FatalError(kUncaughtText);
    }
}

void ShowErrorBox(const char* text)
{
    TheGame().ShutDownRenderer();
    platform::ShowMessageBox(kErrorBoxTitle, text, platform::MessageBoxIcon::Exclamation);
}


bool ReportPhysicalMemory(uint64_t limit)
{
    const uint64_t bytes = platform::TotalPhysicalMemory();
    LogLine("DIS. Physical memory: ", bytes);
    return bytes < limit;
}
