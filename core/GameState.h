// The numbered states of the program: every screen and phase of play is one of them.
#pragma once

enum GameState : int
{
    LogoMovie = 1,
    IntroMovie = 2,
    MainMenu = 3,
    Credits = 4,
    Quit = 5,
    Campaign = 6,
    InstantAction = 7,
    Multiplayer = 8,
    Options = 9,
    Customize = 10,
    LoadGame = 11,
    PlaySingle = 12,
    SaveGame = 13,
    ResumeSingle = 14,
    InGameMenu = 15,
    MultiplayerInGameMenu = 16,
    QuitConfirm = 17,
    NetNewGame = 18,
    NetJoinGame = 19,
    NetFindGame = 20,
    Lobby = 22,
    PlayMultiplayer = 23,
    ClientLoading = 25,
    ManualJoinGame = 26,
    OptionAudio = 27,
    CustomizeKeys1 = 28,
    CustomizeKeys2 = 29,
    OptionGraphics = 30,
    OptionCustomGraphic = 31,
    ServerScenarioLoad = 32,
    EndGameScreenA = 33,
    EndGameScreenB = 34,
    ErrorScreen = 35,
    Loading = 36,
    MissionEndA = 37,
    MissionEndB = 38,
    WonCampaignMovie = 39,
    LeaveGameConfirm = 40,
    NetSrvrQuitConfirm = 41,
    GraphicChangeConfirm = 42,
    MultiplayerOptions = 43,
    NetShutdownWait = 44,

    // In the pending slot: no change requested.
    NoState = 45,
};

constexpr int kFirstGameState = 1;
constexpr int kLastGameState = 44;
