#include "app/Program.h"

#include <cstdlib>
#include <new>
#include <string>

#include "app/Game.h"
#include "app/MainWindow.h"
#include "core/Debugger.h"
#include "core/LogText.h"
#include "platform/sys/Memory.h"
#include "platform/sys/MessageBox.h"
#include "platform/sys/SingleInstance.h"
#include "platform/window/WindowMessageBox.h"

namespace
{
constexpr const char* kInstanceGuard = "Quorrin";
constexpr const char* kSecondCopyText =
    "a second copy on this machine needs a data folder and an instance name (QUORRIN_INSTANCE) of its own";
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

// The guards stay held until the process ends, restarts included. The data folder (the current one) is
// refused to a copy under another guard too: two copies would overwrite each other's saves. False when
// another copy holds either. The folder's lock comes first: while another copy holds it, the folder's log is
// that copy's and the line goes to the terminal alone; once it is this copy's, its log says the rest. A guard
// that cannot be made is a line in the log, and the run goes on.
bool TakeTheGuards()
{
    // Names and paths are shown shortened: a very long one would push the reason out of the log's line.
    const std::string resolved = platform::ResolvedFolder(".");
    const std::string folder = ShortenedForLog(resolved);
    const std::string folderLock = ShortenedForLog(resolved + "/" + platform::kFolderLockFile);
    std::string problem;
    switch (platform::AcquireFolderGuard(".", &problem))
    {
    case platform::InstanceGuard::Acquired: TheDebugger().Open("Quorrin.log"); break;
    case platform::InstanceGuard::AnotherRunning:
        LogLine("Another copy of the game holds the data folder's lock ", folderLock,
                ": one copy runs in a data folder at a time. This copy ends; ", kSecondCopyText);
        return false;
    case platform::InstanceGuard::Failed:
        TheDebugger().Open("Quorrin.log");
        LogLine("The data folder's lock ", folderLock, " cannot be made (", problem,
                "); going on without it: another copy of the game could use this folder at the same time");
        break;
    }
    const std::string guardName = platform::InstanceGuardName(kInstanceGuard);
    const std::string shownName = ShortenedForLog(guardName);
    const std::string guardLock = ShortenedForLog(platform::InstanceLockPath(guardName));
    switch (platform::AcquireInstanceGuard(guardName, &problem))
    {
    case platform::InstanceGuard::Acquired: break;
    case platform::InstanceGuard::AnotherRunning:
        LogLine("Another copy of the game holds the instance guard \"", shownName, "\" (", guardLock,
                "): one copy runs at a time. This copy, in ", folder, ", ends; ", kSecondCopyText);
        return false;
    case platform::InstanceGuard::Failed:
        LogLine("The instance guard \"", shownName, "\" (", guardLock, ") cannot be made (", problem,
                "); going on without it: another copy under this name could run at the same time");
        break;
    }
    return true;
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

    if (!TakeTheGuards())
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
