// The lines of the save and load screens: a used slot shows its name and when it was saved, a free
// slot the free-slot text.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "app/SaveSlots.h"
#include "core/StringTable.h"
#include "frontend/Menu.h"
#include "frontend/MenuLists.h"
#include "platform/sys/FileSystem.h"
#include "tests/support/TempDir.h"

namespace
{
// Goes through real files: an index with one used record and that slot's save file are written to
// a temporary directory, loaded, and turned into the lines of column 1.
TEST(SaveSlotLines, AUsedSlotShowsItsNameAndTimeWithTheYearsLastTwoDigits)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDir cwd(dir.Path());
    TheStringTable().Clear();
    TheStringTable().Add("EmptySaveEntry", "Empty");

    std::tm when{};
    when.tm_year = 125;  // 2025: four digits would not fit the column
    // tm_mon counts from 0, so 2 is March and shows as 3.
    when.tm_mon = 2;
    when.tm_mday = 14;
    when.tm_hour = 9;
    when.tm_min = 5;
    // Minus one lets mktime work out whether daylight saving applies, so 9:05 stays 9:05 local
    // time in any zone.
    when.tm_isdst = -1;
    std::array<SaveSlots::Record, SaveSlots::kSlotCount> records{};
    // Records lie row by row: this is row 3, column 1, the same pair that names the save file and
    // the column listed below.
    SaveSlots::Record& used = records[3 * SaveSlots::kColumns + 1];
    used.mbUsed = true;
    std::snprintf(used.mName, sizeof(used.mName), "My save");
    used.mTime = static_cast<uint32_t>(std::mktime(&when));
    ASSERT_TRUE(platform::WriteFileAtomically(SaveSlots::kIndexFile, SaveSlots::SerializeIndex(records)));
    // Built before loading because it supplies the save file's name; Load runs once both files
    // exist.
    SaveSlots slots("", nullptr);
    ASSERT_TRUE(platform::WriteFileAtomically(slots.GetSaveFileName(3, 1), std::string(8, '\0')));
    slots.Load();

    std::string text;
    AppendSaveSlotLines(text, slots, 1, true);
    EXPECT_NE(text.find("My save"), std::string::npos) << text;
    // The hour is padded with a blank, the month is not, and the entry's closing $E follows the
    // year directly.
    EXPECT_NE(text.find(" 9:05    3/14/25$E"), std::string::npos) << text;
    // The nine other slots are free.
    size_t free = 0;
    for (size_t at = text.find("Empty"); at != std::string::npos; at = text.find("Empty", at + 1))
        ++free;
    EXPECT_EQ(free, 9u);
    // The string table is shared by the whole program. Each test also clears it at the start,
    // since a failed ASSERT leaves before this line.
    TheStringTable().Clear();
}

// The labels of the selectable entries of menu mark-up, in order.
std::vector<std::string> SelectableLabels(const std::string& text)
{
    // Each $B starts a fresh selectable label, $N makes the entry unselectable, and $E stores the
    // label if it is still selectable. The word after $F or $T is an argument, read and dropped so
    // that it does not end up in a label.
    std::vector<std::string> labels;
    std::string label;
    bool selectable = true;
    char word[512];
    const char* cursor = text.c_str();
    for (int token = ReadMenuToken(cursor, word, sizeof(word)); token != kMenuTokenEnd;
         token = ReadMenuToken(cursor, word, sizeof(word)))
    {
        if (token == kMenuTokenWord)
            label += (label.empty() ? "" : " ") + std::string(word);
        else if (token == 'B')
        {
            label.clear();
            selectable = true;
        }
        else if (token == 'N')
            selectable = false;
        else if (token == 'E' && selectable)
            labels.push_back(label);
        else if (token == 'F' || token == 'T')
            ReadMenuToken(cursor, word, sizeof(word));
    }
    return labels;
}

// A dollar sign kept from a name would act as mark-up: an extra $E and $B would split one slot
// into two entries and shift the choices after it onto the wrong rows. The expected labels lose
// just the dollar signs.
TEST(SaveSlotLines, NamesFromADamagedIndexMakeNoEntriesOfTheirOwn)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDir cwd(dir.Path());
    TheStringTable().Clear();
    TheStringTable().Add("EmptySaveEntry", "Empty");
    // (row, name in the index, the entry's label)
    const struct
    {
        int row;
        const char* name;
        const char* shown;
    } named[] = {
        {0, "one $E$B$F 1 two", "one EBF 1 two"},
        {1, "$Nthree", "Nthree"},
        {2, "four$T 99", "fourT 99"},
        {4, "five", "five"},
    };
    std::array<SaveSlots::Record, SaveSlots::kSlotCount> records{};
    // Serves to build file names and is never loaded.
    SaveSlots none("", nullptr);
    for (const auto& slot : named)
    {
        SaveSlots::Record& record = records[slot.row * SaveSlots::kColumns + 1];
        record.mbUsed = true;
        std::snprintf(record.mName, sizeof(record.mName), "%s", slot.name);
        ASSERT_TRUE(platform::WriteFileAtomically(none.GetSaveFileName(slot.row, 1), std::string(8, '\0')));
    }
    ASSERT_TRUE(platform::WriteFileAtomically(SaveSlots::kIndexFile, SaveSlots::SerializeIndex(records)));
    SaveSlots slots("", nullptr);
    slots.Load();

    // Rows without a name in the table, such as row 3, keep the free-slot text.
    std::vector<std::string> expected(SaveSlots::kRows, "Empty");
    for (const auto& slot : named)
        expected[slot.row] = slot.shown;
    for (const bool loading : {true, false})
    {
        SCOPED_TRACE(loading ? "load page" : "save page");
        std::string text;
        AppendSaveSlotLines(text, slots, 1, loading);
        // The choice is the slot's row: one entry a slot, in order.
        EXPECT_EQ(SelectableLabels(text), expected) << text;
    }
    TheStringTable().Clear();
}
}  // namespace
