// The lines of the save and load screens: a used slot shows its name and when it was saved, a free
// slot the free-slot text.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "app/SaveSlots.h"
#include "core/StringTable.h"
#include "frontend/MenuLists.h"
#include "platform/sys/FileSystem.h"
#include "tests/support/TempDir.h"

namespace
{
TEST(SaveSlotLines, AUsedSlotShowsItsNameAndTimeWithTheFullYear)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDir cwd(dir.Path());
    TheStringTable().Clear();
    TheStringTable().Add("EmptySaveEntry", "Empty");

    std::tm when{};
    when.tm_year = 125;  // 2025
    when.tm_mon = 2;
    when.tm_mday = 14;
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_isdst = -1;
    std::array<SaveSlots::Record, SaveSlots::kSlotCount> records{};
    SaveSlots::Record& used = records[3 * SaveSlots::kColumns + 1];
    used.mbUsed = true;
    std::snprintf(used.mName, sizeof(used.mName), "My save");
    used.mTime = static_cast<uint32_t>(std::mktime(&when));
    ASSERT_TRUE(platform::WriteFileAtomically(SaveSlots::kIndexFile, SaveSlots::SerializeIndex(records)));
    SaveSlots slots("", nullptr);
    ASSERT_TRUE(platform::WriteFileAtomically(slots.GetSaveFileName(3, 1), std::string(8, '\0')));
    slots.Load();

    std::string text;
    AppendSaveSlotLines(text, slots, 1, true);
    EXPECT_NE(text.find("My save"), std::string::npos) << text;
    EXPECT_NE(text.find(" 9:05    3/14/2025$E"), std::string::npos) << text;
    // The nine other slots are free.
    size_t free = 0;
    for (size_t at = text.find("Empty"); at != std::string::npos; at = text.find("Empty", at + 1))
        ++free;
    EXPECT_EQ(free, 9u);
    TheStringTable().Clear();
}
}  // namespace
