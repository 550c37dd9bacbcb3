/*
 * Passes notes and questions from things on to the interface. Each function looks the interface up
 * afresh, so callers need no check of their own: without one, notes are dropped and questions
 * answer false or null. Ids become unsigned on the way.
 */
#include "world/InterfaceNotes.h"

#include "world/InterfaceView.h"
#include "world/WorldContext.h"

namespace thingui
{
void NoteChanged(int32_t id)
{
    if (InterfaceView* ui = TheWorldContext().GetInterfaceView())
        ui->OnObjectChanged(static_cast<uint32_t>(id));
}

void MarkPanelDirty()
{
    if (InterfaceView* ui = TheWorldContext().GetInterfaceView())
        ui->MarkDirty();
}

bool IsSelected(int32_t id)
{
    const InterfaceView* ui = TheWorldContext().GetInterfaceView();
    return ui && ui->IsSelected(static_cast<uint32_t>(id));
}

void RefreshSelection(int32_t id)
{
    if (InterfaceView* ui = TheWorldContext().GetInterfaceView())
        ui->RefreshSelection(static_cast<uint32_t>(id));
}

void NoteHiveRunesChanged(int32_t hiveId)
{
    if (InterfaceView* ui = TheWorldContext().GetInterfaceView())
        ui->OnHiveRunesChanged(static_cast<uint32_t>(hiveId));
}

GameThing* FirstSelected()
{
    const InterfaceView* ui = TheWorldContext().GetInterfaceView();
    // Null can also mean that nothing is selected.
    return ui ? ui->GetFirstSelected() : nullptr;
}
}  // namespace thingui
