// What things tell the in-game interface about themselves, and the selection they ask about; nothing
// while no interface exists.
#pragma once

#include <cstdint>

class GameThing;

namespace thingui
{
// The thing changed: its panel and lists are refreshed.
void NoteChanged(int32_t id);
// The control panel is drawn again.
void MarkPanelDirty();
bool IsSelected(int32_t id);
// The selection's buttons and panes follow the thing again.
void RefreshSelection(int32_t id);
// The hive's runes or their charges changed: the rune powers on the panel follow.
void NoteHiveRunesChanged(int32_t hiveId);
// The first selected thing, or null.
GameThing* FirstSelected();
}  // namespace thingui
