#include "interface/GameInterface.h"

#include <algorithm>
#include <istream>
#include <ostream>

#include "app/Game.h"
#include "common/renderer/BitmapFont.h"
#include "common/renderer/Canvas2D.h"
#include "common/renderer/FontManager.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "core/Debugger.h"
#include "core/StringTable.h"
#include "interface/MapGrid.h"
#include "interface/MapView.h"
#include "interface/ScreenMessageList.h"
#include "platform/sys/Clock.h"
#include "server/ServerFacade.h"
#include "platform/window/Window.h"
#include "sound/SoundManager.h"
#include "sound/StandardCues.h"
#include "world/Actor.h"
#include "world/GameThing.h"
#include "world/Spectre.h"
#include "world/VObject.h"
#include "world/World.h"

namespace
{
// Text colours 0x00BBGGRR, as the fonts take them.
constexpr uint32_t Rgb(uint32_t red, uint32_t green, uint32_t blue)
{
    return red | (green << 8) | (blue << 16);
}

constexpr uint32_t kTextColour = Rgb(0, 210, 255);
// Screen message colours by colour index (a player number).
constexpr uint32_t kMessageColours[] = {
    Rgb(57, 57, 57),  Rgb(0, 210, 255),  Rgb(220, 110, 110),
    Rgb(70, 70, 140), Rgb(70, 140, 100), Rgb(118, 118, 118),
};

// Screen messages: first line, line spacing and the text's place on its strip, in screen pixels.
constexpr int kMessageTop = 15;
constexpr int kMessageStep = 14;
constexpr int kMessageTextX = 6;
constexpr int kMessageStripMargin = 10;

constexpr int kPausedY = 190;
// How long a button is held before a drag begins, and the rubber band's pen.
constexpr uint32_t kBoxDragMs = 500;
constexpr uint32_t kRightDragMs = 250;
constexpr int kDragPenWidth = 2;
// The mini map's top-left corner on the reference screen.
constexpr int kMiniMapLeft = 502;
constexpr int kMiniMapTop = 342;
// The strip above the panel where the pointer asks for a redraw, in screen pixels.
constexpr int kBottomStrip = 32;

// A length of the 640 x 480 reference screen across and down the real screen.
int ScaleX(int value, int width)
{
    return static_cast<int>(static_cast<float>(width) * value / GameInterface::kReferenceWidth + 0.5f);
}

int ScaleY(int value, int height)
{
    return static_cast<int>(static_cast<float>(height) * value / GameInterface::kReferenceHeight + 0.5f);
}

Surface* LoadBitmap(Renderer& renderer, const char* name, bool blackKey)
{
    Surface* bitmap = renderer.GetBitmap(name);
    if (!bitmap)
    {
        LogLine("GameInterface: no bitmap ", name);
        return nullptr;
    }
    if (blackKey)
        bitmap->SetColorKeyColor(0, 0, 0, 0);
    return bitmap;
}
}  // namespace

uint32_t GameInterface::MessageColour(int colourIndex)
{
    if (colourIndex < 0 || colourIndex >= static_cast<int>(std::size(kMessageColours)))
        return kTextColour;
    return kMessageColours[colourIndex];
}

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

    Game& game = TheGame();
    const int width = game.GetScreenWidth();
    const int height = game.GetScreenHeight();
    mPanel = std::make_unique<Surface>();
    if (!mPanel->Init(width, height * kPanelReferenceHeight / kReferenceHeight))
    {
        LogLine("GameInterface: cannot make the panel surface");
        return false;
    }

    Renderer& renderer = TheRenderer();
    const struct
    {
        Surface** bitmap;
        const char* name;
        bool blackKey;
    } bitmaps[] = {
        {&mChatBar, "chatbar.bmp", false},           {&mChatBarEnd, "chatbarend.bmp", true},
        {&mFringes[0], "Fringe1.bmp", true},         {&mFringes[1], "Fringe2.bmp", true},
        {&mFringes[2], "Fringe3.bmp", true},         {&mFringes[3], "bigmapfringe1.bmp", true},
        {&mPanelBackground, "StatusBar.bmp", false},
    };
    for (const auto& entry : bitmaps)
    {
        *entry.bitmap = LoadBitmap(renderer, entry.name, entry.blackKey);
        if (!*entry.bitmap)
            return false;
    }

    mMapView = std::make_unique<MapView>();
    if (!mMapView->Create({ScaleX(kMiniMapLeft, width), ScaleY(kMiniMapTop, height),
                           ScaleX(kMiniMapLeft + 128, width), ScaleY(kMiniMapTop + 128, height)}))
        return false;
    CreateButtons(width, height);
    mChatLine.Create({ScaleX(10, width), ScaleY(455, height), ScaleX(110, width), ScaleY(470, height)});
    ClearMouseState();
    mbPanelDirty = true;
    return true;
}

namespace
{
struct ButtonSpec
{
    const char* key;
    GIControl::Rect rect;  // on the panel of the reference screen
    const char* normal;
    const char* selected;
    const char* rollover;
    int id;
};

// In click and draw order.
constexpr ButtonSpec kButtons[] = {
    {"ChatBtn", {489, 89, 503, 114}, "bmchat.bmp", "bmchatsel.bmp", "bmchatroll.bmp", 0},
    {"BMCreatureBtn", {489, 39, 503, 64}, "bmcreatures.bmp", "bmcreaturessel.bmp", "bmcreaturesroll.bmp", 1},
    {"BMObjectivesBtn", {489, 114, 503, 139}, "bmobjectives.bmp", "bmobjectivessel.bmp", "bmobjectivesroll.bmp", 2},
    {"BMPlantsBtn", {489, 64, 503, 89}, "bmplants.bmp", "bmpplantssel.bmp", "bmplantsroll.bmp", 3},
    {"BMUpBtn", {489, 11, 503, 39}, "bmup.bmp", "bmupsel.bmp", "bmuproll.bmp", 4},
    {"PreviousBtn", {10, 32, 20, 81}, "left.bmp", "leftselected.bmp", "leftrollover.bmp", 6},
    {"NextBtn", {173, 32, 183, 81}, "right.bmp", "rightselected.bmp", "rightrollover.bmp", 7},
    {"BothBtn", {126, 102, 173, 115}, "florafauna.bmp", "florafaunaselected.bmp", "florafaunarollover.bmp", 10},
    {"CreatureBtn", {20, 102, 67, 115}, "fauna.bmp", "faunaselected.bmp", "faunarollover.bmp", 8},
    {"BuildingBtn", {73, 102, 120, 115}, "flora.bmp", "floraselected.bmp", "florarollover.bmp", 9},
};

// The pane each pane button shows, and the button that shows each pane.
constexpr int kPaneOfButton[5] = {3, 1, 4, 2, 0};
constexpr int kButtonOfPane[5] = {4, 1, 3, 0, 2};
}  // namespace

void GameInterface::CreateButtons(int width, int height)
{
    mControls.clear();
    mHovered = nullptr;
    for (const ButtonSpec& spec : kButtons)
    {
        auto button = std::make_unique<InterfaceButton>();
        button->Create({ScaleX(spec.rect.left, width), ScaleY(spec.rect.top, height), ScaleX(spec.rect.right, width),
                        ScaleY(spec.rect.bottom, height)},
                       spec.normal, spec.selected, spec.rollover, spec.id);
        button->SetKey(spec.key);
        button->SetOwner(this);
        mControls.push_back(button.get());
        mButtons[spec.id] = std::move(button);
    }
}

InterfaceButton* GameInterface::GetButton(int id) const
{
    return id >= 0 && id < kButtonCount ? mButtons[id].get() : nullptr;
}

GIControl* GameInterface::ControlAt(int x, int y) const
{
    for (GIControl* control : mControls)
        if (control->Contains(x, y))
            return control;
    return nullptr;
}

void GameInterface::OnButton(int id)
{
    if (id >= 0 && id <= 4)
        ShowInfoPane(id);
    else if (id == 6)
        SelectPreviousUnit();
    else if (id == 7)
        SelectNextUnit();
    else if (id >= kCreatureFilterButton && id <= kBothFilterButton)
    {
        InterfaceButton* chosen = GetButton(id);
        if (!chosen || chosen->mState == InterfaceButton::kSelected)
            return;
        for (int filter = kCreatureFilterButton; filter <= kBothFilterButton; ++filter)
            if (InterfaceButton* button = GetButton(filter))
                button->mState = filter == id ? InterfaceButton::kSelected : InterfaceButton::kNormal;
        if (mHovered == chosen)
            mHovered = nullptr;
        SelectNextUnit();
    }
    mbPanelDirty = true;
    MarkDirty();
}

void GameInterface::ShowInfoPane(int button)
{
    if (button < 0 || button > 4)
        return;
    const InterfaceButton* pressed = GetButton(button);
    mbBigMapOpen = !(pressed && pressed->mState == InterfaceButton::kSelected && mbBigMapOpen);
    for (int i = 0; i <= 4; ++i)
        if (InterfaceButton* paneButton = GetButton(i))
            paneButton->mState = mbBigMapOpen && i == button ? InterfaceButton::kSelected : InterfaceButton::kNormal;
    if (mHovered && mHovered->mState != InterfaceButton::kRollover)
        mHovered = nullptr;
    mInfoPane = kPaneOfButton[button];
    mbPanelDirty = true;
    MarkDirty();
    TheGame().UpdateViewport(false);
}

void GameInterface::NextInfoPane()
{
    if (mbBigMapOpen)
        ShowInfoPane(kButtonOfPane[(mInfoPane + 1) % 5]);
    else
        ShowInfoPane(4);
    mbPanelDirty = true;
    MarkDirty();
}

void GameInterface::PreviousInfoPane()
{
    if (mbBigMapOpen)
        ShowInfoPane(kButtonOfPane[(mInfoPane + 4) % 5]);
    else
        ShowInfoPane(4);
    mbPanelDirty = true;
    MarkDirty();
}

void GameInterface::SetFormation(int formation)
{
    mFormation = formation;
}

bool GameInterface::PassesStepFilter(const GameThing& thing) const
{
    const auto down = [this](int id)
    {
        const InterfaceButton* button = GetButton(id);
        return button && button->mState == InterfaceButton::kSelected;
    };
    return down(kBothFilterButton) || (down(kBuildingFilterButton) && thing.IsKind(ThingKind::Building)) ||
           (down(kCreatureFilterButton) && thing.IsKind(ThingKind::Creature));
}

void GameInterface::SelectNextUnit()
{
    StepUnit(true);
}

void GameInterface::SelectPreviousUnit()
{
    StepUnit(false);
}

void GameInterface::StepUnit(bool forward)
{
    const uint32_t from = mSelection.empty() ? 0 : mSelection.front();
    mSelection.clear();
    RefreshSelection(0);
    const int32_t player = GetLocalPlayerIndex();
    const int32_t count = GetPlayerObjectCount(player);
    if (count <= 0)
        return;
    const auto step = [&](uint32_t id)
    { return forward ? GetNextPlayerObject(player, id) : GetPreviousPlayerObject(player, id); };
    const auto isAvatar = [](const GameThing* thing) { return thing->IsKind(ThingKind::Spectre); };
    if (count == 1)
    {
        GameThing* only = step(from);
        if (only && only->IsKind(ThingKind::VObject) && !isAvatar(only))
            SelectUnit(static_cast<uint32_t>(only->GetId()));
        return;
    }
    const GameThing* first = nullptr;
    uint32_t id = from;
    // Each step moves on, and the walk ends where it began, so it ends within the list's length.
    for (int32_t walked = 0; walked <= count; ++walked)
    {
        GameThing* thing = step(id);
        if (!thing || thing == first)
            return;
        if (!first)
            first = thing;
        id = static_cast<uint32_t>(thing->GetId());
        const VObject* object = dynamic_cast<const VObject*>(thing);
        if (PassesStepFilter(*thing) && object && !isAvatar(thing) &&
            (object->s.mPlacementFlags & VObject::kPlaceRecordFlag))
        {
            SelectUnit(id);
            return;
        }
    }
}

bool GameInterface::OnPanelLeftClick(int x, int y)
{
    const int panelY = y - TheGame().GetDefaultViewHeight();
    for (GIControl* control : mControls)
        if (control->OnLeftClick(x, panelY))
            return true;
    return false;
}

bool GameInterface::OnPanelRightClick(int x, int y)
{
    const int panelY = y - TheGame().GetDefaultViewHeight();
    for (GIControl* control : mControls)
        if (control->OnRightClick(x, panelY))
            return true;
    return false;
}

bool GameInterface::OnPanelDoubleClick(int x, int y)
{
    const int panelY = y - TheGame().GetDefaultViewHeight();
    for (GIControl* control : mControls)
        if (control->OnDoubleClick(x, panelY))
            return true;
    return false;
}

void GameInterface::OnLeftClick(int x, int y)
{
    if (y <= TheGame().GetDefaultViewHeight() || OnPanelLeftClick(x, y) || !mMapView)
        return;
    // The mini map's rectangle is in screen pixels.
    mMapView->OnLeftClick(x - mMapView->GetRect().left, y - mMapView->GetRect().top);
}

void GameInterface::PingMiniMap(const Vector3& point)
{
    if (mMapView)
        mMapView->AddPing(point);
}

void GameInterface::RespondToMiniMapAlert()
{
    if (mMapView)
        mMapView->RespondToAlert();
}

void GameInterface::HoverControls(int x, int y)
{
    const int panelY = y - TheGame().GetDefaultViewHeight();
    if (mHovered && !mHovered->Contains(x, panelY))
    {
        if (mHovered->mState == InterfaceButton::kRollover)
            mHovered->mState = InterfaceButton::kNormal;
        mHovered = nullptr;
        mbPanelDirty = true;
    }
    GIControl* control = panelY >= 0 ? ControlAt(x, panelY) : nullptr;
    const bool typing = IsTypingLine();
    if (!control)
    {
        if (!typing && mChatLine.GetText()[0])
            mChatLine.ClearText();
        return;
    }
    InterfaceButton* button = dynamic_cast<InterfaceButton*>(control);
    if (button && button->mState == InterfaceButton::kNormal)
    {
        button->mState = InterfaceButton::kRollover;
        mHovered = button;
        mbPanelDirty = true;
    }
    char tip[GIControl::kToolTipSize] = {};
    control->GetToolTip(x, panelY, tip);
    if (!typing)
    {
        if (tip[0])
            mChatLine.Begin(tip);
        else
            mChatLine.ClearText();
    }
    MarkDirty();
}

void GameInterface::ClearMouseState()
{
    mbLeftDown = false;
    mbRightDown = false;
    mLeftPressMs = 0;
    mRightPressMs = 0;
    mLeftPressX = mLeftPressY = 0.0f;
    mRightPressX = mRightPressY = 0.0f;
    mbBoxDrag = false;
    mbRightDrag = false;
    mbCtrlAtLeftPress = false;
    mbCtrlAtRightPress = false;
}

void GameInterface::NotePress(int x, int y, uint32_t& tick, float& pressX, float& pressY, bool& ctrl)
{
    mbBoxDrag = false;
    mbRightDrag = false;
    tick = platform::GetTickCount();
    pressX = static_cast<float>(x);
    pressY = static_cast<float>(y);
    const platform::Window* window = TheGame().mWindow.get();
    ctrl = window && window->IsControlDown();
}

void GameInterface::CaptureMouse(bool capture)
{
    if (platform::Window* window = TheGame().mWindow.get())
        window->SetMouseCapture(capture);
}

void GameInterface::OnMouseMove(int x, int y)
{
    mMouseX = x;
    mMouseY = y;
    Game& game = TheGame();
    const int viewHeight = game.GetDefaultViewHeight();
    if (y < viewHeight && x < game.GetScreenWidth() && mRedrawFlags[3])
    {
        mRedrawFlags[3] = 0;
        MarkDirty();
    }
    if (y > viewHeight - kBottomStrip)
    {
        mRedrawFlags[3] = 1;
        MarkDirty();
    }
    HoverControls(x, y);
}

void GameInterface::OnLButtonDown(int x, int y)
{
    if (TheGame().mPaused)
        return;
    NotePress(x, y, mLeftPressMs, mLeftPressX, mLeftPressY, mbCtrlAtLeftPress);
    mbLeftDown = true;
}

void GameInterface::OnRButtonDown(int x, int y)
{
    if (TheGame().mPaused)
        return;
    NotePress(x, y, mRightPressMs, mRightPressX, mRightPressY, mbCtrlAtRightPress);
    mbRightDown = true;
    if (!(mbBigMapOpen && x >= GetBigMapLeft()))
    {
        mbMouseLook = true;
        CaptureMouse(true);
    }
}

void GameInterface::OnLButtonUp(int x, int y)
{
    if (TheGame().mPaused)
        return;
    if (mbBoxDrag)
        BoxSelect(x, y);
    else
        OnLeftClick(x, y);
    mbBoxDrag = false;
    mbLeftDown = false;
    mbPanelDirty = true;
    MarkDirty();
}

void GameInterface::OnRButtonUp(int x, int y)
{
    if (TheGame().mPaused)
        return;
    mbMouseLook = false;
    CaptureMouse(false);
    if (!mbRightDrag && y > TheGame().GetDefaultViewHeight())
        OnPanelRightClick(x, y);
    mbRightDrag = false;
    mbRightDown = false;
    mbPanelDirty = true;
    MarkDirty();
}

void GameInterface::OnLButtonDoubleClick(int x, int y)
{
    mbBoxDrag = false;
    mbLeftDown = false;
    if (y > TheGame().GetDefaultViewHeight() && !OnPanelDoubleClick(x, y) && mMapView)
        mMapView->OnDoubleClick(x - mMapView->GetRect().left, y - mMapView->GetRect().top);
}

void GameInterface::OnRButtonDoubleClick(int x, int y)
{
    (void)x;
    (void)y;
    mbRightDrag = false;
    mbRightDown = false;
}

void GameInterface::Draw()
{
    Game& game = TheGame();
    if (!(game.mFlags & kFlagInterfaceShown))
        return;
    Surface* back = TheRenderer().GetBackBufferSurface();
    if (!back)
        return;
    DropVanishedFromSelection();
    if (mbSelectionChanged)
    {
        mbSelectionChanged = false;
        if (GameThing* first = GetFirstSelected())
            first->HandleMessage(ThingMsgSelected, nullptr, 0);
    }
    if (mbPanelDirty)
    {
        RedrawPanel();
        mbPanelDirty = false;
    }
    DrawFringes(*back);
    UpdateDrags(*back);
    const int viewHeight = game.GetDefaultViewHeight();
    if (mPanel)
        mPanel->BlitNoScale(*back, 0, viewHeight, Surface::kBlitPlain);
    if (game.mPaused && LargeFont)
    {
        const char* text = GetLocalizedString("Paused");
        const int x = (game.GetScreenWidth() - LargeFont->GetStringWidth(text)) / 2;
        LargeFont->DrawString(text, x, kPausedY, game.GetScreenWidth() - x, game.GetScreenHeight() - kPausedY,
                              back, kTextColour, 1);
    }
    if (mMapView)
        mMapView->Draw(*back, mMapView->GetRect().left, mMapView->GetRect().top);
    DrawScreenMessages(*back);
    mChatLine.Draw(*back, mChatLine.GetRect().left, mChatLine.GetRect().top);
}

void GameInterface::UpdateDrags(Surface& back)
{
    const uint32_t now = platform::GetTickCount();
    if (mbLeftDown && !mbCtrlAtLeftPress && now - mLeftPressMs > kBoxDragMs)
    {
        if (!mbBoxDrag)
        {
            mbBoxDrag = true;
            CaptureMouse(true);
        }
        if (!TheGame().mPaused)
            DrawDragBox(back);
    }
    else if (mbRightDown && now - mRightPressMs > kRightDragMs && !mbRightDrag)
    {
        mbRightDrag = true;
        CaptureMouse(true);
        mRightDragX = mMouseX;
        mRightDragY = mMouseY;
    }
}

void GameInterface::DrawDragBox(Surface& back)
{
    const Game& game = TheGame();
    const int pressX = static_cast<int>(mLeftPressX);
    const int pressY = static_cast<int>(mLeftPressY);
    const int left = std::min(pressX, mMouseX);
    const int right = std::max(pressX, mMouseX);
    const int top = std::min(pressY, mMouseY);
    const int bottom = std::min(std::max(pressY, mMouseY), game.GetDefaultViewHeight());
    if (left > game.GetScreenWidth())
        return;
    const uint32_t white = back.ColorToValue(255, 255, 255, 0);
    Canvas2D canvas(back);
    canvas.DrawLine(left, top, right, top, white, kDragPenWidth);
    canvas.DrawLine(right, top, right, bottom, white, kDragPenWidth);
    canvas.DrawLine(right, bottom, left, bottom, white, kDragPenWidth);
    canvas.DrawLine(left, bottom, left, top, white, kDragPenWidth);
}

void GameInterface::BoxSelect(int x, int y)
{
    CaptureMouse(false);
    mbBoxDrag = false;
    mbRightDrag = false;
    const Game& game = TheGame();
    const int bottom = std::max(static_cast<int>(mLeftPressY), y);
    if (bottom > game.GetDefaultViewHeight())
    {
        OnLeftClick(x, y);
        return;
    }
    const platform::Window* window = game.mWindow.get();
    if (!(window && window->IsShiftDown()))
    {
        mSelection.clear();
        RefreshSelection(0);
    }
}

void GameInterface::RedrawPanel()
{
    if (!mPanel)
        return;
    if (mPanelBackground)
        mPanelBackground->BlitNoScale(*mPanel, 0, 0, Surface::kBlitPlain);
    for (GIControl* control : mControls)
        control->Draw(*mPanel, control->GetRect().left, control->GetRect().top);
}

void GameInterface::DrawFringes(Surface& back)
{
    Game& game = TheGame();
    const int height = game.GetScreenHeight();
    const int bottom = game.GetDefaultViewHeight() + 1;
    const int raise[3] = {13, 14, 24};
    int x = 0;
    for (int i = 0; i < 3; ++i)
    {
        if (!mFringes[i])
            continue;
        mFringes[i]->BlitNoScale(back, x, bottom - ScaleY(raise[i], height), Surface::kBlitPlain);
        x += mFringes[i]->mWidth;
    }
}

void GameInterface::DrawScreenMessages(Surface& back)
{
    if (!mMessages || !SmallFont)
        return;
    Game& game = TheGame();
    const int screenWidth = game.GetScreenWidth();
    const int screenHeight = game.GetScreenHeight();
    const int textDrop = screenHeight == kReferenceHeight ? 0 : 2;
    const int count = mMessages->GetVisibleCount();
    for (int i = 0; i < count; ++i)
    {
        uint32_t colourIndex = 0;
        const char* text = mMessages->GetVisible(i, colourIndex);
        if (!text)
            break;
        const int y = kMessageTop + kMessageStep * i;
        if (mChatBar && mChatBar->mWidth > 0)
        {
            const int strip =
                std::min(SmallFont->GetStringWidth(text) + kMessageStripMargin, mChatBar->mWidth - 1);
            if (strip > 0)
            {
                mChatBar->BlitFromRectToRect({0, 0, strip, mChatBar->mHeight}, back,
                                             {0, y, strip, y + mChatBar->mHeight}, Surface::kBlitPlain);
            }
            if (mChatBarEnd)
                mChatBarEnd->BlitNoScale(back, std::max(strip, 0), y, Surface::kBlitPlain);
        }
        const int textY = y + textDrop;
        SmallFont->DrawString(text, kMessageTextX, textY, screenWidth - kMessageTextX, screenHeight - textY,
                              &back, MessageColour(static_cast<int>(colourIndex)), 1);
    }
}

void GameInterface::DrawWorldMarkers() {}

int GameInterface::GetBigMapLeft() const
{
    const int width = TheGame().GetScreenWidth();
    return width - ScaleX(kBigMapReferenceWidth, width);
}

void GameInterface::AddScreenMessage(const char* text, int player)
{
    if (!mMessages)
        return;
    mMessages->Add(text, static_cast<uint32_t>(player));
    if (SoundManager* sound = TheGame().mSoundManager)
        sound->PlayCue(gCueChat);
}

bool GameInterface::Save(std::ostream& file)
{
    if (!mMapGrid || !mMessages)
    {
        LogLine("GameInterface: no map grid or messages to save");
        return false;
    }
    return mMapGrid->Save(file) && mMessages->Save(file);
}

bool GameInterface::Load(std::istream& file)
{
    if (!mMapGrid || !mMessages)
    {
        LogLine("GameInterface: no map grid or messages to load into");
        return false;
    }
    return mMapGrid->Load(file) && mMessages->Load(file);
}

void GameInterface::CreateMapGrid(const char* bitmapName)
{
    const World* world = TheGame().mWorld;
    if (!world || !(world->GetWorldSide() > 0.0f && world->GetWorldSide() <= MapGrid::kMaxTerrainSize))
    {
        LogLine("GameInterface: no map to size the map grid by");
        return;
    }
    CreateMapGrid(bitmapName, static_cast<int>(world->GetWorldSide()));
}

void GameInterface::CreateMapGrid(const char* bitmapName, int terrainSize)
{
    mMapBitmapName = bitmapName ? bitmapName : "";
    mMapGrid = std::make_unique<MapGrid>(terrainSize);
    mMessages = std::make_unique<ScreenMessageList>();
    if (mMapView)
        mMapView->SetMapGrid(mMapGrid.get());
}

void GameInterface::TickMapGrid(float seconds)
{
    if (mMapGrid)
        mMapGrid->Tick(seconds);
}

void GameInterface::OnObjectChanged(uint32_t id)
{
    if (!IsSelected(id))
        return;
    mbPanelDirty = true;
    MarkDirty();
    const World* world = TheGame().mWorld;
    const GameThing* thing = world ? world->FindThing(static_cast<int32_t>(id)) : nullptr;
    if (thing && thing->IsActive())
        return;
    RemoveFromSelection(id);
    RefreshSelection(0);
}

bool GameInterface::IsSelectable(uint32_t id) const
{
    const Game& game = TheGame();
    const World* world = game.mWorld;
    const VObject* thing =
        world ? dynamic_cast<const VObject*>(world->FindThing(static_cast<int32_t>(id))) : nullptr;
    return thing && (thing->s.mPlacementFlags & VObject::kPlaceRecordFlag) &&
           thing != static_cast<const GameThing*>(game.mSpectre);
}

namespace
{
bool IsControlHeld()
{
    const platform::Window* window = TheGame().mWindow.get();
    return window && window->IsControlDown();
}
}  // namespace

void GameInterface::SelectUnit(uint32_t id)
{
    if (!IsSelectable(id))
        return;
    mSelection.assign(1, id);
    RefreshSelection(0);
    if (Spectre* spectre = TheGame().mSpectre; spectre && IsControlHeld())
        spectre->Follow(static_cast<int32_t>(id));
    SetSelectionMark(id, true);
}

void GameInterface::ToggleSelection(uint32_t id)
{
    if (!IsSelectable(id))
        return;
    const bool selected = !IsSelected(id);
    if (selected)
        mSelection.push_back(id);
    else
        RemoveFromSelection(id);
    RefreshSelection(0);
    if (Spectre* spectre = TheGame().mSpectre; spectre && IsControlHeld())
    {
        if (spectre->mFollowing)
            spectre->StopFollowing();
        else
            spectre->Follow(static_cast<int32_t>(id));
    }
    SetSelectionMark(id, selected);
}

void GameInterface::SetSelectionMark(uint32_t id, bool selected)
{
    const World* world = TheGame().mWorld;
    if (Actor* actor = world ? dynamic_cast<Actor*>(world->FindThing(static_cast<int32_t>(id))) : nullptr)
        actor->mDriveToTime = selected ? 0.0f : Actor::kStoppedDriveTime;
}

void GameInterface::RemoveFromSelection(uint32_t id)
{
    mSelection.erase(std::remove(mSelection.begin(), mSelection.end(), id), mSelection.end());
}

void GameInterface::DropVanishedFromSelection()
{
    const World* world = TheGame().mWorld;
    const auto gone = [world](uint32_t id) { return !world || !world->FindThing(static_cast<int32_t>(id)); };
    mSelection.erase(std::remove_if(mSelection.begin(), mSelection.end(), gone), mSelection.end());
}

GameThing* GameInterface::GetFirstSelected() const
{
    const World* world = TheGame().mWorld;
    if (mSelection.empty() || !world)
        return nullptr;
    return world->FindThing(static_cast<int32_t>(mSelection.front()));
}

void GameInterface::CancelOrClearSelection()
{
    // No command waits for a target yet, so the selection empties.
    mSelection.clear();
    RefreshSelection(0);
    TheGame().SelectCursor(0);
}

void GameInterface::NoteObjectOnMaps(GameThing* thing)
{
    if (!thing)
        return;
    if (mMapGrid)
        mMapGrid->Alert(thing->GetId());
    const int32_t local = GetLocalPlayerIndex();
    const int32_t owner = thing->GetPlayerId();
    if (mMapView && (owner == local || ArePlayersAllied(local, owner, 4)))
        mMapView->AddAlert(thing->GetPosition().x, thing->GetPosition().y);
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

void ShowScreenMessage(const char* text, int player)
{
    if (GameInterface* gameInterface = TheGame().mInterface)
        gameInterface->AddScreenMessage(text, player);
}

int ShownBigMapLeft()
{
    const GameInterface* gameInterface = TheGame().mInterface;
    return gameInterface && gameInterface->IsBigMapOpen() ? gameInterface->GetBigMapLeft() : -1;
}
