// The game set-up block: what game to build (scenario, players, rules, resume file). Every menu,
// the command line and the campaign fill it; it is written whole into saved games as 632 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/String.h"

enum GameType : int32_t
{
    GameTypeLocal = 0,    // a single scenario or a campaign mission
    GameTypeNetwork = 1,  // a multiplayer game
    GameTypeOther = 2,    // the default: the main menu's game
};

struct GameBlock
{
    static constexpr std::size_t kSize = 632;
    static constexpr std::size_t kPathSize = 260;
    static constexpr std::size_t kNameSize = 32;
    static constexpr const char* kDefaultScenario = "Kestrune.kst";

    char mScenario[kPathSize] = {};
    char mPlayerName[kNameSize] = {};
    char mGameName[kNameSize] = {};
    String mHostAddress;
    int32_t mGameType = GameTypeOther;
    int32_t mVictoryConditions = 3;
    int32_t mCampaignMission = -1;
    int32_t mTimeLimit = -1;  // minutes; -1 none
    bool mbStartAtStartup = false;
    bool mbHosts = true;
    bool mbCampaign = false;
    bool mbResume = false;
    char mSaveFile[kPathSize] = {};
    bool mbDefaultObjects = true;
    int32_t mAnimaLevel = 0;
    int32_t mArmies = 4;
    bool mbSetUp = false;
    bool mbLocalGame = true;

    // The defaults every menu sets before its own choices (default scenario, game type 2, hosting).
    void ResetToDefaults();
    // A campaign mission: defaults, then campaign game type 0 with victory conditions 2.
    void ResetForCampaign(int32_t mission);

    bool IsNetworkGame() const { return mGameType == GameTypeNetwork; }
    // The time limit as the game servers count it: minutes, 0 = none.
    uint32_t TimeLimitMinutes() const { return mTimeLimit > 0 ? static_cast<uint32_t>(mTimeLimit) : 0; }

    static void SetText(char* field, std::size_t size, std::string_view text);
    void SetScenario(std::string_view name) { SetText(mScenario, kPathSize, name); }

    // The 632-byte form (little-endian; the host address is stored as zeros).
    std::string Serialize() const;
    // Reads a 632-byte form into this block; the host address is left as it was. False when the
    // bytes are not exactly that long.
    bool Deserialize(std::string_view bytes);
};
