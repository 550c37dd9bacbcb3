// The one in-game interface object of a running game: the selection, the exploration grid and the
// on-screen messages, drawn over the 3D view, and its part of saved games. The application keeps the
// pointer (InterfaceContext::mInterface).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "interface/ChatLine.h"
#include "interface/GIControl.h"
#include "things/StatusMarks.h"
#include "world/InterfaceView.h"

class AnimatedSprite;
class CommandBar;
class Creature;
class GameThing;
class GroundQuery;
class VObject;
class InfoView;
class MapGrid;
class Pyramid;
class UnitView;
class MapView;
class Material;
class ScreenMessageList;
class Surface;

// While its sprites exist it lends them to the halos as their status marks.
class GameInterface : public StatusMarks, public InterfaceView
{
public:
    // Reference screen the interface's geometry is designed in.
    static constexpr int kReferenceWidth = 640;
    static constexpr int kReferenceHeight = 480;
    static constexpr int kPanelReferenceHeight = 148;
    static constexpr int kBigMapReferenceWidth = 332;
    static constexpr int kStartFormation = 2;

    // How an order reaches the server: replacing the units' orders, queued after them, or cancelled.
    enum class OrderCall
    {
        Set,
        Append,
        Cancel,
    };

    GameInterface();
    ~GameInterface() override;
    GameInterface(const GameInterface&) = delete;
    GameInterface& operator=(const GameInterface&) = delete;

    // Builds the interface's own state and what it draws with; false on the first failure (the game
    // start is then abandoned).
    bool Create();

    // The 2D pass: the on-screen messages over the 3D view.
    void Draw();
    // The 3D pass: markers in the world.
    void DrawWorldMarkers();

    // Sprites in the world: army colours, health bar steps (1 full .. 15 empty, as the panel's), digits
    // and the task icons by task type.
    static constexpr int kArmySprites = 5;
    static constexpr int kHealthSprites = 15;
    static constexpr int kDigitSprites = 10;
    static constexpr int kTaskSprites = 26;
    void CreateWorldSprites();
    void DestroyWorldSprites();
    // The marks of the halos (styles 3 and 4): the army colour, the damage-over-time icon while it runs, the
    // task icon, the hold-position icon for a unit with nothing to do, and the health step (0 full).
    AnimatedSprite* OwnerMark(int32_t owner) const override;
    AnimatedSprite* StatusMark() const override;
    AnimatedSprite* TaskMark(int32_t taskType) const override;
    AnimatedSprite* IdleMark() const override;
    AnimatedSprite* LevelMark(int32_t index) const override;
    // The army, health and group number over each selected unit.
    void DrawUnitSprites();
    // The icons of the creature's tasks and queued orders at their points.
    void DrawQueueIcons(const Creature& creature);
    // The task type's icon near a point, facing the eye.
    void DrawWorldIcon(int taskType, const Vector3& point);
    // The task type whose icon shows a queued order of the code, or -1.
    static int QueuedOrderTask(int32_t code);
    // Where an icon for a point stands: 5 units toward the eye, 5 above the ground there.
    static Vector3 WorldIconPoint(const Vector3& point, const Vector3& eye, const GroundQuery* ground);
    // The places over a unit of its army colour, health bar and group number, across the eye's view.
    static void OverUnitPoints(const VObject& thing, const Vector3& eye, Vector3& army, Vector3& health,
                               Vector3& digit);

    // Left edge in pixels of the big map area (308 on a 640-wide screen).
    int GetBigMapLeft() const;
    bool IsBigMapOpen() const { return mbBigMapOpen; }

    // A line on screen (colour index: a player number, -1 for the plain text colour) and the chat cue.
    void AddScreenMessage(const char* text, int player = -1) override;

    // The interface's part of a saved game: the exploration grid, then the message list.
    bool Save(std::ostream& file);
    bool Load(std::istream& file);
    // The same read into a grid and a list of its own, for a map `terrainSize` units a side: false where
    // Load would be, with no interface touched.
    static bool ReadAside(std::istream& file, int terrainSize);

    // Called once the scenario's terrain is read: makes the exploration grid sized from the game's
    // terrain and the message list. `bitmapName` names the scenario's map picture.
    void CreateMapGrid(const char* bitmapName) override;
    // The same with the side of the map in world units given.
    void CreateMapGrid(const char* bitmapName, int terrainSize);
    // From the game server's frame: advances the exploration grid.
    void TickMapGrid(float seconds) override;

    // Orders. One selected thing gets the order itself; several are laid out in the formation.
    void OrderToPosition(int32_t code, const Vector3& point);
    // Every commandable selected thing, in one call to the server.
    void OrderSelection(int32_t code, const Vector3& position, int32_t target);
    // One thing; with Shift held the order is queued after its others.
    void SendOrderToObject(int32_t code, const Vector3& position, int32_t target, uint32_t id);
    void AppendOrderToFirstSelected(int32_t code, const Vector3& position, int32_t target);
    void CancelOrderOfFirstSelected(int32_t code, const Vector3& position, int32_t target);
    void OrderFirstSelected(int32_t code, const Vector3& position, int32_t target);
    // A target chosen in the world, the big map or the mini map: for a waiting control, else an order
    // or a selection.
    void OnGroundTarget(const Vector3& point);
    void OnObjectTarget(GameThing* thing);
    // The player's own thing, or an ally's (flag 8) that is not a building.
    static bool IsCommandable(const GameThing& thing);
    // The command bar's page for the first selected thing.
    void UpdateCommandBarPage();
    // The pointer's hover handling again at its last place (a new command page under it).
    void RepeatMouseMove();
    // A building about to be placed: a ring shows where it would stand (`reach` >= 0: a fountain must be
    // that near).
    void BeginPlacement(int32_t prototype, float reach);
    void CancelPlacement();
    bool IsPlacing() const { return mbPlacing; }
    int32_t GetPlacementPrototype() const { return mPlacementPrototype; }
    float GetPlacementReach() const { return mPlacementReach; }
    // The id of the first rune of that kind in the local player's hive, else 0.
    uint32_t FindHiveRune(int32_t kind) const;
    // The health bar of frame 1 (full) .. 15 (empty); the progress bar of step 0 (empty) .. 14.
    Surface* GetHealthFrame(int frame) const;
    Surface* GetProgressFrame(int step) const;
    // The cursor a waiting command shows over the thing (or none) under the pointer.
    int TargetCursorFor(const GameThing* thing) const;

    // A thing changed or went away: the panel follows when it is selected; a thing no longer active
    // leaves the selection.
    void OnObjectChanged(uint32_t id) override;
    // A thing was damaged: it blinks on the maps.
    void NoteObjectOnMaps(GameThing* thing) override;
    // Marks the panel for redraw.
    void MarkDirty() override;
    // The tool-tip, chat and console line.
    ChatLine& GetChatLine() { return mChatLine; }

    // Mouse, in screen pixels (from the in-game input set). Presses and releases do nothing while the
    // game is paused.
    void OnMouseMove(int x, int y);
    void OnLButtonDown(int x, int y);
    void OnLButtonUp(int x, int y);
    void OnRButtonDown(int x, int y);
    void OnRButtonUp(int x, int y);
    void OnLButtonDoubleClick(int x, int y);
    void OnRButtonDoubleClick(int x, int y);
    bool IsLeftButtonDown() const { return mbLeftDown; }
    bool IsRightButtonDown() const { return mbRightDown; }
    bool IsMouseLook() const { return mbMouseLook; }
    bool IsBoxDrag() const { return mbBoxDrag; }
    bool IsRightDrag() const { return mbRightDrag; }

    // Selection, in selection order (the first is the first selected). A selectable thing exists, is a
    // VObject with the selectable placement flag and is not the local avatar. Selecting makes it the
    // whole selection; toggling adds or removes it. With Ctrl held the avatar follows it (toggling
    // stops a follow already running instead).
    bool IsSelectable(uint32_t id) const;
    void SelectUnit(uint32_t id);
    void ToggleSelection(uint32_t id);
    // An actor's selection timer: 0 when selected, 1000 otherwise.
    void SetSelectionMark(uint32_t id, bool selected);
    void CancelOrClearSelection();
    void RefreshSelection(uint32_t id) override;
    // The local hive's or a selected hive's runes changed: the bar's rune powers follow at the next draw.
    void OnHiveRunesChanged(uint32_t hiveId) override;
    const uint32_t* GetSelection() const override { return mSelection.data(); }
    int GetSelectionCount() const override { return static_cast<int>(mSelection.size()); }
    bool IsSelected(uint32_t id) const override;
    // The first selected thing, or null.
    GameThing* GetFirstSelected() const override;

    // The panel's buttons by id (5 is kept empty); null for other ids or before Create.
    static constexpr int kButtonCount = 11;
    static constexpr int kCreatureFilterButton = 8;
    static constexpr int kBuildingFilterButton = 9;
    static constexpr int kBothFilterButton = 10;
    InterfaceButton* GetButton(int id) const;
    // The panel controls in click and draw order.
    const std::vector<GIControl*>& GetControls() const { return mControls; }
    // The control under a panel point (list order), or null.
    GIControl* ControlAt(int x, int y) const;
    // A panel button was clicked: 0..4 open or close an information pane, 6 and 7 step through the
    // player's things, 8..10 choose the stepping filter.
    void OnButton(int id);
    // Opens the big map on the pane of button n (0..4), or closes it when that button is already down.
    void ShowInfoPane(int button);
    // The information pane shown: 0 big map, 1 creatures, 2 structures, 3 message log, 4 objectives.
    int GetInfoPane() const { return mInfoPane; }
    // With the big map open the next (previous) pane; closed, the big map opens.
    void NextInfoPane();
    void PreviousInfoPane();
    // The local player's next (previous) thing after the first selected one that passes the filter
    // buttons becomes the selection.
    void SelectNextUnit();
    void SelectPreviousUnit();
    void SetFormation(int formation);
    // Every creature of the local side and its allies (players 1..7); warriors or engineers of players
    // 1..4.
    void SelectAll();
    void SelectWarriors();
    void SelectEngineers();
    // Numbered groups 1..9: the selection becomes group n (no other thing keeps it); group n is selected,
    // and with `follow` the avatar then follows its first member (whatever it followed before).
    void AssignGroup(int group);
    void SelectGroup(int group, bool follow = false);
    void ToggleViewRadii();
    void ScrollBigMap(int dx, int dy);
    // Shortcuts into the command bar.
    void OpenFormationPage();
    void HotkeyBuild();
    // Stop (77), guard (78) and patrol (79) wait for no target; the others need a commandable selection.
    void HotkeyCommand(uint32_t command);
    bool HasCommandableSelection() const;
    // A one-second ping on the mini map at a world point.
    void PingMiniMap(const Vector3& point);
    // The avatar goes to the mini map's last alert.
    void RespondToMiniMapAlert();
    MapView* GetMapView() const { return mMapView.get(); }
    CommandBar* GetCommandBar() const { return mCommandBar.get(); }
    UnitView* GetUnitView() const { return mUnitView.get(); }
    InfoView* GetInfoView() const { return mInfoView.get(); }
    // The controls waiting for a ground point or a thing, or null.
    GIControl* mGroundTarget = nullptr;
    GIControl* mObjectTarget = nullptr;

    // Composes the panel surface: the background, then each control.
    void RedrawPanel();

    // The tank frame (1..13, 0 for none) of an anima amount, and the level gauge's frame (0..20).
    static int TankFrame(float amount, float capacity);
    static int LevelFrame(float levelBonus);

    // Where the players page puts its lines: the high layout on the 640 x 480 reference screen, the low
    // one in pixels of the 320 x 240 screen.
    struct PlayersPageLayout
    {
        int left;          // the title's x
        int titleY;
        int firstRow;      // the first player row's y
        int rowStep;
        int armyX;
        int armyDy;        // the army bitmap's y below the row's
        int nameX;
        int nameDy;        // the name's y below the row's
        int rulesX;
        int firstRuleGap;  // from "GameRules" to the first rule line
        int ruleStep;
        bool mediumLines;  // player and rule lines in the medium font, else the small one
    };
    static const PlayersPageLayout& GetPlayersPageLayout(bool low, bool inPlay);
    // The connected players and the game's rules over the view (in play, or the lobby's smaller lines);
    // the 320-wide screen has a layout of its own.
    void DrawPlayersPage(Surface& back, bool inPlay);
    void DrawPlayersPageLow(Surface& back, bool inPlay);

    // The text colour (0x00BBGGRR) of a screen message's colour index; the plain text colour for -1
    // and for indices beyond the table.
    static uint32_t MessageColour(int colourIndex);

    MapGrid* GetMapGrid() const { return mMapGrid.get(); }
    ScreenMessageList* GetMessages() const { return mMessages.get(); }
    const std::string& GetMapBitmapName() const { return mMapBitmapName; }

    // What the panel and its controls read.
    int mCurrentGroup = 0;
    int mFormation = kStartFormation;
    bool mbSelectionChanged = false;
    bool mbPanelDirty = false;
    bool mbShowCollisionBoxes = false;
    bool mbPlayersPageShown = false;
    // Bytes 0 and 1: redraw requested; byte 3: the pointer has been in the bottom strip.
    uint8_t mRedrawFlags[4] = {};

private:
    // ToggleSelection, switching the avatar's follow only when `switchFollow`.
    void ToggleSelectionOf(uint32_t id, bool switchFollow);

    void ClearMouseState();
    // Every entry of the id leaves the selection.
    void RemoveFromSelection(uint32_t id);
    // Ids of things that have left the world leave the selection.
    void DropVanishedFromSelection();
    // The bar's pages of rune powers (nothing selected, a hive) laid out again for the runes held now.
    void RefreshRunePowers();
    void NotePress(int x, int y, uint32_t& tick, float& pressX, float& pressY, bool& ctrl);
    // The mouse held inside the window (mouse look), or let go.
    void CaptureMouse(bool capture);
    void CreateButtons(int width, int height);
    // Screen point to the panel controls; false when none took it.
    bool OnPanelLeftClick(int x, int y);
    bool OnPanelRightClick(int x, int y);
    bool OnPanelDoubleClick(int x, int y);
    void OnLeftClick(int x, int y);
    void OnWorldClick(int x, int y);
    void OnBigMapClick(int x, int y);
    void UpdateTargetCursor(int x, int y);
    // The thing the pick ray through a view point meets, and the ray itself.
    GameThing* PickAt(int x, int y, Vector3* direction) const;
    // The one place orders leave the interface for the server.
    void DeliverOrder(OrderCall call, const uint32_t* ids, int count, int32_t code, const Vector3& position,
                      int32_t target);
    void DrawPanelNumbers();
    void DrawDestinationMarkers();
    void DrawPlacementPreview();
    // Rollover and tool tip of the control under a panel point.
    void HoverControls(int x, int y);
    void StepUnit(bool forward);
    // Drags start once a button has been held long enough; the box's rubber band is drawn.
    void UpdateDrags(Surface& back);
    // A right drag over the open big map scrolls it.
    void DragBigMap();
    void DrawDragBox(Surface& back);
    // The left button let go after a box drag.
    void BoxSelect(int x, int y);
    bool PassesStepFilter(const GameThing& thing) const;

    void DrawFringes(Surface& back);
    void DrawPlayersPageWith(Surface& back, const PlayersPageLayout& layout, bool inPlay, bool scaled);
    // "Follow" and the name of what the avatar follows, over the view.
    void DrawFollowCaption(Surface& back);
    void DrawScreenMessages(Surface& back);

    // Mouse state.
    bool mbLeftDown = false;
    bool mbRightDown = false;
    uint32_t mLeftPressMs = 0;
    uint32_t mRightPressMs = 0;
    float mLeftPressX = 0.0f;
    float mLeftPressY = 0.0f;
    float mRightPressX = 0.0f;
    float mRightPressY = 0.0f;
    bool mbBoxDrag = false;
    bool mbRightDrag = false;
    bool mbCtrlAtLeftPress = false;
    bool mbCtrlAtRightPress = false;
    int mMouseX = 0;
    int mMouseY = 0;
    int mRightDragX = 0;
    int mRightDragY = 0;
    // The right button is held over the 3D view: the mouse turns the avatar.
    bool mbMouseLook = false;

    // The panel composed off screen, and the bitmaps it is drawn with (the renderer's bitmap manager
    // owns them).
    std::unique_ptr<Surface> mPanel;
    Surface* mPanelBackground = nullptr;
    Surface* mChatBar = nullptr;
    ChatLine mChatLine;
    Surface* mChatBarEnd = nullptr;
    Surface* mFringes[4] = {};

    std::unique_ptr<InterfaceButton> mButtons[kButtonCount];
    std::unique_ptr<MapView> mMapView;
    std::unique_ptr<CommandBar> mCommandBar;
    std::unique_ptr<UnitView> mUnitView;
    std::unique_ptr<InfoView> mInfoView;
    std::unique_ptr<Pyramid> mPyramid;
    std::unique_ptr<AnimatedSprite> mArmySprites[kArmySprites];
    std::unique_ptr<AnimatedSprite> mHealthSprites[kHealthSprites];
    std::unique_ptr<AnimatedSprite> mDigitSprites[kDigitSprites];
    std::unique_ptr<AnimatedSprite> mTaskSprites[kTaskSprites];
    std::vector<GIControl*> mControls;
    // Stored from frame 15 (empty) to frame 1 (full).
    Surface* mHealthFrames[15] = {};
    Surface* mTankFrames[3][13] = {};
    Surface* mLevelFrames[21] = {};
    bool mbPlacing = false;
    int32_t mPlacementPrototype = -1;
    float mPlacementReach = -1.0f;
    // The ids of an order's units, kept between orders.
    std::vector<uint32_t> mOrderIds;
    InterfaceButton* mHovered = nullptr;

    bool mbBigMapOpen = false;
    int mInfoPane = 0;
    std::unique_ptr<MapGrid> mMapGrid;
    std::unique_ptr<ScreenMessageList> mMessages;
    std::vector<uint32_t> mSelection;
    // A hive's runes changed since the last draw.
    bool mbRunePowersChanged = false;
    std::string mMapBitmapName;
};

// The big map's left edge while the game's interface shows it, else -1.
int ShownBigMapLeft();
// A line among the game's interface's on-screen messages, when it exists.
void ShowScreenMessage(const char* text, int player);
