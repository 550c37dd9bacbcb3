#include "frontend/GameMenuScreens.h"

#include <cstdlib>
#include <string>

#include "app/Game.h"
#include "app/GameSetupBlock.h"
#include "app/SaveSlots.h"
#include "app/SavedGame.h"
#include "core/Debugger.h"
#include "core/StringTable.h"
#include "frontend/Menu.h"
#include "frontend/MenuLists.h"
#include "frontend/MenuScreens.h"
#include "frontend/PlayScreens.h"
#include "interface/GameInterface.h"
#include "platform/sys/FileSystem.h"
#include "server/ServerFacade.h"
#include "terrain/DayNightCycle.h"
#include "terrain/Terrain.h"

namespace
{
// The menu text buffers of the list screens.
constexpr std::size_t kListScreenCapacity = 2048;
constexpr int kSlotBank = 1;
constexpr int kCustomizeSelection = 5;

bool IsPlayState(int state)
{
    return state == PlaySingle || state == ResumeSingle || state == PlayMultiplayer;
}

int ValueOf(const Menu& menu, int item)
{
    const char* text = menu.GetItemText(item);
    return text ? std::atoi(text) : 0;
}
}  // namespace

void EnterCampaign(int)
{
    // The middle entry (continue) shows only when there is progress to continue.
    const bool progress = platform::FileExists("Quorrin.csv");
    BuildMenuScreen(GetLocalizedString("Campaign_M12", progress ? GetLocalizedString("Campaign_Middle") : ""));
}

void EnterInstantAction(int)
{
    BuildMenuScreen(GetLocalizedString("InstantAction_M11"));
}

void EnterCustomize(int)
{
    std::string text = GetLocalizedString("Customize_M111");
    AppendScenarioList(".\\Scenarios\\*.kst", text, kListScreenCapacity);
    text += GetLocalizedString("NetNewGameStart");
    Game& game = TheGame();
    if (BuildMenuScreen(text.c_str()) && game.mMenu)
        game.mMenu->SetSelection(kCustomizeSelection);
}

void EnterLoadGame(int)
{
    Game& game = TheGame();
    std::string text = GetLocalizedString("LoadGame_M113");
    if (game.mSaveSlots)
        AppendSaveSlotLines(text, *game.mSaveSlots, kSlotBank, true);
    BuildMenuScreen(text.c_str());
}

void EnterSaveGame(int)
{
    Game& game = TheGame();
    std::string text = GetLocalizedString("SaveGame");
    if (game.mSaveSlots)
        AppendSaveSlotLines(text, *game.mSaveSlots, kSlotBank, false);
    BuildMenuScreen(text.c_str());
}

namespace
{
// The in-game menus of single and network games: the world behind stops on the deciding machine and
// is drawn at once in the menu's view.
void EnterGameMenu(int previous, const char* key)
{
    Game& game = TheGame();
    if (IsPlayState(previous))
    {
        game.UpdateViewport(true);
        if (IsServer())
            game.Pause();
    }
    BuildMenuScreen(GetLocalizedString(key));
    // Back from the save screen the menu view is already drawn.
    if (previous == SaveGame)
        return;
    SetDayNightMenuFlag(true);
    if (Terrain* terrain = game.mTerrain)
    {
        if (DayNightCycle* cycle = terrain->GetDayNightCycle())
            cycle->Advance(0.0f);
        terrain->UpdateBackground(0.0f);
    }
    game.Tick();
}
}  // namespace

void EnterInGameMenu(int previous)
{
    EnterGameMenu(previous, "InGameMenu");
}

void EnterMultiplayerInGameMenu(int previous)
{
    EnterGameMenu(previous, "MultiplayerInGameMenu");
}

void ExitInGameMenu(int)
{
    if (GameInterface* gi = TheGame().mInterface)
        gi->MarkDirty();
}

void EnterLeaveGameConfirm(int)
{
    BuildMenuScreen(GetLocalizedString("LeaveGameConfirm"));
}

void SetUpCustomGame(const Menu& menu)
{
    GameSetup& setup = TheGame().mSetup;
    ResetGameSetup(setup);
    setup.mGameType = kGameTypeCampaign;
    setup.mbLocalGame = 1;
    setup.mArmies = ValueOf(menu, 2);
    setup.mTimeLimit = menu.GetValueIndex(4) != 0 ? ValueOf(menu, 4) : -1;
    setup.mbDefaultObjects = menu.GetValueIndex(6) != 2 ? 1 : 0;
    setup.mAnimaLevel = menu.GetValueIndex(8);
    setup.mVictoryConditions = menu.GetValueIndex(10);
    const char* shown = menu.GetItemText(12);
    SetSetupText(setup.mScenario, ScenarioFileFromValue(shown ? shown : ""));
}

bool SaveGameToSlot(const Menu& menu)
{
    Game& game = TheGame();
    const char* name = menu.GetSelectedText();
    if (!name || !*name || !game.mSaveSlots)
        return false;
    if (!game.mSaveSlots->SaveGame(menu.GetSelection(), kSlotBank, String(name)))
        return false;
    LogWorldState("Saved the game");
    return true;
}

bool LoadGameFromSlot(const Menu& menu, bool autoSave)
{
    Game& game = TheGame();
    if (!game.mSaveSlots)
        return false;
    const int row = menu.GetSelection();
    const int column = autoSave ? 0 : kSlotBank;
    bool used = false;
    std::string name;
    uint32_t time = 0;
    // A slot the page lists as empty loads nothing, whatever file lies under its name.
    if (!game.mSaveSlots->GetSlotInfo(row, column, used, name, time) || !used)
        return false;
    const std::string file = game.mSaveSlots->GetSaveFileName(row, column);
    GameSetup setup = game.mSetup;
    ResetGameSetup(setup);
    std::string why;
    // Checked before the game in play is let go: a save refused here leaves the page and the game as they are.
    if (!CheckSavedGameFile(file, setup, why))
    {
        LogLine("Cannot load the saved game ", file, ": ", why);
        return false;
    }
    game.mSetup = setup;
    game.mSetup.mbResume = 1;
    SetSetupText(game.mSetup.mSaveFile, file);
    return true;
}
