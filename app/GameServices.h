// What the application calls in the layers built on top of it (the world and what follows), filled in by
// the program before start-up. A null entry is a part the program runs without (as the tests do).
#pragma once

class Menu;

struct GameServices
{
    // True when effects are drawn alpha-blended: a hardware driver and the UseAlpha setting.
    bool (*mAlphaEffectsEnabled)() = nullptr;
    // Reads the shared special-effect materials.
    bool (*mLoadSpecialFxTextures)() = nullptr;
    // The front end's menu: made with the renderer, drawn in the 2D frame, shown while it has items.
    Menu* (*mMakeMenu)() = nullptr;
    void (*mDestroyMenu)(Menu* menu) = nullptr;
    void (*mDrawMenu)(Menu& menu) = nullptr;
    bool (*mIsMenuShown)(const Menu& menu) = nullptr;
    // The loading screen of the loading states, drawn in the 2D frame while it exists.
    void (*mDrawLoadingScreen)() = nullptr;
    // The credits, drawn in the 2D frame while they are shown.
    void (*mDrawCredits)() = nullptr;
    // The end-of-game statistics, drawn in the 2D frame while they are shown.
    void (*mDrawEndGameScreen)() = nullptr;
    // The list of games found on the network, refreshed each frame of the find-games state.
    void (*mUpdateNetFindGame)() = nullptr;
    // Rebuilds the lobby's list of players (a player joined or dropped).
    void (*mShowLobby)() = nullptr;
    // Each frame of the lobby.
    void (*mUpdateLobby)() = nullptr;
    // The left edge in pixels of the big map while the interface shows it, else -1.
    int (*mShownBigMapLeft)() = nullptr;
    // A line among the on-screen messages of the interface (player -1: the game's own colour).
    void (*mShowScreenMessage)(const char* text, int player) = nullptr;
};

extern GameServices gGameServices;
