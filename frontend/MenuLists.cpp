/*
 * Writes menu mark-up for lists known only at run time: scenario files become the values of a
 * single item, save slots become entries of their own. Both append to the caller's text, so the
 * place of the call decides where the entries stand in the menu. ScenarioFileFromValue turns a
 * chosen value back into a file name.
 */
#include "frontend/MenuLists.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <vector>

#include "app/SaveSlots.h"
#include "core/StringTable.h"
#include "platform/sys/FileSystem.h"

namespace
{
constexpr std::size_t kMaxNameLength = 64;
constexpr std::size_t kReserve = 10;
// The longest value is 5 characters of codes and 64 - 4 of name, 65 in all, so a budget above 64
// has room for one more.
constexpr std::size_t kMinBudget = 64;

bool IsDefaultScenario(const std::string& name)
{
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper.find("KESTRUNE") != std::string::npos;
}

// Typed names never hold `$`, but a damaged index may: as mark-up it would make entries of its own and
// put every later slot under the wrong choice.
std::string ShownSlotName(std::string name)
{
    name.erase(std::remove(name.begin(), name.end(), '$'), name.end());
    return name;
}
}  // namespace

void AppendScenarioList(std::string_view pattern, std::string& text, std::size_t capacity)
{
    text += "$B$2";
    // Taken once the opening codes are in: a text of 300 characters in 2048 leaves 2048 - 300 - 10
    // = 1738. Signed, so that a text already over the capacity gives a negative budget and no
    // values instead of a huge one.
    std::ptrdiff_t budget = static_cast<std::ptrdiff_t>(capacity) - static_cast<std::ptrdiff_t>(text.size()) -
                            static_cast<std::ptrdiff_t>(kReserve);
    std::vector<std::string> names;
    for (const std::string& name : platform::ListDirectory(pattern))
    {
        if (!IsDefaultScenario(name))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
    {
        if (budget <= static_cast<std::ptrdiff_t>(kMinBudget))
            break;
        std::string shown = name.substr(0, kMaxNameLength);
        shown.resize(shown.size() > 4 ? shown.size() - 4 : 0);
        std::replace(shown.begin(), shown.end(), '_', '*');
        const std::string value = "$F1$V" + shown;
        text += value;
        budget -= static_cast<std::ptrdiff_t>(value.size());
    }
    text += "$E";
}

std::string ScenarioFileFromValue(std::string_view shown)
{
    std::string name(shown);
    // "Old Mill" gives "Old_Mill.KST".
    std::replace(name.begin(), name.end(), ' ', '_');
    return name + ".KST";
}

void AppendSaveSlotLines(std::string& text, const SaveSlots& slots, int bank, bool forLoading)
{
    for (int slot = 0; slot < SaveSlots::kRows; ++slot)
    {
        bool used = false;
        std::string name;
        uint32_t stamp = 0;
        char line[256];
        // A slot that cannot be queried counts as free. A used slot makes two entries, name and
        // time, and a free one makes one, so item numbers shift with the slots in use.
        if (slots.GetSlotInfo(slot, bank, used, name, stamp) && used)
        {
            const std::time_t seconds = static_cast<std::time_t>(stamp);
            // Stays zeroed when localtime returns null; the line then still prints, with 0:00 and
            // 1/0/00.
            std::tm local{};
            if (const std::tm* converted = std::localtime(&seconds))
                local = *converted;
            // The year in two digits: the time stamp's column has room for no more.
            std::snprintf(line, sizeof(line),
                          forLoading ? "$B$F 1 %32s  $E$B$F 1$N$2%2d:%02d    %d/%d/%02d$E"
                                     : "$B$F 1$T 128%32s  $E$B$F 1$N$2%2d:%02d    %d/%d/%02d$E",
                          ShownSlotName(name).c_str(), local.tm_hour, local.tm_min, local.tm_mon + 1,
                          local.tm_mday, (local.tm_year + 1900) % 100);
        }
        else
        {
            std::snprintf(line, sizeof(line), forLoading ? "$B$F 1 %s $E" : "$B$F 1 $T 128 %s $E",
                          GetLocalizedString("EmptySaveEntry"));
        }
        text += line;
    }
}
