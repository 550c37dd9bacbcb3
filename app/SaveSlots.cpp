#include "app/SaveSlots.h"

#include <cstring>
#include <ctime>
#include <sstream>

#include "core/ByteOrder.h"
#include "core/Debugger.h"
#include "platform/sys/FileSystem.h"

SaveSlots::SaveSlots(std::string savePath, SavedGameSource* source)
    : mSavePath(std::move(savePath)), mSource(source)
{
}

bool SaveSlots::IsInRange(int row, int column)
{
    return row >= 0 && row < kRows && column >= 0 && column < kColumns;
}

void SaveSlots::Load()
{
    mSlots = {};
    const std::optional<std::string> bytes = platform::ReadWholeFile(kIndexFile, 1 << 16);
    if (!bytes || bytes->size() < 4)
        return;
    const uint32_t format = LoadU32(*bytes, 0);
    if (format != kIndexFormat)
    {
        LogLine("Save slot index has format ", format, "; starting a new one");
        if (!platform::WriteFileAtomically(kIndexFile, ""))
            LogLine("Cannot write ", kIndexFile);
        return;
    }
    if (bytes->size() < kIndexSize)
    {
        LogLine("Save slot index is too short");
        return;
    }
    for (int index = 0; index < kSlotCount; ++index)
    {
        const std::size_t offset = 4 + index * kRecordSize;
        Record& slot = mSlots[index];
        slot.mbUsed = (*bytes)[offset] != 0;
        std::memcpy(slot.mName, bytes->data() + offset + 1, kNameSize);
        slot.mTime = LoadU32(*bytes, offset + 36);
        if (slot.mbUsed && !platform::FileExists(GetSaveFileName(index / kColumns, index % kColumns)))
            slot.mbUsed = false;
    }
    mbLoaded = true;
}

std::string SaveSlots::SerializeIndex(const std::array<Record, kSlotCount>& slots)
{
    std::string bytes(kIndexSize, '\0');
    StoreU32(bytes, 0, kIndexFormat);
    for (int index = 0; index < kSlotCount; ++index)
    {
        const std::size_t offset = 4 + index * kRecordSize;
        bytes[offset] = slots[index].mbUsed ? 1 : 0;
        std::memcpy(bytes.data() + offset + 1, slots[index].mName, kNameSize);
        StoreU32(bytes, offset + 36, slots[index].mTime);
    }
    return bytes;
}

bool SaveSlots::SaveGame(int row, int column, const String& name)
{
    if (!IsInRange(row, column))
    {
        LogLine("SaveGame: no slot at row ", row, ", column ", column);
        return false;
    }
    if (!mSource)
    {
        LogLine("SaveGame: no game to save");
        return false;
    }

    std::ostringstream file;
    if (!WriteSavedGame(file, mSource->GetGameSetup(), mSource->GetElapsedMs(), *mSource))
        return false;
    const std::string fileName = GetSaveFileName(row, column);
    if (!mSavePath.empty() && !platform::IsDirectory(mSavePath))
        platform::CreateDirectory(mSavePath);
    // The saved game waits beside the old one until the index naming it is written, so a failure
    // at any step leaves the old save and the old index.
    platform::StagedFile save;
    if (!save.Write(fileName, file.str()))
    {
        LogLine("SaveGame: cannot write ", fileName);
        return false;
    }

    std::array<Record, kSlotCount> slots = mSlots;
    Record& slot = slots[row * kColumns + column];
    slot.mbUsed = true;
    std::memset(slot.mName, 0, kNameSize);
    const char* text = name.CStr();
    std::memcpy(slot.mName, text, std::min<std::size_t>(std::strlen(text), kNameSize));
    slot.mTime = static_cast<uint32_t>(std::time(nullptr));
    if (!platform::WriteFileAtomically(kIndexFile, SerializeIndex(slots)))
    {
        LogLine("SaveGame: cannot write ", kIndexFile);
        return false;
    }
    if (!save.Commit())
    {
        LogLine("SaveGame: cannot write ", fileName);
        if (!platform::WriteFileAtomically(kIndexFile, SerializeIndex(mSlots)))
            LogLine("SaveGame: cannot restore ", kIndexFile);
        return false;
    }
    mSlots = slots;
    return true;
}

bool SaveSlots::GetSlotInfo(int row, int column, bool& used, std::string& name, uint32_t& time) const
{
    if (!IsInRange(row, column))
        return false;
    const Record& slot = mSlots[row * kColumns + column];
    used = slot.mbUsed;
    name.assign(slot.mName, strnlen(slot.mName, kNameSize));
    time = slot.mTime;
    return true;
}
