/*
 * Sets up the application object by hand in a temporary folder of demo data, up to the point where
 * a test can call StartGame. The folder members are built before the constructor body runs, so
 * relative paths already resolve there. TheGame() outlives each fixture, so the destructor clears
 * what a test left in it.
 */
#include "tests/game/GameInFolder.h"

#include <filesystem>

#include "app/Game.h"
#include "app/GameSetupBlock.h"
#include "app/MainWindow.h"
#include "app/SaveSlots.h"
#include "core/GameStateMachine.h"
#include "core/Settings.h"
#include "core/StringTable.h"
#include "models/MotionDatabase.h"
#include "platform/sys/Clock.h"
#include "tests/game/ProgramRun.h"
#include "things/ThingClasses.h"

namespace gametest
{
GameInFolder::GameInFolder()
{
    UseHeadlessEnvironment(0, mDir.Path());
    platform::UseFixedClock(33, 1000);
    RegisterThingClasses();
    CopyDemoData(mDir.Path());
    std::filesystem::create_directory(mDir.Path() / "save");

    Game& game = TheGame();
    game.mFlags &= ~(kFlagFullScreen | kFlagGameLoaded);
    game.mFlags |= kFlagNoSound;
    game.mSettings = new Settings();
    game.mSettings->Load(nullptr);
    game.mWindow = CreateMainWindow(false, false);
    game.SetUpFileFinder();
    game.mStateMachine = new GameStateMachine(&game);
    game.mStateMachine->RegisterStates({});
    // Needs the settings loaded above, since SavePath is read here.
    game.mSaveSlots = new SaveSlots(game.mSettings->SavePath, nullptr);
    // The creatures' motions, as the program's start-up makes them (the shutdown deletes them).
    delete gMotionDatabase;
    gMotionDatabase = new MotionDatabase();
    LoadStringTable("Quorrin.0");
    ResetGameSetup(game.mSetup);
}

GameInFolder::~GameInFolder()
{
    Game& game = TheGame();
    delete game.mSaveSlots;
    // Cleared so that the surviving game object holds no dangling pointer.
    game.mSaveSlots = nullptr;
    game.Shutdown();
    game.ShutDownRenderer();
    // Drops a scenario name or resume flag the test set.
    game.mSetup = GameSetup();
    game.mErrorText = "";
    platform::UseRealClock();
}
}  // namespace gametest
