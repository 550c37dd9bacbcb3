// The check a saved game passes before the game in play is let go for it, held against the load itself:
// damaged copies of a save of the skirmish, written mid-battle by the game's own writer, are checked
// and then read as resuming reads them. The check lets through exactly the saves the load reads, and
// leaves the game in play as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/GameSetupBlock.h"
#include "app/SaveSlots.h"
#include "app/SavedGame.h"
#include "core/ByteOrder.h"
#include "core/LoadingProgress.h"
#include "platform/sys/FileSystem.h"
#include "server/RealServer.h"
#include "server/ScenarioScript.h"
#include "server/ServerFacade.h"
#include "sound/SoundManager.h"
#include "tests/game/GameInFolder.h"
#include "tests/game/ProgramRun.h"
#include "tests/support/TempDir.h"
#include "world/Spectre.h"

namespace
{
constexpr std::size_t kPartsAt = 4 + kGameSetupSize + 4 + kPlayerTablesSize;
constexpr const char* kSaveFile = ".\\Save\\Save10.sav";

// Where the parts of a save begin, and its end.
struct PartOffsets
{
    std::size_t script = 0;
    std::size_t terrain = 0;
    std::size_t things = 0;
    std::size_t interface = 0;
    std::size_t end = 0;
};

void PutU32(std::string& bytes, std::size_t at, uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The save with its scenario renamed.
std::string Renamed(std::string bytes, const char* scenario)
{
    GameSetup block;
    EXPECT_TRUE(DeserializeGameSetup(std::string_view(bytes).substr(4, kGameSetupSize), block));
    SetSetupText(block.mScenario, scenario);
    bytes.replace(4, kGameSetupSize, SerializeGameSetup(block));
    return bytes;
}

// What the load page makes of a save, and what resuming would have read of it.
struct Outcome
{
    bool checked = false;
    std::string why;
    bool loaded = false;
};

class SavedGameCheck : public gametest::GameInFolder
{
protected:
    // The skirmish played `frames` tenths of a second of game time and saved into slot (0, 1).
    void PlayAndSave(int frames)
    {
        Game& game = TheGame();
        SetSetupText(game.mSetup.mScenario, "hollowmere.kst");
        game.StartGame();
        ASSERT_TRUE(game.IsGameLoaded()) << game.mErrorText.CStr();
        game.BeginPlay();
        for (int frame = 0; frame < frames; ++frame)
            UpdateServer(0.1f);
        game.mSaveSlots->SetSource(&game.GetRunningGameParts());
        ASSERT_TRUE(game.mSaveSlots->SaveGame(0, 1, String("battle")));
        ASSERT_EQ(game.mSaveSlots->GetSaveFileName(0, 1), kSaveFile);
        const std::optional<std::string> saved = platform::ReadWholeFile(kSaveFile, kMaxSavedGameSize);
        ASSERT_TRUE(saved);
        mSave = *saved;
        FindParts();
    }

    // The parts as the running game writes them now (nothing has run since the save): their lengths.
    void FindParts()
    {
        SavedGameSource& parts = TheGame().GetRunningGameParts();
        std::ostringstream script, terrain, things, interface;
        ASSERT_TRUE(parts.SaveScriptingState(script) && parts.WriteTerrainState(terrain) &&
                    parts.SaveThings(things) && parts.SaveInterface(interface));
        mParts.script = kPartsAt;
        mParts.terrain = mParts.script + script.str().size();
        mParts.things = mParts.terrain + terrain.str().size();
        mParts.interface = mParts.things + things.str().size();
        mParts.end = mParts.interface + interface.str().size();
        ASSERT_EQ(mParts.end, mSave.size());
        ASSERT_EQ(mSave.substr(kPartsAt), script.str() + terrain.str() + things.str() + interface.str());
    }

    // Where record i of the things' section begins (its length word).
    std::size_t ThingRecord(int index) const
    {
        std::size_t at = mParts.things + 8;
        for (int i = 0; i < index; ++i)
            at += 4 + LoadU32(mSave, at);
        return at;
    }

    // The map grid's width word and its first cell; the message list's count.
    std::size_t GridWidth() const { return mParts.interface + 4 + 4 * LoadU32(mSave, mParts.interface); }
    std::size_t FirstCell() const { return GridWidth() + 8; }
    std::size_t MessageCount() const
    {
        return FirstCell() +
               static_cast<std::size_t>(LoadU32(mSave, GridWidth())) * LoadU32(mSave, GridWidth() + 4);
    }

    // The check the load page runs, then the read resuming runs once past it, over the scenario the
    // save's set-up block names (as the page hands the block over). The game in play is let go for the read.
    Outcome CheckThenLoad(const std::string& bytes)
    {
        mDir.Write("save/Save10.sav", bytes);
        Outcome outcome;
        GameSetup setup;
        ResetGameSetup(setup);
        outcome.checked = CheckSavedGameFile(kSaveFile, setup, outcome.why);

        GameSetup block;
        if (!DeserializeGameSetup(std::string_view(bytes).substr(4, kGameSetupSize), block))
            return outcome;
        Game& game = TheGame();
        game.mSetup = block;
        game.mSetup.mbResume = 1;
        SetSetupText(game.mSetup.mSaveFile, kSaveFile);
        game.EndGame();
        if (!game.CreateGameObjects())
            return outcome;
        std::unique_ptr<ScenarioScript> script;
        SavedGameHeader header;
        outcome.loaded = game.ReadGameFiles(true, script, header) == nullptr;
        game.EndGame();
        game.mScript = nullptr;
        return outcome;
    }

    std::string mSave;
    PartOffsets mParts;
};

// A damage to a save: its bytes changed, and whether the load still reads it (the check must agree).
struct Damage
{
    const char* what;
    std::function<void(std::string&)> change;
    bool read;
};

TEST_F(SavedGameCheck, PassesExactlyTheDamagedSavesTheLoadReads)
{
    PlayAndSave(250);
    ASSERT_FALSE(HasFatalFailure());
    const PartOffsets p = mParts;
    const std::size_t first = ThingRecord(0);
    const std::size_t largest = [&]
    {
        std::size_t best = first;
        const uint32_t count = LoadU32(mSave, p.things + 4);
        for (uint32_t i = 0; i < count; ++i)
            if (LoadU32(mSave, ThingRecord(static_cast<int>(i))) > LoadU32(mSave, best))
                best = ThingRecord(static_cast<int>(i));
        return best;
    }();
    const std::size_t gridWidth = GridWidth();
    const std::size_t firstCell = FirstCell();
    const std::size_t messages = MessageCount();
    // The objectives close the script's state: their count, then each id, length and text.
    const std::size_t objectives = [&]
    {
        uint8_t changed = 0;
        std::size_t bytes = 4;
        for (const auto& [id, text] : GetDecidingServer()->GetScript()->GetObjectives(changed))
            bytes += 8 + text.size();
        return p.terrain - bytes;
    }();
    const std::size_t timers =
        objectives - 12 - 12 * GetDecidingServer()->GetScript()->GetTimers().size() - 4;
    auto cut = [](std::size_t at) { return [at](std::string& bytes) { bytes.resize(at); }; };
    auto word = [](std::size_t at, uint32_t value)
    { return [at, value](std::string& bytes) { PutU32(bytes, at, value); }; };
    auto flip = [](std::size_t at)
    { return [at](std::string& bytes) { bytes[at] = static_cast<char>(bytes[at] ^ 0x5A); }; };
    const std::vector<Damage> damages = {
        {"none", [](std::string&) {}, true},
        {"a scenario that is not there", [](std::string& b) { b = Renamed(b, "hollowmerx.kst"); }, false},
        {"another scenario that is there", [](std::string& b) { b = Renamed(b, "kestrune.kst"); }, false},
        {"the game time", flip(4 + kGameSetupSize + 1), true},
        {"a player's relations", flip(4 + kGameSetupSize + 4 + 9), true},
        {"cut in the script state", cut(p.script + 2), false},
        {"a timer count beyond the file", word(timers, 0x7FFFFFFF), false},
        {"the script's time", flip(objectives - 2), true},
        {"an objective's text longer than the file", word(objectives + 8, 0x7FFFFFFF), false},
        {"cut in the terrain state", cut(p.terrain + 5), false},
        {"a time of day that is no number", word(p.terrain, 0x7FC00000), false},
        {"a sky offset", flip(p.terrain + 5), true},
        {"cut in the things' head", cut(p.things + 6), false},
        {"the world counter", flip(p.things + 1), true},
        {"more things than there are", word(p.things + 4, 0x01000000), false},
        {"a record longer than a record may be", word(first, 4097), false},
        {"a record of negative length", word(first, 0xFFFFFFFF), false},
        {"a record running past the file", word(largest, 4000), false},
        {"a template name no template has", [&](std::string& b) { b[first + 8] = '~'; }, true},
        {"a thing's state", flip(largest + 4 + LoadU32(mSave, largest) / 2), true},
        {"cut in a record", cut(largest + 40), false},
        {"cut before the interface", cut(p.interface), false},
        {"more known things than the file holds", word(p.interface, 0x00100000), false},
        {"a grid of another width", word(gridWidth, LoadU32(mSave, gridWidth) + 1), false},
        {"cut in the grid's cells", cut(firstCell + 3), false},
        {"a cell", flip(firstCell), true},
        {"more messages than the file holds", word(messages, 0x00100000), false},
        {"cut in the messages", cut(messages + 2), false},
        {"bytes after the end", [](std::string& b) { b += "trailing"; }, true},
    };
    for (const Damage& damage : damages)
    {
        SCOPED_TRACE(damage.what);
        std::string bytes = mSave;
        damage.change(bytes);
        testsupport::LogCapture log;
        const Outcome outcome = CheckThenLoad(bytes);
        EXPECT_EQ(outcome.loaded, damage.read) << log.Text();
        EXPECT_EQ(outcome.checked, outcome.loaded) << outcome.why << "\n" << log.Text();
    }
}

// Bytes across the parts after the player tables damaged one at a time, and the save cut there: the check
// and the load agree on each. The test command tries a few dozen places spread over the save; the long
// form (QUORRIN_LONG_RUNS=1) some thousands.
TEST_F(SavedGameCheck, AgreesWithTheLoadOnBytesDamagedOneByOne)
{
    PlayAndSave(250);
    ASSERT_FALSE(HasFatalFailure());
    const std::size_t places = gametest::IsLongForm() ? 3000 : 20;
    const std::size_t stride = std::max<std::size_t>(1, (mSave.size() - kPartsAt) / places);
    for (std::size_t at = kPartsAt + stride / 2; at < mSave.size(); at += stride)
    {
        std::string flipped = mSave;
        flipped[at] = static_cast<char>(flipped[at] ^ 0xFF);
        const Outcome damaged = CheckThenLoad(flipped);
        EXPECT_EQ(damaged.checked, damaged.loaded) << "byte " << at << " flipped: " << damaged.why;
        const Outcome cut = CheckThenLoad(mSave.substr(0, at));
        EXPECT_FALSE(cut.loaded) << "cut at " << at;
        EXPECT_FALSE(cut.checked) << "cut at " << at;
    }
}

// What the check could change of the game in play: its own saved parts, the things in play (local
// effects too), the quake list and the sound cues' use.
std::string GameInPlay()
{
    Game& game = TheGame();
    std::ostringstream state;
    EXPECT_TRUE(WriteSavedGame(state, game.mSetup, game.GetElapsedMs(), game.GetRunningGameParts()));
    state << "|" << game.mWorld->GetThingTable().GetCount() << "|" << game.mWorld->StateDigest() << "|";
    for (int32_t id : GetAvoidedThings())
        state << id << ",";
    for (SoundCueId id = 1; const SoundCue* cue = game.mSoundManager->GetCue(id); ++id)
        state << "|" << cue->fileName << ":" << cue->refCount << ":" << (cue->sound != nullptr);
    return state.str();
}

int gProgressReports = 0;

void CountProgress(int, float)
{
    ++gProgressReports;
}

TEST_F(SavedGameCheck, LeavesTheGameInPlayAsItWas)
{
    // With sound, so that the game's things hold cues the scenario's templates name too.
    TheGame().mFlags &= ~kFlagNoSound;
    PlayAndSave(250);
    ASSERT_FALSE(HasFatalFailure());
    Game& game = TheGame();
    ASSERT_NE(game.mSoundManager, nullptr);
    // The quake list holds the ids the scenario gives its templates, as things in play may have them.
    for (int32_t i = 0; const GameThing* prototype = game.mWorld->GetPrototype(i); ++i)
        AddAvoidedThing(prototype->GetId());
    const std::string before = GameInPlay();
    InstallLoadingProgress(CountProgress, nullptr);
    gProgressReports = 0;

    std::string cutThings = mSave;
    cutThings.resize(mParts.interface - 1);
    for (const std::string& bytes : {mSave, Renamed(mSave, "kestrune.kst"), cutThings})
    {
        GameSetup setup;
        std::string why;
        CheckSavedGame(bytes, setup, why);
        EXPECT_EQ(GameInPlay(), before) << why;
    }
    EXPECT_EQ(gProgressReports, 0) << "the loading screen shows the load, not the check";
    InstallLoadingProgress(nullptr, nullptr);
    EXPECT_TRUE(game.IsGameLoaded());
    game.EndGame();
    ClearAvoidedThings();
}
}  // namespace
