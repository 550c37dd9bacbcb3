// What the world and the game servers ask of the in-game interface: the selection, the panel's refresh,
// the maps and the on-screen messages. The
// interface is one; the world finds it through its record (WorldContext::GetInterfaceView).
#pragma once

#include <cstdint>

class GameThing;

class InterfaceView
{
public:
    // A thing changed or went away: the panel follows when it is selected; a thing no longer active
    // leaves the selection.
    virtual void OnObjectChanged(uint32_t id) = 0;
    // A thing was damaged: it blinks on the maps.
    virtual void NoteObjectOnMaps(GameThing* thing) = 0;
    // Marks the panel for redraw.
    virtual void MarkDirty() = 0;
    virtual void RefreshSelection(uint32_t id) = 0;
    // A hive's runes or their charges changed: the rune powers on the panel follow.
    virtual void OnHiveRunesChanged(uint32_t hiveId) = 0;
    // The selection, in selection order.
    virtual const uint32_t* GetSelection() const = 0;
    virtual int GetSelectionCount() const = 0;
    virtual bool IsSelected(uint32_t id) const = 0;
    // The first selected thing, or null.
    virtual GameThing* GetFirstSelected() const = 0;
    // The exploration grid of the scenario's map bitmap.
    virtual void CreateMapGrid(const char* bitmapName) = 0;
    // From the game server's frame: advances the exploration grid.
    virtual void TickMapGrid(float seconds) = 0;
    // A line among the on-screen messages (player -1: the game's own colour).
    virtual void AddScreenMessage(const char* text, int player = -1) = 0;

protected:
    ~InterfaceView() = default;
};
