/*
 * Writes, reads and checks a saved game held as one run of bytes: format number, set-up block,
 * elapsed time, player tables, then script, terrain, things and interface. No lengths or tags are
 * put between the parts here, so each reader must stop exactly where its writer did, and the order
 * must stay the same in writing, loading and checking. Loading fills a header and hands the stream
 * to SavedGameParts, while the check runs the same bytes through separate readers and reports its
 * reason as text.
 */
#include "app/SavedGame.h"

#include <istream>
#include <memory>
#include <ostream>
#include <sstream>

#include "core/BinaryStream.h"
#include "core/ByteOrder.h"
#include "core/Debugger.h"
#include "interface/GameInterface.h"
#include "platform/sys/FileSystem.h"
#include "server/ScenarioScript.h"
#include "terrain/Terrain.h"
#include "world/ScenarioReader.h"
#include "world/World.h"

using binio::ReadU32;
using binio::WriteU32;

namespace
{
bool Fail(const char* what)
{
    LogLine("Saved game: ", what);
    return false;
}
}  // namespace

std::string SavedGameFileName(std::string_view savePath, int row, int column)
{
    // The column comes before the row: row 3, column 1 gives "Save13.sav". Nothing is put after
    // the path, so a folder must bring its own separator.
    return std::string(savePath) + "Save" + std::to_string(column) + std::to_string(row) + ".sav";
}

// Stops at the first part that fails and leaves what was already written in `out`, so the caller
// must throw that away; SaveSlots writes to memory first for this reason.
bool WriteSavedGame(std::ostream& out, const GameSetup& setup, uint32_t elapsedMs, SavedGameParts& parts)
{
    WriteU32(out, kSavedGameFormat);
    const std::string blockBytes = SerializeGameSetup(setup);
    out.write(blockBytes.data(), static_cast<std::streamsize>(blockBytes.size()));
    WriteU32(out, elapsedMs);
    // A stream error sticks, so one test covers the three writes above. The `!out` tests below
    // catch a part that reports success although its stream has failed.
    if (!out)
        return Fail("cannot write the header");
    if (!parts.WritePlayerTables(out) || !out)
        return Fail("cannot write the player tables");
    if (!parts.SaveScriptingState(out) || !out)
        return Fail("cannot write the script state");
    if (!parts.WriteTerrainState(out) || !out)
        return Fail("cannot write the terrain state");
    if (!parts.SaveThings(out) || !out)
        return Fail("cannot write the things");
    if (!parts.SaveInterface(out) || !out)
        return Fail("cannot write the interface state");
    return true;
}

// Nothing is rolled back on failure: the header may be partly filled and earlier parts already
// loaded when a later one gives false.
bool ReadSavedGame(std::istream& in, SavedGameHeader& header, SavedGameParts& parts,
                   const std::function<void(float)>& progress)
{
    uint32_t format = 0;
    if (!ReadU32(in, format))
        return Fail("file too short");
    if (format != kSavedGameFormat)
    {
        LogLine("Saved game: unknown format ", format);
        return false;
    }
    std::string blockBytes(kGameSetupSize, '\0');
    if (!in.read(blockBytes.data(), static_cast<std::streamsize>(blockBytes.size())))
        return Fail("file too short");
    std::string why;
    if (!DeserializeGameSetup(blockBytes, header.mSetup, &why))
    {
        LogLine("Saved game: ", why);
        return false;
    }
    if (!ReadU32(in, header.mElapsedMs))
        return Fail("file too short");
    // `progress` may be empty, and calling an empty std::function throws, hence the test before
    // each call.
    if (progress)
        progress(0.1f);
    // The tables are written through `parts` but read here straight into the header, so this
    // layout, the relations and then the raw set-up bytes of each player, must match what
    // WritePlayerTables puts out.
    for (SavedPlayerTable& player : header.mPlayers)
    {
        for (uint32_t& relation : player.mRelations)
        {
            if (!ReadU32(in, relation))
                return Fail("player tables cut short");
        }
        if (!in.read(reinterpret_cast<char*>(player.mSetup.data()), kPlayerSetupSize))
            return Fail("player tables cut short");
    }
    if (!parts.LoadScriptingState(in))
        return Fail("cannot read the script state");
    if (progress)
        progress(0.2f);
    if (!parts.ReadTerrainState(in))
        return Fail("cannot read the terrain state");
    if (progress)
        progress(0.3f);
    if (!parts.LoadThings(in))
        return Fail("cannot read the things");
    if (!parts.LoadInterface(in))
        return Fail("cannot read the interface state");
    return true;
}

namespace
{
// The parts after the player tables, each read by its own reader into objects of the check's own, over
// the scenario the save names read aside: false with what is wrong in `why`.
bool CheckSavedParts(std::istream& in, const GameSetup& setup, std::string& why)
{
    ScenarioScript* readScript = nullptr;
    int32_t worldSize = 0;
    const bool scenarioRead =
        ReadKstFileAside(setup.mScenario, setup.mbCampaign != 0, &readScript, worldSize);
    // Takes ownership before the result is tested, so a script handed back by a failed read is
    // freed too.
    const std::unique_ptr<ScenarioScript> script(readScript);
    if (!scenarioRead)
    {
        why = std::string("its scenario ") + setup.mScenario + " cannot be read";
        return false;
    }
    if (!script->Load(in))
    {
        why = "its script state cannot be read";
        return false;
    }
    if (!Terrain::ReadStateAside(in))
    {
        why = "its terrain state cannot be read";
        return false;
    }
    if (!World::ReadThingsAside(in))
    {
        why = "its things cannot be read";
        return false;
    }
    // A map kept only compressed does not tell its side: the grid is then left to the load.
    if (worldSize > 0 && !GameInterface::ReadAside(in, worldSize))
    {
        why = "its interface state cannot be read";
        return false;
    }
    // Bytes left over after the last part are not looked at.
    return true;
}
}  // namespace

// The lengths are tested in file order, so `why` names the first piece that is missing and each
// later substr starts within the bytes. `setup` is changed only on success.
bool CheckSavedGame(std::string_view bytes, GameSetup& setup, std::string& why)
{
    constexpr std::size_t kBlockAt = 4;
    // The last 4 is the elapsed time: with a set-up block of n bytes, the player tables start at n
    // + 8.
    constexpr std::size_t kPlayersAt = kBlockAt + kGameSetupSize + 4;
    constexpr std::size_t kPartsAt = kPlayersAt + kPlayerTablesSize;
    if (bytes.size() < kBlockAt)
    {
        why = "it has no format number";
        return false;
    }
    const uint32_t format = LoadU32(bytes, 0);
    if (format != kSavedGameFormat)
    {
        why = "it has format " + std::to_string(format);
        return false;
    }
    if (bytes.size() < kBlockAt + kGameSetupSize)
    {
        why = "it ends within the set-up block";
        return false;
    }
    GameSetup read;
    if (!DeserializeGameSetup(bytes.substr(kBlockAt, kGameSetupSize), read, &why))
        return false;
    if (bytes.size() < kPlayersAt)
    {
        why = "it ends before the game time";
        return false;
    }
    // Of the player tables only the length is checked, not the contents.
    if (bytes.size() < kPartsAt)
    {
        why = "it ends within the player tables";
        return false;
    }
    // A file ending right after the tables passes the test above and gives an empty stream here,
    // leaving the part readers to judge it.
    std::istringstream parts(std::string(bytes.substr(kPartsAt)), std::ios::binary);
    if (!CheckSavedParts(parts, read, why))
        return false;
    setup = read;
    return true;
}

bool CheckSavedGameFile(std::string_view dosPath, GameSetup& setup, std::string& why)
{
    const std::optional<std::string> bytes = platform::ReadWholeFile(dosPath, kMaxSavedGameSize);
    if (!bytes)
    {
        why = "it cannot be read as a file of at most " + std::to_string(kMaxSavedGameSize) + " bytes";
        return false;
    }
    return CheckSavedGame(*bytes, setup, why);
}

bool ReadSavedGameFile(std::string_view dosPath, SavedGameHeader& header, SavedGameParts& parts,
                       const std::function<void(float)>& progress)
{
    // The whole file is in memory before loading starts, so one that cannot be read leaves the
    // header and the parts untouched.
    const std::optional<std::string> bytes = platform::ReadWholeFile(dosPath, kMaxSavedGameSize);
    if (!bytes)
    {
        LogLine("Saved game: cannot read ", dosPath);
        return false;
    }
    std::istringstream in(*bytes);
    return ReadSavedGame(in, header, parts, progress);
}
