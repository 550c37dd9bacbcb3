// The menu screens: each state's enter handler builds the menu from its string-table text,
// presets the value entries from the settings and installs the menu input set.
#pragma once

#include <string>

class Settings;

// Builds the menu from a screen's mark-up and hands the input to it; false without a menu.
bool BuildMenuScreen(const char* text);

// One line for each folder setting (ScenarioPath, TerrainPath) that names no folder, or whose folder
// holds no default scenario (ScenarioPath) or not the map that scenario names (TerrainPath; an empty
// setting is the current folder), each starting with a line break; empty when nothing is amiss.
std::string MissingSettingFolders(const Settings& settings);
// After a game that could not start: where a folder setting is amiss (MissingSettingFolders), ends the
// program with the start's error text and the settings named, since the main menu that the error screen
// goes back to could not start its game either. Otherwise nothing.
void EndIfASettingFolderIsAmiss();

void EnterMainMenu(int previous);
void EnterOptions(int previous);
void EnterQuitConfirm(int previous);
void EnterOptionAudio(int previous);
void EnterOptionGraphics(int previous);
void EnterOptionCustomGraphic(int previous);
void EnterGraphicChangeConfirm(int previous);
