#include "interface/GameInterface.h"

#include <algorithm>
#include <istream>
#include <ostream>

#include "app/Game.h"
#include "core/Debugger.h"
#include "interface/MapGrid.h"
#include "interface/ScreenMessageList.h"

GameInterface::GameInterface() = default;

GameInterface::~GameInterface() = default;

bool GameInterface::Create()
{
    std::fill(std::begin(mRedrawFlags), std::end(mRedrawFlags), uint8_t{1});
    mCurrentGroup = 0;
    mFormation = kStartFormation;
    mbBigMapOpen = false;
    mbShowCollisionBoxes = false;
    mbPlayersPageShown = false;
    mbMouseLook = false;
    mbSelectionChanged = true;
    mbPanelDirty = true;
    return true;
}

void GameInterface::Draw()
{
}

void GameInterface::DrawWorldMarkers()
{
}

int GameInterface::GetBigMapLeft() const
{
    const int width = TheGame().GetScreenWidth();
    return width - width * kBigMapReferenceWidth / kReferenceWidth;
}

void GameInterface::AddScreenMessage(const char* text, int player)
{
    if (!mMessages)
        return;
    mMessages->Add(text, static_cast<uint32_t>(player));
}

bool GameInterface::Save(std::ostream& file)
{
    (void)file;
    return false;
}

bool GameInterface::Load(std::istream& file)
{
    (void)file;
    return false;
}

void GameInterface::CreateMapGrid(const char* bitmapName)
{
    mMapBitmapName = bitmapName ? bitmapName : "";
    if (!TheGame().mTerrain)
    {
        LogLine("GameInterface: no terrain to size the map grid by");
        return;
    }
}

void GameInterface::CreateMapGrid(const char* bitmapName, int terrainSize)
{
    mMapBitmapName = bitmapName ? bitmapName : "";
    mMapGrid = std::make_unique<MapGrid>(terrainSize);
    mMessages = std::make_unique<ScreenMessageList>();
}

void GameInterface::TickMapGrid(float seconds)
{
    (void)seconds;
}

void GameInterface::OnObjectChanged(uint32_t id)
{
    (void)id;
}

void GameInterface::MarkDirty()
{
    mRedrawFlags[0] = 1;
    mRedrawFlags[1] = 1;
}

bool GameInterface::IsSelected(uint32_t id) const
{
    return std::find(mSelection.begin(), mSelection.end(), id) != mSelection.end();
}

void GameInterface::RefreshSelection(uint32_t id)
{
    if (id == 0 || IsSelected(id))
    {
        mbSelectionChanged = true;
        mbPanelDirty = true;
        MarkDirty();
    }
}
