/*
 * Runs the in-game interface: mouse events and hotkeys become selections and orders, and the
 * panel, maps, messages and markers are painted over the view. A click goes to a panel control,
 * the mini map, the big map or the world; what it hits there feeds a control waiting for a target,
 * becomes an order, or changes the selection. The selection is a list of ids looked up in the
 * world at each use, because things can vanish. Selection changes set flags, and the next Draw
 * updates the command bar and recomposes the panel. Create builds the panel; CreateMapGrid adds
 * the big map and message list.
 */
#include "interface/GameInterface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <istream>
#include <ostream>

#include "interface/InterfaceContext.h"
#include "common/renderer/BitmapFont.h"
#include "common/renderer/Camera.h"
#include "common/renderer/Canvas2D.h"
#include "common/renderer/ClippedBlit.h"
#include "common/renderer/FontManager.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "common/renderer/Viewport.h"
#include "core/Debugger.h"
#include "core/GameState.h"
#include "core/GameStateMachine.h"
#include "core/StringTable.h"
#include "interface/CommandBar.h"
#include "interface/FormationLayout.h"
#include "interface/InfoView.h"
#include "interface/MapGrid.h"
#include "interface/MapView.h"
#include "interface/Pyramid.h"
#include "interface/ScreenMessageList.h"
#include "interface/UnitView.h"
#include "interface/WorldMarkers.h"
#include "platform/sys/Clock.h"
#include "platform/window/Window.h"
#include "server/ServerFacade.h"
#include "sound/SoundManager.h"
#include "sound/StandardCues.h"
#include "terrain/Terrain.h"
#include "things/AnimatedSprite.h"
#include "things/BuildingKinds.h"
#include "things/Creature.h"
#include "things/Rune.h"
#include "world/Actor.h"
#include "world/CollisionDetector.h"
#include "world/Fountain.h"
#include "world/GameThing.h"
#include "world/GroundQuery.h"
#include "world/Order.h"
#include "world/Spectre.h"
#include "world/ThingMessage.h"
#include "world/VObject.h"
#include "world/World.h"

namespace
{
// Text colours 0x00BBGGRR, as the fonts take them.
constexpr uint32_t Rgb(uint32_t red, uint32_t green, uint32_t blue)
{
    return red | (green << 8) | (blue << 16);
}

// Comes out as 0x00FFD200: no red, green 210 (0xD2) in the second byte, blue 255 in the third.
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
// Added to the text width when the strip is cut. The text starts at kMessageTextX, so 4 of the 10
// pixels remain to its right.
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
    // Adding 0.5 before the cast rounds a positive length to the nearest pixel: 15 on an 800-wide
    // screen is 18.75, which becomes 19.
    return static_cast<int>(static_cast<float>(width) * value / GameInterface::kReferenceWidth + 0.5f);
}

int ScaleY(int value, int height)
{
    return static_cast<int>(static_cast<float>(height) * value / GameInterface::kReferenceHeight + 0.5f);
}

// Where the view is seen from: the local avatar's eye (the camera follows it).
Vector3 EyePoint()
{
    const InterfaceContext& game = TheInterfaceContext();
    // The collision centre is an offset from the avatar's position, so it is turned by the
    // orientation before it is added. Without an avatar the camera's position serves, and without
    // a camera the origin.
    if (const Spectre* spectre = game.mSpectre)
        return spectre->GetPosition() + spectre->VObject::s.mOrientation.Rotate(spectre->GameThing::s.mCollisionCenter);
    return game.mCamera ? game.mCamera->mPosition : Vector3(0.0f, 0.0f, 0.0f);
}

bool IsControlHeld()
{
    const platform::Window* window = TheInterfaceContext().GetWindow();
    return window && window->IsControlDown();
}

bool IsShiftHeld()
{
    const platform::Window* window = TheInterfaceContext().GetWindow();
    return window && window->IsShiftDown();
}

// Logs a missing bitmap and returns null, leaving the caller to decide how much that matters.
// Create gives up over the seven frame and background bitmaps but accepts null for the tank, level
// and health frames.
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
    // The six entries cover indices 0 to 5. Any other index, negative ones included, takes the
    // general text colour instead of reading outside the table.
    if (colourIndex < 0 || colourIndex >= static_cast<int>(std::size(kMessageColours)))
        return kTextColour;
    return kMessageColours[colourIndex];
}

GameInterface::GameInterface() = default;

GameInterface::~GameInterface()
{
    // Runs even when Create failed part-way or was never called, so DestroyWorldSprites has to
    // cope with sprites that were never made.
    DestroyWorldSprites();
}

// Builds the panel from the surface upwards and returns false at the first essential piece that is
// missing: the panel surface, a frame bitmap or the mini map. The later steps are then skipped, so
// members such as mCommandBar can stay null, and the other methods test for that before using
// them.
bool GameInterface::Create()
{
    CreateWorldSprites();
    // With every flag set, the first Draw recomposes the panel, and the first pointer move over
    // the view finds flag 3 set and asks for one more redraw.
    std::fill(std::begin(mRedrawFlags), std::end(mRedrawFlags), uint8_t{1});
    mCurrentGroup = 0;
    mFormation = kStartFormation;
    mbBigMapOpen = false;
    mbShowCollisionBoxes = false;
    mbPlayersPageShown = false;
    mbMouseLook = false;
    mbSelectionChanged = true;

    InterfaceContext& game = TheInterfaceContext();
    const int width = game.GetScreenWidth();
    const int height = game.GetScreenHeight();
    mPanel = std::make_unique<Surface>();
    // Multiplying before dividing keeps the integer division from losing more than a fraction of a
    // pixel of the panel's height.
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

    char name[32];
    const char* tanks[3] = {"anth_green%03d.BMP", "anth_blue%03d.BMP", "anth_red%03d.BMP"};
    for (int colour = 0; colour < 3; ++colour)
        for (int frame = 0; frame < 13; ++frame)
        {
            // File numbers start at 1 while the array starts at 0: frame 0 of the first colour is
            // anth_green001.BMP. DrawPanelNumbers subtracts 1 from TankFrame's result for the same
            // reason.
            std::snprintf(name, sizeof(name), tanks[colour], frame + 1);
            mTankFrames[colour][frame] = LoadBitmap(renderer, name, false);
        }
    for (int frame = 0; frame < 21; ++frame)
    {
        // The 21 files bio001.bmp to bio021.bmp fill slots 0 to 20, which is exactly the range
        // LevelFrame returns.
        std::snprintf(name, sizeof(name), "bio%03d.bmp", frame + 1);
        mLevelFrames[frame] = LoadBitmap(renderer, name, false);
    }

    mMapView = std::make_unique<MapView>();
    // This rectangle is in screen pixels, unlike those of the panel controls, so the mini map
    // stays out of mControls and gets its clicks and its drawing separately. At 800 x 600 it runs
    // from (628, 428) to (788, 588).
    if (!mMapView->Create({ScaleX(kMiniMapLeft, width), ScaleY(kMiniMapTop, height),
                           ScaleX(kMiniMapLeft + 128, width), ScaleY(kMiniMapTop + 128, height)}))
        return false;
    mCommandBar = std::make_unique<CommandBar>();
    mControls.clear();
    // The list holds bare pointers to objects owned by the unique_ptr members. Its order matters:
    // command bar, then buttons, then unit view. Where rectangles overlap, the earlier control is
    // offered a click first, while the later one is painted on top.
    mControls.push_back(mCommandBar.get());
    CreateButtons(width, height);
    mCommandBar->Create({width == kReferenceWidth ? 195 : 100, ScaleY(15, height), ScaleX(450, width),
                         ScaleY(88, height)});
    mUnitView = std::make_unique<UnitView>();
    // The left and right edges go through ScaleY too, so the unit view keeps its proportions on
    // screens that are not 4:3.
    mUnitView->Create({ScaleY(23, height), ScaleY(15, height), ScaleY(170, height), ScaleY(100, height)});
    mControls.push_back(mUnitView.get());
    mChatLine.Create({ScaleX(10, width), ScaleY(455, height), ScaleX(110, width), ScaleY(470, height)});
    ClearMouseState();
    mbPanelDirty = true;
    mPyramid = std::make_unique<Pyramid>();
    // Frame 15 (empty) first.
    for (int frame = 15; frame >= 1; --frame)
    {
        std::snprintf(name, sizeof(name), "hb0%02d.bmp", frame);
        // Slot 0 receives hb015.bmp and slot 14 hb001.bmp. GetHealthFrame undoes this reversal,
        // while GetProgressFrame reads the slots as stored, starting from the empty picture.
        mHealthFrames[15 - frame] = LoadBitmap(renderer, name, false);
    }
    return true;
}

namespace
{
// One row of the button table. The id is both the index into mButtons and the number OnButton
// receives, so it must be unique and within kButtonCount. It does not follow the row order, and no
// row uses id 5, so that slot stays empty.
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
// The inverse of kPaneOfButton: button 0 shows pane 3, and entry 3 here is button 0. Both tables
// must change together, or stepping through the panes would press the wrong button.
constexpr int kButtonOfPane[5] = {4, 1, 3, 0, 2};
}  // namespace

void GameInterface::CreateButtons(int width, int height)
{
    // mHovered points at a button owned by mButtons. The loop may replace those buttons, so the
    // pointer is dropped before it can dangle.
    mHovered = nullptr;
    for (const ButtonSpec& spec : kButtons)
    {
        auto button = std::make_unique<InterfaceButton>();
        button->Create({ScaleX(spec.rect.left, width), ScaleY(spec.rect.top, height), ScaleX(spec.rect.right, width),
                        ScaleY(spec.rect.bottom, height)},
                       spec.normal, spec.selected, spec.rollover, spec.id);
        button->SetKey(spec.key);
        button->SetOwner(this);
        // The list takes the bare pointer before the move below empties `button`. The control
        // itself stays at the same address when mButtons becomes its owner.
        mControls.push_back(button.get());
        mButtons[spec.id] = std::move(button);
    }
    // Stepping (Tab, the arrows) walks every kind of thing until the player picks a filter.
    mButtons[kBothFilterButton]->mState = InterfaceButton::kSelected;
}

InterfaceButton* GameInterface::GetButton(int id) const
{
    // Null for an id outside the table and for one without a button, so callers test the result.
    return id >= 0 && id < kButtonCount ? mButtons[id].get() : nullptr;
}

// Takes panel coordinates, with y counted down from the panel's top edge. It returns the first
// match in the order in which clicks are offered, so the hovered control is the first one under
// the pointer to be asked about a click; null means none is there.
GIControl* GameInterface::ControlAt(int x, int y) const
{
    for (GIControl* control : mControls)
        if (control->Contains(x, y))
            return control;
    return nullptr;
}

// Receives the id of a clicked button. Ids 0 to 4 open, switch or close a big map pane, 6 and 7
// step through the player's things, and the filter ids behave as radio buttons for that stepping.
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
        // Clicking the filter that is already chosen does nothing at all, so it does not move the
        // selection on.
        if (!chosen || chosen->mState == InterfaceButton::kSelected)
            return;
        for (int filter = kCreatureFilterButton; filter <= kBothFilterButton; ++filter)
            if (InterfaceButton* button = GetButton(filter))
                button->mState = filter == id ? InterfaceButton::kSelected : InterfaceButton::kNormal;
        // The chosen button has just gone from rollover to selected. Letting go of it here means
        // there is no rollover left to undo when the pointer leaves.
        if (mHovered == chosen)
            mHovered = nullptr;
        // A newly chosen filter takes effect at once by selecting the next thing that passes it.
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
    // Pressing the button of the pane on show closes the map; any other press opens it or switches
    // the pane. From a closed map, button 4 opens pane 0, button 1 then switches to pane 1 with
    // the map still open, and button 1 again closes it.
    mbBigMapOpen = !(pressed && pressed->mState == InterfaceButton::kSelected && mbBigMapOpen);
    for (int i = 0; i <= 4; ++i)
        if (InterfaceButton* paneButton = GetButton(i))
            paneButton->mState = mbBigMapOpen && i == button ? InterfaceButton::kSelected : InterfaceButton::kNormal;
    // The loop has overwritten the rollover state of a hovered pane button. Dropping the pointer
    // lets HoverControls light the button again on the next move if it came out normal. A hovered
    // button outside this group is still in rollover and is kept.
    if (mHovered && mHovered->mState != InterfaceButton::kRollover)
        mHovered = nullptr;
    // Stored even while there is no info view, because CreateMapGrid applies it when it builds
    // one.
    mInfoPane = kPaneOfButton[button];
    if (mInfoView)
        mInfoView->SetCurrentPane(mInfoPane);
    mbPanelDirty = true;
    MarkDirty();
    TheInterfaceContext().UpdateViewport(false);
}

void GameInterface::NextInfoPane()
{
    // The next pane's button is not the selected one, so ShowInfoPane switches instead of closing.
    // The modulo wraps pane 4 round to pane 0. With the map closed, button 4 opens it at pane 0.
    if (mbBigMapOpen)
        ShowInfoPane(kButtonOfPane[(mInfoPane + 1) % 5]);
    else
        ShowInfoPane(4);
    mbPanelDirty = true;
    MarkDirty();
}

void GameInterface::PreviousInfoPane()
{
    // Adding 4 modulo 5 steps back by one without going negative: from pane 0 it gives (0 + 4) % 5
    // = 4.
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

namespace
{
// Selection by kind: the creatures of the local player's side among players first..last that pass.
template <typename Choose>
void SelectCreatures(GameInterface& gi, std::vector<uint32_t>& selection, int32_t last, Choose&& choose)
{
    // `selection` is the interface's own mSelection, so this replaces the current selection even
    // when no creature passes. Without a server the player queries are skipped and it ends up
    // empty.
    selection.clear();
    const int32_t local = GetLocalPlayerIndex();
    if (gServer)
        for (int32_t player = 1; player <= last; ++player)
        {
            // The local player's creatures qualify, and another player's only under the same
            // alliance test with 8 that IsCommandable applies. Unused slots are passed over before
            // their object lists are read.
            if ((player != local && !ArePlayersAllied(local, player, 8)) || !IsPlayerSlotUsed(player))
                continue;
            for (auto it = GetPlayerObjectsBegin(player); it != GetPlayerObjectsEnd(player); ++it)
            {
                const auto* creature = dynamic_cast<const Creature*>(*it);
                if (creature && choose(*creature))
                {
                    selection.push_back(static_cast<uint32_t>(creature->GetId()));
                    gi.SetSelectionMark(static_cast<uint32_t>(creature->GetId()), true);
                }
            }
        }
    // One refresh after the loop covers the whole selection; id 0 makes it unconditional.
    gi.RefreshSelection(0);
}
}  // namespace

void GameInterface::SelectAll()
{
    SelectCreatures(*this, mSelection, 7, [](const Creature&) { return true; });
}

void GameInterface::SelectWarriors()
{
    // A warrior is a creature that cannot work and can do harm, by either of the first two melee
    // damages or a projectile. A creature with neither work nor attack is picked neither here nor
    // by SelectEngineers.
    SelectCreatures(*this, mSelection, 4,
                    [](const Creature& c)
                    { return !c.mbCanWork && (c.mMeleeMaxDamage[0] || c.mMeleeMaxDamage[1] || c.HasProjectile()); });
}

void GameInterface::SelectEngineers()
{
    SelectCreatures(*this, mSelection, 4, [](const Creature& c) { return c.mbCanWork; });
}

// Gives the number to the selection and takes it from everything else. A thing carries a single
// mGroup, with 0 for none, so joining this group leaves any former one. The old members are
// cleared first; the other way round would wipe the new ones as well. The number is stored in
// eight bits, so it must fit 0 to 255.
void GameInterface::AssignGroup(int group)
{
    const World* world = TheInterfaceContext().mWorld;
    if (!world)
        return;
    for (GameThing* thing : world->GetThingTable())
        if (auto* object = dynamic_cast<VObject*>(thing); object && object->mGroup == group)
            object->mGroup = 0;
    DropVanishedFromSelection();
    for (uint32_t id : mSelection)
        if (auto* object = dynamic_cast<VObject*>(world->FindThing(static_cast<int32_t>(id))))
            object->mGroup = static_cast<uint8_t>(group);
}

// Replaces the selection with the members of the group. Since the list has just been cleared,
// toggling each member amounts to adding it. An empty group therefore leaves nothing selected, yet
// it still becomes the current group.
void GameInterface::SelectGroup(int group, bool follow)
{
    const World* world = TheInterfaceContext().mWorld;
    mSelection.clear();
    RefreshSelection(0);
    if (world)
    {
        std::vector<uint32_t> members;
        for (const GameThing* thing : world->GetThingTable())
            if (const auto* object = dynamic_cast<const VObject*>(thing); object && object->mGroup == group)
                members.push_back(static_cast<uint32_t>(object->GetId()));
        // One follow for the whole group, not one switch per member.
        for (uint32_t id : members)
            ToggleSelectionOf(id, false);
    }
    mCurrentGroup = group;
    if (Spectre* spectre = TheInterfaceContext().mSpectre; spectre && follow && !mSelection.empty())
        spectre->Follow(static_cast<int32_t>(mSelection.front()));
}

void GameInterface::ToggleViewRadii()
{
    if (mInfoView && mInfoView->GetCurrentPane() == 0)
        mInfoView->Command(0);
}

void GameInterface::ScrollBigMap(int dx, int dy)
{
    if (mbBigMapOpen && mInfoView)
        mInfoView->Scroll(dx, dy, true);
}

bool GameInterface::HasCommandableSelection() const
{
    const World* world = TheInterfaceContext().mWorld;
    for (uint32_t id : mSelection)
    {
        const GameThing* thing = world ? world->FindThing(static_cast<int32_t>(id)) : nullptr;
        if (thing && thing->IsKind(ThingKind::Creature | ThingKind::Building) && IsCommandable(*thing))
            return true;
    }
    return false;
}

// Checks whether the hotkey applies before touching the command bar. Stop, guard and patrol are
// ignored while a control waits for a target; stop needs something selected, and guard and patrol
// need a creature first in the selection. Every other command needs at least one commandable
// creature or building.
void GameInterface::HotkeyCommand(uint32_t command)
{
    if (!mCommandBar)
        return;
    const GameThing* first = GetFirstSelected();
    bool acts = false;
    switch (command)
    {
    case CommandBar::kStop: acts = !mGroundTarget && !mObjectTarget && first; break;
    case CommandBar::kGuard:
    case CommandBar::kPatrol:
        acts = !mGroundTarget && !mObjectTarget && first && first->IsKind(ThingKind::Creature);
        break;
    default: acts = HasCommandableSelection(); break;
    }
    if (!acts)
        return;
    // The default case lets a hotkey through while an earlier command still waits for its target,
    // so that wait is dropped before the new command starts.
    mCommandBar->ResetTargeting();
    mCommandBar->Execute(command);
}

void GameInterface::OpenFormationPage()
{
    if (mGroundTarget || mObjectTarget || !mCommandBar)
        return;
    mCommandBar->SetPage(13, nullptr);
    mbPanelDirty = true;
    MarkDirty();
}

// The name of the first selected creature decides which build page opens. A creature with any
// other name keeps the page it has, and nothing happens while a control waits for a target.
void GameInterface::HotkeyBuild()
{
    const GameThing* first = GetFirstSelected();
    if (mGroundTarget || mObjectTarget || !mCommandBar || !first || !first->IsKind(ThingKind::Creature))
        return;
    if (first->mName == String("AAA"))
        mCommandBar->SetPage(3, nullptr);
    else if (first->mName == String("AAB"))
        mCommandBar->SetPage(4, nullptr);
    else if (first->mName == String("AAC"))
        mCommandBar->SetPage(5, nullptr);
    mbPanelDirty = true;
    MarkDirty();
}

bool GameInterface::PassesStepFilter(const GameThing& thing) const
{
    const auto down = [this](int id)
    {
        const InterfaceButton* button = GetButton(id);
        return button && button->mState == InterfaceButton::kSelected;
    };
    // With the "both" button selected everything passes, even things that are neither creature nor
    // building.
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

// Selects the nearest of the local player's objects after or before the first selected one that
// passes the filter, starting from id 0 when nothing is selected. The old selection is cleared up
// front, so a walk without a match leaves the player with none.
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
    // A lone object is selected whatever the filter says, as long as it is not the player's
    // avatar.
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
        // Meeting the first thing again means a full round without a match. In a ring 5, 8, 9 with
        // 8 selected, a forward walk tries 9, 5 and then 8 itself, and stops when 9 comes back:
        // four steps for three objects, which the loop's <= allows.
        if (!thing || thing == first)
            return;
        if (!first)
            first = thing;
        id = static_cast<uint32_t>(thing->GetId());
        const VObject* object = dynamic_cast<const VObject*>(thing);
        // The flag test repeats the one in IsSelectable. Without it SelectUnit could refuse the
        // thing and the walk would still end, leaving nothing selected.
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
    // Control rectangles count from the panel's top edge, which lies at the view's height: with a
    // view 350 pixels high, screen y 360 is panel y 10. The first control to accept the click ends
    // the search, and the double and right click versions work the same way.
    const int panelY = y - TheInterfaceContext().GetDefaultViewHeight();
    for (GIControl* control : mControls)
        if (control->OnLeftClick(x, panelY))
            return true;
    return false;
}

bool GameInterface::OnPanelRightClick(int x, int y)
{
    const int panelY = y - TheInterfaceContext().GetDefaultViewHeight();
    for (GIControl* control : mControls)
        if (control->OnRightClick(x, panelY))
            return true;
    return false;
}

bool GameInterface::OnPanelDoubleClick(int x, int y)
{
    const int panelY = y - TheInterfaceContext().GetDefaultViewHeight();
    for (GIControl* control : mControls)
        if (control->OnDoubleClick(x, panelY))
            return true;
    return false;
}

// Routes a finished left click by region. Below the view the panel controls come first and the
// mini map gets what they refuse; higher up, everything from the big map's left edge rightwards
// belongs to the map, and the rest is the world. BoxSelect also calls this for a box that reaches
// into the panel.
void GameInterface::OnLeftClick(int x, int y)
{
    InterfaceContext& game = TheInterfaceContext();
    if (y > game.GetDefaultViewHeight())
    {
        if (OnPanelLeftClick(x, y) || !mMapView)
            return;
        // The mini map's rectangle is in screen pixels.
        mMapView->OnLeftClick(x - mMapView->GetRect().left, y - mMapView->GetRect().top);
        return;
    }
    if (mbBigMapOpen && x >= GetBigMapLeft())
        OnBigMapClick(x, y);
    else
        OnWorldClick(x, y);
}

// Casts a ray from the eye through the pixel and returns what the world finds along it, or null.
// `direction` receives the ray even when nothing is hit, but stays untouched without a camera
// viewport, which is why OnWorldClick starts from a zero ray and checks the camera itself.
GameThing* GameInterface::PickAt(int x, int y, Vector3* direction) const
{
    InterfaceContext& game = TheInterfaceContext();
    const Camera* camera = game.mCamera;
    World* world = game.mWorld;
    if (!camera || !camera->mViewport)
        return nullptr;
    Vector3 ray;
    TheRenderer().GetPickRay(ray, *camera->mViewport, x, y);
    if (direction)
        *direction = ray;
    return world ? world->PickThing(EyePoint(), ray, game.mSpectre) : nullptr;
}

void GameInterface::OnWorldClick(int x, int y)
{
    InterfaceContext& game = TheInterfaceContext();
    // A Ctrl click while following only ends the following; it neither selects nor orders
    // anything.
    if (game.mSpectre && game.mSpectre->mFollowing && IsControlHeld())
    {
        game.mSpectre->StopFollowing();
        return;
    }
    Vector3 ray(0.0f, 0.0f, 0.0f);
    GameThing* thing = PickAt(x, y, &ray);
    if (!game.mCamera || !game.mCamera->mViewport)
        return;
    if (game.mTerrain)
        game.mTerrain->SetPickRay(ray);
    // A control that waits for a ground point alone must get one even if a thing lies under the
    // pointer, so in that case the thing is ignored and the ray goes on to the terrain.
    if (thing && thing != static_cast<GameThing*>(game.mSpectre) && (!mGroundTarget || mObjectTarget))
    {
        OnObjectTarget(thing);
        return;
    }
    Vector3 ground;
    if (game.mTerrain && game.mTerrain->IntersectEyeRay(EyePoint(), ray, ground))
        OnGroundTarget(ground);
}

void GameInterface::OnBigMapClick(int x, int y)
{
    // A Ctrl press has already zoomed and scrolled the map in OnLButtonDown, so its release must
    // not select or order as well.
    if (mbCtrlAtLeftPress || !mInfoView)
        return;
    const int paneX = x - GetBigMapLeft();
    std::vector<uint32_t> found;
    const World* world = TheInterfaceContext().mWorld;
    GameThing* thing = nullptr;
    // A click is passed as a box whose two corners coincide; BoxSelect makes the same call with
    // real corners.
    if (mInfoView->OnClick(found, paneX, y, paneX, y) && world && !found.empty())
        thing = world->FindThing(static_cast<int32_t>(found.front()));
    if (thing)
    {
        if (mInfoView->GetCurrentPane() != 0)
            PingMiniMap(thing->GetPosition());
        // The same precedence as in OnWorldClick: a control waiting only for a ground point gets
        // the map point, not the thing drawn there.
        if (!(mGroundTarget && !mObjectTarget))
        {
            OnObjectTarget(thing);
            return;
        }
    }
    Vector3 point;
    if (!mInfoView->ScreenToWorld(paneX, y, point))
        return;
    // With nothing selected and no ground target awaited, the point has no order to serve. The
    // click then jumps to that place on the map, unless a control is waiting for a thing.
    if (!mGroundTarget && mSelection.empty())
    {
        if (!mObjectTarget && mMapGrid)
            mMapGrid->JumpToMapPoint(point.x, point.y, 10.0f);
        return;
    }
    OnGroundTarget(point);
}

// Tells whether the local player may order this thing about: always if it is his own, and an
// ally's if it is not a building and the alliance test with 8 holds. The selection may hold things
// that fail this test, so it is applied again when orders go out.
bool GameInterface::IsCommandable(const GameThing& thing)
{
    const int32_t local = GetLocalPlayerIndex();
    const int32_t owner = thing.GetPlayerId();
    return owner == local || (!thing.IsKind(ThingKind::Building) && ArePlayersAllied(local, owner, 8));
}

// A waiting control comes first and keeps waiting until it returns true, so a refused point
// neither ends the wait nor turns into a move order. While a control waits for a thing instead, a
// ground point does nothing.
void GameInterface::OnGroundTarget(const Vector3& point)
{
    if (mGroundTarget)
    {
        if (mGroundTarget->OnTargetPosition(point))
            mGroundTarget = nullptr;
        return;
    }
    if (!mObjectTarget)
        OrderToPosition(OrderMove, point);
}

// Tries the meanings of a click on a thing in a fixed order: target of a waiting control, work for
// a selected worker, attack by the selection, and finally a change of selection. The first that
// applies ends the method, so a crystal clicked without a worker selected can still be selected
// itself.
void GameInterface::OnObjectTarget(GameThing* thing)
{
    if (!thing)
        return;
    if (mObjectTarget)
    {
        if (mObjectTarget->OnTargetObject(thing))
            mObjectTarget = nullptr;
        return;
    }
    if (mGroundTarget)
        return;
    const World* world = TheInterfaceContext().mWorld;
    const bool crystal = thing->IsKind(0x4000000);
    const bool rune = thing->IsKind(Rune::kKindBit);
    if ((crystal || rune) && world)
    {
        // Only the first commandable worker in selection order is sent; the others get no order.
        for (uint32_t id : mSelection)
        {
            const auto* creature = dynamic_cast<const Creature*>(world->FindThing(static_cast<int32_t>(id)));
            if (creature && creature->mbCanWork && IsCommandable(*creature))
            {
                SendOrderToObject(crystal ? OrderCollect : OrderGetRune, thing->GetPosition(), thing->GetId(), id);
                return;
            }
        }
    }
    const int32_t local = GetLocalPlayerIndex();
    const int32_t owner = thing->GetPlayerId();
    // A true answer for relation 1 counts towards being an enemy here, whereas relation 8 in
    // IsCommandable gives command over an ally. The last argument decides what the answer means,
    // not the function's name. Owner 0 is never treated as an enemy.
    const bool enemy = owner != 0 && owner != local && thing->s.mbTargetable && ArePlayersAllied(local, owner, 1);
    if (enemy && world)
    {
        for (uint32_t id : mSelection)
        {
            const GameThing* selected = world->FindThing(static_cast<int32_t>(id));
            // One commandable member is enough to make the click an attack. OrderSelection then
            // leaves out the members that may not be ordered.
            if (selected && IsCommandable(*selected))
            {
                OrderSelection(OrderAttack, thing->GetPosition(), thing->GetId());
                return;
            }
        }
    }
    const platform::Window* window = TheInterfaceContext().GetWindow();
    if (window && window->IsShiftDown())
        ToggleSelection(static_cast<uint32_t>(thing->GetId()));
    else
        SelectUnit(static_cast<uint32_t>(thing->GetId()));
}

// A single unit is sent to the exact point. Several are spread by the current formation around it,
// turned to the avatar's heading (0 without an avatar), and each gets an order of its own because
// the positions differ.
void GameInterface::OrderToPosition(int32_t code, const Vector3& point)
{
    if (mSelection.empty())
        return;
    if (mSelection.size() == 1)
    {
        OrderSelection(code, point, 0);
        return;
    }
    const Spectre* spectre = TheInterfaceContext().mSpectre;
    const float heading = spectre ? spectre->VObject::s.mHeading : 0.0f;
    const std::vector<uint32_t> ids = mSelection;
    for (const FormationPlace& place :
         LayOutFormation(mFormation, ids.data(), static_cast<int>(ids.size()), point, heading))
        SendOrderToObject(code, place.position, 0, place.id);
}

void GameInterface::SendOrderToObject(int32_t code, const Vector3& position, int32_t target, uint32_t id)
{
    const platform::Window* window = TheInterfaceContext().GetWindow();
    // Shift held at the moment of sending queues the order behind the unit's others instead of
    // replacing them. `id` is a local copy, so its address can serve as a list of one.
    const bool append = window && window->IsShiftDown();
    DeliverOrder(append ? OrderCall::Append : OrderCall::Set, &id, 1, code, position, target);
}

// Sends one order, with the same position and target, to every selected thing that still exists
// and may be commanded. The ids are gathered in mOrderIds, a member whose storage is reused from
// call to call, and nothing is sent when none remain.
void GameInterface::OrderSelection(int32_t code, const Vector3& position, int32_t target)
{
    const World* world = TheInterfaceContext().mWorld;
    if (mSelection.empty() || !world)
        return;
    mOrderIds.clear();
    for (uint32_t id : mSelection)
    {
        const GameThing* thing = world->FindThing(static_cast<int32_t>(id));
        if (thing && IsCommandable(*thing))
            mOrderIds.push_back(id);
    }
    if (mOrderIds.empty())
        return;
    const platform::Window* window = TheInterfaceContext().GetWindow();
    const bool append = window && window->IsShiftDown();
    DeliverOrder(append ? OrderCall::Append : OrderCall::Set, mOrderIds.data(), static_cast<int>(mOrderIds.size()),
                 code, position, target);
}

// Appends whether or not Shift is held, unlike SendOrderToObject and OrderSelection, and only for
// a first selected thing that may be commanded.
void GameInterface::AppendOrderToFirstSelected(int32_t code, const Vector3& position, int32_t target)
{
    const GameThing* first = GetFirstSelected();
    if (!first || !IsCommandable(*first))
        return;
    const uint32_t id = static_cast<uint32_t>(first->GetId());
    DeliverOrder(OrderCall::Append, &id, 1, code, position, target);
}

void GameInterface::CancelOrderOfFirstSelected(int32_t code, const Vector3& position, int32_t target)
{
    const GameThing* first = GetFirstSelected();
    if (!first || !IsCommandable(*first))
        return;
    const uint32_t id = static_cast<uint32_t>(first->GetId());
    DeliverOrder(OrderCall::Cancel, &id, 1, code, position, target);
}

void GameInterface::OrderFirstSelected(int32_t code, const Vector3& position, int32_t target)
{
    SendOrderToObject(code, position, target, mSelection.empty() ? 0 : mSelection.front());
}

void GameInterface::DeliverOrder(OrderCall call, const uint32_t* ids, int count, int32_t code,
                                 const Vector3& position, int32_t target)
{
    // Without a server there is nobody to take orders (the server's calls would end the program).
    if (count <= 0 || !gServer)
        return;
    Order order;
    order.code = code;
    order.position = position;
    order.target = target;
    const int32_t local = GetLocalPlayerIndex();
    switch (call)
    {
    case OrderCall::Set: SetOrder(local, ids, count, &order); break;
    case OrderCall::Append: AppendOrder(local, ids, count, &order); break;
    case OrderCall::Cancel: CancelOrder(local, ids, count, &order); break;
    }
    // Each unit hears of its order (a set one as 36, else 35): it answers with its sound.
    const World* world = TheInterfaceContext().mWorld;
    // A cancelled order is announced with the same message as an appended one, since only Set has
    // its own. Ids whose thing has vanished are passed over in the loop.
    const uint32_t message = call == OrderCall::Set ? ThingMsgOrderSet : ThingMsgOrderAppended;
    for (int i = 0; world && i < count; ++i)
        if (GameThing* thing = world->FindThing(static_cast<int32_t>(ids[i])))
            thing->HandleMessage(message, &order, 0);
}

// Chooses the page from the first selected thing: 6 for an empty selection, 0 for something that
// may not be commanded, 2 for a worker and 1 for any other creature. Buildings are told apart by
// name first and then by being a HiveBld, with 7 for whatever is left. RefreshRunePowers relies on
// the numbers 6 and 11.
void GameInterface::UpdateCommandBarPage()
{
    if (!mCommandBar)
        return;
    GameThing* first = GetFirstSelected();
    if (!first)
    {
        mCommandBar->SetPage(6, nullptr);
        return;
    }
    if (!IsCommandable(*first))
    {
        mCommandBar->SetPage(0, nullptr);
        return;
    }
    if (const auto* creature = dynamic_cast<const Creature*>(first))
    {
        mCommandBar->SetPage(creature->mbCanWork ? 2 : 1, first);
        return;
    }
    if (first->IsKind(ThingKind::Building))
    {
        if (first->mName == String("GCritBld"))
            mCommandBar->SetPage(9, first);
        else if (first->mName == String("BCritBld"))
            mCommandBar->SetPage(10, first);
        else if (first->mName == String("RCritBld"))
            mCommandBar->SetPage(8, first);
        else if (dynamic_cast<const HiveBld*>(first))
            mCommandBar->SetPage(11, first);
        else
            mCommandBar->SetPage(7, first);
        return;
    }
    mCommandBar->SetPage(7, first);
}

// Runs the hover logic again at the last known pointer position, so that the tool tip and
// highlights can catch up with changed controls while the mouse stands still.
void GameInterface::RepeatMouseMove()
{
    HoverControls(mMouseX, mMouseY);
}

// Only stores what DrawPlacementPreview reads on each draw. A negative reach means that no
// fountain has to be near; zero or more demands one within that distance.
void GameInterface::BeginPlacement(int32_t prototype, float reach)
{
    mbPlacing = true;
    mPlacementPrototype = prototype;
    mPlacementReach = reach;
}

void GameInterface::CancelPlacement()
{
    mbPlacing = false;
    mPlacementPrototype = -1;
    mPlacementReach = -1.0f;
}

// Returns the id of the local hive's first rune of this kind. An id of 0 marks an empty slot and
// is not looked up, and the same 0 is the answer when there is no hive, no world or no such rune.
uint32_t GameInterface::FindHiveRune(int32_t kind) const
{
    const auto* hive = dynamic_cast<const HiveBld*>(GetPlayerHive(GetLocalPlayerIndex()));
    const World* world = TheInterfaceContext().mWorld;
    if (!hive || !world)
        return 0;
    for (uint32_t id : hive->mRuneIds)
    {
        const auto* rune = dynamic_cast<const Rune*>(id ? world->FindThing(static_cast<int32_t>(id)) : nullptr);
        if (rune && rune->mType == kind)
            return id;
    }
    return 0;
}

Surface* GameInterface::GetHealthFrame(int frame) const
{
    // Frame numbers match the file names: frame 1 is in slot 14 and frame 15, the empty one, in
    // slot 0. Anything outside 1 to 15 gives null.
    return frame >= 1 && frame <= 15 ? mHealthFrames[15 - frame] : nullptr;
}

Surface* GameInterface::GetProgressFrame(int step) const
{
    // Steps use the stored order directly, so step 0 is the empty picture from hb015.bmp and step
    // 14 the one from hb001.bmp.
    return step >= 0 && step < 15 ? mHealthFrames[step] : nullptr;
}

// Chooses the cursor for a pending command over a given thing. With nothing under the pointer the
// command's own cursor is used. A fitting target gives 5, or 4 for the hostile kinds, and an
// unfitting one gives the context's mCursorIndex.
int GameInterface::TargetCursorFor(const GameThing* thing) const
{
    const int own = mCommandBar ? mCommandBar->GetCursor() : 0;
    const int kind = mCommandBar ? mCommandBar->GetTargetKind() : 0;
    if (!thing)
        return own;
    const int32_t local = GetLocalPlayerIndex();
    const int32_t owner = thing->GetPlayerId();
    const auto* creature = dynamic_cast<const Creature*>(thing);
    // A traitor creature counts as attackable whoever owns it, provided that it is targetable;
    // other things must belong to another player who fails the alliance test with 2.
    const bool foreignAttackable =
        thing->s.mbTargetable && ((owner != local && !ArePlayersAllied(local, owner, 2)) ||
                                  (creature && creature->mbTraitor));
    switch (kind)
    {
    case CommandBar::kTargetFreeRune:
    {
        const auto* rune = dynamic_cast<const Rune*>(thing);
        return rune && !rune->mHolderId && !rune->mCarrierId ? 5 : TheInterfaceContext().mCursorIndex;
    }
    case CommandBar::kTargetCrystal: return thing->IsKind(0x4000000) ? 5 : TheInterfaceContext().mCursorIndex;
    case CommandBar::kTargetAny: return 5;
    case 4: return owner == local || !ArePlayersAllied(local, owner, 1) ? 5 : TheInterfaceContext().mCursorIndex;
    case CommandBar::kTargetHostile: return foreignAttackable ? 4 : TheInterfaceContext().mCursorIndex;
    case CommandBar::kTargetFriendlyCreature: return creature ? 5 : TheInterfaceContext().mCursorIndex;
    case CommandBar::kTargetHostileCreature: return creature && foreignAttackable ? 4 : TheInterfaceContext().mCursorIndex;
    default: return own;
    }
}

void GameInterface::UpdateTargetCursor(int x, int y)
{
    // Outside targeting the cursor is left alone. During it, the lookups below are those that
    // OnBigMapClick and OnWorldClick use, so the cursor judges the same thing a click there would
    // find.
    if (!mCommandBar || !mCommandBar->GetPendingCommand() || mCommandBar->GetTargetKind() == 0)
        return;
    const GameThing* thing = nullptr;
    if (mbBigMapOpen && x >= GetBigMapLeft() && mInfoView)
    {
        std::vector<uint32_t> found;
        const World* world = TheInterfaceContext().mWorld;
        const int paneX = x - GetBigMapLeft();
        if (mInfoView->OnClick(found, paneX, y, paneX, y) && world && !found.empty())
            thing = world->FindThing(static_cast<int32_t>(found.front()));
    }
    else
        thing = PickAt(x, y, nullptr);
    TheInterfaceContext().SelectCursor(TargetCursorFor(thing));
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

// Moves the rollover highlight and the tool tip to the control under the pointer. At most one
// button is remembered in mHovered, and it is released before the new control is looked up, so two
// buttons are not left lit when the pointer crosses from one to the next.
void GameInterface::HoverControls(int x, int y)
{
    const int panelY = y - TheInterfaceContext().GetDefaultViewHeight();
    if (mHovered && !mHovered->Contains(x, panelY))
    {
        // A button that became selected while hovered keeps that state; only the rollover look is
        // undone.
        if (mHovered->mState == InterfaceButton::kRollover)
            mHovered->mState = InterfaceButton::kNormal;
        mHovered = nullptr;
        mbPanelDirty = true;
    }
    GIControl* control = panelY >= 0 ? ControlAt(x, panelY) : nullptr;
    // The chat line doubles as the tool tip line. While the player is typing, neither a tip nor a
    // clearing may replace his text.
    const bool typing = IsTypingLine();
    if (!control)
    {
        if (mCommandBar && mCommandBar->mHoverSlot != -1)
        {
            mCommandBar->mHoverSlot = -1;
            mbPanelDirty = true;
        }
        if (!typing && mChatLine.GetText()[0])
            mChatLine.ClearText();
        return;
    }
    // Going straight from the command bar to another control would otherwise leave its last slot
    // highlighted.
    if (control != mCommandBar.get() && mCommandBar && mCommandBar->mHoverSlot != -1)
    {
        mCommandBar->mHoverSlot = -1;
        mbPanelDirty = true;
    }
    InterfaceButton* button = dynamic_cast<InterfaceButton*>(control);
    // A selected button shows no rollover, so the picture keeps telling which pane or filter is
    // active.
    if (button && button->mState == InterfaceButton::kNormal)
    {
        button->mState = InterfaceButton::kRollover;
        mHovered = button;
        mbPanelDirty = true;
    }
    // Starts empty, so a control that writes nothing clears the line instead of showing stray
    // characters. The size is the one GIControl::GetToolTip limits its output to.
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

// Records a press of either button into the variables passed in. A new press ends both kinds of
// drag. The Ctrl state is kept as it was at this moment, so letting go of the key before the
// release does not change what the press means.
void GameInterface::NotePress(int x, int y, uint32_t& tick, float& pressX, float& pressY, bool& ctrl)
{
    mbBoxDrag = false;
    mbRightDrag = false;
    tick = platform::GetTickCount();
    pressX = static_cast<float>(x);
    pressY = static_cast<float>(y);
    const platform::Window* window = TheInterfaceContext().GetWindow();
    ctrl = window && window->IsControlDown();
}

void GameInterface::CaptureMouse(bool capture)
{
    if (platform::Window* window = TheInterfaceContext().GetWindow())
        window->SetMouseCapture(capture);
}

void GameInterface::OnMouseMove(int x, int y)
{
    mMouseX = x;
    mMouseY = y;
    InterfaceContext& game = TheInterfaceContext();
    const int viewHeight = game.GetDefaultViewHeight();
    if (y < viewHeight && x < game.GetScreenWidth())
    {
        // Flag 3 remembers that the pointer was in the strip or over the panel. The first move
        // back into the view asks for one last redraw and clears it, so further moves over the
        // open view do not dirty the panel by themselves.
        if (mRedrawFlags[3])
        {
            mRedrawFlags[3] = 0;
            MarkDirty();
        }
        UpdateTargetCursor(x, y);
    }
    if (y > viewHeight - kBottomStrip)
    {
        mRedrawFlags[3] = 1;
        MarkDirty();
    }
    HoverControls(x, y);
}

// A press is mostly only noted; the click happens on release, because a longer hold turns into a
// selection box. The exception is a Ctrl press on the big map, which zooms and scrolls at once.
void GameInterface::OnLButtonDown(int x, int y)
{
    if (TheInterfaceContext().mPaused)
        return;
    NotePress(x, y, mLeftPressMs, mLeftPressX, mLeftPressY, mbCtrlAtLeftPress);
    mbLeftDown = true;
    if (mbBigMapOpen && mbCtrlAtLeftPress && x >= GetBigMapLeft() && mInfoView)
    {
        mInfoView->Zoom(0, x - GetBigMapLeft(), y);
        mInfoView->Scroll(x - GetBigMapLeft(), y, false);
    }
}

void GameInterface::OnRButtonDown(int x, int y)
{
    if (TheInterfaceContext().mPaused)
        return;
    NotePress(x, y, mRightPressMs, mRightPressX, mRightPressY, mbCtrlAtRightPress);
    mbRightDown = true;
    // A right press anywhere but on the open big map starts mouse look, which switches the cursor
    // mode and captures the mouse until OnRButtonUp undoes both. A press on the map leaves the
    // pointer free to drag it.
    if (!(mbBigMapOpen && x >= GetBigMapLeft()))
    {
        mbMouseLook = true;
        TheInterfaceContext().SetCursorMode(false);
        CaptureMouse(true);
    }
}

void GameInterface::OnLButtonUp(int x, int y)
{
    if (TheInterfaceContext().mPaused)
        return;
    // UpdateDrags sets mbBoxDrag during Draw once the button has been held longer than kBoxDragMs;
    // a shorter press is an ordinary click.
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
    if (TheInterfaceContext().mPaused)
        return;
    // Remembered before the flag is cleared, so the cursor mode is restored only if this press had
    // switched it.
    const bool looking = mbMouseLook;
    mbMouseLook = false;
    CaptureMouse(false);
    if (looking)
        TheInterfaceContext().SetCursorMode(true);
    // A right click in the view or on the big map gives no order.
    if (!mbRightDrag && y > TheInterfaceContext().GetDefaultViewHeight())
        OnPanelRightClick(x, y);
    mbRightDrag = false;
    mbRightDown = false;
    mbPanelDirty = true;
    MarkDirty();
}

void GameInterface::OnLButtonDoubleClick(int x, int y)
{
    // Ends the press, so that holding the button after a double click does not grow into a
    // selection box.
    mbBoxDrag = false;
    mbLeftDown = false;
    if (y > TheInterfaceContext().GetDefaultViewHeight())
    {
        if (!OnPanelDoubleClick(x, y) && mMapView)
            mMapView->OnDoubleClick(x - mMapView->GetRect().left, y - mMapView->GetRect().top);
        return;
    }
    if (mbBigMapOpen && x >= GetBigMapLeft())
    {
        if (!mInfoView)
            return;
        if (mbCtrlAtLeftPress)
        {
            mInfoView->Command(1);
            mInfoView->Zoom(999999, -1, -1);
            return;
        }
        std::vector<uint32_t> found;
        const int paneX = x - GetBigMapLeft();
        // A double click on the map makes the avatar follow the first thing found there; this
        // branch does not touch the selection.
        if (mInfoView->OnClick(found, paneX, y, paneX, y) && !found.empty())
            if (Spectre* spectre = TheInterfaceContext().mSpectre)
                spectre->Follow(static_cast<int32_t>(found.front()));
        return;
    }
    // A double click in the view is a second click.
    OnWorldClick(x, y);
}

void GameInterface::OnRButtonDoubleClick(int x, int y)
{
    (void)y;
    mbRightDrag = false;
    mbRightDown = false;
    // Mirrors the Ctrl double click of the left button with the signs reversed. Anywhere else a
    // right double click just ends the press.
    if (mbBigMapOpen && mbCtrlAtRightPress && x >= GetBigMapLeft() && mInfoView)
    {
        mInfoView->Command(-1);
        mInfoView->Zoom(-999999, -1, -1);
    }
}

// Paints one frame of the interface onto the back buffer, and also carries out the work that other
// methods put off by setting flags. Stale ids go first, then the command bar page is settled, then
// the panel is recomposed, so the panel is drawn from an up-to-date selection.
void GameInterface::Draw()
{
    InterfaceContext& game = TheInterfaceContext();
    Surface* back = TheRenderer().GetBackBufferSurface();
    if (!back)
        return;
    // Comes before the test for the shown interface, so the players page appears even while the
    // rest is hidden.
    if (game.IsNetworkGame() && mbPlayersPageShown && game.mStateMachine &&
        game.mStateMachine->GetState() == PlayMultiplayer)
        DrawPlayersPage(*back, true);
    if (!(game.mFlags & kFlagInterfaceShown))
        return;
    DropVanishedFromSelection();
    // However many selection changes came since the last draw, they cost one page update here and
    // one message to the first selected thing. Setting the page takes the place of a pending rune
    // power refresh, so that flag is cleared as well.
    if (mbSelectionChanged)
    {
        UpdateCommandBarPage();
        mbSelectionChanged = false;
        mbRunePowersChanged = false;
        if (GameThing* first = GetFirstSelected())
            first->HandleMessage(ThingMsgSelected, nullptr, 0);
    }
    else if (mbRunePowersChanged)
    {
        mbRunePowersChanged = false;
        RefreshRunePowers();
    }
    // A redraw asked for by MarkDirty recomposes the panel too, so texts changed elsewhere show.
    if (mbPanelDirty || mRedrawFlags[0])
    {
        RedrawPanel();
        mbPanelDirty = false;
        mRedrawFlags[0] = 0;
        mRedrawFlags[1] = 0;
    }
    DrawFringes(*back);
    if (mbBigMapOpen)
    {
        const int left = GetBigMapLeft();
        if (Surface* fringe = mFringes[3])
            BlitClipped(*fringe, {0, 0, fringe->mWidth, fringe->mHeight}, *back, left - fringe->mWidth, 0);
        if (mInfoView)
        {
            mInfoView->Draw(*back, left, 0);
            // While Ctrl was held at the press and the button stays down, each draw zooms by
            // another step, 30 for the left button and -30 for the right, for as long as the
            // pointer is over the map.
            if (mMouseX >= left)
            {
                if (mbLeftDown && mbCtrlAtLeftPress)
                    mInfoView->Zoom(30, -1, -1);
                else if (mbRightDown && mbCtrlAtRightPress)
                    mInfoView->Zoom(-30, -1, -1);
            }
        }
    }
    UpdateDrags(*back);
    const int viewHeight = game.GetDefaultViewHeight();
    // The panel surface is recomposed only when dirty but copied on every draw. It follows the big
    // map and the drag box, so it covers whatever of theirs reaches below the view.
    if (mPanel)
        mPanel->BlitNoScale(*back, 0, viewHeight, Surface::kBlitPlain);
    DrawFollowCaption(*back);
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

const GameInterface::PlayersPageLayout& GameInterface::GetPlayersPageLayout(bool low, bool inPlay)
{
    // In play the lines are in the medium font and wider apart; the lobby's in the small font.
    static constexpr PlayersPageLayout kHigh[2] = {
        {10, 15, 54, 36, 10, 0, 55, 8, 12, 34, 18, false},
        {10, 5, 44, 36, 10, 0, 55, -2, 12, 34, 26, true},
    };
    // The 320 x 240 screen: every line in the small font, rows as tall as the army bitmap's room.
    static constexpr PlayersPageLayout kLow[2] = {
        {5, 4, 22, 12, 5, 1, 40, 0, 6, 18, 9, false},
        {5, 2, 20, 12, 5, 1, 40, 0, 6, 18, 10, false},
    };
    // The tables are static, so the reference stays valid after the return. Both list the lobby
    // row first and the in-play row second, which the index depends on.
    return (low ? kLow : kHigh)[inPlay ? 1 : 0];
}

void GameInterface::DrawPlayersPage(Surface& back, bool inPlay)
{
    if (TheInterfaceContext().GetScreenWidth() == 320)
    {
        DrawPlayersPageLow(back, inPlay);
        return;
    }
    DrawPlayersPageWith(back, GetPlayersPageLayout(false, inPlay), inPlay, true);
}

void GameInterface::DrawPlayersPageLow(Surface& back, bool inPlay)
{
    DrawPlayersPageWith(back, GetPlayersPageLayout(true, inPlay), inPlay, false);
}

// Draws the connected players, one row each, and the game rules below the last of them. `row`
// advances only for a player who is actually drawn, so empty slots leave no gap and the rules move
// up when fewer are present.
void GameInterface::DrawPlayersPageWith(Surface& back, const PlayersPageLayout& layout, bool inPlay, bool scaled)
{
    InterfaceContext& game = TheInterfaceContext();
    BitmapFont* title = MediumFont;
    BitmapFont* lines = layout.mediumLines ? MediumFont : SmallFont;
    if (GetActivePlayerCount() == 0 || !title || !lines)
        return;
    const int width = game.GetScreenWidth();
    const int height = game.GetScreenHeight();
    // The high layout is laid out on the 640-wide screen and scaled for others; the low one is in pixels.
    const auto sx = [&](int x) { return scaled ? ScaleX(x, width) : x; };
    const auto sy = [&](int y) { return scaled ? ScaleY(y, height) : y; };
    const auto text = [&](BitmapFont* font, const char* line, int x, int y)
    {
        font->DrawString(line, sx(x), sy(y), width - sx(x), height - sy(y), &back, kTextColour);
    };
    text(title, GetLocalizedString("PlayersConnected"), layout.left, layout.titleY);
    int row = layout.firstRow;
    const int32_t local = GetLocalPlayerIndex();
    char line[160];
    for (int32_t player = 1; player <= 4; ++player)
    {
        String name;
        int32_t index = 0;
        uint8_t open = 0;
        if (!IsPlayerConnected(player) || !GetPlayerInfo(player, &name, &index, &open))
            continue;
        if (mUnitView)
            if (Surface* army = mUnitView->GetArmyBitmap(index))
                BlitClipped(*army, {0, 0, army->mWidth, army->mHeight}, back, sx(layout.armyX),
                            sy(row + layout.armyDy));
        std::string shown = name.CStr();
        // The local test comes first, so a local player in slot 1 is labelled as "you" and not as
        // the server.
        if (player == local)
            shown = GetLocalizedString("YouLabel", name.CStr());
        else if (player == 1)
            shown = GetLocalizedString("ServerLabel", name.CStr());
        text(lines, shown.c_str(), layout.nameX, row + layout.nameDy);
        row += layout.rowStep;
    }
    text(title, GetLocalizedString("GameRules"), layout.rulesX, row);
    const int step = layout.ruleStep;
    int ruleY = row + layout.firstRuleGap;
    const GameSetup& setup = game.mSetup;
    // Both 255 and -1 stand for a game without a time limit and print the word for none instead of
    // a number.
    if (setup.mTimeLimit == 255 || setup.mTimeLimit == -1)
        std::snprintf(line, sizeof(line), "%s %s", std::string(GetLocalizedString("TimeLimit")).c_str(),
                      GetLocalizedString("None"));
    else
        std::snprintf(line, sizeof(line), "%s %d", GetLocalizedString("TimeLimit"), setup.mTimeLimit);
    text(lines, line, layout.rulesX, ruleY);
    ruleY += step;
    char key[40];
    // The setting's number becomes part of the string key: a value of 2 looks up
    // VictoryConditions2. AnimaLevel below is handled the same way.
    std::snprintf(key, sizeof(key), "VictoryConditions%d", setup.mVictoryConditions);
    std::snprintf(line, sizeof(line), "%s %s", std::string(GetLocalizedString("VictoryConditions")).c_str(),
                  GetLocalizedString(key));
    text(lines, line, layout.rulesX, ruleY);
    ruleY += step;
    std::string map = setup.mScenario;
    // Works on a copy, so the scenario name in the setup keeps the underscores that are shown here
    // as spaces.
    std::replace(map.begin(), map.end(), '_', ' ');
    std::snprintf(line, sizeof(line), "%s %s", GetLocalizedString("GRMap"), map.c_str());
    text(lines, line, layout.rulesX, ruleY);
    // The number of armies and the anima level are listed only in the lobby.
    if (inPlay)
        return;
    ruleY += step;
    std::snprintf(line, sizeof(line), "%s %d", GetLocalizedString("MaxPlayers"), setup.mArmies);
    text(lines, line, layout.rulesX, ruleY);
    ruleY += step;
    std::snprintf(key, sizeof(key), "AnimaLevel%d", setup.mAnimaLevel);
    std::snprintf(line, sizeof(line), "%s %s", std::string(GetLocalizedString("AnimaLevel")).c_str(),
                  GetLocalizedString(key));
    text(lines, line, layout.rulesX, ruleY);
}

void GameInterface::DrawFollowCaption(Surface& back)
{
    InterfaceContext& game = TheInterfaceContext();
    const Spectre* spectre = game.mSpectre;
    const int state = game.mStateMachine ? game.mStateMachine->GetState() : NoState;
    // The caption is for the plain view during play: it is left out while the big map is open,
    // when nothing is followed, and in every state but the three play states.
    if (mbBigMapOpen || !spectre || !spectre->mFollowing || !MediumFont || !game.mWorld ||
        (state != PlaySingle && state != ResumeSingle && state != PlayMultiplayer))
        return;
    const auto* followed = dynamic_cast<const VObject*>(game.mWorld->FindThing(spectre->mFollowId));
    if (!followed)
        return;
    String playerName;
    const char* name = followed->GetDisplayName();
    int32_t index = 0;
    uint8_t open = 0;
    // A followed avatar in a network game is captioned with its player's name. `name` then points
    // into playerName, which is declared outside this block so that it still exists when the text
    // is formatted.
    if (followed->IsKind(ThingKind::Spectre) && IsNetworkGame() &&
        GetPlayerInfo(followed->GetPlayerId(), &playerName, &index, &open))
        name = playerName.CStr();
    char text[128];
    std::snprintf(text, sizeof(text), "%s", GetLocalizedString("Follow", name ? name : ""));
    const int x = (game.GetScreenWidth() - MediumFont->GetStringWidth(text)) / 2;
    const int y = ScaleY(9, game.GetScreenHeight());
    MediumFont->DrawString(text, x, y, game.GetScreenWidth() - x, game.GetScreenHeight() - y, &back, kTextColour);
}

// Called from Draw, so holding a button still is enough to begin a drag. Tick differences are
// unsigned and stay right when the counter wraps: from 0xFFFFFFF0 to 0x00000010 they give 32 ms.
// The left button is tested first, so a box drag takes precedence over a map drag.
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
        if (!TheInterfaceContext().mPaused)
            DrawDragBox(back);
    }
    else if (mbRightDown && now - mRightPressMs > kRightDragMs)
    {
        if (!mbRightDrag)
        {
            mbRightDrag = true;
            CaptureMouse(true);
            // The drag is measured from where the pointer is now, not from the press. Otherwise
            // the map would jump by whatever distance the mouse covered before the drag began.
            mRightDragX = mMouseX;
            mRightDragY = mMouseY;
        }
        DragBigMap();
    }
}

void GameInterface::DragBigMap()
{
    // mbMouseLook is set by a right press that began off the map, so such a press does not scroll
    // it even if the pointer wanders there. Ctrl is left for zooming.
    if (!mbBigMapOpen || IsControlHeld() || mbMouseLook || !mInfoView)
        return;
    // Scrolls by four times the movement since the last call, so 5 pixels give 20. Resetting the
    // reference point afterwards keeps the same movement from being counted twice.
    mInfoView->Scroll(4 * (mMouseX - mRightDragX), 4 * (mMouseY - mRightDragY), true);
    mRightDragX = mMouseX;
    mRightDragY = mMouseY;
}

void GameInterface::DrawDragBox(Surface& back)
{
    const InterfaceContext& game = TheInterfaceContext();
    const int pressX = static_cast<int>(mLeftPressX);
    const int pressY = static_cast<int>(mLeftPressY);
    const int left = std::min(pressX, mMouseX);
    const int right = std::max(pressX, mMouseX);
    const int top = std::min(pressY, mMouseY);
    // Only the drawn frame is cut at the view's lower edge, to keep it off the panel. BoxSelect
    // works with the uncut corners and treats a box that reaches the panel as a click.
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

// Ends a box drag and turns the box into a selection, on the big map if it lies wholly on it and
// otherwise in the world. In the world it tests positions against the four sides of a pyramid with
// its tip at the eye, then drops foreign things if any commandable one was caught, and finally
// whatever the terrain hides.
void GameInterface::BoxSelect(int x, int y)
{
    CaptureMouse(false);
    mbBoxDrag = false;
    mbRightDrag = false;
    InterfaceContext& game = TheInterfaceContext();
    const int pressX = static_cast<int>(mLeftPressX);
    const int pressY = static_cast<int>(mLeftPressY);
    const int left = std::min(pressX, x);
    const int right = std::min(std::max(pressX, x), game.GetScreenWidth());
    const int top = std::min(pressY, y);
    const int bottom = std::max(pressY, y);
    // A box that reaches into the panel is taken as a plain click at the point of release, and the
    // selection is not cleared for it here.
    if (bottom > game.GetDefaultViewHeight())
    {
        OnLeftClick(x, y);
        return;
    }
    // After clearing, the toggles below simply add. With Shift the old selection stays, so things
    // already in it that fall inside the box are taken out again.
    if (!IsShiftHeld())
    {
        mSelection.clear();
        RefreshSelection(0);
    }
    World* world = game.mWorld;
    if (mbBigMapOpen && left >= GetBigMapLeft())
    {
        std::vector<uint32_t> found;
        const int bigMapLeft = GetBigMapLeft();
        // The hits are walked backwards, so after a cleared selection the last one found becomes
        // the first selected, the one that decides the command bar page.
        if (mInfoView && world && mInfoView->OnClick(found, left - bigMapLeft, top, right - bigMapLeft, bottom))
            for (auto id = found.rbegin(); id != found.rend(); ++id)
            {
                const GameThing* thing = world->FindThing(static_cast<int32_t>(*id));
                if (thing && mInfoView->GetCurrentPane() != 0)
                    PingMiniMap(thing->GetPosition());
                ToggleSelection(*id);
            }
        return;
    }
    const Camera* camera = game.mCamera;
    // A box without width or height would make neighbouring corner rays coincide. Their cross
    // product is then zero and gives no direction for a side plane.
    if (!world || !camera || !camera->mViewport || left == right || top == bottom)
        return;
    const Vector3 eye = EyePoint();
    Vector3 rays[4];
    // Listed in order round the box, so that corner i and corner (i + 1) % 4 always share an edge;
    // the loop over the planes depends on that.
    const int corners[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    for (int i = 0; i < 4; ++i)
        TheRenderer().GetPickRay(rays[i], *camera->mViewport, corners[i][0], corners[i][1]);
    Vector3 middle;
    TheRenderer().GetPickRay(middle, *camera->mViewport, (left + right) / 2, (top + bottom) / 2);
    // Each plane holds the eye and two neighbouring corner rays; its normal is turned to face the box.
    Vector3 normals[4];
    for (int i = 0; i < 4; ++i)
    {
        normals[i] = rays[i].Cross(rays[(i + 1) % 4]).Normalized();
        if (normals[i].Dot(middle) < 0.0f)
            normals[i] = normals[i] * -1.0f;
    }
    bool commandableMet = false;
    const ThingGrid& grid = world->GetThingGrid();
    ThingGridIterator walk;
    // Only the grid cells around the eye are searched, so things farther away are not selected
    // even if the box covers them on screen.
    grid.FirstInNeighbourhood(ThingGrid::CellIndex(eye.x), ThingGrid::CellIndex(eye.y), walk);
    for (; !walk.AtEnd(); walk.Next(grid))
    {
        const auto* object = dynamic_cast<const VObject*>(world->FindThing(walk.GetId(grid)));
        if (!object || !object->mbVisible)
            continue;
        const Vector3 offset = object->GetPosition() - eye;
        bool inside = true;
        // Inside means on the inner side of all four planes. Only the thing's position counts, not
        // its size, and a position exactly on a plane is in.
        for (const Vector3& normal : normals)
            inside = inside && normal.Dot(offset) >= 0.0f;
        if (!inside)
            continue;
        ToggleSelection(static_cast<uint32_t>(object->GetId()));
        commandableMet = commandableMet || IsCommandable(*object);
    }
    // Removes the things that `unwanted` picks out and takes their marks away. An id whose thing
    // has vanished is kept here and goes with the next DropVanishedFromSelection. Entries are only
    // ever removed, so comparing sizes is enough to see whether a refresh is due.
    const auto drop = [&](auto&& unwanted)
    {
        std::vector<uint32_t> kept;
        for (uint32_t id : mSelection)
        {
            const GameThing* thing = world->FindThing(static_cast<int32_t>(id));
            if (thing && unwanted(*thing))
                SetSelectionMark(id, false);
            else
                kept.push_back(id);
        }
        if (kept.size() != mSelection.size())
        {
            mSelection.swap(kept);
            RefreshSelection(0);
        }
    };
    // A box over own and enemy units keeps just the commandable ones, while a box that met only
    // foreign things keeps them, so they can still be looked at.
    if (commandableMet)
        drop([](const GameThing& thing) { return !IsCommandable(thing); });
    // A thing is hidden when the line from the eye to its collision centre meets the terrain.
    // Aiming at the raised centre instead of the position on the ground keeps the ground under its
    // feet from counting.
    if (game.mTerrain)
        drop(
            [&](const GameThing& thing)
            {
                Vector3 hit;
                const Vector3 centre =
                    thing.GetPosition() + Vector3(0.0f, 0.0f, thing.GetCollisionCenterHeight());
                return game.mTerrain->IntersectSegment(eye, centre, hit);
            });
}

// Composes the panel on its own surface in panel coordinates: background, controls in list order,
// then the numbers on top. Draw calls it when something is dirty and copies the finished surface
// to the screen.
void GameInterface::RedrawPanel()
{
    if (!mPanel)
        return;
    if (mPanelBackground)
        mPanelBackground->BlitNoScale(*mPanel, 0, 0, Surface::kBlitPlain);
    for (GIControl* control : mControls)
        control->Draw(*mPanel, control->GetRect().left, control->GetRect().top);
    DrawPanelNumbers();
}

int GameInterface::TankFrame(float amount, float capacity)
{
    // An empty tank, or one without room, shows nothing.
    if (amount <= 0.0f || capacity <= 0.0f)
        return 0;
    // The factor 14 makes a full tank reach the clamp at 13. Half full gives 7, and less than a
    // fourteenth gives 0, for which DrawPanelNumbers draws no tank.
    return std::clamp(static_cast<int>(amount / capacity * 14.0f), 0, 13);
}

int GameInterface::LevelFrame(float levelBonus)
{
    // Maps bonuses from 1 to 6 onto 21 frames: 1.0 gives 0, 3.5 gives 10 (10.5 cut off), and 6.0
    // gives 21, which is clamped to 20. The clamp also keeps odd values inside mLevelFrames.
    return std::clamp(static_cast<int>((levelBonus - 1.0f) / 5.0f * 21.0f), 0, 20);
}

// Draws the three anima tanks, their amounts and the level gauge. It writes to mPanel without a
// test, relying on RedrawPanel having made one.
void GameInterface::DrawPanelNumbers()
{
    const InterfaceContext& game = TheInterfaceContext();
    const int width = game.GetScreenWidth();
    const int height = game.GetScreenHeight();
    const int32_t local = GetLocalPlayerIndex();
    float anima[3] = {};
    float capacity[3] = {};
    GetPlayerAnima(local, &anima[0], &anima[1], &anima[2]);
    GetPlayerAnimaCapacity(local, &capacity[0], &capacity[1], &capacity[2]);
    const int ends[3] = {272, 362, 454};
    const int tankAt[3][2] = {{182, 90}, {272, 89}, {367, 89}};
    for (int colour = 0; colour < 3; ++colour)
    {
        const int frame = TankFrame(anima[colour], capacity[colour]);
        if (Surface* tank = frame ? mTankFrames[colour][frame - 1] : nullptr)
            BlitClipped(*tank, {0, 0, tank->mWidth, tank->mHeight}, *mPanel, ScaleX(tankAt[colour][0], width),
                        ScaleY(tankAt[colour][1], height));
    }
    if (SmallFont)
    {
        for (int colour = 0; colour < 3; ++colour)
        {
            char text[16];
            std::snprintf(text, sizeof(text), "%5d", static_cast<int>(anima[colour] + 0.5f));
            // `end` is where the number stops: the text's measured width is subtracted from it, so
            // amounts of different length line up on the right.
            const int end = ScaleX(ends[colour], width) - (width == kReferenceWidth ? 3 : 0);
            const int textX = end - SmallFont->GetStringWidth(text);
            const int textY = ScaleY(102, height);
            SmallFont->DrawString(text, textX, textY, mPanel->mWidth - textX, mPanel->mHeight - textY, mPanel.get(),
                                  kTextColour);
        }
    }
    if (Surface* gauge = mLevelFrames[LevelFrame(GetPlayerLevelBonus(local))])
        BlitClipped(*gauge, {0, 0, gauge->mWidth, gauge->mHeight}, *mPanel, ScaleX(456, width), 0);
}

void GameInterface::DrawFringes(Surface& back)
{
    InterfaceContext& game = TheInterfaceContext();
    const int height = game.GetScreenHeight();
    const int bottom = game.GetDefaultViewHeight() + 1;
    const int raise[3] = {13, 14, 24};
    int x = 0;
    for (int i = 0; i < 3; ++i)
    {
        // A missing fringe is skipped without advancing x, so the next one closes up to it. Each
        // of the others starts where the previous one ended, raised above the view's lower edge by
        // its own scaled height.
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
    InterfaceContext& game = TheInterfaceContext();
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
            // The strip is as long as the text plus the margin, but at least one pixel shorter
            // than the bar bitmap. A text 200 pixels wide gets a strip of 210 if the bar allows
            // it, and the end piece is drawn from x = 210.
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

// Draws what belongs to the world and not to the panel: destinations, the placement ring and unit
// sprites. Holding Shift, the key that queues orders, adds the queued orders of the first selected
// creature if it may be commanded.
void GameInterface::DrawWorldMarkers()
{
    DrawDestinationMarkers();
    DrawPlacementPreview();
    DrawUnitSprites();
    if (!IsShiftHeld())
        return;
    const auto* creature = dynamic_cast<const Creature*>(GetFirstSelected());
    if (creature && IsCommandable(*creature))
        DrawQueueIcons(*creature);
}

void GameInterface::DrawDestinationMarkers()
{
    DropVanishedFromSelection();
    const InterfaceContext& game = TheInterfaceContext();
    const World* world = game.mWorld;
    if (!world)
        return;
    for (uint32_t id : mSelection)
    {
        GameThing* thing = world->FindThing(static_cast<int32_t>(id));
        if (!thing)
            continue;
        if (mbShowCollisionBoxes)
            DrawCollisionBox(*thing);
        const auto* creature = dynamic_cast<const Creature*>(thing);
        const GroundQuery* ground = GetGroundQuery();
        // A destination shows only while mDriveToTime is below 1. SetSelectionMark sets it to 0 on
        // selection, which is how selecting a unit brings its marker up.
        if (!creature || !IsCommandable(*creature) || creature->mDriveToTime >= 1.0f || !ground)
            continue;
        Vector3 point = creature->mDriveToPosition;
        // The marker floats 8 units above the ground but never below the water: with ground at 10
        // and water at 25 it sits at 25, not 18.
        point.z = std::max(ground->GetHeight(point.x, point.y) + 8.0f, ground->GetWaterLevel());
        const float dx = point.x - creature->GetPosition().x;
        const float dy = point.y - creature->GetPosition().y;
        // Compares squares to avoid a root. A creature within 10 units of its goal, height not
        // counted, has as good as arrived and gets no marker.
        if (dx * dx + dy * dy > 100.0f && mPyramid)
            mPyramid->DrawAt(point, 6);
    }
}

// Shows under the pointer whether the chosen prototype could be placed there. It follows the
// pointer by casting a new ray on each call, and draws nothing when that ray misses the terrain.
void GameInterface::DrawPlacementPreview()
{
    InterfaceContext& game = TheInterfaceContext();
    // Over the panel the pick ray leaves the view below its bottom edge: no ring until the pointer is
    // back over the ground.
    if (!mbPlacing || (mbBigMapOpen && mMouseX >= GetBigMapLeft()) ||
        mMouseY >= game.GetDefaultViewHeight() || !game.mWorld || !game.mTerrain || !game.mCamera ||
        !game.mCamera->mViewport)
        return;
    Vector3 ray;
    TheRenderer().GetPickRay(ray, *game.mCamera->mViewport, mMouseX, mMouseY);
    Vector3 point;
    if (!game.mTerrain->IntersectEyeRay(EyePoint(), ray, point))
        return;
    point.z += 2.0f;
    World& world = *game.mWorld;
    // The marker kind: 2 if the spot is blocked, 0 if it is clear, and 1 if it is clear but needs
    // a fountain and none is in reach. It starts from the worst case and is lowered as the tests
    // pass.
    int kind = 2;
    if (world.IsPlacementClear(mPlacementPrototype, point))
    {
        kind = 0;
        if (mPlacementReach >= 0.0f)
        {
            kind = 1;
            CollisionDetector* collisions = world.GetCollisionDetector();
            ChainHead chain;
            if (collisions && collisions->QueryCircle(chain.mHead, point.x, point.y, point.z, mPlacementReach))
                for (uint32_t entry = chain.mHead; entry != CollisionDetector::kEnd;
                     entry = CollisionDetector::ChainNext(entry))
                    if (const GameThing* near = CollisionDetector::ChainThing(entry);
                        near && near->IsKind(ThingKind::Fountain))
                        kind = 0;
        }
    }
    const GameThing* prototype = world.GetPrototype(mPlacementPrototype);
    // An unknown prototype still gets a ring, with a radius of 10.
    DrawGroundMarker(point, prototype ? prototype->GetBlockingRadius() : 10.0f, kind);
}

int GameInterface::GetBigMapLeft() const
{
    const int width = TheInterfaceContext().GetScreenWidth();
    return width - ScaleX(kBigMapReferenceWidth, width);
}

void GameInterface::AddScreenMessage(const char* text, int player)
{
    // The list exists only after CreateMapGrid; a message that comes earlier is dropped without
    // its sound.
    if (!mMessages)
        return;
    mMessages->Add(text, static_cast<uint32_t>(player));
    if (SoundManager* sound = TheInterfaceContext().mSoundManager)
        sound->PlayCue(gCueChat);
}

bool GameInterface::Save(std::ostream& file)
{
    if (!mMapGrid || !mMessages)
    {
        LogLine("GameInterface: no map grid or messages to save");
        return false;
    }
    // The grid is written before the messages, and Load and ReadAside read in that same order. The
    // && stops at the first failure, so the second part is not written after a failed first.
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

// Reads the saved grid and messages into temporary objects and throws them away. This moves the
// stream past them without touching the live map grid or message list.
bool GameInterface::ReadAside(std::istream& file, int terrainSize)
{
    MapGrid grid(terrainSize);
    ScreenMessageList messages;
    return grid.Load(file) && messages.Load(file);
}

void GameInterface::CreateMapGrid(const char* bitmapName)
{
    const World* world = TheInterfaceContext().mWorld;
    // Written as a negated range test so that a side that is not a number is rejected too: both
    // comparisons are false for it.
    if (!world || !(world->GetWorldSide() > 0.0f && world->GetWorldSide() <= MapGrid::kMaxTerrainSize))
    {
        LogLine("GameInterface: no map to size the map grid by");
        return;
    }
    CreateMapGrid(bitmapName, static_cast<int>(world->GetWorldSide()));
}

// Replaces the grid, the messages and the info view together. The info view gets bare pointers to
// the name, the grid and the list, so it is rebuilt last; replacing one of them alone would leave
// it with a stale pointer. The mini map is given the new grid for the same reason.
void GameInterface::CreateMapGrid(const char* bitmapName, int terrainSize)
{
    mMapBitmapName = bitmapName ? bitmapName : "";
    mMapGrid = std::make_unique<MapGrid>(terrainSize);
    mMessages = std::make_unique<ScreenMessageList>();
    if (mMapView)
        mMapView->SetMapGrid(mMapGrid.get());
    mInfoView = std::make_unique<InfoView>(mMapBitmapName.c_str(), mMapGrid.get(), mMessages.get());
    // Brings back the pane last chosen through ShowInfoPane, which may have been picked before
    // this view existed.
    mInfoView->SetCurrentPane(mInfoPane);
}

void GameInterface::TickMapGrid(float seconds)
{
    if (mMapGrid)
        mMapGrid->Tick(seconds);
}

// Reacts only to selected things. One that is still active just needs the panel redrawn; one that
// is inactive or gone leaves the selection.
void GameInterface::OnObjectChanged(uint32_t id)
{
    if (!IsSelected(id))
        return;
    mbPanelDirty = true;
    MarkDirty();
    const World* world = TheInterfaceContext().mWorld;
    const GameThing* thing = world ? world->FindThing(static_cast<int32_t>(id)) : nullptr;
    if (thing && thing->IsActive())
        return;
    RemoveFromSelection(id);
    // By now the id is no longer selected, so RefreshSelection(id) would do nothing; 0 forces the
    // update.
    RefreshSelection(0);
}

// Refuses ids that are gone, things that are not a VObject or lack the placement flag, and the
// local avatar. SelectUnit and ToggleSelectionOf both pass through this test.
bool GameInterface::IsSelectable(uint32_t id) const
{
    const InterfaceContext& game = TheInterfaceContext();
    const World* world = game.mWorld;
    const VObject* thing =
        world ? dynamic_cast<const VObject*>(world->FindThing(static_cast<int32_t>(id))) : nullptr;
    return thing && (thing->s.mPlacementFlags & VObject::kPlaceRecordFlag) &&
           thing != static_cast<const GameThing*>(game.mSpectre);
}


void GameInterface::SelectUnit(uint32_t id)
{
    // A refused id leaves the present selection as it was.
    if (!IsSelectable(id))
        return;
    mSelection.assign(1, id);
    RefreshSelection(0);
    if (Spectre* spectre = TheInterfaceContext().mSpectre; spectre && IsControlHeld())
        spectre->Follow(static_cast<int32_t>(id));
    SetSelectionMark(id, true);
}

void GameInterface::ToggleSelection(uint32_t id)
{
    ToggleSelectionOf(id, IsControlHeld());
}

// Adds the id, or removes it if it is already selected, and sets its mark to match. `switchFollow`
// is a separate argument because following is a toggle too: it stops if the avatar follows
// anything, and otherwise starts with this id.
void GameInterface::ToggleSelectionOf(uint32_t id, bool switchFollow)
{
    if (!IsSelectable(id))
        return;
    const bool selected = !IsSelected(id);
    if (selected)
        mSelection.push_back(id);
    else
        RemoveFromSelection(id);
    RefreshSelection(0);
    if (Spectre* spectre = TheInterfaceContext().mSpectre; spectre && switchFollow)
    {
        if (spectre->mFollowing)
            spectre->StopFollowing();
        else
            spectre->Follow(static_cast<int32_t>(id));
    }
    SetSelectionMark(id, selected);
}

// The mark is the actor's mDriveToTime: 0 lets DrawDestinationMarkers show its goal, and the
// stopped time takes that away. Things that are not actors have no mark, and the call passes them
// by.
void GameInterface::SetSelectionMark(uint32_t id, bool selected)
{
    const World* world = TheInterfaceContext().mWorld;
    if (Actor* actor = world ? dynamic_cast<Actor*>(world->FindThing(static_cast<int32_t>(id))) : nullptr)
        actor->mDriveToTime = selected ? 0.0f : Actor::kStoppedDriveTime;
}

void GameInterface::RemoveFromSelection(uint32_t id)
{
    mSelection.erase(std::remove(mSelection.begin(), mSelection.end(), id), mSelection.end());
}

// Trims ids that the world no longer knows; without a world that is all of them. It sets no redraw
// flags, so callers can run it on every draw.
void GameInterface::DropVanishedFromSelection()
{
    const World* world = TheInterfaceContext().mWorld;
    const auto gone = [world](uint32_t id) { return !world || !world->FindThing(static_cast<int32_t>(id)); };
    mSelection.erase(std::remove_if(mSelection.begin(), mSelection.end(), gone), mSelection.end());
}

GameThing* GameInterface::GetFirstSelected() const
{
    const World* world = TheInterfaceContext().mWorld;
    if (mSelection.empty() || !world)
        return nullptr;
    return world->FindThing(static_cast<int32_t>(mSelection.front()));
}

// Works in two stages: while a control waits for a target only that wait is given up, and the
// selection survives. A second call then clears the selection. The cursor returns to index 0
// either way.
void GameInterface::CancelOrClearSelection()
{
    if (!mGroundTarget && !mObjectTarget)
    {
        mSelection.clear();
        RefreshSelection(0);
    }
    else
    {
        mGroundTarget = nullptr;
        mObjectTarget = nullptr;
        if (mCommandBar)
            mCommandBar->ResetTargeting();
        mbPanelDirty = true;
        MarkDirty();
    }
    TheInterfaceContext().SelectCursor(0);
}

void GameInterface::NoteObjectOnMaps(GameThing* thing)
{
    if (!thing)
        return;
    if (mMapGrid)
        mMapGrid->Alert(thing->GetId());
    const int32_t local = GetLocalPlayerIndex();
    const int32_t owner = thing->GetPlayerId();
    // The map grid hears of every thing, but the mini map raises an alert only for the local
    // player's own things and those of players who pass the alliance test with 4.
    if (mMapView && (owner == local || ArePlayersAllied(local, owner, 4)))
        mMapView->AddAlert(thing->GetPosition().x, thing->GetPosition().y);
}

void GameInterface::MarkDirty()
{
    // Flag 0 makes the next Draw recompose the panel, and Draw clears both flags again afterwards.
    mRedrawFlags[0] = 1;
    mRedrawFlags[1] = 1;
}

bool GameInterface::IsSelected(uint32_t id) const
{
    return std::find(mSelection.begin(), mSelection.end(), id) != mSelection.end();
}

void GameInterface::OnHiveRunesChanged(uint32_t hiveId)
{
    // A hive that has already left the world may have been the local one.
    const World* world = TheInterfaceContext().mWorld;
    const GameThing* hive = world ? world->FindThing(static_cast<int32_t>(hiveId)) : nullptr;
    if (hive && !IsSelected(hiveId) && hive->GetPlayerId() != GetLocalPlayerIndex())
        return;
    // Only noted here. Draw does the refresh once, and leaves it out when a changed selection sets
    // the page anyway.
    mbRunePowersChanged = true;
    mbPanelDirty = true;
    MarkDirty();
}

// Rune powers concern just two pages, the ones UpdateCommandBarPage sets for an empty selection
// (6) and for a hive (11). Each is refreshed with the same thing it was opened with, so page 6
// gets null; other pages stay untouched.
void GameInterface::RefreshRunePowers()
{
    if (!mCommandBar)
        return;
    const int page = mCommandBar->GetPage();
    if (page == 6)
        mCommandBar->RefreshPage(nullptr);
    else if (page == 11)
        mCommandBar->RefreshPage(GetFirstSelected());
}

void GameInterface::RefreshSelection(uint32_t id)
{
    // Id 0 stands for the selection as a whole and always counts. Any other id matters only while
    // it is selected, so callers may report a thing without checking first.
    if (id == 0 || IsSelected(id))
    {
        mbSelectionChanged = true;
        mbPanelDirty = true;
        MarkDirty();
    }
}

void ShowScreenMessage(const char* text, int player)
{
    if (GameInterface* gameInterface = TheInterfaceContext().mInterface)
        gameInterface->AddScreenMessage(text, player);
}

int ShownBigMapLeft()
{
    const GameInterface* gameInterface = TheInterfaceContext().mInterface;
    // The result -1 means that no big map is open, so callers must test for it before using the
    // value as an edge.
    return gameInterface && gameInterface->IsBigMapOpen() ? gameInterface->GetBigMapLeft() : -1;
}
