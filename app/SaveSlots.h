// The twenty save slots and their index file "QR.svs": which slots are used, their names and
// times, and saving the running game into one of them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/GameSetupBlock.h"
#include "app/SavedGame.h"
#include "core/String.h"

// What a save needs of the running game.
class SavedGameSource : public SavedGameParts
{
public:
    virtual const GameSetup& GetGameSetup() const = 0;
    virtual uint32_t GetElapsedMs() const = 0;
};

class SaveSlots
{
public:
    static constexpr int kRows = 10;
    static constexpr int kColumns = 2;
    static constexpr int kSlotCount = kRows * kColumns;
    static constexpr std::size_t kNameSize = 32;
    static constexpr std::size_t kRecordSize = 40;
    static constexpr uint32_t kIndexFormat = 2;
    static constexpr const char* kIndexFile = "QR.svs";
    static constexpr std::size_t kIndexSize = 4 + kSlotCount * kRecordSize;

    struct Record
    {
        bool mbUsed = false;
        char mName[kNameSize] = {};  // not terminated when 32 characters long
        uint32_t mTime = 0;          // seconds since 1970
    };

    // `savePath` is put in front of the saved-game file names; `source` is the running game
    // (null: nothing can be saved).
    SaveSlots(std::string savePath, SavedGameSource* source);

    // First removes what saves that never finished left behind. Then reads the index; a slot whose saved
    // game has gone is shown free, and a save stopped after its index was written is put in place. A
    // damaged index is left as it is until the next save, the slots then found from the saved games there
    // are.
    void Load();
    // Writes the saved game whole, then the index; the slot is marked used only when both were
    // written. False (with a log line) otherwise, the old save and index left as they were.
    bool SaveGame(int row, int column, const String& name);
    // False for a row or column out of range.
    bool GetSlotInfo(int row, int column, bool& used, std::string& name, uint32_t& time) const;

    bool IsLoaded() const { return mbLoaded; }
    std::string GetSaveFileName(int row, int column) const
    {
        return SavedGameFileName(mSavePath, row, column);
    }
    void SetSource(SavedGameSource* source) { mSource = source; }

    // Where a save waits, beside its file, until the index names it: the file's name, a dot and the
    // record's time and a hash of its name, a dot and the number of the process `writer` writing it.
    static std::string PendingSaveName(const std::string& fileName, const Record& record, int writer);

    // The 804-byte index of these records.
    static std::string SerializeIndex(const std::array<Record, kSlotCount>& slots);

private:
    static bool IsInRange(int row, int column);
    // A saved game of the slot left waiting by a save that stopped: put in place when the index
    // names it, else removed. One whose writer may still be at work is left to it.
    void FinishPendingSave(int index);
    // Removes the temporary files of the slots' saves (of a saved game or of one waiting for its index)
    // left by saves that never finished: their process has ended, or they are long abandoned.
    void RemoveAbandonedSaveFiles();
    // Every slot with a saved game, used, named after the game's scenario, at its file's time.
    void RebuildFromSaves(const std::string& why);

    std::string mSavePath;
    SavedGameSource* mSource;
    std::array<Record, kSlotCount> mSlots{};
    bool mbLoaded = false;
};
