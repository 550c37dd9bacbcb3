// Checks the shipped string tables: every text loads, and its %-conversions are exactly the values
// the game passes for its key (a text asking for more than is passed would read garbage).
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "core/StringTable.h"

namespace
{
// Key -> the conversions the game's call passes, in order ("s" a string, "d" an int).
const std::map<std::string, std::string> kExpected = {
    {"ERR_GameIntfFailed", ""},
    {"ERR_RendererFailed", ""},
    {"ERR_KSTReaderFailed", ""},
    {"ERR_TCPIPJoinGame", ""},
    {"ERR_SavedGameFailed", ""},
    {"ERR_ServerFailed", ""},
    {"CantOpenCampaignFile", ""},
    {"ServerDisconnected", ""},
    {"GameStarted", ""},
    {"FullDeck", ""},
    {"ERR_ServerVersion", ""},
    {"ERR_OnlineLauncher", ""},
    {"PlayerDropped", "s"},
    {"WonOverCreature", "s"},
    {"Seduction", "sd"},
    {"Lobby", "d"},
    {"Multiplayer_M13", "s"},
    {"MultiplayerOnline", ""},
    {"NetNewGame", "ss"},
    {"NetJoinGame", ""},
    {"NetFindGame", ""},
    {"ManualJoinGame", "sd"},
    {"MultiplayerOptions", "ssdd"},
    {"StartGame", ""},
    {"CancelCmd", ""},
    {"WaitingFor", "s"},
    {"GameOver", ""},
    {"WonText", ""},
    {"LostText", ""},
    {"EndGameVictory", ""},
    {"EndGameDefeat", ""},
    {"EndGameGameOver", ""},
    {"EndGameTimeExpired", ""},
    {"EndGameCreatures", ""},
    {"EndGameStructures", ""},
    {"EndGameKills", ""},
    {"EndGameRazings", ""},
    {"EndGameAnima", ""},
    {"EndGameTotal", ""},
    {"EndGameMenu", ""},
    {"EndGameContinue", ""},
    {"EndGameReplay", ""},
    {"EndGameArmy5", ""},
    {"EndGameRank0", ""},
    {"EndGameRank1", ""},
    {"EndGameRank2", ""},
    {"EndGameRank3", ""},
    {"EndGameRank4", ""},
    {"EndGameRank5", ""},
    {"TimedText", ""},
    {"Paused", ""},
    {"Follow", "s"},
    {"ChatBtn", ""},
    {"BMCreatureBtn", ""},
    {"BMObjectivesBtn", ""},
    {"BMPlantsBtn", ""},
    {"BMUpBtn", ""},
    {"PreviousBtn", ""},
    {"NextBtn", ""},
    {"CreatureBtn", ""},
    {"BuildingBtn", ""},
    {"BothBtn", ""},
    {"CTRL_UnitView", ""},
    {"PlayersConnected", ""},
    {"YouLabel", "s"},
    {"ServerLabel", "s"},
    {"GameRules", ""},
    {"TimeLimit", ""},
    {"None", ""},
    {"VictoryConditions", ""},
    {"VictoryConditions0", ""},
    {"VictoryConditions1", ""},
    {"VictoryConditions2", ""},
    {"VictoryConditions3", ""},
    {"GRMap", ""},
    {"MaxPlayers", ""},
    {"AnimaLevel", ""},
    {"AnimaLevel0", ""},
    {"AnimaLevel1", ""},
    {"AnimaLevel2", ""},
    {"Strider1", ""},
    {"Floater1", ""},
    {"Crawler1", ""},
    {"Barracks", ""},
    {"CTRL_MapView", ""},
    {"CTRL_Move", ""},
    {"CTRL_Build", ""},
    {"CTRL_Stop", ""},
    {"CTRL_Guard", ""},
    {"CTRL_Patrol", ""},
    {"CTRL_Collect", ""},
    {"CTRL_Scatter", ""},
    {"CTRL_Group", ""},
    {"CTRL_Attack", ""},
    {"CTRL_Formation", ""},
    {"CTRL_Heal", ""},
    {"GetRune", ""},
    {"Suicide", ""},
    {"FollowMe", ""},
    {"CmdBarCancel", ""},
    {"BuildRunes", ""},
    {"FormLine", ""},
    {"FormColumn", ""},
    {"FormSquare", ""},
    {"FormWedge", ""},
    {"FormCircle", ""},
    {"BuildThingWithCost", "sddd"},
    {"AnimaPlant", ""},
    {"GreenStorage", ""},
    {"BlueStorage", ""},
    {"RedStorage", ""},
    {"GCritBld", ""},
    {"BCritBld", ""},
    {"RCritBld", ""},
    {"GunTower1", ""},
    {"GunTower2", ""},
    {"GunTower3", ""},
    {"Mine", ""},
    {"Fence", ""},
    {"HiveBld1", ""},
    {"HiveBld2", ""},
    {"HiveBld3", ""},
    {"BattleRune", ""},
    {"TransformRune", ""},
    {"WillRune", ""},
    {"TransportRune", ""},
    {"MayhemRune", ""},
    {"ProsperityRune", ""},
    {"RuneCmdIncSpeed", "dd"},
    {"RuneCmdIncArmor", "dd"},
    {"RuneCmdStrength", "dd"},
    {"RuneCmdDowngrade", "dd"},
    {"RuneCmdUpgrade", "dd"},
    {"RuneCCC", "dd"},
    {"RuneDistraction", "dd"},
    {"RuneFreeze", "dd"},
    {"RuneTraitor", "dd"},
    {"RuneVelocity", "dd"},
    {"RuneStealth", "dd"},
    {"RuneTeleport", "dd"},
    {"RuneTerrify", "dd"},
    {"RuneOverload", "dd"},
    {"RuneQuake", "dd"},
    {"RuneSpawnHarvester", "dd"},
    {"RuneSpawnGreenFountain", "dd"},
    {"RuneSpawnBlueFountain", "dd"},
    {"HealthAbbreviation", ""},
    {"LevelAbbreviation", ""},
    {"AttackAbbreviation", ""},
    {"ArmorAbbreviation", ""},
    {"SpeedAbbreviation", ""},
    {"AnimaAbbreviation", ""},
    {"InfoViewPane1", ""},
    {"InfoViewPane2", ""},
    {"InfoViewPane3", ""},
    {"InfoViewPane4", ""},
    {"InfoViewDefObj0", ""},
    {"InfoViewFollow", ""},
    {"InfoViewScatter", ""},
    {"InfoViewHeal", ""},
    {"InfoViewRune", ""},
    {"InfoViewAttack", ""},
    {"InfoViewBuildCreature", ""},
    {"InfoViewBuildObject", ""},
    {"InfoViewGuard", ""},
    {"InfoViewAnima", ""},
    {"InfoViewMove", ""},
    {"InfoViewPatrol", ""},
    {"InfoViewDistracted", ""},
    {"InfoViewFrozen", ""},
    {"InfoViewTraitor", ""},
    {"InfoViewTerrified", ""},
    {"InfoViewTerrify", ""},
    {"InfoViewHoldPosition", ""},
    {"AAA", ""},
    {"AAB", ""},
    {"AAC", ""},
    {"ABA", ""},
    {"ABB", ""},
    {"ABC", ""},
    {"ACA", ""},
    {"ACB", ""},
    {"ACC", ""},
    {"BAA", ""},
    {"BAB", ""},
    {"BAC", ""},
    {"BBA", ""},
    {"BBB", ""},
    {"BBC", ""},
    {"BCA", ""},
    {"BCB", ""},
    {"BCC", ""},
    {"CAA", ""},
    {"CAB", ""},
    {"CAC", ""},
    {"CBA", ""},
    {"CBB", ""},
    {"CBC", ""},
    {"CCA", ""},
    {"CCB", ""},
    {"CCC", ""},
    {"TimeScale", "d"},
    {"CoopNoAlliance", ""},
    {"CoopNonAggression", ""},
    {"CoopSharedVision", ""},
    {"CoopCanControl", ""},
    {"MainMenu_M1", ""},
    {"Options_M14", ""},
    {"QuitConfirm", ""},
    {"OptionAudio_M151", ""},
    {"OptionGraphics", ""},
    {"OptionCustomGraphic", ""},
    {"GraphicChangeConfirm", ""},
    {"LoadStage0", ""},
    {"LoadStage1", ""},
    {"LoadStage2", ""},
    {"LoadStage3", ""},
    {"WaitingToJoin", ""},
    {"StartButtonText", ""},
    {"Campaign_M12", "s"},
    {"Campaign_Middle", ""},
    {"InstantAction_M11", ""},
    {"Customize_M111", ""},
    {"NetNewGameStart", ""},
    {"LoadGame_M113", ""},
    {"SaveGame", ""},
    {"EmptySaveEntry", ""},
    {"InGameMenu", ""},
    {"LeaveGameConfirm", ""},
    {"MultiplayerInGameMenu", ""},
    {"NetSrvrQuitConfirm", ""},
    {"CreditLine0", ""},
    {"CreditLine1", ""},
    {"CreditLine2", ""},
    {"CreditLine3", ""},
    {"CreditLine4", ""},
    {"CreditLine5", ""},
    {"CreditLine6", ""},
    {"CreditLine7", ""},
    {"CreditLine8", ""},
    {"CustomizeControlLabel", ""},
    {"CUCLabel", ""},
    {"SaveControlChanges", ""},
    {"ClearControlsLabel", ""},
    {"ShiftLabel", ""},
    {"ControlLabel", ""},
    {"Space", ""},
    {"EndKey", ""},
    {"DownKey", ""},
    {"UpKey", ""},
    {"RightKey", ""},
    {"LeftKey", ""},
    {"BackSpaceKey", ""},
    {"UnknownKey", ""},
    {"CameraStrafeLeft", ""},
    {"CameraStrafeRight", ""},
    {"CameraForward", ""},
    {"CameraBackward", ""},
    {"CameraSwingLeft", ""},
    {"CameraSwingRight", ""},
    {"CameraPitchDown", ""},
    {"CameraPitchUp", ""},
    {"CameraLevel", ""},
    {"CameraDown", ""},
    {"CameraUp", ""},
    {"ToggleBigMap", ""},
    {"ToggleCreaturesPane", ""},
    {"ToggleStructuresPane", ""},
    {"ToggleMessageLogPane", ""},
    {"ToggleObjectivesPane", ""},
    {"ToggleViewRadii", ""},
    {"StartChatKeyEvt", ""},
    {"RespondToMiniMapAlert", ""},
    {"CollectAnimaKeyEvt", ""},
    {"AttackKeyEvt", ""},
    {"BuildKeyEvt", ""},
    {"GuardKeyEvt", ""},
    {"StopKeyEvt", ""},
    {"PatrolKeyEvt", ""},
    {"FormationKeyEvt", ""},
    {"ScatterKeyEvt", ""},
    {"GroupKeyEvt", ""},
    {"GetRuneKeyEvt", ""},
    {"HealKeyEvt", ""},
    {"FollowMeKeyEvt", ""},
    {"ClearSelection", ""},
};

// The conversions of a printf format, one letter each ('d' for d and i, '*' for a star width or
// precision); "!" marks a malformed one.
std::string Conversions(const std::string& format)
{
    // Collects one letter for each value the format would take from the argument list, in order.
    // The index i moves through one conversion in stages: flags, width, precision, length, letter.
    // Each stage checks the end of the string first, since a text may break off anywhere.
    std::string found;
    for (std::size_t i = 0; i < format.size(); ++i)
    {
        if (format[i] != '%')
            continue;
        // A doubled percent prints a percent sign and takes no value, so "100%% sure" gives an
        // empty result. When the percent is the last character, i now equals the size, the stages
        // below do nothing, and the text ends up as malformed.
        if (++i < format.size() && format[i] == '%')
            continue;
        // Flags may come in any number and order and take no value, so they are skipped.
        while (i < format.size() && std::string("-+ #0").find(format[i]) != std::string::npos)
            ++i;
        // Both parts have the same shape, a star or digits, so one body serves both. For "%-5.2f"
        // the first pass skips 5, the second skips the dot and the 2, and i is left on the f.
        for (int part = 0; part < 2; ++part)  // width, then precision
        {
            // Precision exists only after a dot; without one, i must stay where it is for the
            // length and letter.
            if (part == 1 && !(i < format.size() && format[i] == '.'))
                break;
            if (part == 1)
                ++i;
            // A star takes its number from an argument of its own, ahead of the value it formats.
            // "%*d" therefore gives "*d", two values, and cannot pass for a plain "%d".
            if (i < format.size() && format[i] == '*')
            {
                found += '*';
                ++i;
            }
            // The cast matters because isdigit is undefined for negative values, and bytes above
            // 127 in a text can be negative as char.
            while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])))
                ++i;
        }
        // Length marks are dropped, and the loop handles doubled ones such as ll. "%lu" gives "u",
        // so the result tells the kind of value but not its width.
        while (i < format.size() && std::string("hlLzjt").find(format[i]) != std::string::npos)
            ++i;
        // Reached at the end of the text or on a letter printf does not know. Scanning stops here,
        // since what follows a broken conversion cannot be matched to arguments; letters found
        // earlier are kept, so "%s %y" gives "s!". No entry in kExpected has a "!", so such a text
        // cannot match.
        if (i >= format.size() || std::string("diouxXeEfFgGaAcsp").find(format[i]) == std::string::npos)
            return found + "!";
        // d and i mean the same to printf, so they share one letter and a text may use either. The
        // other letters stay distinct: "%u" does not match an expected "d".
        found += format[i] == 'i' ? 'd' : format[i];
    }
    return found;
}

TEST(StringTableLint, ConversionsParseAsPrintfDoes)
{
    // Each pair exercises one stage of the scan. "%-5.2f%i" passes through flag, width and
    // precision before giving f, then turns i into d; "trailing %" runs off the end; "%y" has no
    // valid letter.
    const std::pair<const char*, const char*> cases[] = {
        {"plain", ""}, {"100%% sure", ""}, {"%s and %d", "sd"}, {"%-5.2f%i", "fd"},
        {"%*d", "*d"}, {"%lu", "u"},       {"trailing %", "!"}, {"%y", "!"},
    };
    for (const auto& [format, expected] : cases)
        EXPECT_EQ(Conversions(format), expected) << format;
}

TEST(StringTableLint, EnglishTableMatchesWhatTheGamePasses)
{
    const std::string path = std::string(QUORRIN_CONTENT_DIR) + "/Quorrin.0";
    // Stops the test at once when the table cannot be loaded, since every lookup below would then
    // fail as well.
    ASSERT_TRUE(LoadStringTable(path.c_str())) << path;

    // The file is read a second time as plain lines, next to the loaded table. Lookups alone could
    // show neither a key written twice nor a line the loader did not take in.
    std::ifstream file(path);
    std::string line;
    std::set<std::string> keys;
    int number = 0;
    while (std::getline(file, line))
    {
        // Counted before lines are skipped, so the number in a message matches the line in the
        // file.
        ++number;
        // Only lines that begin with a key are checked. The test for an empty line has to come
        // first, because the others look at its first character.
        if (line.empty() || line[0] == '/' || line[0] == ' ' || line[0] == '\t')
            continue;
        // The key runs up to the first space or tab. With neither present find_first_of returns
        // npos, and the whole line is the key.
        const std::string key = line.substr(0, line.find_first_of(" \t"));
        // A repeated key is reported but does not end the loop, so one run lists the faults of the
        // whole table.
        EXPECT_TRUE(keys.insert(key).second) << "line " << number << ": " << key << " is there twice";
        const char* text = TheStringTable().Find(key.c_str());
        // Goes on to the next line because Conversions takes a std::string, which must not be
        // built from a null pointer.
        if (!text)
        {
            ADD_FAILURE() << "line " << number << " does not load: " << line;
            continue;
        }
        const auto expected = kExpected.find(key);
        // A key the list does not know has no conversions to compare with, so it is reported and
        // left. A new text therefore needs its entry in kExpected as well.
        if (expected == kExpected.end())
        {
            ADD_FAILURE() << "line " << number << ": " << key
                          << " is not used by the game (add it to kExpected)";
            continue;
        }
        // The match is exact in both number and order, because printf arguments are taken by
        // position. ManualJoinGame expects "sd": a text with "%d ... %s" gives "ds" and fails, and
        // so does one that shows only the "%s".
        EXPECT_EQ(Conversions(text), expected->second) << "line " << number << ": " << key;
    }
    // The loop above finds keys in the file that the list lacks; this one finds the reverse. A key
    // goes into the set before its text is looked up, so a line that did not load is not reported
    // here a second time.
    for (const auto& [key, conversions] : kExpected)
        EXPECT_TRUE(keys.count(key)) << key << " is missing from " << path;
    // The table is reached through a global accessor and outlives the test, so it is emptied to
    // keep these texts out of tests that run later in the same process.
    TheStringTable().Clear();
}
}  // namespace
