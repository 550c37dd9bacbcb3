// The command bar's layout, its pages for what is selected, its targeting and its empty slots; the unit
// view's numbers and portraits; the panel's tank and gauge frames.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ai/AI.h"
#include "ai/BuildingBrains.h"
#include "ai/SimpleTasks.h"
#include "ai/SlaveCreatureAI.h"
#include "core/StringTable.h"
#include "interface/CommandBar.h"
#include "interface/UnitView.h"
#include "server/PowerRecord.h"
#include "server/ServerFacade.h"
#include "tests/interface/InterfaceFixture.h"
#include "tests/interface/InterfaceTestContext.h"
#include "tests/support/StubServer.h"
#include "things/Building.h"
#include "things/BuildingKinds.h"
#include "things/Creature.h"
#include "things/Projectile.h"
#include "things/Rune.h"
#include "tools/writers/ImageWriter.h"
#include "world/Order.h"
#include "world/ThingMessage.h"
#include "world/World.h"

namespace
{
using interfacetest::InterfaceFixture;

// Player 1 is local; player 2 is an enemy; player 3 an ally under flag 8 (and 2).
class TwoSidesServer : public StubServer
{
public:
    explicit TwoSidesServer(World* world) : StubServer(world) {}
    int32_t GetLocalPlayerIndex() override { return 1; }
    bool ArePlayersAllied(int32_t a, int32_t b, uint32_t mask) override
    {
        if (a == b)
            return (mask & 0xE) != 0;
        const bool allies = (a == 1 && b == 3) || (a == 3 && b == 1);
        if (allies)
            return (mask & 0xE) != 0;
        return mask == 1 && a != 0 && b != 0;
    }
    GameThing* GetPlayerHive(int32_t player) override { return player == 1 ? mHive : nullptr; }
    bool IsPlayerInUse(int32_t player) override { return player >= 1 && player <= 3; }
    // The orders given, in turn.
    struct Call
    {
        char kind;  // 's'et, 'a'ppend, 'c'ancel
        int32_t player;
        std::vector<uint32_t> ids;
        Order order;
    };
    void SetOrder(int32_t player, const uint32_t* ids, int32_t count, const Order& order) override
    {
        mCalls.push_back({'s', player, {ids, ids + count}, order});
    }
    void AppendOrder(int32_t player, const uint32_t* ids, int32_t count, const Order& order) override
    {
        mCalls.push_back({'a', player, {ids, ids + count}, order});
    }
    void CancelOrder(int32_t player, const uint32_t* ids, int32_t count, const Order& order) override
    {
        mCalls.push_back({'c', player, {ids, ids + count}, order});
    }
    void UseSpectrePower(const PowerRecord& power) override { mPowers.push_back(power); }
    void UpgradeHive(GameThing* hive) override { mUpgraded.push_back(hive); }
    GameThing* CreateObject(int32_t player, const String& name, const Vector3&, uint8_t) override
    {
        mCreated.emplace_back(player, name.CStr());
        return nullptr;
    }
    GameThing* mHive = nullptr;
    std::vector<std::pair<int32_t, std::string>> mCreated;
    std::vector<Call> mCalls;
    std::vector<PowerRecord> mPowers;
    std::vector<GameThing*> mUpgraded;
};

class CommandBarTest : public InterfaceFixture
{
protected:
    void SetUp() override
    {
        InterfaceFixture::SetUp();
        // Queue digits and progress bars in colours of their own.
        char name[32];
        for (int digit = 0; digit < 10; ++digit)
        {
            std::snprintf(name, sizeof(name), "hbnum0%d.bmp", digit);
            ASSERT_TRUE(tools::WriteBmp24(name, tools::SolidImage(5, 5, DigitColour(digit))));
        }
        for (int frame = 1; frame <= 15; ++frame)
        {
            std::snprintf(name, sizeof(name), "hb0%02d.bmp", frame);
            ASSERT_TRUE(tools::WriteBmp24(name, tools::SolidImage(20, 3, BarColour(frame))));
        }
        interfacetest::TestInterface().mWorld = &mWorld;
        mServer = std::make_unique<TwoSidesServer>(&mWorld);
        InstallServerFacade();
        InstallAIBrains();
        gServer = mServer.get();
        MakeInterface();
    }

    void TearDown() override
    {
        gServer = nullptr;
        mServer.reset();
        InterfaceFixture::TearDown();
        interfacetest::TestInterface().mWorld = nullptr;
    }

    template <typename Thing>
    Thing* Add(Thing* thing, int32_t player, const char* name = "")
    {
        thing->GameThing::s.mId = mNextId++;
        thing->GameThing::s.mPlayerId = player;
        thing->VObject::s.mPlacementFlags = VObject::kPlaceRecordFlag;
        thing->mName = name;
        mWorld.AddThing(thing);
        return thing;
    }

    // A template the world knows, enabled or not.
    void AddTemplate(const char* name, bool enabled)
    {
        auto* prototype = new Building();
        prototype->mName = name;
        prototype->GameThing::s.mbPreload = enabled ? 1 : 0;
        mWorld.mTemplates.AddTail(prototype);
    }

    std::vector<uint32_t> Commands() const
    {
        std::vector<uint32_t> commands;
        for (int i = 0; i < CommandBar::kSlots; ++i)
            if (const uint32_t command = Bar().GetSlot(i).command)
                commands.push_back(command);
        return commands;
    }

    CommandBar& Bar() const { return *mInterface->GetCommandBar(); }
    // Exact in 16 bits.
    static uint32_t DigitColour(int digit) { return 0x0000F8u | (static_cast<uint32_t>(digit) * 8u << 16); }
    static uint32_t BarColour(int frame) { return 0x00FC00u | (static_cast<uint32_t>(frame) * 8u << 16); }

    World mWorld;
    std::unique_ptr<TwoSidesServer> mServer;
    int32_t mNextId = 10;
};

TEST_F(CommandBarTest, SlotsAreTwoRowsOfSevenButtons)
{
    for (int i = 0; i < CommandBar::kSlots; ++i)
    {
        const GIControl::Rect& r = Bar().GetSlot(i).rect;
        EXPECT_EQ(r.left, 37 * (i % 7)) << i;
        EXPECT_EQ(r.top, i < 7 ? 0 : 37) << i;
        EXPECT_EQ(r.right - r.left, 32);
        EXPECT_EQ(r.bottom - r.top, 32);
    }
    // The bar's left edge is not scaled; the order of the controls is bar, ten buttons, unit view.
    EXPECT_EQ(Bar().GetRect().left, 195);
    ASSERT_EQ(mInterface->GetControls().size(), 12u);
    EXPECT_EQ(mInterface->GetControls().front(), mInterface->GetCommandBar());
    EXPECT_EQ(mInterface->GetControls().back(), mInterface->GetUnitView());
}

TEST_F(CommandBarTest, ThePageFollowsTheFirstSelectedThing)
{
    auto* warrior = Add(new Creature(), 1, "Strider1");
    auto* engineer = Add(new Creature(), 1, "AAB");
    engineer->mbCanWork = true;
    auto* enemy = Add(new Creature(), 2);
    auto* allied = Add(new Creature(), 3);
    auto* green = Add(new Building(), 1, "GCritBld");
    auto* blue = Add(new Building(), 1, "BCritBld");
    auto* red = Add(new Building(), 1, "RCritBld");
    auto* hive = Add(new HiveBld(), 1, "HiveBld1");
    auto* other = Add(new Building(), 1, "GreenStorage");
    auto* alliedBuilding = Add(new Building(), 3, "GreenStorage");
    struct Case
    {
        GameThing* thing;
        int page;
    };
    const Case cases[] = {{nullptr, 6}, {enemy, 0},   {warrior, 1}, {allied, 1}, {engineer, 2},
                          {green, 9},   {blue, 10},   {red, 8},     {hive, 11},  {other, 7},
                          {alliedBuilding, 0}};
    for (const Case& c : cases)
    {
        mInterface->CancelOrClearSelection();
        if (c.thing)
            mInterface->SelectUnit(static_cast<uint32_t>(c.thing->GetId()));
        mInterface->UpdateCommandBarPage();
        EXPECT_EQ(Bar().GetPage(), c.page) << (c.thing ? c.thing->mName.CStr() : "nothing");
    }
    // An engineer named "AAB" gets the middle build menu in the last slot.
    mInterface->SelectUnit(static_cast<uint32_t>(engineer->GetId()));
    mInterface->UpdateCommandBarPage();
    EXPECT_EQ(Commands(), (std::vector<uint32_t>{1, 77, 83, 78, 79, 84, 80, 81, 82, 86, 85, 87, 88, 3}));
    mInterface->SelectUnit(static_cast<uint32_t>(warrior->GetId()));
    mInterface->UpdateCommandBarPage();
    EXPECT_EQ(Commands(), (std::vector<uint32_t>{1, 77, 83, 78, 79, 84, 81, 82, 87, 88}));
}

TEST_F(CommandBarTest, HivePagesOfferTheNextUpgradeAndItsRunes)
{
    for (const char* name : {"AAA", "AAB", "AAC", "HiveBld2", "HiveBld3"})
        AddTemplate(name, true);
    auto* hive = Add(new HiveBld(), 1, "HiveBld2");
    mServer->mHive = hive;
    auto* rune = Add(new Rune(), 1);
    rune->mType = 0;
    rune->mCharges = 2;
    hive->mRuneIds[0] = static_cast<uint32_t>(rune->GetId());
    Bar().SetPage(11, hive);
    EXPECT_EQ(Commands(), (std::vector<uint32_t>{21, 22, 20, 19, 54, 55}));
    // Four levels of one kind still give its three commands; the third hive offers no upgrade.
    rune->mCharges = 4;
    hive->mName = "HiveBld3";
    Bar().SetPage(11, hive);
    EXPECT_EQ(Commands(), (std::vector<uint32_t>{21, 22, 23, 20, 54, 55, 56}));
    // An unfinished hive offers nothing; nothing selected shows the local hive's rune powers.
    hive->mBuildProgress = 0.5f;
    Bar().SetPage(11, hive);
    EXPECT_TRUE(Commands().empty());
    Bar().SetPage(6, nullptr);
    EXPECT_EQ(Commands(), (std::vector<uint32_t>{54, 55, 56}));
    EXPECT_EQ(mInterface->FindHiveRune(0), static_cast<uint32_t>(rune->GetId()));
    EXPECT_EQ(mInterface->FindHiveRune(1), 0u);
}

TEST_F(CommandBarTest, BuildMenusListOnlyEnabledTemplates)
{
    AddTemplate("AnimaPlant", true);
    AddTemplate("GreenStorage", false);
    AddTemplate("BlueStorage", true);
    AddTemplate("GunTower1", true);
    AddTemplate("RCritBld", true);
    Bar().SetPage(3, nullptr);
    EXPECT_EQ(Commands(), (std::vector<uint32_t>{5, 12, 89}));
    Bar().SetPage(5, nullptr);
    EXPECT_EQ(Commands(), (std::vector<uint32_t>{5, 7, 12, 11, 89}));
}

TEST_F(CommandBarTest, TargetingWaitsForTheRightThingAndEmptySlotsAreConsumed)
{
    auto* warrior = Add(new Creature(), 1);
    auto* friendly = Add(new Creature(), 1);
    friendly->GameThing::s.mbTargetable = 1;
    mInterface->SelectUnit(static_cast<uint32_t>(warrior->GetId()));
    Bar().SetPage(1, warrior);
    Bar().Execute(CommandBar::kAttack);
    EXPECT_EQ(Bar().GetPendingCommand(), CommandBar::kAttack);
    EXPECT_EQ(mInterface->mObjectTarget, &Bar());
    EXPECT_EQ(Bar().GetTargetKind(), CommandBar::kTargetHostile);
    // A friendly thing is refused and the mode stays; the cursor over it stays the command's own.
    EXPECT_FALSE(Bar().OnTargetObject(friendly));
    EXPECT_EQ(Bar().GetPendingCommand(), CommandBar::kAttack);
    // Clearing abandons the wait but keeps the selection.
    mInterface->CancelOrClearSelection();
    EXPECT_EQ(Bar().GetPendingCommand(), 0u);
    EXPECT_EQ(mInterface->mObjectTarget, nullptr);
    EXPECT_EQ(mInterface->GetSelectionCount(), 1);

    // An empty slot takes the click without doing anything; so does its right click.
    const GIControl::Rect& bar = Bar().GetRect();
    const GIControl::Rect& last = Bar().GetSlot(12).rect;
    EXPECT_TRUE(Bar().OnLeftClick(bar.left + last.left + 1, bar.top + last.top + 1));
    EXPECT_TRUE(Bar().OnRightClick(bar.left + last.left + 1, bar.top + last.top + 1));
    EXPECT_EQ(Bar().GetPendingCommand(), 0u);
    // Between slots and outside the bar nothing is taken.
    EXPECT_FALSE(Bar().OnLeftClick(bar.left + 33, bar.top + 1));
    EXPECT_FALSE(Bar().OnLeftClick(bar.left - 1, bar.top + 1));
    // The move button arms a ground target with the "go" cursor and shows itself pressed.
    EXPECT_TRUE(Bar().OnLeftClick(bar.left + 1, bar.top + 1));
    EXPECT_EQ(Bar().GetPendingCommand(), CommandBar::kMove);
    EXPECT_EQ(mInterface->mGroundTarget, &Bar());
    EXPECT_EQ(Bar().GetCursor(), 1);
    EXPECT_EQ(Bar().mPressedSlot, 0);
    // A new page ends the wait.
    Bar().SetPage(13, nullptr);
    EXPECT_EQ(mInterface->mGroundTarget, nullptr);
    EXPECT_EQ(Commands(), (std::vector<uint32_t>{72, 73, 74, 75, 76, 89}));
    Bar().Execute(75);
    EXPECT_EQ(mInterface->mFormation, 3);
}

TEST_F(CommandBarTest, ToolTipsNameTheCommandAndItsCost)
{
    TheStringTable().Add("CTRL_Move", "Move");
    TheStringTable().Add("BuildThingWithCost", "%s costs %d/%d/%d");
    TheStringTable().Add("AnimaPlant", "Anima plant");
    auto* plant = new AnimaPlant();
    plant->mName = "AnimaPlant";
    plant->mRequiredAnima[0] = 30.0f;
    plant->GameThing::s.mbPreload = 1;
    mWorld.mTemplates.AddTail(plant);
    Bar().SetPage(3, nullptr);
    const GIControl::Rect& bar = Bar().GetRect();
    char tip[GIControl::kToolTipSize];
    Bar().GetToolTip(bar.left + 2, bar.top + 2, tip);
    EXPECT_EQ(Bar().mHoverSlot, 0);
    const std::string cost = tip;
    EXPECT_EQ(cost.rfind("Anima plant costs ", 0), 0u) << cost;
    Bar().SetPage(1, nullptr);
    Bar().GetToolTip(bar.left + 2, bar.top + 2, tip);
    EXPECT_STREQ(tip, "Move");
    Bar().GetToolTip(bar.left + 2, bar.top + 34, tip);
    EXPECT_STREQ(tip, "");
    EXPECT_EQ(Bar().mHoverSlot, -1);
}

// With the texts the game ships: the hive's breed button and the unit view name the creature for the
// player, not by its breed code.
TEST_F(CommandBarTest, TheHivesBreedButtonAndTheUnitViewNameTheWorkerInTheShippedTexts)
{
    ASSERT_TRUE(LoadStringTable(QUORRIN_CONTENT_DIR "/Quorrin.0"));
    auto* breed = new Creature();
    breed->mName = "AAA";
    breed->mRequiredAnima[0] = 20.0f;
    breed->GameThing::s.mbPreload = 1;
    mWorld.mTemplates.AddTail(breed);
    auto* hive = Add(new HiveBld(), 1, "HiveBld1");
    Bar().SetPage(11, hive);
    ASSERT_FALSE(Commands().empty());
    ASSERT_EQ(Commands().front(), 21u);
    const GIControl::Rect& bar = Bar().GetRect();
    char tip[GIControl::kToolTipSize];
    Bar().GetToolTip(bar.left + 2, bar.top + 2, tip);
    EXPECT_STREQ(tip, "Worker: 20 green, 0 blue, 0 red");
    const auto* worker = Add(new Creature(), 1, "AAA");
    EXPECT_STREQ(worker->GetDisplayName(), "Worker");
    TheStringTable().Clear();
}

TEST(UnitViewNumbers, HealthArmourAndAttack)
{
    struct Health
    {
        float h, m;
        int frame;
    };
    for (const Health& c : {Health{100, 100, 1}, Health{0, 100, 15}, Health{5, 0, 15}, Health{50, 100, 8},
                            Health{250, 100, 1}, Health{-40, 100, 15}})
        EXPECT_EQ(UnitView::HealthFrame(c.h, c.m), c.frame) << c.h << "/" << c.m;

    VObject thing;
    struct Armour
    {
        uint8_t factor;
        int value;
    };
    for (const Armour& c : {Armour{255, 10}, Armour{0, 100}, Armour{128, 49}})
    {
        std::fill(std::begin(thing.s.mDamageFactors), std::end(thing.s.mDamageFactors), c.factor);
        EXPECT_EQ(UnitView::GetArmorValue(thing), c.value) << int(c.factor);
    }

    Creature creature;
    creature.mMeleeMinDamage[0] = 4;
    creature.mMeleeMaxDamage[0] = 10;
    creature.mMeleeRate[0] = 1.0f;
    creature.mMeleeMinDamage[1] = 0;
    creature.mMeleeMaxDamage[1] = 0;
    creature.mProjPerSecond = 2.0f;
    EXPECT_EQ(UnitView::GetAttackValue(creature, 5), 58);
    EXPECT_EQ(UnitView::GetAttackValue(creature), 18);
}

TEST_F(CommandBarTest, EightPortraitsShowAndAClickSelectsOneAlone)
{
    std::vector<Creature*> units;
    for (int i = 0; i < 9; ++i)
    {
        units.push_back(Add(new Creature(), 1));
        units.back()->mIconName = "icon.bmp";
        units.back()->VObject::s.mTotalHitPoints = 100;
        units.back()->VObject::s.mCurHitPoints = 100;
    }
    ASSERT_TRUE(tools::WriteBmp24("icon.bmp", tools::SolidImage(32, 32, 0x00FF00)));
    for (Creature* unit : units)
        mInterface->ToggleSelection(static_cast<uint32_t>(unit->GetId()));
    mInterface->RedrawPanel();
    UnitView& view = *mInterface->GetUnitView();
    for (int i = 0; i < UnitView::kPortraits; ++i)
        EXPECT_EQ(view.GetPortrait(i).id, static_cast<uint32_t>(units[static_cast<size_t>(i)]->GetId())) << i;
    // The eighth portrait, in panel coordinates.
    const GIControl::Rect& eighth = view.GetPortrait(7).rect;
    const int x = view.GetRect().left + eighth.left + 2;
    const int y = view.GetRect().top + eighth.top + 2;
    EXPECT_TRUE(view.OnLeftClick(x, y));
    ASSERT_EQ(mInterface->GetSelectionCount(), 1);
    EXPECT_EQ(mInterface->GetSelection()[0], static_cast<uint32_t>(units[7]->GetId()));

    // A unit gone since the draw: the click only redraws.
    mInterface->SelectUnit(static_cast<uint32_t>(units[0]->GetId()));
    mInterface->ToggleSelection(static_cast<uint32_t>(units[1]->GetId()));
    mInterface->RedrawPanel();
    mWorld.RemoveThing(units[1]);
    mWorld.DeleteRemovedThings(false);
    mInterface->mbPanelDirty = false;
    const GIControl::Rect& second = view.GetPortrait(1).rect;
    EXPECT_TRUE(view.OnLeftClick(view.GetRect().left + second.left + 2, view.GetRect().top + second.top + 2));
    EXPECT_TRUE(mInterface->mbPanelDirty);
    EXPECT_EQ(mInterface->GetSelectionCount(), 2);
}

// One selected unit: its attack counts its shots, and the target of its task shows its icon under the
// task's.
TEST_F(CommandBarTest, OneUnitShowsItsShotsInTheAttackAndItsTargetsIcon)
{
    auto* bolt = new Projectile();
    bolt->mName = "Bolt";
    bolt->mDamage = 5;
    mWorld.mTemplates.AddTail(bolt);
    Creature* unit = Add(new Creature(), 1);
    unit->mMeleeMinDamage[0] = 4;
    unit->mMeleeMaxDamage[0] = 10;
    unit->mMeleeRate[0] = 1.0f;
    unit->mProjPerSecond = 2.0f;
    unit->mProjectileName = "Bolt";
    EXPECT_EQ(UnitView::GetAttackValue(*unit), 18 + 2 * 4 * 5);

    Creature* foe = Add(new Creature(), 2);
    foe->mIconName = "foeicon.bmp";
    ASSERT_TRUE(tools::WriteBmp24("foeicon.bmp", tools::SolidImage(8, 8, 0xFF0000)));
    unit->SetBrain(std::make_unique<SlaveCreatureAI>(&mWorld, unit, 2.0f));
    AI* brain = AsAI(unit->GetBrain());
    brain->AddTask(std::make_unique<Follow>(brain, unit->GetId(), foe->GetId()));
    ASSERT_NE(AsAI(unit->GetBrain())->FrontTask()->GetTargetIcon(), nullptr);

    mInterface->SelectUnit(static_cast<uint32_t>(unit->GetId()));
    ClearBack();
    mInterface->GetUnitView()->Draw(Back(), 0, 0);
    EXPECT_EQ(Count(Value(0xFF0000), 137, 68, 145, 76), 64) << "the target's icon at (137, 68)";
    EXPECT_EQ(Count(Value(0xFF0000), 0, 0, 640, 480), 64);

    // Without a living target there is no icon.
    mWorld.RemoveThing(foe);
    mWorld.DeleteRemovedThings(false);
    EXPECT_EQ(AsAI(unit->GetBrain())->FrontTask()->GetTargetIcon(), nullptr);
    ClearBack();
    mInterface->GetUnitView()->Draw(Back(), 0, 0);
    EXPECT_EQ(Count(Value(0xFF0000), 0, 0, 640, 480), 0);
}

TEST(PanelFrames, TanksAndTheLevelGauge)
{
    struct Tank
    {
        float amount, capacity;
        int frame;
    };
    for (const Tank& c : {Tank{0, 100, 0}, Tank{100, 100, 13}, Tank{50, 100, 7}, Tank{500, 100, 13},
                          Tank{40, 0, 0}})
        EXPECT_EQ(GameInterface::TankFrame(c.amount, c.capacity), c.frame) << c.amount << "/" << c.capacity;
    struct Level
    {
        float bonus;
        int frame;
    };
    for (const Level& c : {Level{1.0f, 0}, Level{6.0f, 20}, Level{3.5f, 10}, Level{0.5f, 0}})
        EXPECT_EQ(GameInterface::LevelFrame(c.bonus), c.frame) << c.bonus;
}
}  // namespace

namespace
{
TEST_F(CommandBarTest, ShortcutsWaitingForATargetAndGroups)
{
    auto* warrior = Add(new Creature(), 1, "AAA");
    auto* other = Add(new Creature(), 1);
    auto* third = Add(new Creature(), 1);
    mInterface->SelectUnit(static_cast<uint32_t>(warrior->GetId()));
    mInterface->UpdateCommandBarPage();
    Bar().Execute(CommandBar::kAttack);
    // Stop, guard, patrol, the formation page and the build menu wait for no target.
    for (uint32_t command : {77u, 78u, 79u})
    {
        mInterface->HotkeyCommand(command);
        EXPECT_EQ(Bar().GetPendingCommand(), CommandBar::kAttack) << command;
    }
    mInterface->OpenFormationPage();
    mInterface->HotkeyBuild();
    EXPECT_EQ(Bar().GetPage(), 1);
    // The commandable-selection shortcuts still act.
    mInterface->HotkeyCommand(CommandBar::kCollect);
    EXPECT_EQ(Bar().GetPendingCommand(), CommandBar::kCollect);
    EXPECT_EQ(mInterface->mGroundTarget, &Bar());
    mInterface->CancelOrClearSelection();
    mInterface->HotkeyBuild();
    EXPECT_EQ(Bar().GetPage(), 3);

    // Group 3 moves to the new selection.
    mInterface->SelectUnit(static_cast<uint32_t>(warrior->GetId()));
    mInterface->ToggleSelection(static_cast<uint32_t>(other->GetId()));
    mInterface->AssignGroup(3);
    mInterface->SelectUnit(static_cast<uint32_t>(third->GetId()));
    mInterface->AssignGroup(3);
    EXPECT_EQ(warrior->mGroup, 0);
    EXPECT_EQ(third->mGroup, 3);
    mInterface->CancelOrClearSelection();
    mInterface->SelectGroup(3);
    ASSERT_EQ(mInterface->GetSelectionCount(), 1);
    EXPECT_EQ(mInterface->GetSelection()[0], static_cast<uint32_t>(third->GetId()));
    EXPECT_EQ(mInterface->mCurrentGroup, 3);
}
}  // namespace

namespace
{
TEST_F(CommandBarTest, ClickedThingsAndGroundBecomeOrdersOrSelections)
{
    auto* warrior = Add(new Creature(), 1);
    auto* engineerA = Add(new Creature(), 1);
    engineerA->mbCanWork = true;
    auto* engineerB = Add(new Creature(), 1);
    engineerB->mbCanWork = true;
    auto* crystal = Add(new VObject(), 0);
    crystal->mKind |= 0x4000000;
    auto* rune = Add(new Rune(), 0);
    auto* enemy = Add(new Creature(), 2);
    enemy->GameThing::s.mbTargetable = 1;
    const auto id = [](const GameThing* thing) { return static_cast<uint32_t>(thing->GetId()); };
    const auto selectAll = [&]
    {
        mInterface->SelectUnit(id(warrior));
        mInterface->ToggleSelection(id(engineerA));
        mInterface->ToggleSelection(id(engineerB));
    };
    auto& calls = mServer->mCalls;

    // A crystal: one collect order to the first engineer only; a rune likewise, to get it.
    selectAll();
    mInterface->OnObjectTarget(crystal);
    mInterface->OnObjectTarget(rune);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, 's');
    EXPECT_EQ(calls[0].player, 1);
    EXPECT_EQ(calls[0].ids, std::vector<uint32_t>{id(engineerA)});
    EXPECT_EQ(calls[0].order.code, OrderCollect);
    EXPECT_EQ(calls[0].order.target, crystal->GetId());
    EXPECT_EQ(calls[1].ids, std::vector<uint32_t>{id(engineerA)});
    EXPECT_EQ(calls[1].order.code, OrderGetRune);
    EXPECT_EQ(mInterface->GetSelectionCount(), 3);

    // An enemy with commandable units selected: one attack order for the three of them.
    calls.clear();
    mInterface->OnObjectTarget(enemy);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].ids, (std::vector<uint32_t>{id(warrior), id(engineerA), id(engineerB)}));
    EXPECT_EQ(calls[0].order.code, OrderAttack);
    EXPECT_EQ(calls[0].order.target, enemy->GetId());

    // Nothing commandable selected: the enemy becomes the selection, and a ground order for it goes
    // nowhere.
    calls.clear();
    mInterface->CancelOrClearSelection();
    mInterface->OnObjectTarget(enemy);
    ASSERT_EQ(mInterface->GetSelectionCount(), 1);
    EXPECT_EQ(mInterface->GetSelection()[0], id(enemy));
    mInterface->OnGroundTarget(Vector3(500.0f, 500.0f, 0.0f));
    EXPECT_TRUE(calls.empty());

    // The ground: one unit moves there; three are laid out, each with its own point.
    mInterface->SelectUnit(id(warrior));
    mInterface->OnGroundTarget(Vector3(500.0f, 500.0f, 0.0f));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].order.code, OrderMove);
    EXPECT_FLOAT_EQ(calls[0].order.position.x, 500.0f);
    EXPECT_EQ(calls[0].order.target, 0);
    calls.clear();
    selectAll();
    mInterface->OnGroundTarget(Vector3(500.0f, 500.0f, 0.0f));
    ASSERT_EQ(calls.size(), 3u);
    for (const auto& call : calls)
    {
        EXPECT_EQ(call.ids.size(), 1u);
        EXPECT_EQ(call.order.code, OrderMove);
    }
    EXPECT_GT(calls[0].order.position.Distance(calls[1].order.position), 1.0f);
    EXPECT_GT(calls[1].order.position.Distance(calls[2].order.position), 1.0f);
    // A ground target waited for by the bar takes the point instead.
    calls.clear();
    Bar().Execute(CommandBar::kPatrol);
    mInterface->OnGroundTarget(Vector3(700.0f, 500.0f, 0.0f));
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].order.code, OrderPatrol);
    EXPECT_EQ(mInterface->mGroundTarget, nullptr);
    // A right click in the view gives no order.
    calls.clear();
    mInterface->OnRButtonDown(300, 100);
    mInterface->OnRButtonUp(300, 100);
    EXPECT_TRUE(calls.empty());
    // The stop button: one order to hold for the whole selection.
    Bar().Execute(CommandBar::kStop);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].order.code, OrderHoldPosition);
    EXPECT_EQ(calls[0].ids.size(), 3u);
}
}  // namespace

namespace
{
// The rune powers and hive upgrades of the bar reach the server with the rune that pays for them.
TEST_F(CommandBarTest, RunePowersAndUpgradesGoToTheServer)
{
    auto* hive = Add(new HiveBld(), 1, "HiveBld1");
    mServer->mHive = hive;
    // The hive's three slots hold runes of kinds 0, 3 and 5.
    Rune* runes[6] = {};
    for (int kind : {0, 3, 5})
    {
        runes[kind] = Add(new Rune(), 1);
        runes[kind]->mType = kind;
        runes[kind]->mCharges = 3;
    }
    hive->mRuneIds[0] = static_cast<uint32_t>(runes[0]->GetId());
    hive->mRuneIds[1] = static_cast<uint32_t>(runes[3]->GetId());
    hive->mRuneIds[2] = static_cast<uint32_t>(runes[5]->GetId());
    auto* friendly = Add(new Creature(), 1);
    auto* enemy = Add(new Creature(), 2);
    enemy->GameThing::s.mbTargetable = 1;
    auto* building = Add(new Building(), 1, "GreenStorage");
    const auto id = [](const GameThing* thing) { return static_cast<uint32_t>(thing->GetId()); };
    const Vector3 ground(640.0f, 320.0f, 12.0f);
    auto& powers = mServer->mPowers;

    struct Case
    {
        const char* what;
        uint32_t command;
        GameThing* target;  // the thing clicked (null: a ground point)
        bool taken;
        uint32_t kind;
        uint32_t rune;  // the hive rune paying, 0 for none of the kind
    };
    const Case cases[] = {
        {"speed on a friend", 54, friendly, true, 0, id(runes[0])},
        {"strength on a friend", 56, friendly, true, 2, id(runes[0])},
        {"speed on an enemy", 54, enemy, false, 0, 0},
        {"speed on a building", 54, building, false, 0, 0},
        {"downgrade on an enemy (no rune of its kind)", 57, enemy, true, 3, 0},
        {"velocity on a friend", 63, friendly, true, 9, id(runes[3])},
        {"downgrade on a friend", 57, friendly, false, 0, 0},
        {"freeze on an enemy", 61, enemy, true, 7, 0},
        {"quake on an enemy", 68, enemy, true, 14, 0},
        {"harvester on the ground", 69, nullptr, true, 15, id(runes[5])},
    };
    for (const Case& c : cases)
    {
        powers.clear();
        Bar().Execute(c.command);
        const bool taken = c.target ? Bar().OnTargetObject(c.target) : Bar().OnTargetPosition(ground);
        EXPECT_EQ(taken, c.taken) << c.what;
        if (!c.taken)
        {
            EXPECT_TRUE(powers.empty()) << c.what;
            EXPECT_EQ(Bar().GetPendingCommand(), c.command) << c.what;
            Bar().ResetTargeting();
            continue;
        }
        ASSERT_EQ(powers.size(), 1u) << c.what;
        EXPECT_EQ(powers[0].kind, c.kind) << c.what;
        EXPECT_EQ(powers[0].runeId, c.rune) << c.what;
        EXPECT_EQ(powers[0].player, 1u) << c.what;
        const Vector3 at = c.target ? c.target->GetPosition() : ground;
        EXPECT_EQ(powers[0].point.Distance(at), 0.0f) << c.what;
        EXPECT_EQ(powers[0].targetId, c.target ? id(c.target) : id(runes[5])) << c.what;
        EXPECT_EQ(Bar().GetPendingCommand(), 0u) << c.what;
    }

    // Teleport: a creature first (nothing sent yet), then the ground point it goes to.
    powers.clear();
    Bar().Execute(CommandBar::kTeleport);
    EXPECT_FALSE(Bar().OnTargetObject(building));
    EXPECT_TRUE(Bar().OnTargetObject(friendly));
    EXPECT_TRUE(powers.empty());
    EXPECT_EQ(mInterface->mGroundTarget, &Bar());
    EXPECT_EQ(Bar().GetCursor(), 1);
    EXPECT_TRUE(Bar().OnTargetPosition(ground));
    ASSERT_EQ(powers.size(), 1u);
    EXPECT_EQ(powers[0].kind, 11u);
    EXPECT_EQ(powers[0].targetId, id(friendly));
    EXPECT_EQ(powers[0].runeId, id(runes[3]));
    EXPECT_EQ(powers[0].point.Distance(ground), 0.0f);

    // The fountains are raised at once, paid by the prosperity rune.
    for (uint32_t command : {70u, 71u})
    {
        powers.clear();
        Bar().Execute(command);
        ASSERT_EQ(powers.size(), 1u) << command;
        EXPECT_EQ(powers[0].kind, command - 54) << command;
        EXPECT_EQ(powers[0].targetId, 0u);
        EXPECT_EQ(powers[0].runeId, id(runes[5]));
        EXPECT_EQ(powers[0].point.Distance(Vector3(0.0f, 0.0f, 1.0f)), 0.0f);
        EXPECT_EQ(Bar().GetPendingCommand(), 0u);
    }

    // The upgrade asks for the first selected thing's next stage; with nothing selected nothing is asked.
    Bar().Execute(CommandBar::kUpgradeHive2);
    EXPECT_TRUE(mServer->mUpgraded.empty());
    mInterface->SelectUnit(id(hive));
    Bar().Execute(CommandBar::kUpgradeHive2);
    Bar().Execute(CommandBar::kUpgradeHive3);
    EXPECT_EQ(mServer->mUpgraded, (std::vector<GameThing*>{hive, hive}));
}

// The bar's rune powers follow the hive's runes as they come, pay and go, from the interface's next draw
// on: with nothing selected the local hive's, with the hive selected its own. A power waiting for its
// target stays armed while its button stays.
TEST_F(CommandBarTest, RunePowersFollowTheHivesRunesAtTheNextDraw)
{
    auto* hive = Add(new HiveBld(), 1, "HiveBld1");
    mServer->mHive = hive;
    const auto rune = [&](int32_t kind, int32_t charges)
    {
        auto* made = Add(new Rune(), 0);
        made->mType = kind;
        made->mCharges = charges;
        return made;
    };
    Rune* battle = rune(0, 3);
    Rune* mayhem = rune(4, 1);
    Rune* more = rune(4, 2);
    const auto id = [](const GameThing* thing) { return static_cast<uint32_t>(thing->GetId()); };
    mInterface->Draw();
    ASSERT_EQ(Bar().GetPage(), 6);
    ASSERT_TRUE(Commands().empty());

    struct Case
    {
        const char* what;
        std::function<void()> change;
        uint32_t armed;  // the power waiting for its target when the runes change, 0 none
        std::vector<uint32_t> shown;
        bool stillArmed;
    };
    const Case cases[] = {
        {"a battle rune of three levels comes", [&] { hive->AddRune(battle); }, 0, {54, 55, 56}, false},
        {"a mayhem rune comes", [&] { hive->AddRune(mayhem); }, 54, {54, 55, 56, 66}, true},
        {"two battle levels are paid", [&] { hive->SpendRuneCharges(0, 2); }, 56, {54, 66}, false},
        {"the mayhem rune is used up", [&] { hive->SpendRuneCharges(4, 1); }, 0, {54}, false},
        {"the host sets the slots", [&] { hive->SetRunes({id(battle), 0, id(more)}); }, 54, {54, 66, 67}, true},
        {"a rune leaves its slot", [&] { hive->RemoveRune(more); }, 67, {54}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.armed)
        {
            Bar().Execute(c.armed);
            ASSERT_EQ(Bar().GetPendingCommand(), c.armed);
        }
        c.change();
        mInterface->Draw();
        EXPECT_EQ(Commands(), c.shown);
        EXPECT_EQ(Bar().GetPendingCommand(), c.stillArmed ? c.armed : 0u);
        EXPECT_EQ(mInterface->mObjectTarget, c.stillArmed ? &Bar() : nullptr);
        Bar().ResetTargeting();
    }

    // The hive selected shows its own powers among its buttons, and follows its runes as well.
    mInterface->SelectUnit(id(hive));
    mInterface->Draw();
    ASSERT_EQ(Bar().GetPage(), 11);
    EXPECT_EQ(Commands(), (std::vector<uint32_t>{20, 54}));
    hive->AddRune(more);
    mInterface->Draw();
    EXPECT_EQ(Commands(), (std::vector<uint32_t>{20, 54, 66, 67}));

    // A razed hive lets its runes go: with nothing selected no powers show.
    mInterface->CancelOrClearSelection();
    mInterface->Draw();
    ASSERT_EQ(Commands(), (std::vector<uint32_t>{54, 66, 67}));
    mServer->mHive = nullptr;
    hive->HandleMessage(ThingMsgRemoved, nullptr, 0);
    mInterface->Draw();
    EXPECT_TRUE(Commands().empty());
}
}  // namespace

namespace
{
// A birth building counts its waiting build orders and the build it runs into the buttons of what they
// make, and the button of the breed being made shows how far it has come.
// The build-hive command asks the server for what the host takes from a joining machine: the hive of a
// player without one, at a point on the map where it may stand.
TEST_F(CommandBarTest, TheBuildHiveCommandAsksOnlyForWhatTheHostTakes)
{
    AddTemplate("HiveBld1", true);
    mWorld.SetWorldSide(3072.0f);
    auto* hive = Add(new HiveBld(), 1, "HiveBld1");
    struct Case
    {
        const char* what;
        Vector3 at;
        bool hasHive;
        bool asked;
    };
    const Case cases[] = {
        {"on the map", {500, 500, 0}, false, true},
        {"before the map", {-10, 500, 0}, false, false},
        {"past the map", {500, 4000, 0}, false, false},
        {"not a number", {std::numeric_limits<float>::quiet_NaN(), 500, 0}, false, false},
        {"with a hive", {500, 500, 0}, true, false},
    };
    for (const Case& c : cases)
    {
        mServer->mHive = c.hasHive ? hive : nullptr;
        mServer->mCreated.clear();
        Bar().Execute(CommandBar::kBuildHive);
        EXPECT_EQ(Bar().OnTargetPosition(c.at), c.asked) << c.what;
        ASSERT_EQ(mServer->mCreated.size(), c.asked ? 1u : 0u) << c.what;
        if (c.asked)
            EXPECT_EQ(mServer->mCreated[0], std::make_pair(1, std::string("HiveBld1"))) << c.what;
        Bar().ResetTargeting();
    }
}

TEST_F(CommandBarTest, ABirthBuildingCountsItsBuildsAndShowsTheProgress)
{
    AddTemplate("ABA", true);
    AddTemplate("ABB", true);
    const int32_t aba = mWorld.FindPrototypeIndex("ABA");
    const int32_t abb = mWorld.FindPrototypeIndex("ABB");
    static_cast<Building*>(mWorld.GetPrototype(aba))->mRequiredAnima[0] = 40.0f;
    auto* birth = Add(new Building(), 1, "GCritBld");
    birth->MakeBrain();
    AI* brain = AsAI(birth->GetBrain());
    ASSERT_NE(brain, nullptr);
    const auto build = [&](int32_t prototype)
    {
        auto order = std::make_unique<Order>();
        order->code = OrderBuild;
        order->target = prototype;
        brain->QueueOrder(std::move(order));
    };
    struct Case
    {
        int abaOrders;
        int abbOrders;
        bool running;     // a build of "ABA" under way, half paid
        int abaShown;     // the digits of the "ABA" button (0: none)
        int abbShown;
    };
    const Case cases[] = {
        {0, 0, false, 0, 0},
        {2, 1, true, 3, 1},
        {11, 0, true, 12, 0},
        {9, 0, true, 10, 0},
        // As many as the building takes: the full queue shows its count.
        {static_cast<int>(AI::kMaxQueuedOrders) + 5, 0, false, 99, 0},
    };
    for (const Case& c : cases)
    {
        brain->ClearAll();
        birth->CancelBuild();
        for (int i = 0; i < c.abaOrders; ++i)
            build(aba);
        for (int i = 0; i < c.abbOrders; ++i)
            build(abb);
        if (c.running)
        {
            brain->AddTask(std::make_unique<BuildingAI::BuildCreature>(brain, birth->GetId(), aba));
            birth->BuildCreature(aba);
            birth->mAnimaPaid[0] = 20.0f;
        }
        mInterface->SelectUnit(static_cast<uint32_t>(birth->GetId()));
        mInterface->mbSelectionChanged = true;
        ClearBack();
        mInterface->Draw();
        ASSERT_EQ(Commands(), (std::vector<uint32_t>{87, 24, 25}));
        const CommandBar::Slot& abaSlot = Bar().GetSlot(1);
        const CommandBar::Slot& abbSlot = Bar().GetSlot(2);
        EXPECT_EQ(abaSlot.queued, c.abaShown) << c.abaOrders;
        EXPECT_EQ(abbSlot.queued, c.abbShown) << c.abaOrders;
        EXPECT_FLOAT_EQ(abaSlot.progress, c.running ? 0.5f : -1.0f);
        EXPECT_FLOAT_EQ(abbSlot.progress, -1.0f);

        // On screen: the slot's corner on the panel under the view.
        const int left = Bar().GetRect().left + abaSlot.rect.left;
        const int top = 332 + Bar().GetRect().top + abaSlot.rect.top;
        // Half built: step 7 of the bar, the bitmap of frame 8.
        EXPECT_EQ(Pixel(left + 1, top + 33), c.running ? Value(BarColour(8)) : Value(interfacetest::kPanelColour));
        const int tens = c.abaShown / 10;
        const int units = c.abaShown % 10;
        EXPECT_EQ(Pixel(left + 5, top + 24), tens ? Value(DigitColour(tens)) : Value(interfacetest::kPanelColour))
            << c.abaOrders;
        if (c.abaShown)
        {
            EXPECT_EQ(Pixel(left + 12, top + 24), Value(DigitColour(units))) << c.abaOrders;
        }
    }
}
}  // namespace
