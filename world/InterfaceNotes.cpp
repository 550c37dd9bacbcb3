#include "world/InterfaceNotes.h"

#include "app/Game.h"
#include "interface/GameInterface.h"

namespace thingui
{
void NoteChanged(int32_t id)
{
    if (GameInterface* ui = TheGame().mInterface)
        ui->OnObjectChanged(static_cast<uint32_t>(id));
}

void MarkPanelDirty()
{
    if (GameInterface* ui = TheGame().mInterface)
        ui->MarkDirty();
}

bool IsSelected(int32_t id)
{
    const GameInterface* ui = TheGame().mInterface;
    return ui && ui->IsSelected(static_cast<uint32_t>(id));
}

void RefreshSelection(int32_t id)
{
    if (GameInterface* ui = TheGame().mInterface)
        ui->RefreshSelection(static_cast<uint32_t>(id));
}

GameThing* FirstSelected()
{
    const GameInterface* ui = TheGame().mInterface;
    return ui ? ui->GetFirstSelected() : nullptr;
}
}  // namespace thingui
