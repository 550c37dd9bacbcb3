// The saved-game file: format number, set-up block, game time, then the parts the game server,
// script, terrain, world and interface write of themselves, always in the same order.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

#include "app/GameSetupBlock.h"

constexpr uint32_t kSavedGameFormat = 1;
constexpr std::size_t kPlayerCount = 8;
constexpr std::size_t kPlayerSetupSize = 552;
// The fourth section: each player's 8 relation words and set-up block.
constexpr std::size_t kPlayerTablesSize = kPlayerCount * (kPlayerCount * 4 + kPlayerSetupSize);
// The largest saved game the reader accepts.
constexpr std::size_t kMaxSavedGameSize = 64u << 20;

// The parts of a saved game that belong to the other subsystems. Each answers false when its part
// cannot be written or read.
class SavedGameParts
{
public:
    virtual ~SavedGameParts() = default;
    virtual bool WritePlayerTables(std::ostream& out) = 0;
    virtual bool SaveScriptingState(std::ostream& out) = 0;
    virtual bool WriteTerrainState(std::ostream& out) = 0;
    virtual bool SaveThings(std::ostream& out) = 0;
    virtual bool SaveInterface(std::ostream& out) = 0;

    virtual bool LoadScriptingState(std::istream& in) = 0;
    virtual bool ReadTerrainState(std::istream& in) = 0;
    virtual bool LoadThings(std::istream& in) = 0;
    virtual bool LoadInterface(std::istream& in) = 0;
};

struct SavedPlayerTable
{
    std::array<uint32_t, kPlayerCount> mRelations{};
    std::array<uint8_t, kPlayerSetupSize> mSetup{};
};

// What the application keeps of a saved game it reads; the parts go straight to their owners.
struct SavedGameHeader
{
    GameSetup mSetup;
    uint32_t mElapsedMs = 0;
    std::array<SavedPlayerTable, kPlayerCount> mPlayers{};
};

// "<savePath>Save<column><row>.sav".
std::string SavedGameFileName(std::string_view savePath, int row, int column);

// The whole file; false (with a log line) when a part cannot be written.
bool WriteSavedGame(std::ostream& out, const GameSetup& setup, uint32_t elapsedMs, SavedGameParts& parts);

// Reads the whole file, reporting loading progress 0.1 after the game time, 0.2 after the script
// state and 0.3 after the terrain state. False with a log line for a wrong format number, a short file or a
// part that fails.
bool ReadSavedGame(std::istream& in, SavedGameHeader& header, SavedGameParts& parts,
                   const std::function<void(float)>& progress);

// What can be told of a saved game before a game is let go for it, with nothing of the game in play
// changed: the format number, the set-up block (into `setup`), the game time, the whole player tables,
// then the scenario it names, read aside (ReadKstFileAside), and each later part read by its own
// reader into objects of the check's own: the script state against that scenario's script, the
// terrain's state, the things' records and the interface's state against the scenario's map (unless
// the map is kept only compressed, which the check does not expand). False with what is wrong in `why`
// where ReadSavedGame over that scenario would fail.
bool CheckSavedGame(std::string_view bytes, GameSetup& setup, std::string& why);
// The same for a file of at most kMaxSavedGameSize bytes.
bool CheckSavedGameFile(std::string_view dosPath, GameSetup& setup, std::string& why);

// The same from a file; false with a log line when it cannot be read.
bool ReadSavedGameFile(std::string_view dosPath, SavedGameHeader& header, SavedGameParts& parts,
                       const std::function<void(float)>& progress);
