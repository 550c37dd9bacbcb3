/*
 * Fills a grid of icon slots with the commands of a page and turns clicks on them into orders,
 * builds, rune powers or another page. OnLeftClick hands a slot's command to Execute, which acts
 * at once or arms the command: mPending keeps it and the bar registers with GameInterface as
 * ground or object target, to be finished in OnTargetPosition or OnTargetObject. ResetTargeting
 * ends that state. Command numbers join the parts, as they index the name tables, mBitmaps and
 * mRecords. FillRecords must run before a build reads mRecords, so the entry points that need it
 * check mbRecordsReady.
 */
#include "interface/CommandBar.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "ai/AI.h"
#include "ai/BuildingBrains.h"
#include "interface/InterfaceContext.h"
#include "common/renderer/ClippedBlit.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "core/Debugger.h"
#include "core/KeyNames.h"
#include "core/Settings.h"
#include "core/StringTable.h"
#include "interface/ChatLine.h"
#include "interface/GameInterface.h"
#include "platform/window/Window.h"
#include "server/BarCreation.h"
#include "server/PowerRecord.h"
#include "server/ServerFacade.h"
#include "sound/SoundManager.h"
#include "sound/StandardCues.h"
#include "things/Building.h"
#include "things/BuildingKinds.h"
#include "things/Creature.h"
#include "things/Rune.h"
#include "world/Order.h"
#include "world/Spectre.h"
#include "world/World.h"

namespace
{
// The names count in base 3 with A, B and C as digits, and a breed's command is its index plus 21:
// "CAA" is index 18, so command 39. FillPage picks ranges of breeds by these numbers, so a new
// order here would change what its pages offer.
constexpr const char* kBreeds[27] = {"AAA", "AAB", "AAC", "ABA", "ABB", "ABC", "ACA", "ACB", "ACC",
                                     "BAA", "BAB", "BAC", "BBA", "BBB", "BBC", "BCA", "BCB", "BCC",
                                     "CAA", "CAB", "CAC", "CBA", "CBB", "CBC", "CCA", "CCB", "CCC"};

// Indexed by the command less kFirstRuneBuild, in the same order as the first six entries of
// kLaterCommands, whose keys GetToolTip looks up as prototypes.
constexpr const char* kRunePrototypes[6] = {"BattleRune", "TransformRune", "WillRune",
                                            "TransportRune", "MayhemRune", "ProsperityRune"};

struct CommandInfo
{
    const char* bitmap;
    // The string table key of the tool tip. For things that are built it is also the prototype's
    // name, so changing one breaks the other.
    const char* key;
};

// Commands 1..20 and 48..89 (the breeds 21..47 are made from their names).
constexpr CommandInfo kCommands[] = {
    {nullptr, nullptr},
    {"kMoveTo.bmp", "CTRL_Move"},
    {"kAEngBuild.bmp", "CTRL_Build"},
    {"kBEngBuild.bmp", "CTRL_Build"},
    {"kCEngBuild.bmp", "CTRL_Build"},
    {"kBuildAnimaPlant.bmp", "AnimaPlant"},
    {"kBuildGreenStorage.bmp", "GreenStorage"},
    {"kBuildBlueStorage.bmp", "BlueStorage"},
    {"kBuildRedStorage.bmp", "RedStorage"},
    {"kBuildGreenBirth.bmp", "GCritBld"},
    {"kBuildBlueBirth.bmp", "BCritBld"},
    {"kBuildRedBirth.bmp", "RCritBld"},
    {"kBuildGunTower1.bmp", "GunTower1"},
    {"kBuildGunTower2.bmp", "GunTower2"},
    {"kBuildGunTower3.bmp", "GunTower3"},
    {"kBuildMine.bmp", "Mine"},
    {"kBuildFence.bmp", "Fence"},
    {"kBuildHive.bmp", "HiveBld1"},
    {"kBuildHive2.bmp", "HiveBld2"},
    {"kBuildHive3.bmp", "HiveBld3"},
    {"kBuildRunes.bmp", "BuildRunes"},
};

// Position alone gives an entry its number: index 0 is command 48, so command 77 is index 29. The
// bare numbers used further down rest on this order.
constexpr CommandInfo kLaterCommands[] = {
    {"kBuildRuneBattle.bmp", "BattleRune"},
    {"kBuildRuneTransformation.bmp", "TransformRune"},
    {"kBuildRuneWill.bmp", "WillRune"},
    {"kBuildRuneTransport.bmp", "TransportRune"},
    {"kBuildRuneMayhem.bmp", "MayhemRune"},
    {"kBuildRuneProsperity.bmp", "ProsperityRune"},
    {"kRuneIncreaseSpeed.bmp", "RuneCmdIncSpeed"},
    {"kRuneIncreaseArmor.bmp", "RuneCmdIncArmor"},
    {"kRuneStrength.bmp", "RuneCmdStrength"},
    {"kRuneDowngrade.bmp", "RuneCmdDowngrade"},
    {"kRuneUpgrade.bmp", "RuneCmdUpgrade"},
    {"kRuneCCC.bmp", "RuneCCC"},
    {"kRuneDistraction.bmp", "RuneDistraction"},
    {"kRuneFreeze.bmp", "RuneFreeze"},
    {"kRuneTraitor.bmp", "RuneTraitor"},
    {"kRuneVelocity.bmp", "RuneVelocity"},
    {"kRuneStealth.bmp", "RuneStealth"},
    {"kRuneTeleport.bmp", "RuneTeleport"},
    {"kRuneTerrify.bmp", "RuneTerrify"},
    {"kRuneOverload.bmp", "RuneOverload"},
    {"kRuneQuake.bmp", "RuneQuake"},
    {"kRuneSpawnHarvester.bmp", "RuneSpawnHarvester"},
    {"kRuneSpawnGreenFountain.bmp", "RuneSpawnGreenFountain"},
    {"kRuneSpawnBlueFountain.bmp", "RuneSpawnBlueFountain"},
    {"kFormLine.bmp", "FormLine"},
    {"kFormColumn.bmp", "FormColumn"},
    {"kFormSquare.bmp", "FormSquare"},
    {"kFormWedge.bmp", "FormWedge"},
    {"kFormCircle.bmp", "FormCircle"},
    {"kStop.bmp", "CTRL_Stop"},
    {"kGuard.bmp", "CTRL_Guard"},
    {"kPatrol.bmp", "CTRL_Patrol"},
    {"kCollect.bmp", "CTRL_Collect"},
    {"kScatter.bmp", "CTRL_Scatter"},
    {"kGroup.bmp", "CTRL_Group"},
    {"kAttack.bmp", "CTRL_Attack"},
    {"kFormation.bmp", "CTRL_Formation"},
    {"kGetRune.bmp", "GetRune"},
    {"kHeal.bmp", "CTRL_Heal"},
    {"kSuicide.bmp", "Suicide"},
    {"kFollowMe.bmp", "FollowMe"},
    {"kCancel.bmp", "CmdBarCancel"},
};
// Catches an entry added or left out, but not two that have changed places.
static_assert(std::size(kLaterCommands) == 89 - 48 + 1);

// The prototype each placement command puts down.
const char* PlacementTemplate(uint32_t command)
{
    // The same prototype as command 5; OnTargetPosition tells the two apart by the command, one
    // being an order to build and the other a rune power.
    if (command == CommandBar::kSpawnHarvester)
        return "AnimaPlant";
    return command >= 5 && command <= 17 ? kCommands[command].key : nullptr;
}

// Hotkey actions of the order commands 77..88 (0: none).
int ActionOfCommand(uint32_t command)
{
    // Command 87 has no action, so its tool tip names no key.
    switch (command)
    {
    case 77: return 88;
    case 78: return 87;
    case 79: return 89;
    case 80: return 84;
    case 81: return 29;
    case 82: return 30;
    case 83: return 85;
    case 84: return 90;
    case 85: return 31;
    case 86: return 32;
    case 88: return 33;
    default: return 0;
    }
}

int Scaled(int value, int reference, int size)
{
    // Scales a measure made for a reference screen and rounds to the nearest pixel: 32 of 640 on a
    // screen 1024 wide is 51.2, which gives 51.
    return static_cast<int>(static_cast<float>(size) * value / reference + 0.5f);
}

bool IsShiftHeld()
{
    const platform::Window* window = TheInterfaceContext().GetWindow();
    return window && window->IsShiftDown();
}

GameInterface* Owner()
{
    return TheInterfaceContext().mInterface;
}

World* TheWorld()
{
    return TheInterfaceContext().mWorld;
}

GameThing* FirstSelected()
{
    GameInterface* gi = Owner();
    return gi ? gi->GetFirstSelected() : nullptr;
}
}  // namespace

// The result points into the caller's buffer for a breed and into a constant table otherwise, so
// it must be used before the buffer is filled again. Null for command 0 and for numbers past the
// last command.
const char* CommandBar::BitmapName(uint32_t command, char* buffer, int size)
{
    if (command >= kFirstBreed && command <= kLastBreed)
    {
        std::snprintf(buffer, static_cast<size_t>(size), "kBuild%s.bmp", kBreeds[command - kFirstBreed]);
        return buffer;
    }
    if (command >= 1 && command < kFirstBreed)
        return kCommands[command].bitmap;
    if (command >= kFirstRuneBuild && command < kCommandCount)
        return kLaterCommands[command - kFirstRuneBuild].bitmap;
    return nullptr;
}

const char* CommandBar::ToolTipKey(uint32_t command)
{
    if (command >= kFirstBreed && command <= kLastBreed)
        return kBreeds[command - kFirstBreed];
    if (command >= 1 && command < kFirstBreed)
        return kCommands[command].key;
    if (command >= kFirstRuneBuild && command < kCommandCount)
        return kLaterCommands[command - kFirstRuneBuild].key;
    return "NEED ID";
}

bool CommandBar::IsHostile(const GameThing& thing)
{
    const int32_t local = GetLocalPlayerIndex();
    const int32_t owner = thing.GetPlayerId();
    if (owner != local && !ArePlayersAllied(local, owner, 2))
        return true;
    // Tested after ownership, so that a creature marked as traitor counts as hostile even when it
    // belongs to the local player or an ally.
    const auto* creature = dynamic_cast<const Creature*>(&thing);
    return creature && creature->mbTraitor;
}

bool CommandBar::IsEnabled(const char* templateName)
{
    const World* world = TheWorld();
    return world && world->IsTemplateEnabled(world->FindPrototypeIndex(templateName));
}

// Adds up the charges of the runes in the hive, by rune type. The levels are zeroed first, so a
// null thing, one that is no hive, or a missing world gives six zeros.
void CommandBar::SumHiveRunes(const GameThing* hive, int (&levels)[6])
{
    std::fill(std::begin(levels), std::end(levels), 0);
    const auto* holder = dynamic_cast<const HiveBld*>(hive);
    const World* world = TheWorld();
    if (!holder || !world)
        return;
    for (uint32_t id : holder->mRuneIds)
    {
        // An id of 0 is not looked up, and an id whose thing is gone or is no rune adds nothing.
        const auto* rune = dynamic_cast<const Rune*>(id ? world->FindThing(static_cast<int32_t>(id)) : nullptr);
        // The type indexes a six-entry array, so others are left out. Runes of one type add up:
        // charges of 1 and 2 make level 3.
        if (rune && rune->mType >= 0 && rune->mType < 6)
            levels[rune->mType] += rune->mCharges;
    }
}

CommandBar::CommandBar() = default;
CommandBar::~CommandBar() = default;

bool CommandBar::Create(const Rect& rect)
{
    GIControl::Create(rect);
    const InterfaceContext& game = TheInterfaceContext();
    const int width = game.GetScreenWidth();
    const int height = game.GetScreenHeight();
    const int w = Scaled(32, 640, width);
    const int h = Scaled(32, 480, height);
    // At a height of 480 the gap is 5 pixels; at other heights it is a fixed 2.
    const int gap = height == 480 ? Scaled(5, 480, height) : 2;
    for (int i = 0; i < kSlots; ++i)
    {
        Slot& slot = mSlots[i];
        slot.index = i;
        // Slot rectangles are relative to the bar's own corner; SlotAt subtracts that corner, and
        // Draw adds the position it is given.
        slot.rect.left = (w + gap) * (i % kSlotsPerRow);
        slot.rect.top = i < kSlotsPerRow ? 0 : Scaled(5, 640, width) + h;
        slot.rect.right = slot.rect.left + w;
        slot.rect.bottom = slot.rect.top + h;
    }
    Renderer& renderer = TheRenderer();
    char name[40];
    for (uint32_t command = 1; command < kCommandCount; ++command)
    {
        const char* file = BitmapName(command, name, sizeof(name));
        // A bitmap that can't be had is logged and stays null; Draw skips null bitmaps, so the
        // slot still works without its picture.
        mBitmaps[command] = file ? renderer.GetBitmap(file) : nullptr;
        if (file && !mBitmaps[command])
            LogLine("CommandBar: no bitmap ", file);
    }
    mSelectedFrame = renderer.GetBitmap("iconselected.bmp");
    mRolloverFrame = renderer.GetBitmap("iconrollover.bmp");
    for (int digit = 0; digit < 10; ++digit)
    {
        std::snprintf(name, sizeof(name), "hbnum0%d.bmp", digit);
        mDigits[digit] = renderer.GetBitmap(name);
    }
    // Makes the next use look the prototypes up again, since their indices come from the world of
    // that moment.
    mbRecordsReady = false;
    mPending = 0;
    SetPage(1, nullptr);
    return true;
}

// Notes for each command that builds something the prototype it stands for, so that QueueBuild can
// go from command to prototype and SlotOfPrototype back again. Records not set here keep command
// 0, which marks them as unused.
void CommandBar::FillRecords()
{
    for (Record& record : mRecords)
        record = Record();
    const World* world = TheWorld();
    const auto set = [&](uint32_t command, const char* name)
    {
        mRecords[command].name = name;
        mRecords[command].prototype = world ? world->FindPrototypeIndex(name) : -1;
        mRecords[command].command = command;
    };
    set(kBuildHive, kBarHiveTemplate);
    for (uint32_t command = 5; command <= 16; ++command)
        set(command, kCommands[command].key);
    for (uint32_t command = kFirstBreed; command <= kLastBreed; ++command)
        set(command, kBreeds[command - kFirstBreed]);
    for (uint32_t command = kFirstRuneBuild; command <= kLastRuneBuild; ++command)
        set(command, kRunePrototypes[command - kFirstRuneBuild]);
    set(kSpawnHarvester, "AnimaPlant");
    mbRecordsReady = true;
}

// Right and bottom edges are outside the slot, so neighbours never both match; a point in a gap
// between slots gives -1.
int CommandBar::SlotAt(int x, int y) const
{
    const int localX = x - mRect.left;
    const int localY = y - mRect.top;
    for (const Slot& slot : mSlots)
        if (localX >= slot.rect.left && localX < slot.rect.right && localY >= slot.rect.top &&
            localY < slot.rect.bottom)
            return slot.index;
    return -1;
}

void CommandBar::PlayCue(uint16_t cue) const
{
    if (SoundManager* sound = TheInterfaceContext().mSoundManager)
        sound->PlayCue(cue);
}

void CommandBar::AddCommand(int& slot, uint32_t command)
{
    // Commands that no longer fit are dropped without notice, so those added first have
    // precedence.
    if (slot < kSlots)
        mSlots[slot++].command = command;
}

// Each rune type has three powers in a row, needing levels 1, 2 and 3. With level 2 in type 3, the
// commands at offsets 9 and 10 from kFirstRunePower are shown and the one at 11 is not.
void CommandBar::AddRunePowers(int& slot, const GameThing* hive)
{
    int levels[6];
    SumHiveRunes(hive, levels);
    for (int kind = 0; kind < 6; ++kind)
        for (int need = 1; need <= 3; ++need)
            if (levels[kind] >= need)
                AddCommand(slot, kFirstRunePower + static_cast<uint32_t>(kind * 3 + need - 1));
}

// Unlike RefreshPage, this drops a command waiting for its target, even when the new page shows it
// too.
void CommandBar::SetPage(int page, GameThing* object)
{
    FillPage(page, object);
    ResetTargeting();
    FollowPointer();
}

void CommandBar::RefreshPage(GameThing* object)
{
    // Both are saved first because FillPage clears the pressed slot and rewrites the commands.
    const uint32_t pending = mPending;
    const bool pressed = mPressedSlot >= 0;
    FillPage(mPage, object);
    int shown = -1;
    for (int i = 0; i < kSlots && pending; ++i)
        if (mSlots[i].command == pending)
            shown = i;
    // The armed command survives only if the refilled page still offers it, perhaps in another
    // slot. With nothing pending, shown stays -1 and targeting is reset as well.
    if (shown < 0)
        ResetTargeting();
    else if (pressed)
        mPressedSlot = shown;
    FollowPointer();
}

// The pointer may now rest on a slot with another command, and the hover slot has been cleared, so
// the last mouse move is played again. Skipped while a line is typed.
void CommandBar::FollowPointer()
{
    GameInterface* gi = Owner();
    if (gi && !IsTypingLine())
        gi->RepeatMouseMove();
}

// Lays out the commands of one page from empty slots. Commands go in from slot 0 on without gaps,
// so a disabled template moves the later ones forward, while slot 13 is set directly and keeps its
// place. It leaves mPending alone, which is why its callers decide what becomes of targeting.
void CommandBar::FillPage(int page, GameThing* object)
{
    mHoverSlot = -1;
    mPressedSlot = -1;
    for (Slot& slot : mSlots)
    {
        slot.command = 0;
        slot.queued = 0;
        slot.progress = -1.0f;
    }
    mUserWord = 1;
    int slot = 0;
    const auto addIfEnabled = [&](uint32_t command, const char* name)
    {
        if (IsEnabled(name))
            AddCommand(slot, command);
    };
    const auto* building = dynamic_cast<const Building*>(object);
    // The progress is a float, so 0.999 already counts as finished.
    const bool complete = building && building->mBuildProgress >= 0.999f;
    switch (page)
    {
    case 1:
        for (uint32_t command : {1u, 77u, 83u, 78u, 79u, 84u, 81u, 82u, 87u, 88u})
            AddCommand(slot, command);
        break;
    case 2:
    {
        for (uint32_t command : {1u, 77u, 83u, 78u, 79u, 84u, 80u, 81u, 82u, 86u, 85u, 87u, 88u})
            AddCommand(slot, command);
        const GameThing* first = FirstSelected();
        const String name = first ? first->mName : String();
        // The 13 commands above take slots 0 to 12. The first selected thing's name then picks the
        // build command: "AAB" gives 3, for which Execute opens page 4, the second building level.
        // Names other than "AAA" and "AAB" give 4.
        mSlots[13].command = name == String("AAA") ? 2 : name == String("AAB") ? 3 : 4;
        break;
    }
    case 3:
    case 4:
    case 5:
    {
        // Pages 3, 4 and 5 are levels 0, 1 and 2; each level keeps the buildings of the one below
        // and adds more. Even with all twelve enabled, slot 13 stays free for cancel.
        const int level = page - 3;
        addIfEnabled(5, "AnimaPlant");
        addIfEnabled(6, "GreenStorage");
        if (level >= 1)
            addIfEnabled(7, "BlueStorage");
        if (level >= 2)
            addIfEnabled(8, "RedStorage");
        addIfEnabled(12, "GunTower1");
        if (level >= 1)
            addIfEnabled(13, "GunTower2");
        if (level >= 2)
            addIfEnabled(14, "GunTower3");
        addIfEnabled(15, "Mine");
        addIfEnabled(16, "Fence");
        addIfEnabled(9, "GCritBld");
        if (level >= 1)
            addIfEnabled(10, "BCritBld");
        if (level >= 2)
            addIfEnabled(11, "RCritBld");
        mSlots[13].command = kCancel;
        break;
    }
    case 6:
        if (const GameThing* hive = GetPlayerHive(GetLocalPlayerIndex()))
            AddRunePowers(slot, hive);
        break;
    case 7: AddCommand(slot, kSuicide); break;
    case 8:
    case 9:
    case 10:
    {
        // Offered while the building is still going up; the breeds follow only once it is
        // complete.
        AddCommand(slot, kSuicide);
        if (!complete)
            break;
        // Page 8 offers the breeds beginning with C (39 to 47), page 9 those with AB or AC (24 to
        // 29) and page 10 those with B (30 to 38).
        const uint32_t first = page == 8 ? 39 : page == 9 ? 24 : 30;
        const uint32_t last = page == 8 ? 47 : page == 9 ? 29 : 38;
        for (uint32_t command = first; command <= last; ++command)
            addIfEnabled(command, kBreeds[command - kFirstBreed]);
        break;
    }
    case 11:
    {
        // Without an object the page describes the local player's hive. An unfinished hive, or
        // none, leaves the page empty.
        const GameThing* hive = object ? object : GetPlayerHive(GetLocalPlayerIndex());
        const auto* hiveBuilding = dynamic_cast<const Building*>(hive);
        if (!hiveBuilding || hiveBuilding->mBuildProgress < 0.999f)
            break;
        addIfEnabled(21, "AAA");
        uint32_t upgrade = 0;
        // "HiveBld1" offers only breed 21 and the step to the second hive, "HiveBld2" adds breed
        // 22 and the step to the third, and other hives offer 21 to 23 with no upgrade. 0 means
        // there is nothing to upgrade to.
        if (hive->mName == String("HiveBld1"))
            upgrade = IsEnabled("HiveBld2") ? uint32_t{kUpgradeHive2} : 0u;
        else if (hive->mName == String("HiveBld2"))
        {
            upgrade = IsEnabled("HiveBld3") ? uint32_t{kUpgradeHive3} : 0u;
            addIfEnabled(22, "AAB");
        }
        else
        {
            addIfEnabled(22, "AAB");
            addIfEnabled(23, "AAC");
        }
        AddCommand(slot, kBuildRunes);
        if (upgrade)
            AddCommand(slot, upgrade);
        AddRunePowers(slot, hive);
        break;
    }
    case 12:
        for (uint32_t command = kFirstRuneBuild; command <= kLastRuneBuild; ++command)
            addIfEnabled(command, kRunePrototypes[command - kFirstRuneBuild]);
        mSlots[13].command = kCancel;
        break;
    case 13:
        for (uint32_t command = 72; command <= 76; ++command)
            AddCommand(slot, command);
        mSlots[13].command = kCancel;
        break;
    default: break;
    }
    if (building)
        CountQueuedBuilds(object);
    mPage = page;
}

// Works out each slot's queue number and progress afresh from the building's brain. Draw calls it
// every time, so the numbers follow the brain without being told of changes. A thing that is no
// building, or has no brain, ends with the slots cleared.
void CommandBar::CountQueuedBuilds(GameThing* building)
{
    for (Slot& slot : mSlots)
    {
        slot.queued = 0;
        slot.progress = -1.0f;
    }
    // Build orders waiting in the building's brain and the builds it runs, by the prototype they build.
    const auto* built = dynamic_cast<const Building*>(building);
    const AI* brain = built ? AsAI(built->GetBrain()) : nullptr;
    if (!brain)
        return;
    // For a build order the target holds a prototype index, as QueueBuild sends it, and not a
    // thing's id.
    for (const auto& order : brain->GetOrders())
        if (order && order->code == OrderBuild)
            if (Slot* slot = SlotOfPrototype(order->target))
                ++slot->queued;
    for (const auto& task : brain->GetTasks())
        if (const auto* build = dynamic_cast<const BuildingAI::BuildCreature*>(task.get()))
            if (Slot* slot = SlotOfPrototype(build->mPrototype))
                ++slot->queued;
    // Only the prototype now being built gets a progress; the other slots keep -1, for which Draw
    // shows no bar.
    if (built->mBuildPrototypeIndex >= 0)
        if (Slot* slot = SlotOfPrototype(built->mBuildPrototypeIndex))
            slot->progress = built->GetCreatureBuildProgress();
}

CommandBar::Slot* CommandBar::SlotOfPrototype(int32_t prototype)
{
    // The first record with the prototype, then the first slot showing its command.
    for (uint32_t command = 1; command < kCommandCount; ++command)
    {
        // Several commands may share a prototype, as command 5 and kSpawnHarvester do. The lowest
        // number wins, and if no slot shows it the search ends without trying the other.
        if (mRecords[command].prototype != prototype || mRecords[command].command == 0)
            continue;
        for (Slot& slot : mSlots)
            if (slot.command == command)
                return &slot;
        return nullptr;
    }
    return nullptr;
}

void CommandBar::ResetTargeting()
{
    if (GameInterface* gi = Owner())
    {
        // The cursor is put back only if this bar held one of the targets, so that a cursor set
        // for another target holder stays.
        if (gi->mGroundTarget == this || gi->mObjectTarget == this)
        {
            if (gi->mGroundTarget == this)
                gi->mGroundTarget = nullptr;
            if (gi->mObjectTarget == this)
                gi->mObjectTarget = nullptr;
            TheInterfaceContext().SelectCursor(0);
        }
        gi->CancelPlacement();
    }
    // The pending command is lost here, so code that still needs it must copy mPending before the
    // call.
    mPending = 0;
    mPressedSlot = -1;
    mHoverSlot = -1;
    mCursor = 0;
    mTargetKind = 0;
}

// Arms a command that needs a place. The object target is not cleared, so a switch from object to
// ground, as for the teleport, needs ResetTargeting first.
void CommandBar::ArmGround(uint32_t command)
{
    mPending = command;
    mCursor = 1;
    mTargetKind = kTargetGround;
    if (GameInterface* gi = Owner())
        gi->mGroundTarget = this;
    TheInterfaceContext().SelectCursor(mCursor);
}

void CommandBar::ArmObject(uint32_t command, int32_t kind, int32_t cursor)
{
    mPending = command;
    mCursor = cursor;
    mTargetKind = kind;
    if (GameInterface* gi = Owner())
        gi->mObjectTarget = this;
    TheInterfaceContext().SelectCursor(mCursor);
}

void CommandBar::ArmPlacement(uint32_t command, const char* templateName)
{
    ArmGround(command);
    GameInterface* gi = Owner();
    const World* world = TheWorld();
    if (!gi || !world)
        return;
    // The placement is begun after ArmGround, and only with an interface and a world; without them
    // the command is armed but no placement is started.
    const int32_t index = world->FindPrototypeIndex(templateName);
    const GameThing* prototype = world->GetPrototype(index);
    // -1 stands for no reach; only the two commands that place an AnimaPlant pass its collect
    // radius along.
    float reach = -1.0f;
    if (command == 5 || command == kSpawnHarvester)
        if (const auto* plant = dynamic_cast<const AnimaPlant*>(prototype))
            reach = plant->mCollectRadius;
    gi->BeginPlacement(index, reach);
}

// Adds a build to the first selected thing's orders or takes one back. The build needs no place,
// so the position is zero and the prototype travels as the order's target. Nothing happens when
// there is no selection or the local player may not command the thing.
void CommandBar::QueueBuild(uint32_t command, bool cancel)
{
    GameInterface* gi = Owner();
    const GameThing* first = FirstSelected();
    if (!gi || !first || !gi->IsCommandable(*first))
        return;
    const int32_t prototype = mRecords[command].prototype;
    if (cancel)
        gi->CancelOrderOfFirstSelected(OrderBuild, Vector3(0.0f, 0.0f, 0.0f), prototype);
    else
        gi->AppendOrderToFirstSelected(OrderBuild, Vector3(0.0f, 0.0f, 0.0f), prototype);
    gi->mbPanelDirty = true;
    gi->MarkDirty();
}

// Carries out a command or arms it for a target. Commands that place something are sorted out
// first, then the single cases, then the ranges. Command 0, from an empty slot, matches none of
// these and does nothing.
void CommandBar::Execute(uint32_t command)
{
    if (command >= kCommandCount)
        return;
    GameInterface* gi = Owner();
    if (!mbRecordsReady)
        FillRecords();
    if (const char* placed = PlacementTemplate(command))
    {
        ArmPlacement(command, placed);
        return;
    }
    switch (command)
    {
    case kMove:
    case kPatrol:
    case kCollect: ArmGround(command); return;
    case 2:
    case 3:
    // Commands 2, 3 and 4 open pages 3, 4 and 5.
    case 4: SetPage(static_cast<int>(command) + 1, nullptr); return;
    case kBuildRunes: SetPage(12, nullptr); return;
    case kFormationPage: SetPage(13, nullptr); return;
    case kCancel:
        if (gi)
            gi->UpdateCommandBarPage();
        return;
    case kUpgradeHive2:
    case kUpgradeHive3:
        if (GameThing* first = FirstSelected())
            UpgradeHive(first);
        return;
    case kGuard:
    case kHeal: ArmObject(command, kTargetAny, 3); return;
    case kAttack: ArmObject(command, kTargetHostile, 2); return;
    case kGetRune: ArmObject(command, kTargetFreeRune, 3); return;
    case kTeleport: ArmObject(command, kTargetAny, 3); return;
    case kStop:
        if (gi)
            gi->OrderSelection(OrderHoldPosition, Vector3(0.0f, 0.0f, 0.0f), 0);
        return;
    case kScatter:
        if (gi)
            gi->OrderSelection(OrderScatter, Vector3(0.0f, 0.0f, 0.0f), 0);
        return;
    case kFollowMe:
        // Following is done as an order to guard the spectre, so nothing is sent when there is no
        // spectre.
        if (gi && TheInterfaceContext().mSpectre)
            gi->OrderSelection(OrderGuardObject, TheInterfaceContext().mSpectre->GetPosition(),
                               TheInterfaceContext().mSpectre->GetId());
        return;
    case kGroup:
        if (gi && gi->GetSelectionCount() > 0)
        {
            // Sends the selection to the mean of its positions: two things at x 0 and x 10 meet at
            // 5. Ids with no thing behind them are neither added nor counted, and the count is
            // tested before the division.
            Vector3 sum(0.0f, 0.0f, 0.0f);
            int count = 0;
            const World* world = TheWorld();
            for (int i = 0; world && i < gi->GetSelectionCount(); ++i)
                if (const GameThing* thing = world->FindThing(static_cast<int32_t>(gi->GetSelection()[i])))
                {
                    sum = sum + thing->GetPosition();
                    ++count;
                }
            if (count > 0)
                gi->OrderToPosition(OrderMove, sum * (1.0f / static_cast<float>(count)));
        }
        return;
    case kSuicide:
        if (gi)
        {
            const World* world = TheWorld();
            for (int i = 0; world && i < gi->GetSelectionCount(); ++i)
            {
                const GameThing* thing = world->FindThing(static_cast<int32_t>(gi->GetSelection()[i]));
                // Sends 1 for every selected thing the player may command, leaving hives out. A
                // right click on the same icon sends 0, and for the first selected thing only.
                if (thing && gi->IsCommandable(*thing) && !dynamic_cast<const HiveBld*>(thing))
                    SendObjectCommand(static_cast<uint32_t>(thing->GetId()), 1);
            }
        }
        return;
    default: break;
    }
    // Breeds and runes are made inside the selected building, so they are queued at once without a
    // target.
    if (command >= kFirstBreed && command <= kLastRuneBuild)
    {
        QueueBuild(command, false);
        return;
    }
    if (command >= 72 && command <= 76)
    {
        if (gi)
        {
            // Commands 72 to 76 are formations 0 to 4 in the order of kLaterCommands.
            gi->SetFormation(static_cast<int>(command) - 72);
            gi->RefreshSelection(0);
        }
        return;
    }
    if (command == 70 || command == 71)
    {
        // These two powers are used at once, with a fixed point and no target. Command 69, the
        // third of their kind, needs a place and has already gone to ArmPlacement.
        UsePower(command, Vector3(0.0f, 0.0f, 1.0f), 0, kProsperityKind);
        return;
    }
    if (command >= kFirstRunePower && command <= 68)
    {
        // One entry for each command from kFirstRunePower to 68, giving the kind of target it
        // takes. Kind 7 gets cursor 2, the one the attack command uses; the others get cursor 3.
        static constexpr int32_t kKinds[] = {6, 6, 6, 7, 6, 6, 7, 7, 7, 6, 6, 3, 6, 6, 6};
        ArmObject(command, kKinds[command - kFirstRunePower], kKinds[command - kFirstRunePower] == 7 ? 2 : 3);
    }
}

void CommandBar::UsePower(uint32_t command, const Vector3& point, uint32_t target, int32_t runeKind)
{
    GameInterface* gi = Owner();
    PowerRecord power;
    // The record counts powers from 0, so the first rune power command becomes kind 0. Without an
    // interface no hive rune can be looked up and runeId is 0.
    power.kind = command - kFirstRunePower;
    power.point = point;
    power.targetId = target;
    power.runeId = gi ? gi->FindHiveRune(runeKind) : 0;
    power.player = static_cast<uint32_t>(GetLocalPlayerIndex());
    UseSpectrePower(power);
}

// Ends a target that was accepted. With Shift held it returns false and changes nothing, so a
// command still armed can be given again at the next click; otherwise all targeting is cleared and
// it returns true.
bool CommandBar::FinishTarget()
{
    if (IsShiftHeld())
        return false;
    mCursor = 0;
    mPending = 0;
    TheInterfaceContext().SelectCursor(0);
    if (GameInterface* gi = Owner())
    {
        gi->CancelPlacement();
        gi->mbPanelDirty = true;
        gi->MarkDirty();
    }
    ResetTargeting();
    return true;
}

bool CommandBar::OnTargetPosition(const Vector3& position)
{
    GameInterface* gi = Owner();
    World* world = TheWorld();
    if (!gi)
        return true;
    // Copied because some cases call ResetTargeting, which zeroes mPending, before the order is
    // sent.
    const uint32_t command = mPending;
    switch (command)
    {
    case kMove: gi->OrderToPosition(OrderMove, position); break;
    case kPatrol: gi->OrderToPosition(OrderPatrol, position); break;
    case kGuard:
        // Guard and collect are disarmed before their order goes out, so holding Shift does not
        // keep them armed as it does for move and patrol.
        ResetTargeting();
        gi->OrderSelection(OrderGuardPosition, position, 0);
        break;
    case kCollect:
        ResetTargeting();
        gi->OrderSelection(OrderCollect, position, 0);
        break;
    case kBuildHive:
    {
        // The host takes the request on the same test (a joining machine's goes to it as message 39).
        if (!world || !MayBarCreate(*world, GetLocalPlayerIndex(), kBarHiveTemplate, position))
        {
            PlayCue(gCueNocando);
            // Returning before FinishTarget leaves the hive armed, so another place can be tried.
            return false;
        }
        if (GameThing* hive = CreateObject(GetLocalPlayerIndex(), String(kBarHiveTemplate), position, 0))
            if (auto* building = dynamic_cast<VObject*>(hive); building && TheInterfaceContext().mSpectre)
                building->SetHeading(TheInterfaceContext().mSpectre->VObject::s.mHeading + 3.14159265f);
        break;
    }
    // The second step of the teleport: the creature was stored in mTeleportObject by
    // OnTargetObject, and this click gives the place it goes to.
    case kTeleport: UsePower(command, position, mTeleportObject, kTransportKind); break;
    case kSpawnHarvester:
        UsePower(command, position, gi->FindHiveRune(kProsperityKind), kProsperityKind);
        break;
    default:
        if (command >= 5 && command <= 16)
        {
            const int32_t index = mRecords[command].prototype;
            // The index comes from mRecords, which Execute filled before arming. On blocked ground
            // the placement stays armed.
            if (!world || !world->IsPlacementClear(index, position))
            {
                PlayCue(gCueNocando);
                return false;
            }
            gi->OrderFirstSelected(OrderBuild, position, index);
        }
        break;
    }
    return FinishTarget();
}

// Applies the armed command to the clicked thing. Returning false keeps the command armed for
// another try. Without an interface or a thing, or with a command outside the range that takes
// objects, targeting is simply finished.
bool CommandBar::OnTargetObject(GameThing* thing)
{
    GameInterface* gi = Owner();
    const uint32_t command = mPending;
    if (!gi || !thing || command < kFirstRunePower || command > kHeal)
        return FinishTarget();
    const auto* creature = dynamic_cast<const Creature*>(thing);
    const Vector3 position = thing->GetPosition();
    const int32_t id = thing->GetId();
    switch (command)
    {
    case kTeleport:
        // First step of the teleport, which takes creatures only. The creature's id is kept and
        // the same command is armed again, now for the ground; ResetTargeting comes first because
        // it would otherwise wipe the new state.
        if (!creature)
        {
            PlayCue(gCueNocando);
            return false;
        }
        ResetTargeting();
        mTeleportObject = static_cast<uint32_t>(id);
        ArmGround(kTeleport);
        return true;
    case kGuard: gi->OrderSelection(OrderGuardObject, position, id); break;
    case kCollect:
        if (thing->IsKind(0x4000000))
        {
            ResetTargeting();
            gi->OrderSelection(OrderCollect, position, id);
        }
        else
            PlayCue(gCueNocando);
        break;
    case kAttack:
        // A wrong target is refused without a sound, and the attack stays armed.
        if (!IsHostile(*thing) || !thing->s.mbTargetable)
            return false;
        gi->OrderSelection(OrderAttack, position, id);
        break;
    case kGetRune:
    {
        const auto* rune = dynamic_cast<const Rune*>(thing);
        // Only a rune that nobody carries and nothing holds can be fetched. Otherwise the cue
        // sounds, but targeting is still finished, unlike for a rune power on a wrong target.
        if (rune && !rune->mCarrierId && !rune->mHolderId)
            gi->OrderSelection(OrderGetRune, position, id);
        else
            PlayCue(gCueNocando);
        break;
    }
    case kHeal: gi->OrderSelection(OrderHeal, position, id); break;
    default:
    {
        bool fits = false;
        // Command 57 needs a hostile creature that can be targeted, 60 to 62 a hostile one, 68
        // takes either side, and the rest need a friendly creature.
        if (command == 57)
            fits = creature && IsHostile(*thing) && thing->s.mbTargetable;
        else if (command >= 60 && command <= 62)
            fits = creature && IsHostile(*thing);
        else if (command == 68)
            fits = creature != nullptr;
        else
            fits = creature && !IsHostile(*thing);
        if (!fits)
        {
            PlayCue(gCueNocando);
            return false;
        }
        // Three powers share a rune type, so the offset divided by 3 gives the type to use:
        // command 57 has offset 3 and type 1.
        UsePower(command, position, static_cast<uint32_t>(id),
                 static_cast<int32_t>(command - kFirstRunePower) / 3);
        break;
    }
    }
    return FinishTarget();
}

bool CommandBar::OnLeftClick(int x, int y)
{
    if (!Contains(x, y))
        return false;
    const int slot = SlotAt(x, y);
    if (slot < 0)
        return false;
    const uint32_t command = mSlots[slot].command;
    // Choosing a command drops the one still waiting for its target, before the new one is armed.
    if (command && mPending)
        ResetTargeting();
    PlayCue(command == kCancel ? gCueCancel : gCueOrder);
    Execute(command);
    GameInterface* gi = Owner();
    // Still pending after Execute means that a target is awaited. The slot is marked only now,
    // since filling a page or resetting the targeting inside Execute clears mPressedSlot.
    if (mPending)
    {
        mPressedSlot = slot;
        if (gi)
        {
            gi->mbPanelDirty = true;
            gi->MarkDirty();
        }
    }
    return true;
}

bool CommandBar::OnRightClick(int x, int y)
{
    if (!Contains(x, y))
        return false;
    const int slot = SlotAt(x, y);
    if (slot < 0)
        return false;
    const uint32_t command = mSlots[slot].command;
    // An empty slot still uses up the click, while a gap between slots lets it through.
    if (!command)
        return true;
    if (mPending)
        ResetTargeting();
    if (command >= kFirstBreed && command <= kLastRuneBuild)
    {
        // QueueBuild reads the prototype from mRecords, and a right click may come before Draw or
        // Execute has filled them.
        if (!mbRecordsReady)
            FillRecords();
        QueueBuild(command, true);
        // Counted again at once, so that the slot reflects the order just taken back.
        if (GameThing* first = FirstSelected())
            CountQueuedBuilds(first);
    }
    else if (command == kSuicide)
    {
        GameInterface* gi = Owner();
        const GameThing* first = FirstSelected();
        if (gi && first && gi->IsCommandable(*first))
            SendObjectCommand(static_cast<uint32_t>(first->GetId()), 0);
    }
    if (mPending)
    {
        mPressedSlot = slot;
        if (GameInterface* gi = Owner())
            gi->mbPanelDirty = true;
    }
    return true;
}

// Writes the tool tip for the point, or an empty text, into a buffer that must hold kToolTipSize
// characters. It also keeps mHoverSlot up to date and asks for a redraw only when the slot under
// the pointer has changed.
void CommandBar::GetToolTip(int x, int y, char* out)
{
    out[0] = '\0';
    const int slot = Contains(x, y) ? SlotAt(x, y) : -1;
    const int hover = slot >= 0 && mSlots[slot].command ? slot : -1;
    if (hover != mHoverSlot)
    {
        mHoverSlot = hover;
        if (GameInterface* gi = Owner())
            gi->mbPanelDirty = true;
    }
    if (hover < 0)
        return;
    const uint32_t command = mSlots[hover].command;
    const char* key = ToolTipKey(command);
    const World* world = TheWorld();
    // For these commands the key is also the prototype's name, from which the cost is read. A
    // missing prototype leaves the text empty.
    if ((command >= 5 && command <= 19) || (command >= kFirstBreed && command <= kLastRuneBuild))
    {
        const GameThing* prototype = world ? world->FindPrototype(key) : nullptr;
        const auto* object = dynamic_cast<const VObject*>(prototype);
        if (!object)
            return;
        // Runes and hives cost the same at every level; other costs are multiplied by the player's
        // bonus. A cost of 50 with a factor of 1.5 is shown as 75, and fractions are cut off.
        const bool fixed = prototype->IsKind(Rune::kKindBit) || dynamic_cast<const HiveBld*>(prototype);
        const float factor = fixed ? 1.0f : GetPlayerLevelBonus(GetLocalPlayerIndex());
        const std::string name = GetLocalizedString(key);
        // The finished text goes through "%s", so a percent sign in it is not taken as a format,
        // and a long text is cut to the buffer.
        std::snprintf(out, kToolTipSize, "%s",
                      GetLocalizedString("BuildThingWithCost", name.c_str(),
                                         static_cast<int>(object->GetRequiredAnima(0) * factor),
                                         static_cast<int>(object->GetRequiredAnima(1) * factor),
                                         static_cast<int>(object->GetRequiredAnima(2) * factor)));
        return;
    }
    if (command >= kFirstRunePower && command <= 71)
    {
        const GameThing* hive = GetPlayerHive(GetLocalPlayerIndex());
        if (!hive)
            return;
        int levels[6];
        SumHiveRunes(hive, levels);
        // The offset gives both numbers: command 65 is offset 11, so it needs level 11 % 3 + 1 = 3
        // of rune type 11 / 3 = 3. The text gets this and the level the hive has.
        const int index = static_cast<int>(command - kFirstRunePower);
        std::snprintf(out, kToolTipSize, "%s", GetLocalizedString(key, index % 3 + 1, levels[index / 3]));
        return;
    }
    const int action = ActionOfCommand(command);
    const Settings* settings = TheInterfaceContext().mSettings;
    // 0 when the command has no action, there are no settings or no key is bound; the text then
    // stands without a key.
    const uint32_t code = action && settings ? FindKeyForAction(*settings, action) : 0;
    if (code)
    {
        const std::string text = GetLocalizedString(key);
        std::snprintf(out, kToolTipSize, "%s (%s)", text.c_str(), FormatKeyName(code).c_str());
    }
    else
        std::snprintf(out, kToolTipSize, "%s", GetLocalizedString(key));
}

void CommandBar::Draw(Surface& surface, int x, int y)
{
    if (!mbRecordsReady)
        FillRecords();
    const auto blit = [&](Surface* bitmap, int left, int top)
    {
        if (bitmap)
            BlitClipped(*bitmap, {0, 0, bitmap->mWidth, bitmap->mHeight}, surface, left, top);
    };
    // The frame of an armed command takes precedence over the hover frame. It is drawn one pixel
    // up and left, before the icons, so that they lie on top of it.
    if (mPending && mPressedSlot >= 0)
        blit(mSelectedFrame, x + mSlots[mPressedSlot].rect.left - 1, y + mSlots[mPressedSlot].rect.top - 1);
    else if (mHoverSlot >= 0 && mSlots[mHoverSlot].command)
        blit(mRolloverFrame, x + mSlots[mHoverSlot].rect.left - 1, y + mSlots[mHoverSlot].rect.top - 1);
    for (const Slot& slot : mSlots)
        if (slot.command)
            blit(mBitmaps[slot.command], x + slot.rect.left, y + slot.rect.top);

    GameThing* first = FirstSelected();
    if (!first || !first->IsKind(ThingKind::Building))
        return;
    // Queue numbers and progress belong to the selected building, so they are counted just before
    // they are drawn.
    CountQueuedBuilds(first);
    const InterfaceContext& game = TheInterfaceContext();
    const int width = game.GetScreenWidth();
    const int height = game.GetScreenHeight();
    const bool low = height == 240;
    GameInterface* gi = Owner();
    for (const Slot& slot : mSlots)
    {
        const int left = x + slot.rect.left;
        const int top = y + slot.rect.top;
        if (slot.queued >= 1)
        {
            // Two digits at most: a longer queue shows 99.
            const int shown = std::min(slot.queued, 99);
            const int tens = shown / 10 % 10;
            const int units = shown % 10;
            const int digitY = top + Scaled(23, 480, height) - (low ? 4 : 0);
            // A leading zero is left out: 7 draws one digit and 12 draws two. The units keep their
            // place either way.
            if (tens)
                blit(mDigits[tens], left + (low ? 0 : 4), digitY);
            blit(mDigits[units], left + Scaled(11, 640, width), digitY);
        }
        if (slot.progress >= 0.0f && gi)
        {
            // Progress from 0 to 1 is spread over 15 frames: 0.5 gives frame 7, and 1.0 would give
            // 15, so it is held at 14.
            const int frame = std::clamp(static_cast<int>(slot.progress * 15.0f), 0, 14);
            blit(gi->GetProgressFrame(frame), left, top + Scaled(33, 480, height));
        }
    }
}
