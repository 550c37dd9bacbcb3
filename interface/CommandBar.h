// The panel's command buttons: two rows of seven showing one page of commands for what is selected
// (orders, build menus, breeds, hive upgrades, runes and their powers, formations). A button acts at
// once, shows another page, or waits for the next ground point or thing the player clicks.
#pragma once

#include <cstdint>

#include "core/String.h"
#include "interface/GIControl.h"

class GameThing;
class Surface;

class CommandBar : public GIControl
{
public:
    static constexpr int kSlots = 14;
    static constexpr int kSlotsPerRow = 7;
    static constexpr uint32_t kCommandCount = 90;
    // Rune kinds whose hive rune pays for the teleport and for the harvester and fountain powers.
    static constexpr int32_t kTransportKind = 3;
    static constexpr int32_t kProsperityKind = 5;

    // Commands with a name of their own in the code.
    enum Command : uint32_t
    {
        kMove = 1,
        kBuildHive = 17,
        kUpgradeHive2 = 18,
        kUpgradeHive3 = 19,
        kBuildRunes = 20,
        kFirstBreed = 21,
        kLastBreed = 47,
        kFirstRuneBuild = 48,
        kLastRuneBuild = 53,
        kFirstRunePower = 54,
        kTeleport = 65,
        kSpawnHarvester = 69,
        kFirstFormation = 72,
        kStop = 77,
        kGuard = 78,
        kPatrol = 79,
        kCollect = 80,
        kScatter = 81,
        kGroup = 82,
        kAttack = 83,
        kFormationPage = 84,
        kGetRune = 85,
        kHeal = 86,
        kSuicide = 87,
        kFollowMe = 88,
        kCancel = 89,
    };

    // What a waiting command wants clicked: 0 ground, 1 a free rune, 2 a crystal, 3 anything, 5 a hostile
    // thing, 6 a friendly creature, 7 a hostile creature.
    enum TargetKind : int32_t
    {
        kTargetGround = 0,
        kTargetFreeRune = 1,
        kTargetCrystal = 2,
        kTargetAny = 3,
        kTargetHostile = 5,
        kTargetFriendlyCreature = 6,
        kTargetHostileCreature = 7,
    };

    struct Slot
    {
        Rect rect;  // relative to the bar
        int32_t index = 0;
        uint32_t command = 0;
        int32_t queued = 0;
        float progress = -1.0f;
    };

    struct Record
    {
        String name;
        int32_t prototype = -1;
        uint32_t command = 0;
    };

    CommandBar();
    ~CommandBar() override;

    // `rect` is on the panel; the buttons' size follows the screen.
    bool Create(const Rect& rect) override;
    bool OnLeftClick(int x, int y) override;
    bool OnRightClick(int x, int y) override;
    void GetToolTip(int x, int y, char* out) override;
    void Draw(Surface& surface, int x, int y) override;
    bool OnTargetPosition(const Vector3& position) override;
    bool OnTargetObject(GameThing* thing) override;

    void Execute(uint32_t command);
    // Fills the buttons with a page (1..13; 0 empties them) for the thing (or the local hive).
    void SetPage(int page, GameThing* object);
    // The page shown laid out again for what the thing (or the local hive) holds now; a command waiting
    // for its target stays armed while its button is still there.
    void RefreshPage(GameThing* object);
    // Counts the build orders and running builds of the building into the slots that show them.
    void CountQueuedBuilds(GameThing* building);
    // Ends a waiting command: the interface stops waiting on the bar, the cursor is the plain one.
    void ResetTargeting();
    // The world's templates are looked up again at the next draw.
    void ForgetRecords() { mbRecordsReady = false; }
    void FillRecords();

    int GetPage() const { return mPage; }
    uint32_t GetPendingCommand() const { return mPending; }
    int32_t GetTargetKind() const { return mTargetKind; }
    // 0 none (no target wanted), 1 ground, 2 hostile, 3 friendly.
    int32_t GetCursor() const { return mCursor; }
    int32_t mHoverSlot = -1;
    int32_t mPressedSlot = -1;
    const Slot& GetSlot(int i) const { return mSlots[i]; }
    const Record& GetRecord(uint32_t command) const { return mRecords[command]; }
    // The slot under a point relative to the bar, or -1.
    int SlotAt(int x, int y) const;

    static const char* BitmapName(uint32_t command, char* buffer, int size);
    static const char* ToolTipKey(uint32_t command);
    // True when the thing's owner is neither the local player nor an ally by flag 2, or it is a traitor.
    static bool IsHostile(const GameThing& thing);
    // The world has the template and it is enabled (state flag 0x8000).
    static bool IsEnabled(const char* templateName);
    // Rune levels of the hive summed by rune kind.
    static void SumHiveRunes(const GameThing* hive, int (&levels)[6]);

private:
    // The page's buttons, without touching a waiting command.
    void FillPage(int page, GameThing* object);
    // Hover and tool tip follow the buttons now under the pointer.
    void FollowPointer();
    void AddCommand(int& slot, uint32_t command);
    // The slot showing the command that builds the prototype, or null.
    Slot* SlotOfPrototype(int32_t prototype);
    void AddRunePowers(int& slot, const GameThing* hive);
    void ArmGround(uint32_t command);
    void ArmObject(uint32_t command, int32_t kind, int32_t cursor);
    void ArmPlacement(uint32_t command, const char* templateName);
    void QueueBuild(uint32_t command, bool cancel);
    // The end of a target handler: with Shift the command stays armed.
    bool FinishTarget();
    // Asks the server for the power of a rune command, paid by the local hive's first rune of the kind.
    void UsePower(uint32_t command, const Vector3& point, uint32_t target, int32_t runeKind);
    void PlayCue(uint16_t cue) const;

    int32_t mTargetKind = 0;
    int32_t mCursor = 0;
    Record mRecords[kCommandCount];
    uint32_t mPending = 0;
    int mPage = 0;
    Surface* mBitmaps[kCommandCount] = {};
    Surface* mSelectedFrame = nullptr;
    Surface* mRolloverFrame = nullptr;
    Surface* mDigits[10] = {};
    Slot mSlots[kSlots];
    uint32_t mTeleportObject = 0;
    bool mbRecordsReady = false;
};
