/*
 * Builds the main menu, the option screens and the confirmations from string-table texts. Each
 * enter handler goes through BuildMenuScreen, which fills the one Menu and then points the input
 * at the menu handlers; the option screens preset their values afterwards. The main menu also
 * starts the default game behind itself, and if that fails, the check of the folder settings adds
 * the likely cause to the error text.
 */
#include "frontend/MenuScreens.h"

#include <cstdio>
#include <string>

#include "app/Game.h"
#include "app/GameSetupBlock.h"
#include "app/Program.h"
#include "core/Debugger.h"
#include "core/Filename.h"
#include "core/Settings.h"
#include "core/StringTable.h"
#include "frontend/Menu.h"
#include "frontend/MenuInput.h"
#include "frontend/OptionPages.h"
#include "frontend/PlayScreens.h"
#include "platform/sys/FileSystem.h"
#include "world/ScenarioReader.h"

bool BuildMenuScreen(const char* text)
{
    Game& game = TheGame();
    if (!game.mMenu)
        return false;
    game.mMenu->Build(text);
    // Without an input the menu is still built and the result is still true. Callers take true as
    // proof that game.mMenu is not null.
    if (game.mInput)
        game.mInput->SetHandlers(&MenuInputHandlers());
    return true;
}

namespace
{
bool BuildScreen(const char* key)
{
    return BuildMenuScreen(GetLocalizedString(key));
}

// A folder name as the player can read it back, other bytes than printable ones as \xNN.
std::string Readable(const char* text)
{
    std::string out;
    for (const char* c = text; *c; ++c)
    {
        // Unsigned, so that a byte such as 0xE4 is written as \xE4; a negative char would be
        // widened and print as \xFFFFFFE4.
        const auto byte = static_cast<unsigned char>(*c);
        if (byte >= 0x20 && byte < 0x7F)
        {
            out += *c;
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof(escaped), "\\x%02X", byte);
        out += escaped;
    }
    return out;
}

// A map file there, or its compressed form beside it.
bool MapThere(const std::string& path)
{
    Filename compressed(path.c_str());
    // Changed on a copy: for "hills.ter" the second file looked for is "hills.tgz" in the same
    // folder.
    compressed.SetExtension("tgz");
    return platform::FileExists(path) || platform::FileExists(compressed.CStr());
}
}  // namespace

std::string MissingSettingFolders(const Settings& settings)
{
    // The map is the one the default scenario names, when that can be read.
    const std::string defaultMap = ReadKstTerrainName(std::string(settings.ScenarioPath) + kDefaultScenario);
    const struct
    {
        const char* key;
        const char* folder;
        std::string wanted;
        bool map;
    } folders[] = {{"ScenarioPath", settings.ScenarioPath, kDefaultScenario, false},
                   {"TerrainPath", settings.TerrainPath, defaultMap, true}};
    std::string text;
    // Each folder gives one line at most. With an empty map name the second check is skipped, and
    // TerrainPath is then reported only if the folder itself is absent.
    for (const auto& f : folders)
    {
        const std::string named = std::string("\nThe setting ") + f.key + " of " + kSettingsFile +
                                  " names the folder \"" + Readable(f.folder) + "\", which ";
        // Folder and name are joined as they stand, so a folder setting has to end in its
        // separator. An empty setting leaves the bare name.
        const std::string path = f.folder + f.wanted;
        if (*f.folder && !platform::IsDirectory(f.folder))
            text += named + "is not there.";
        else if (!f.wanted.empty() && !(f.map ? MapThere(path) : platform::FileExists(path)))
            text += named + "holds no \"" + Readable(f.wanted.c_str()) + "\".";
    }
    return text;
}

void EndIfASettingFolderIsAmiss()
{
    const Game& game = TheGame();
    if (!game.mSettings)
        return;
    const std::string missing = MissingSettingFolders(*game.mSettings);
    if (missing.empty())
        return;
    const std::string text = game.mErrorText.CStr() + missing;
    // Logged first, because FatalError ends the program.
    LogLine(text);
    FatalError(text.c_str());
}

void EnterMainMenu(int)
{
    Game& game = TheGame();
    game.SetCursorMode(true);
    // With a game already loaded the whole start is skipped and only the menu is built over it.
    if (!game.IsGameLoaded())
    {
        // The default scenario runs behind the menu. Without the movies (a restart) the renderer, and
        // with it the camera whose view is set here, is not up yet.
        if (!game.IsRendererUp())
            game.InitializeRenderer();
        game.UpdateViewport(true);
        // Clears what an earlier game left in the setup, so that StartGame runs with the defaults.
        ResetGameSetup(game.mSetup);
        game.StartGame();
        // StartGame's outcome is read from the loaded flag; without a game behind it the menu is
        // not shown and the program ends.
        if (!game.IsGameLoaded())
        {
            std::string text =
                "Unable to initialize game.\nEither the default map is invalid\nor the game initialization "
                "failed.";
            if (game.mSettings)
                text += MissingSettingFolders(*game.mSettings);
            LogLine(text);
            FatalError(text.c_str());
        }
    }
    // Screens passed on the way here are forgotten, so GoBack cannot return to them.
    if (game.mStateMachine)
        game.mStateMachine->ClearHistory();
    SetDayNightMenuFlag(true);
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
    // The presets come after the build, since Build clears the menu and would drop them.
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
