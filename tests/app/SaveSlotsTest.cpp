/*
 * Saves games into slots in a fresh temporary folder and checks that three things agree: the
 * slot's game file, the index QR.svs, and what GetSlotInfo reports. The current directory is moved
 * into that folder, so the relative names given to SaveSlots and the paths built from the folder
 * meet in one place. MarkerParts plays the running game on both sides, writing recognisable bytes
 * and checking them when they are read back. Damage is made by changing files after a save. A
 * second SaveSlots object then calls Load, because the first already knows its slots from its own
 * saves.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/SaveSlots.h"
#include "app/SavedGame.h"
#include "tests/support/Processes.h"
#include "tests/support/TempDir.h"

namespace
{
// A file that cannot be opened gives an empty string and no error; the check of waiting saves
// below uses this to see that a file has gone.
std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each subsystem part is a marker string; reading checks the marker and journals the progress.
class MarkerParts : public SavedGameSource
{
public:
    GameSetup mSetup;
    // Goes into the saved game's header; changing it between two saves makes their bytes differ.
    uint32_t mElapsed = 4321;
    // Name of the part whose write reports failure; while it matches no part, every write
    // succeeds.
    std::string mFailingPart;
    // Markers in the order in which the parts were read. The progress test adds its values to the
    // same list, so the order of both can be compared at once.
    std::vector<std::string> mJournal;

    const GameSetup& GetGameSetup() const override { return mSetup; }
    uint32_t GetElapsedMs() const override { return mElapsed; }

    // Byte i holds i % 251, so the right value at an offset can be worked out: bytes 4 to 7 are 4,
    // 5, 6, 7, and byte 251 is 0 again. The whole table is written even when this part is set to
    // fail; only the result tells.
    bool WritePlayerTables(std::ostream& out) override
    {
        for (std::size_t i = 0; i < kPlayerTablesSize; ++i)
            out.put(static_cast<char>(i % 251));
        return mFailingPart != "players";
    }
    bool SaveScriptingState(std::ostream& out) override { return Put(out, "script"); }
    bool WriteTerrainState(std::ostream& out) override { return Put(out, "terrain"); }
    bool SaveThings(std::ostream& out) override { return Put(out, "things"); }
    bool SaveInterface(std::ostream& out) override { return Put(out, "interface"); }

    bool LoadScriptingState(std::istream& in) override { return Take(in, "script"); }
    bool ReadTerrainState(std::istream& in) override { return Take(in, "terrain"); }
    bool LoadThings(std::istream& in) override { return Take(in, "things"); }
    bool LoadInterface(std::istream& in) override { return Take(in, "interface"); }

private:
    // The marker goes out before the result is given, so a failing part has already put its bytes
    // in the stream. A caller that ignored the result would end up with a file that looks
    // complete.
    bool Put(std::ostream& out, const std::string& marker)
    {
        out << '<' << marker << '>';
        return mFailingPart != marker;
    }
    // Reads exactly the marker's length, so the next part starts where this one ends. A stream
    // that is too short goes into its fail state and gives false, and the marker is journalled
    // even then.
    bool Take(std::istream& in, const std::string& marker)
    {
        std::string expected = "<" + marker + ">";
        std::string got(expected.size(), '\0');
        in.read(got.data(), static_cast<std::streamsize>(got.size()));
        mJournal.push_back(marker);
        return in && got == expected;
    }
};

class SaveSlotsTest : public testing::Test
{
protected:
    // mCurrent is built from mDir's path, so mDir must be declared before it; mCurrent is then
    // also destroyed first. The scenario set here comes back in the header and in slots found from
    // their saves.
    SaveSlotsTest() : mCurrent(mDir.Path()) { SetSetupText(mParts.mSetup.mScenario, "Hills.kst"); }

    testsupport::TempDir mDir;
    testsupport::ScopedCurrentDir mCurrent;
    MarkerParts mParts;
};

// The slot is row 3, column 1, and the file is Save13.sav because the column digit comes first. In
// the index the row leads: record 3 * 2 + 1 = 7, counted after the four bytes of the format
// number. A record opens with its used flag, and the name follows, ended by a zero byte.
TEST_F(SaveSlotsTest, SaveNamesTheFileColumnFirstAndMarksTheRecord)
{
    SaveSlots slots("Save\\", &mParts);
    ASSERT_TRUE(slots.SaveGame(3, 1, String("Before the storm")));
    EXPECT_TRUE(std::filesystem::exists(mDir.Path() / "Save" / "Save13.sav"));

    const std::string index = ReadFile(mDir.Path() / "QR.svs");
    ASSERT_EQ(index.size(), SaveSlots::kIndexSize);
    // The length is passed because the text holds zero bytes, which would otherwise end it early.
    // The number is stored low byte first, so this is format 2.
    EXPECT_EQ(index.substr(0, 4), std::string("\x02\0\0\0", 4));
    const std::size_t record7 = 4 + 7 * SaveSlots::kRecordSize;
    EXPECT_EQ(index[record7], 1);
    EXPECT_EQ(std::string(index.data() + record7 + 1), "Before the storm");

    bool used = false;
    std::string name;
    uint32_t time = 0;
    ASSERT_TRUE(slots.GetSlotInfo(3, 1, used, name, time));
    EXPECT_TRUE(used);
    EXPECT_EQ(name, "Before the storm");
    EXPECT_GT(time, 0u);
    // 3 % 2 is 1, so this asks for row 1, column 1, which was not saved. The slot is valid, so the
    // call succeeds and the flag alone says it is free.
    ASSERT_TRUE(slots.GetSlotInfo(1, 3 % 2, used, name, time));
    EXPECT_FALSE(used);
}

// A name of 40 characters is cut to its first 32, here a to z and 0 to 5, and must still read so
// when another object takes it from the index.
TEST_F(SaveSlotsTest, LongNameKeepsThirtyTwoCharactersThroughTheIndex)
{
    const std::string forty = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    SaveSlots slots("", &mParts);
    ASSERT_TRUE(slots.SaveGame(0, 0, String(forty.c_str())));
    // Fill the padding after the name so an unbounded read would run on.
    std::string index = ReadFile(mDir.Path() / "QR.svs");
    // Record 0 starts at 4 with its flag, so the name has offsets 1 to 32 of the record and 33 is
    // the byte after it. With no zero there, the reader must stop by count.
    index[4 + 33] = 'X';
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before it is loaded.
    std::ofstream(mDir.Path() / "QR.svs", std::ios::binary) << index;

    SaveSlots reloaded("", &mParts);
    reloaded.Load();
    bool used = false;
    std::string name;
    uint32_t time = 0;
    ASSERT_TRUE(reloaded.GetSlotInfo(0, 0, used, name, time));
    EXPECT_TRUE(used);
    EXPECT_EQ(name, forty.substr(0, 32));
}

// The index still names both slots after one file is removed. Load has to compare its used records
// with the saves, or the player would be offered a game that cannot be opened. Save14.sav is
// column 1, row 4.
TEST_F(SaveSlotsTest, LoadShowsSlotsFreeWhoseSaveHasGone)
{
    SaveSlots slots("", &mParts);
    ASSERT_TRUE(slots.SaveGame(2, 0, String("kept")));
    ASSERT_TRUE(slots.SaveGame(4, 1, String("lost")));
    std::filesystem::remove(mDir.Path() / "Save14.sav");

    SaveSlots reloaded("", &mParts);
    reloaded.Load();
    EXPECT_TRUE(reloaded.IsLoaded());
    bool used = false;
    std::string name;
    uint32_t time = 0;
    reloaded.GetSlotInfo(2, 0, used, name, time);
    EXPECT_TRUE(used);
    reloaded.GetSlotInfo(4, 1, used, name, time);
    EXPECT_FALSE(used);
}

// Without a usable index, Load looks at the save files themselves. A slot found this way shows its
// saved game's scenario without the extension, Hills for Hills.kst, in place of the name given at
// the save.
TEST_F(SaveSlotsTest, ADamagedIndexIsKeptAndTheSlotsAreFoundFromTheirSaves)
{
    SaveSlots saved("", &mParts);
    ASSERT_TRUE(saved.SaveGame(2, 1, String("kept")));
    ASSERT_TRUE(saved.SaveGame(7, 0, String("also kept")));
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    // Each entry fails differently: a format other than 2, fewer than four bytes, no bytes, and a
    // right number before a table that ends too soon. The filler bytes of 1 look like set used
    // flags, so records taken from such a table would show up as extra slots.
    const std::vector<Case> cases = {
        {"other format", std::string("\x03\0\0\0", 4) + std::string(800, 1)},
        {"no format number", "\x02"},
        {"empty", ""},
        {"short table", std::string("\x02\0\0\0", 4) + std::string(100, '\x01')},
    };
    for (const Case& c : cases)
    {
        std::ofstream(mDir.Path() / "QR.svs", std::ios::binary | std::ios::trunc) << c.bytes;
        SaveSlots slots("", &mParts);
        slots.Load();
        EXPECT_FALSE(slots.IsLoaded()) << c.what;
        // Untouched until the player saves.
        EXPECT_EQ(ReadFile(mDir.Path() / "QR.svs"), c.bytes) << c.what;
        for (int index = 0; index < SaveSlots::kSlotCount; ++index)
        {
            // Undoes row * kColumns + column: index 5 is row 2, column 1, and index 14 is row 7,
            // column 0, the two slots saved above.
            const int row = index / SaveSlots::kColumns, column = index % SaveSlots::kColumns;
            // Starting from true, a free slot passes only when the call writes false.
            bool used = true;
            std::string name;
            uint32_t time = 0;
            slots.GetSlotInfo(row, column, used, name, time);
            const bool found = (row == 2 && column == 1) || (row == 7 && column == 0);
            EXPECT_EQ(used, found) << c.what << " slot " << index;
            if (found)
            {
                EXPECT_EQ(name, "Hills") << c.what;  // the saved game's scenario
                EXPECT_GT(time, 0u) << c.what;
            }
        }
        // The next save writes a whole index that keeps the found slots.
        ASSERT_TRUE(slots.SaveGame(0, 0, String("new"))) << c.what;
        SaveSlots reloaded("", &mParts);
        reloaded.Load();
        EXPECT_TRUE(reloaded.IsLoaded()) << c.what;
        bool used = false;
        std::string name;
        uint32_t time = 0;
        reloaded.GetSlotInfo(7, 0, used, name, time);
        EXPECT_TRUE(used) << c.what;
        reloaded.GetSlotInfo(0, 0, used, name, time);
        EXPECT_EQ(name, "new") << c.what;
        // Left in place, Save00.sav would be found as a third slot in the next case.
        std::filesystem::remove(mDir.Path() / "Save00.sav");
    }
}

// A save's game waits beside the slot's old one, named after the save's record and its writer. Once the writer
// has ended the next load puts it in place when the index names it, or drops it; while the writer may still
// be at work (another copy saving now) it is left to the writer.
TEST_F(SaveSlotsTest, ASaveStoppedBetweenItsIndexAndItsGameIsFinishedOrDroppedOnceItsWriterHasEnded)
{
    // Each save's things part names the save, so the slot's game can be matched with the index's name.
    class NamedParts : public MarkerParts
    {
    public:
        std::string mLabel;
        // Writes the bare label without the brackets that Take expects, so these games are
        // compared as bytes and not read back.
        bool SaveThings(std::ostream& out) override
        {
            out << mLabel;
            return true;
        }
    };
    NamedParts parts;
    SaveSlots slots("Save\\", &parts);
    parts.mLabel = "first";
    ASSERT_TRUE(slots.SaveGame(4, 1, String("first")));
    const std::filesystem::path save = mDir.Path() / "Save" / "Save14.sav";
    const std::string firstGame = ReadFile(save);
    const std::string firstIndex = ReadFile(mDir.Path() / "QR.svs");

    // What a save of "second" leaves when it stops: its game waiting beside the first, and the index
    // naming it when the stop came after the index was written.
    std::ostringstream secondGame;
    parts.mLabel = "second";
    ASSERT_TRUE(WriteSavedGame(secondGame, parts.mSetup, 10, parts));
    SaveSlots::Record second;
    second.mbUsed = true;
    std::memcpy(second.mName, "second", 6);
    second.mTime = 2000000000;
    std::array<SaveSlots::Record, SaveSlots::kSlotCount> secondSlots{};
    // Row 4, column 1 is 4 * 2 + 1 = 9, the slot of Save14.sav.
    secondSlots[9] = second;

    struct Case
    {
        const char* what;
        std::string index;
        std::string nameAfter, gameAfter;
    };
    // The name after loading follows from the index alone. The game given here is expected only
    // once the writer has ended; with a running writer the slot keeps the first game in both
    // cases.
    const std::vector<Case> cases = {
        {"stopped after the index", SaveSlots::SerializeIndex(secondSlots), "second", secondGame.str()},
        {"stopped before the index", firstIndex, "first", firstGame},
    };
    const struct
    {
        const char* what;
        int pid;  // 0: a name of an older build, without its writer
        bool running;
    } writers[] = {
        {"its writer has ended", testsupport::EndedProcessId(), false},
        {"no writer named", 0, false},
        {"its writer runs (init)", 1, true},
        {"this process writes it", static_cast<int>(getpid()), true},
    };
    for (const auto& writer : writers)
    {
        // Drops the five characters of the folder prefix, so that the rest can be joined to the
        // folder with a forward slash.
        std::string pending = SaveSlots::PendingSaveName("Save\\Save14.sav", second, writer.pid).substr(5);
        // The writer's process id is the last dotted piece of the name, so cutting from the last
        // dot leaves the form without one.
        if (writer.pid == 0)
            pending.erase(pending.rfind('.'));
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + ", " + writer.what);
            // An earlier round may have put the second game in the slot, so the starting state is
            // written anew for each combination.
            std::ofstream(save, std::ios::binary | std::ios::trunc) << firstGame;
            mDir.Write("QR.svs", c.index);
            mDir.Write("Save/" + pending, secondGame.str());
            // A running process's temporary file is not the slot's to touch.
            mDir.Write("Save/Save14.sav.tmp1-0", "x");

            SaveSlots reloaded("Save\\", &parts);
            reloaded.Load();
            bool used = false;
            std::string name;
            uint32_t time = 0;
            reloaded.GetSlotInfo(4, 1, used, name, time);
            EXPECT_TRUE(used);
            EXPECT_EQ(name, c.nameAfter);
            EXPECT_EQ(ReadFile(save), writer.running ? firstGame : c.gameAfter);
            // An empty result means that the waiting file has gone.
            EXPECT_EQ(ReadFile(mDir.Path() / "Save" / pending), writer.running ? secondGame.str() : "");
            EXPECT_TRUE(std::filesystem::exists(mDir.Path() / "Save" / "Save14.sav.tmp1-0"));
            // Clears what a running writer keeps, as the next writer's file has another name and
            // would not replace it. Removing a file that is already gone is no error.
            std::filesystem::remove(mDir.Path() / "Save" / pending);
        }
    }
}

// A save cut off while its game was being written leaves the temporary file of the saved game waiting
// for its index, under a name that changes with every save. The next start removes those whose process
// has ended and those long abandoned, whatever the index holds; a temporary that a running process may
// still be writing, and every file not of a slot's save, stay.
TEST_F(SaveSlotsTest, AStartRemovesTheTemporaryFilesOfSavesThatNeverFinished)
{
    // The id of a process that has already ended, so temporary files named after it count as left
    // behind.
    const int child = testsupport::EndedProcessId();
    ASSERT_GT(child, 0);
    const std::string dead = std::to_string(child);
    const auto now = std::filesystem::file_time_type::clock::now();
    struct Case
    {
        std::string name;
        std::filesystem::file_time_type written;
        bool removed;
    };
    // A removable name is a slot's file, optionally the record's piece and a writer, then .tmp
    // with a process id, a dash and a number. Letter case does not matter. The last group breaks
    // this form, for instance by lacking the dash and number, by a middle piece that is no
    // record's, or by column 9 in Save99.sav.
    const std::vector<Case> cases = {
        {"Save10.sav.1700000000-0badcafe.tmp" + dead + "-3", now, true},
        {"save07.SAV.1700000123-00c0ffee.tmp" + dead + "-0", now, true},
        {"Save13.sav.tmp" + dead + "-12", now, true},
        {"Save16.sav.1700000000-0badcafe.4242.tmp" + dead + "-1", now, true},
        // Running processes: init, and this one (a thread of it may be saving); old, then new.
        {"Save11.sav.1700000000-0badcafe.tmp1-4", now - std::chrono::hours(2), true},
        {"Save11.sav.1700000000-0badcafe.tmp1-5", now, false},
        {"Save12.sav.tmp" + std::to_string(getpid()) + "-0", now, false},
        // Not a temporary of a slot's save.
        {"Save10.sav.bak", now, false},
        {"Save10.sav.1700000000-0badcafe.tmp" + dead, now, false},
        {"Save10.sav.notasave.tmp" + dead + "-1", now, false},
        {"Save99.sav.tmp" + dead + "-1", now, false},
        {"Notes.txt.tmp" + dead + "-1", now, false},
        {"QR.svs.tmp" + dead + "-1", now, false},
    };
    // A folder whose name fits the removable form. It must stay, because the cleanup is for files.
    std::filesystem::create_directories(mDir.Path() / "Save" / ("Save15.sav.tmp" + dead + "-1"));
    // The cleanup has to happen on both paths of Load, with no index and with a valid one.
    for (const bool withIndex : {false, true})
    {
        for (const Case& c : cases)
        {
            mDir.Write("Save/" + c.name, "part of a save");
            // Writing sets the time to now, so the wanted age is put on afterwards. Age alone
            // decides for process 1: its file of two hours ago goes and its new one stays.
            std::filesystem::last_write_time(mDir.Path() / "Save" / c.name, c.written);
        }
        if (withIndex)
            mDir.Write("QR.svs", SaveSlots::SerializeIndex({}));
        SaveSlots slots("Save\\", &mParts);
        slots.Load();
        for (const Case& c : cases)
            EXPECT_EQ(std::filesystem::exists(mDir.Path() / "Save" / c.name), !c.removed)
                << c.name << (withIndex ? " with an index" : " without an index");
        EXPECT_TRUE(std::filesystem::is_directory(mDir.Path() / "Save" / ("Save15.sav.tmp" + dead + "-1")));
    }
}

// With neither an index nor saves there is nothing to find, and even the last valid slot, row 9
// and column 1, is free.
TEST_F(SaveSlotsTest, MissingIndexLeavesEverySlotFree)
{
    SaveSlots slots("", &mParts);
    slots.Load();
    EXPECT_FALSE(slots.IsLoaded());
    bool used = true;
    std::string name;
    uint32_t time = 0;
    ASSERT_TRUE(slots.GetSlotInfo(9, 1, used, name, time));
    EXPECT_FALSE(used);
    EXPECT_FALSE(slots.GetSlotInfo(10, 0, used, name, time));
    // Row and column must be checked separately: 0 * 2 + 2 = 2 would pass as an index, that of row
    // 1, column 0.
    EXPECT_FALSE(slots.GetSlotInfo(0, 2, used, name, time));
    EXPECT_FALSE(slots.GetSlotInfo(-1, 0, used, name, time));
}

// Each part fails in turn, once for a slot that holds a game and once for a free one. SaveGame
// must give up with the old file and the index unchanged, so new bytes cannot go straight into
// Save05.sav.
TEST_F(SaveSlotsTest, FailedSaveKeepsThePreviousSaveAndTheSlot)
{
    SaveSlots slots("", &mParts);
    ASSERT_TRUE(slots.SaveGame(5, 0, String("first")));
    const std::string previous = ReadFile(mDir.Path() / "Save05.sav");
    const std::string previousIndex = ReadFile(mDir.Path() / "QR.svs");

    for (const char* part : {"players", "script", "terrain", "things", "interface"})
    {
        mParts.mFailingPart = part;
        EXPECT_FALSE(slots.SaveGame(5, 0, String("second"))) << part;
        EXPECT_FALSE(slots.SaveGame(6, 0, String("second"))) << part;
        EXPECT_EQ(ReadFile(mDir.Path() / "Save05.sav"), previous) << part;
        EXPECT_FALSE(std::filesystem::exists(mDir.Path() / "Save06.sav")) << part;
        EXPECT_EQ(ReadFile(mDir.Path() / "QR.svs"), previousIndex) << part;
        bool used = false;
        std::string name;
        uint32_t time = 0;
        // This asks the object whose save failed, not a reloaded one, so its slots in memory must
        // be unchanged too.
        slots.GetSlotInfo(5, 0, used, name, time);
        EXPECT_EQ(name, "first") << part;
        slots.GetSlotInfo(6, 0, used, name, time);
        EXPECT_FALSE(used) << part;
    }
}

// Here the game can be written and only the index fails, so the slot's old file must not be
// replaced before the index is. Otherwise the slot would hold the second game under the first
// one's name.
TEST_F(SaveSlotsTest, AnIndexThatCannotBeWrittenKeepsThePreviousSave)
{
    testsupport::LogCapture log;
    SaveSlots slots("", &mParts);
    ASSERT_TRUE(slots.SaveGame(5, 0, String("first")));
    const std::string previous = ReadFile(mDir.Path() / "Save05.sav");
    // A folder in the index file's place: the index cannot be replaced.
    std::filesystem::remove(mDir.Path() / "QR.svs");
    std::filesystem::create_directory(mDir.Path() / "QR.svs");
    mParts.mElapsed = 999;  // the second save's bytes differ from the first's

    EXPECT_FALSE(slots.SaveGame(5, 0, String("second")));
    EXPECT_TRUE(log.Contains("cannot write QR.svs"));
    EXPECT_EQ(ReadFile(mDir.Path() / "Save05.sav"), previous);
    EXPECT_TRUE(std::filesystem::is_directory(mDir.Path() / "QR.svs"));
    bool used = false;
    std::string name;
    uint32_t time = 0;
    slots.GetSlotInfo(5, 0, used, name, time);
    EXPECT_EQ(name, "first");
    // Nothing of the failed save is left beside the files.
    for (const auto& entry : std::filesystem::directory_iterator(mDir.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// The failure comes before any game is saved, so no index may appear either; one that marked the
// slot used would point to a missing game.
TEST_F(SaveSlotsTest, SaveThatCannotBeWrittenIsReportedAndLeavesTheSlotFree)
{
    testsupport::LogCapture log;
    // A file where the save folder should be: nothing can be written below it.
    mDir.Write("Blocked", "not a folder");
    SaveSlots slots("Blocked\\", &mParts);
    EXPECT_FALSE(slots.SaveGame(0, 0, String("x")));
    EXPECT_TRUE(log.Contains("cannot write"));
    bool used = true;
    std::string name;
    uint32_t time = 0;
    slots.GetSlotInfo(0, 0, used, name, time);
    EXPECT_FALSE(used);
    EXPECT_FALSE(std::filesystem::exists(mDir.Path() / "QR.svs"));

    // With no game to save from, SaveGame returns false and does not use the null pointer.
    SaveSlots noGame("", nullptr);
    EXPECT_FALSE(noGame.SaveGame(0, 0, String("x")));
}

// A second MarkerParts does the reading, so nothing it reports comes from the object that wrote. A
// progress value is journalled before the part it announces, and the interface part has none of
// its own.
TEST_F(SaveSlotsTest, SavedGameReadsBackPartByPartWithProgress)
{
    mParts.mSetup.mArmies = 3;
    mParts.mSetup.mbResume = 1;
    SaveSlots slots("", &mParts);
    ASSERT_TRUE(slots.SaveGame(1, 1, String("round trip")));

    MarkerParts reader;
    SavedGameHeader header;
    std::vector<std::string>& journal = reader.mJournal;
    // to_string gives six decimals, such as 0.100000, and three characters keep the first: 0.1.
    // Small float errors thus stay out of the comparison.
    auto progress = [&journal](float value) { journal.push_back(std::to_string(value).substr(0, 3)); };
    ASSERT_TRUE(ReadSavedGameFile("Save11.sav", header, reader, progress));
    EXPECT_EQ(journal,
              (std::vector<std::string>{"0.1", "script", "0.2", "terrain", "0.3", "things", "interface"}));
    EXPECT_EQ(header.mElapsedMs, 4321u);
    EXPECT_EQ(header.mSetup.mArmies, 3);
    EXPECT_STREQ(header.mSetup.mScenario, "Hills.kst");
    // Bytes 4 to 7 of the tables, read low byte first, make 0x07060504. The next check takes the
    // last byte of the tables, so both ends must be in place.
    EXPECT_EQ(header.mPlayers[0].mRelations[1], 0x07060504u);
    EXPECT_EQ(header.mPlayers[7].mSetup[kPlayerSetupSize - 1],
              static_cast<uint8_t>((kPlayerTablesSize - 1) % 251));
}

// The cuts go from an empty file through the header and the player tables to the parts. The
// interface marker, read last, is 11 characters long, so cutting 12 also takes the closing bracket
// of the things marker, and cutting 1 spoils the last marker alone.
TEST_F(SaveSlotsTest, ShortOrForeignSavedGamesAreRejectedWithALogLine)
{
    SaveSlots slots("", &mParts);
    ASSERT_TRUE(slots.SaveGame(0, 1, String("whole")));
    const std::string whole = ReadFile(mDir.Path() / "Save10.sav");

    std::vector<std::string> bad;
    for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{100}, std::size_t{4 + 632 + 2},
                            std::size_t{4 + 632 + 4 + 1000}, whole.size() - 12, whole.size() - 1})
        bad.push_back(whole.substr(0, cut));
    std::string foreign = whole;
    // The low byte of the format number; 2 is the index's format, not one for saved games.
    foreign[0] = 2;
    bad.push_back(foreign);

    for (const std::string& bytes : bad)
    {
        // Made anew for each input, so a line logged for an earlier one cannot satisfy the check.
        testsupport::LogCapture log;
        MarkerParts reader;
        SavedGameHeader header;
        std::istringstream in(bytes);
        EXPECT_FALSE(ReadSavedGame(in, header, reader, nullptr)) << bytes.size();
        EXPECT_TRUE(log.Contains("Saved game: ")) << bytes.size();
    }
    MarkerParts reader;
    SavedGameHeader header;
    EXPECT_FALSE(ReadSavedGameFile("Save99.sav", header, reader, nullptr));
}

// Bytes after the table do not make an index unusable, unlike a table that is too short. The name
// shows which path was taken: the record says kept, while a slot found from its save would say
// Hills.
TEST_F(SaveSlotsTest, AnIndexWithBytesAfterItsTableKeepsItsRecords)
{
    SaveSlots saved("", &mParts);
    ASSERT_TRUE(saved.SaveGame(2, 1, String("kept")));
    // Past the size of any index.
    std::ofstream(mDir.Path() / "QR.svs", std::ios::binary | std::ios::app) << std::string(70000, '\x7F');

    // Starts after the save, so it holds what loading logs.
    testsupport::LogCapture log;
    SaveSlots slots("", &mParts);
    slots.Load();
    EXPECT_TRUE(slots.IsLoaded());
    EXPECT_FALSE(log.Contains("Save slot index")) << "not rebuilt from the saves";
    bool used = false;
    std::string name;
    uint32_t time = 0;
    ASSERT_TRUE(slots.GetSlotInfo(2, 1, used, name, time));
    EXPECT_TRUE(used);
    EXPECT_EQ(name, "kept") << "the record's name, not the scenario's";
}

// CheckSavedGame names the first thing that stops it, in file order: the format number, the set-up
// block's length and content, the game time, the player tables, then the scenario. Each case is
// sound up to its own point, so its reason also shows that the earlier checks passed.
TEST_F(SaveSlotsTest, TheCheckBeforeLoadingRefusesWhatItCanTellAndSaysWhy)
{
    SaveSlots slots("", &mParts);
    ASSERT_TRUE(slots.SaveGame(0, 1, String("whole")));
    const std::string whole = ReadFile(mDir.Path() / "Save10.sav");
    // Where the player tables start: after the format number, the set-up block and the game time.
    // One byte less leaves the time incomplete.
    constexpr std::size_t kPlayersAt = 4 + kGameSetupSize + 4;
    std::string damagedBlock = whole;
    damagedBlock[4 + 336] = 9;  // the game type
    std::string foreign = whole;
    foreign[0] = 2;
    const struct
    {
        const char* what;
        std::string bytes;
        const char* why;
    } cases[] = {
        // The parts after the player tables are read against the scenario named: here there is none.
        {"whole", whole, "its scenario Hills.kst cannot be read"},
        {"empty", "", "it has no format number"},
        {"another format", foreign, "it has format 2"},
        {"cut within the set-up block", whole.substr(0, 100), "it ends within the set-up block"},
        {"a damaged set-up block", damagedBlock, "the set-up block is damaged (the game type 9)"},
        {"cut before the game time", whole.substr(0, kPlayersAt - 1), "it ends before the game time"},
        {"cut within the player tables", whole.substr(0, kPlayersAt + 1000),
         "it ends within the player tables"},
        {"nothing after the player tables", whole.substr(0, kPlayersAt + kPlayerTablesSize),
         "its scenario Hills.kst cannot be read"},
    };
    for (const auto& c : cases)
    {
        GameSetup setup;
        // Differs from the saves' Hills.kst, so a set-up filled in before the checks were done
        // would be noticed.
        SetSetupText(setup.mScenario, "kept");
        std::string why;
        EXPECT_FALSE(CheckSavedGame(c.bytes, setup, why)) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
        EXPECT_STREQ(setup.mScenario, "kept") << c.what << ": a refused save leaves the set-up as it was";
    }
    GameSetup setup;
    std::string why;
    EXPECT_FALSE(CheckSavedGameFile("Save99.sav", setup, why));
    EXPECT_NE(why, "");
}
}  // namespace
