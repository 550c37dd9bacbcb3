// The screens of single-player games: the campaign, the custom game with its scenario list, the save
// and load screens with their slots, the in-game menus and the leave-game confirmation; and what
// their choices start.
#pragma once

class Menu;

void EnterCampaign(int previous);
void EnterInstantAction(int previous);
void EnterCustomize(int previous);
void EnterLoadGame(int previous);
void EnterSaveGame(int previous);
void EnterInGameMenu(int previous);
void EnterMultiplayerInGameMenu(int previous);
// Leaving either in-game menu.
void ExitInGameMenu(int next);
void EnterLeaveGameConfirm(int previous);

// The custom game's choices into the game set-up record.
void SetUpCustomGame(const Menu& menu);
// Saves the running game into the chosen slot of bank 1 under the entry's text; false when the
// entry is empty or the save fails.
bool SaveGameToSlot(const Menu& menu);
// Reads the set-up record of the chosen slot's save (bank 0 with `autoSave`, else 1) into the game
// set-up; false, with nothing changed, for a slot listed as empty and for a save its first parts
// already refuse (another format, a damaged set-up block, a file cut short), which the log names.
bool LoadGameFromSlot(const Menu& menu, bool autoSave);
