#include "app/SaveSlots.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <sstream>

#include "core/ByteOrder.h"
#include "core/Debugger.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/Process.h"

SaveSlots::SaveSlots(std::string savePath, SavedGameSource* source)
    : mSavePath(std::move(savePath)), mSource(source)
{
}

bool SaveSlots::IsInRange(int row, int column)
{
    return row >= 0 && row < kRows && column >= 0 && column < kColumns;
}

namespace
{
// A saved game waits to be put in place as "<save>.<time>-<hash of the name>.<process>": its slot
// record's time and name, which the index names once the save is committed, and the number of the
// process writing it. The record's part:
std::string RecordSuffix(const SaveSlots::Record& record)
{
    uint32_t hash = 2166136261u;
    for (const char c : record.mName)
        hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    char text[32];
    std::snprintf(text, sizeof(text), "%u-%08x", record.mTime, hash);
    return text;
}

struct PendingSuffix
{
    std::string_view record;  // "<time>-<hash>"
    int writer = 0;           // 0 when the name carries none (a save of an older build)
};

std::optional<PendingSuffix> ParsePendingSuffix(std::string_view suffix)
{
    const std::size_t dot = suffix.find('.');
    PendingSuffix parts{suffix.substr(0, dot)};
    const std::size_t dash = parts.record.find('-');
    if (dash == 0 || dash == std::string_view::npos || parts.record.size() - dash - 1 != 8)
        return std::nullopt;
    for (std::size_t i = 0; i < parts.record.size(); ++i)
        if (i != dash && !std::isxdigit(static_cast<unsigned char>(parts.record[i])))
            return std::nullopt;
    if (dot == std::string_view::npos)
        return parts;
    const std::string_view writer = suffix.substr(dot + 1);
    const auto [end, error] = std::from_chars(writer.data(), writer.data() + writer.size(), parts.writer);
    if (error != std::errc() || end != writer.data() + writer.size() || writer.size() > 9 || parts.writer <= 0)
        return std::nullopt;
    return parts;
}

std::string FolderOf(const std::string& dosPath)
{
    const std::size_t cut = dosPath.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : dosPath.substr(0, cut + 1);
}
}  // namespace

void SaveSlots::Load()
{
    mSlots = {};
    RemoveAbandonedSaveFiles();
    // Only the table is read: whatever follows it is no part of the index.
    const std::optional<std::string> bytes = platform::ReadFileStart(kIndexFile, kIndexSize);
    if (!bytes || bytes->size() < 4)
    {
        if (bytes || platform::FileExists(kIndexFile))
            RebuildFromSaves("has no format number");
        return;
    }
    const uint32_t format = LoadU32(*bytes, 0);
    if (format != kIndexFormat)
    {
        RebuildFromSaves("has format " + std::to_string(format));
        return;
    }
    if (bytes->size() < kIndexSize)
    {
        RebuildFromSaves("is too short");
        return;
    }
    for (int index = 0; index < kSlotCount; ++index)
    {
        const std::size_t offset = 4 + index * kRecordSize;
        Record& slot = mSlots[index];
        slot.mbUsed = (*bytes)[offset] != 0;
        std::memcpy(slot.mName, bytes->data() + offset + 1, kNameSize);
        slot.mTime = LoadU32(*bytes, offset + 36);
        FinishPendingSave(index);
        if (slot.mbUsed && !platform::FileExists(GetSaveFileName(index / kColumns, index % kColumns)))
            slot.mbUsed = false;
    }
    mbLoaded = true;
}

void SaveSlots::FinishPendingSave(int index)
{
    const std::string fileName = GetSaveFileName(index / kColumns, index % kColumns);
    const std::string folder = FolderOf(fileName);
    const std::string base = fileName.substr(folder.size()) + ".";
    const std::string wanted = RecordSuffix(mSlots[index]);
    for (const std::string& found : platform::ListDirectory(fileName + ".*"))
    {
        const std::optional<PendingSuffix> suffix =
            ParsePendingSuffix(std::string_view(found).substr(std::min(base.size(), found.size())));
        const std::string pending = folder + found;
        // A save still going on, here or in another copy, puts its game in place itself or takes it away.
        if (!suffix || platform::WriterMayStillRun(pending, suffix->writer))
            continue;
        // The index names the waiting game: the save stopped after its index was written.
        if (mSlots[index].mbUsed && suffix->record == wanted)
        {
            LogLine("Finishing the save of ", fileName);
            if (!platform::RenameFile(pending, fileName))
                LogLine("Cannot put ", pending, " in place");
        }
        else
        {
            platform::RemoveFile(pending);
        }
    }
}

void SaveSlots::RemoveAbandonedSaveFiles()
{
    for (int index = 0; index < kSlotCount; ++index)
    {
        const std::string fileName = GetSaveFileName(index / kColumns, index % kColumns);
        const std::string folder = FolderOf(fileName);
        const std::size_t base = fileName.size() - folder.size();
        for (const std::string& found : platform::ListDirectory(fileName + ".*"))
        {
            // The temporary of the saved game itself, or of one waiting for its index.
            const std::optional<std::string> target = platform::StagedFileTarget(found);
            if (!target || target->size() < base ||
                (target->size() > base && ((*target)[base] != '.' || !ParsePendingSuffix(target->substr(base + 1)))))
                continue;
            const std::string path = folder + found;
            if (platform::RemoveAbandonedStagedFile(path))
                LogLine("Removed ", path, ", left by a save that did not finish");
        }
    }
}

void SaveSlots::RebuildFromSaves(const std::string& why)
{
    // The damaged index stays as it is until the next save replaces it; the slots are found from
    // their saved games, each named after its scenario.
    LogLine("Save slot index ", why, "; finding the slots from their saved games");
    for (int index = 0; index < kSlotCount; ++index)
    {
        const std::string fileName = GetSaveFileName(index / kColumns, index % kColumns);
        const std::optional<int64_t> written = platform::LastWriteTime(fileName);
        if (!written || platform::IsDirectory(fileName))
            continue;
        Record& slot = mSlots[index];
        slot.mbUsed = true;
        slot.mTime = static_cast<uint32_t>(*written / 1000000000);
        const std::optional<std::string> bytes = platform::ReadWholeFile(fileName, kMaxSavedGameSize);
        GameSetup setup;
        if (bytes && bytes->size() >= 4 + kGameSetupSize &&
            DeserializeGameSetup(std::string_view(*bytes).substr(4, kGameSetupSize), setup))
        {
            std::string scenario(setup.mScenario, strnlen(setup.mScenario, sizeof(setup.mScenario)));
            const std::size_t cut = scenario.find_last_of("\\/");
            if (cut != std::string::npos)
                scenario.erase(0, cut + 1);
            const std::size_t dot = scenario.rfind('.');
            if (dot != std::string::npos && dot > 0)
                scenario.erase(dot);
            std::memcpy(slot.mName, scenario.data(), std::min(scenario.size(), kNameSize));
        }
    }
}

std::string SaveSlots::PendingSaveName(const std::string& fileName, const Record& record, int writer)
{
    return fileName + "." + RecordSuffix(record) + "." + std::to_string(writer);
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
    std::array<Record, kSlotCount> slots = mSlots;
    Record& slot = slots[row * kColumns + column];
    slot.mbUsed = true;
    std::memset(slot.mName, 0, kNameSize);
    const char* text = name.CStr();
    std::memcpy(slot.mName, text, std::min<std::size_t>(std::strlen(text), kNameSize));
    slot.mTime = static_cast<uint32_t>(std::time(nullptr));

    // The saved game waits beside the old one, named after its slot record, until the index naming it
    // is written: a failure at any step leaves the old save and the old index, and a save stopped
    // between the index and its game is finished by the next Load.
    const std::string pending = PendingSaveName(fileName, slot, platform::CurrentProcessId());
    if (!platform::WriteFileAtomically(pending, file.str()))
    {
        platform::RemoveFile(pending);
        LogLine("SaveGame: cannot write ", fileName);
        return false;
    }
    if (!platform::WriteFileAtomically(kIndexFile, SerializeIndex(slots)))
    {
        platform::RemoveFile(pending);
        LogLine("SaveGame: cannot write ", kIndexFile);
        return false;
    }
    if (!platform::RenameFile(pending, fileName))
    {
        platform::RemoveFile(pending);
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
