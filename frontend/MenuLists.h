// Lists that exist only at run time, appended to a screen's mark-up: the scenarios of a folder as
// the values of one item, and the ten save slots as one entry each.
#pragma once

#include <string>
#include <string_view>

class SaveSlots;

// One item whose values are the scenarios matching the pattern (the default scenario left out),
// sorted, each without its extension and with underscores shown as blanks. `capacity` bounds the
// whole text as the screen's buffer would.
void AppendScenarioList(std::string_view pattern, std::string& text, std::size_t capacity);
// A scenario file name from a shown value: blanks back to underscores, ".KST" after it.
std::string ScenarioFileFromValue(std::string_view shown);

// Ten entries, one a slot of the bank: the slot's name and time, or the free-slot text; on the save
// screen each name is a text field.
void AppendSaveSlotLines(std::string& text, const SaveSlots& slots, int bank, bool forLoading);
