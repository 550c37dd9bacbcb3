// The running game's subsystems as the parts of a saved game: what the save slots write and what
// the game start reads back when resuming.
#pragma once

#include "app/SaveSlots.h"

class Game;

class RunningGameParts : public SavedGameSource
{
public:
    explicit RunningGameParts(Game& game) : mGame(game) {}

    const GameSetup& GetGameSetup() const override;
    uint32_t GetElapsedMs() const override;

    bool WritePlayerTables(std::ostream& out) override;
    bool SaveScriptingState(std::ostream& out) override;
    bool WriteTerrainState(std::ostream& out) override;
    bool SaveThings(std::ostream& out) override;
    bool SaveInterface(std::ostream& out) override;

    bool LoadScriptingState(std::istream& in) override;
    bool ReadTerrainState(std::istream& in) override;
    bool LoadThings(std::istream& in) override;
    bool LoadInterface(std::istream& in) override;

private:
    Game& mGame;
};
