#include "frontend/MenuScreens.h"

#include "app/Game.h"
#include "app/GameSetupBlock.h"
#include "app/Settings.h"
#include "core/StringTable.h"
#include "frontend/Menu.h"
#include "frontend/MenuInput.h"
#include "frontend/OptionPages.h"

namespace
{
// Builds the screen's text into the menu and hands the input to it; false without a menu.
bool BuildScreen(const char* key)
{
    Game& game = TheGame();
    if (!game.mMenu)
        return false;
    game.mMenu->Build(GetLocalizedString(key));
    if (game.mInput)
        game.mInput->SetHandlers(&MenuInputHandlers());
    return true;
}
}  // namespace

void EnterMainMenu(int)
{
    Game& game = TheGame();
    if (!game.IsGameLoaded())
    {
        ResetGameSetup(game.mSetup);
        // Until the default scenario can be started behind the menu, this brings up what the game
        // shows it with: the renderer, the fonts and the sounds.
        game.CreateGameObjects();
    }
    if (game.mStateMachine)
        game.mStateMachine->ClearHistory();
    BuildScreen("MainMenu_M1");
}

void EnterOptions(int)
{
    BuildScreen("Options_M14");
}

void EnterQuitConfirm(int)
{
    BuildScreen("QuitConfirm");
}

void EnterOptionAudio(int)
{
    Game& game = TheGame();
    if (BuildScreen("OptionAudio_M151") && game.mSettings)
        PresetAudioOptions(*game.mMenu, *game.mSettings);
}

void EnterOptionGraphics(int)
{
    Game& game = TheGame();
    if (BuildScreen("OptionGraphics") && game.mSettings)
        PresetGraphicOptions(*game.mMenu, *game.mSettings, (game.mFlags & kFlagLowResolution) != 0,
                             (game.mFlags & kFlagSoftware) != 0);
}

void EnterOptionCustomGraphic(int)
{
    Game& game = TheGame();
    if (BuildScreen("OptionCustomGraphic") && game.mSettings)
        PresetCustomGraphicOptions(*game.mMenu, *game.mSettings);
}

void EnterGraphicChangeConfirm(int)
{
    BuildScreen("GraphicChangeConfirm");
}
