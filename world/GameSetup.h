// The description of the game to play: what the menus or the command line chose, kept by the
// application and written whole into saved games.
#pragma once

#include <cstdint>

#include "core/String.h"

enum GameType : int32_t
{
    kGameTypeCampaign = 0,
    kGameTypeNetwork = 1,
    kGameTypeSingle = 2,
};

struct GameSetup
{
    char mScenario[260] = {};
    char mPlayerName[32] = {};
    char mGameName[32] = {};
    String mHostAddress;
    int32_t mGameType = kGameTypeSingle;
    int32_t mVictoryConditions = 3;
    int32_t mCampaignMission = -1;
    int32_t mTimeLimit = -1;
    uint8_t mbStart = 0;
    uint8_t mbHosts = 1;
    uint8_t mbCampaign = 0;
    uint8_t mbResume = 0;
    char mSaveFile[260] = {};
    uint8_t mbDefaultObjects = 1;
    int32_t mAnimaLevel = 0;
    int32_t mArmies = 4;
    uint8_t mbSetUp = 0;
    // A game of this machine alone (cleared for network games).
    uint8_t mbLocalGame = 1;
};

// Bits of the application's flag word.
enum GameFlag : uint32_t
{
    kFlagGameLoaded = 0x1,
    kFlagFullScreen = 0x2,
    kFlagSoftware = 0x4,
    kFlagWorldHidden = 0x10,
    kFlagInterfaceShown = 0x20,
    kFlagRendererUp = 0x40,
    kFlagNoSound = 0x80,
    kFlagSkipMovies = 0x100,
    kFlagLowResolution = 0x200,
    kFlagOwnCursor = 0x400,
    kFlagMapViews = 0x800,
    kFlagMapView = 0x1000,
};
