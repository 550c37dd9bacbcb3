// What the in-game interface reads of the running game: the interface itself, the flag word, the cursor and
// the screen's sizes, over the server's record; and what it asks of the application (the window,
// the cursor, the view). The application object is one and installs itself at start-up; until then an
// empty record answers.
#pragma once

#include <cstdint>

#include "world/GameSetup.h"
#include "server/ServerContext.h"

class GameInterface;

namespace platform
{
class Window;
}

struct InterfaceContext : ServerContext
{
    GameInterface* mInterface = nullptr;
    uint32_t mFlags = 0;
    // The game cursor shown (0 to 5).
    int mCursorIndex = 0;

    int GetScreenWidth() const { return (mFlags & kFlagLowResolution) ? 320 : 640; }
    int GetScreenHeight() const { return (mFlags & kFlagLowResolution) ? 240 : 480; }
    // The side panel's width and the height of the 3D view above the panel.
    int GetPanelWidth() const { return (mFlags & kFlagLowResolution) ? 33 : 66; }
    int GetDefaultViewHeight() const { return GetScreenHeight() * (480 - 148) / 480; }
    bool IsGameLoaded() const { return (mFlags & kFlagGameLoaded) != 0; }

    InterfaceView* GetInterfaceView() const override;

    // The program's window, or null.
    virtual platform::Window* GetWindow() const { return nullptr; }
    virtual void SelectCursor(int /*index*/) {}
    // Hides the system cursor; with `ownCursor` the game draws its own.
    virtual void SetCursorMode(bool /*ownCursor*/) {}
    // The main camera's viewport: the whole view, or the view above the panel.
    virtual void UpdateViewport(bool /*full*/) {}
};

// The installed record (null: an empty one of the interface's own).
InterfaceContext& TheInterfaceContext();
// Installs the record here and as the server's, the world's, the terrain's and the program's.
void InstallInterfaceContext(InterfaceContext* context);
