/*
 * Ties the multiplayer screen to an outside program through one path constant: a successful start
 * leads to the Quit state, while a failed one is logged and leads to the error screen, its text
 * set beforehand.
 */
#include "frontend/OnlineLauncher.h"

#include "app/Game.h"
#include "core/Debugger.h"
#include "core/GameState.h"
#include "core/StringTable.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/Process.h"

bool IsOnlineLauncherOffered()
{
    return platform::ResolveExistingPath(kOnlineLauncherProgram).has_value();
}

void StartOnlineLauncher()
{
    Game& game = TheGame();
    if (platform::StartProgram(kOnlineLauncherProgram))
    {
        game.mStateMachine->SetState(Quit, true);
        return;
    }
    LogLine("Could not start the online launcher ", kOnlineLauncherProgram);
    game.mErrorText = GetLocalizedString("ERR_OnlineLauncher");
    game.mStateMachine->SetState(ErrorScreen, true);
}
