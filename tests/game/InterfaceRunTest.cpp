// The in-game interface driven by the mouse and keys of a journal in the running program: a box over
// the first army's units, one of them chosen from the panel (with the pyramid over where it was last
// sent), a move order on the ground, a tool tip,
// the buildings' filter, the big map and its panes, the console, and an engineer's building placed
// (its ring on the ground only once the pointer is over the view). The avatar flown into the game menu
// stays still when play comes back.
// Each stage's screen is compared with its stored picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ai/AI.h"
#include "ai/AttackObject.h"
#include "app/Game.h"
#include "app/GameServices.h"
#include "app/Program.h"
#include "core/Filename.h"
#include "core/Random.h"
#include "frontend/PlayScreens.h"
#include "frontend/StateHandlers.h"
#include "interface/CommandBar.h"
#include "interface/GameInterface.h"
#include "interface/InterfaceConsoleCommands.h"
#include "interface/MapGrid.h"
#include "platform/sys/Clock.h"
#include "platform/window/EventJournal.h"
#include "server/ServerFacade.h"
#include "terrain/Terrain.h"
#include "terrain/TerrainConsoleCommands.h"
#include "tests/game/FrontEndInFolder.h"
#include "tests/game/GoldenScreen.h"
#include "tests/game/ProgramRun.h"
#include "tests/interface/InterfaceFixture.h"
#include "tests/support/NetTestSupport.h"
#include "tests/support/StubServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestContext.h"
#include "things/BuildingKinds.h"
#include "things/Creature.h"
#include "things/Rune.h"
#include "tools/writers/DemoScenario.h"
#include "tools/writers/DemoUnits.h"
#include "tools/writers/ImageWriter.h"
#include "tools/writers/KstWriter.h"
#include "world/Fountain.h"
#include "world/Order.h"
#include "world/Spectre.h"
#include "world/VObject.h"
#include "world/World.h"

namespace
{
using platform::WindowMessage;
using platform::WindowMessageType;

// What the interface held when play ended.
struct Seen
{
    bool played = false;
    int selected = 0;
    bool engineer = false;
    bool collisionBoxes = false;
    bool placing = false;
    // The first army's creatures where play began, and the furthest any of them went.
    std::vector<std::pair<int32_t, Vector3>> starts;
    float furthest = 0.0f;
    // The hive's rune, its charges when play began and when it ended, and the first creature's attack
    // speed likewise.
    int32_t runeId = 0;
    int32_t charges = 0;
    int32_t chargesLeft = -1;
    int32_t targetId = 0;
    float attackSpeed = 0.0f;
    float attackSpeedLeft = 0.0f;
    // The orders still waiting in the first selected creature's brain.
    int queuedOrders = -1;
    // The second army's creature standing beside the target: where it began, and at the end how far it
    // stood from the target, whether it was terrified and the task it ran.
    int32_t enemyId = 0;
    float enemyDistance = 0.0f;
    float enemyDistanceLeft = 0.0f;
    bool enemyTerrified = false;
    int32_t enemyTask = -1;
    // A mayhem rune was ordered from the hive; the mayhem levels the hive held when play ended.
    bool mayhemOrdered = false;
    int mayhemLevels = 0;
};
Seen gSeen;

// Above and behind the first army's units, looking down at them.
void EnterPlayOverTheArmy(int previous)
{
    EnterPlaySingle(previous);
    Game& game = TheGame();
    Spectre* avatar = game.mSpectre;
    if (!avatar || !game.mWorld)
        return;
    // The first army's first creature, with its neighbours around it.
    const GameThing* target = nullptr;
    for (const GameThing* thing : game.mWorld->GetThingTable())
        if (thing->GetPlayerId() == 1 && thing->IsKind(ThingKind::Creature))
        {
            target = thing;
            break;
        }
    if (!target)
        return;
    const Vector3 centre = target->GetPosition();
    // Each of the army's creatures was last sent a little way off: a selected one shows where.
    for (GameThing* thing : game.mWorld->GetThingTable())
        if (auto* creature = dynamic_cast<Creature*>(thing); creature && creature->GetPlayerId() == 1)
        {
            creature->mDriveToPosition = creature->GetPosition() + Vector3(30.0f, 50.0f, 0.0f);
            gSeen.starts.emplace_back(creature->GetId(), creature->GetPosition());
        }
    const Vector3 place = centre + Vector3(-130.0f, -30.0f, 80.0f);
    Vector3 along = centre - place;
    const float yaw = std::atan2(along.y, along.x);
    const float pitch = std::atan2(-along.z, std::hypot(along.x, along.y));
    avatar->SetView(place, Quat(Vector3::UnitZ, yaw) * Quat(Vector3::UnitY, pitch));
}

// As above, with a battle rune of three levels in the first army's hive: its powers show on the
// command bar while nothing is selected.
void EnterPlayWithARuneInTheHive(int previous)
{
    EnterPlayOverTheArmy(previous);
    Game& game = TheGame();
    if (!game.mWorld)
        return;
    HiveBld* hive = nullptr;
    Rune* rune = nullptr;
    for (GameThing* thing : game.mWorld->GetThingTable())
    {
        if (auto* found = dynamic_cast<HiveBld*>(thing); found && found->GetPlayerId() == 1 && !hive)
            hive = found;
        if (auto* found = dynamic_cast<Rune*>(thing); found && found->mType == 0 && !rune)
            rune = found;
        if (auto* creature = dynamic_cast<Creature*>(thing); creature && creature->GetPlayerId() == 1 &&
                                                               !gSeen.targetId)
        {
            gSeen.targetId = creature->GetId();
            gSeen.attackSpeed = creature->mAttackSpeed;
        }
    }
    // The target stands where the line of sight through the middle of the view meets the ground.
    Spectre* avatar = game.mSpectre;
    auto* target = dynamic_cast<Creature*>(game.mWorld->FindThing(gSeen.targetId));
    if (avatar && target && game.mTerrain)
    {
        const Quat& turn = avatar->VObject::s.mOrientation;
        const Vector3 eye = avatar->GetPosition() + turn.Rotate(avatar->GameThing::s.mCollisionCenter);
        const Vector3 forward = turn.Rotate(Vector3::UnitX);
        for (float along = 1.0f; along < 1000.0f; along += 0.5f)
        {
            const Vector3 at = eye + forward * along;
            const float ground = game.mTerrain->GetHeight(at.x, at.y);
            if (at.z <= ground)
            {
                target->SetPosition(Vector3(at.x, at.y, ground));
                target->mDriveToPosition = target->GetPosition();
                game.mWorld->RebuildThingGrid();
                break;
            }
        }
    }
    if (!hive || !rune)
        return;
    rune->mCharges = 3;
    if (hive->AddRune(rune))
    {
        gSeen.runeId = rune->GetId();
        gSeen.charges = rune->mCharges;
    }
}

// As with a rune in the hive, the second army's first creature standing a little way from the target, and
// the hive building a mayhem rune (its first power terrifies) from anima the player is given: built in a
// second, it joins the battle rune in the hive while play runs.
void EnterPlayWithAnEnemyNearAndAMayhemRuneBuilding(int previous)
{
    EnterPlayWithARuneInTheHive(previous);
    Game& game = TheGame();
    GameThing* target = game.mWorld ? game.mWorld->FindThing(gSeen.targetId) : nullptr;
    if (!target)
        return;
    // Both hold their ground: neither walks off to fight the other before the power is used.
    const auto hold = [](GameThing* unit)
    {
        auto order = std::make_unique<Order>();
        order->code = OrderHoldPosition;
        order->position = unit->GetPosition();
        if (AI* brain = AsAI(unit->GetBrain()))
        {
            brain->ClearAll();
            brain->SetOrder(std::move(order));
        }
    };
    hold(target);
    for (GameThing* thing : game.mWorld->GetThingTable())
        if (auto* creature = dynamic_cast<Creature*>(thing); creature && creature->GetPlayerId() == 2)
        {
            // Beside the target across the line of sight, so that the click still finds the target.
            Vector3 at = target->GetPosition() + Vector3(60.0f, -140.0f, 0.0f);
            if (game.mTerrain)
                at.z = game.mTerrain->GetHeight(at.x, at.y);
            creature->SetPosition(at);
            creature->mDriveToPosition = at;
            hold(creature);
            gSeen.enemyId = creature->GetId();
            gSeen.enemyDistance = at.Distance(target->GetPosition());
            game.mWorld->RebuildThingGrid();
            break;
        }
    const int32_t mayhem = game.mWorld->FindPrototypeIndex("MayhemRune");
    auto* prototype = dynamic_cast<Rune*>(game.mWorld->GetPrototype(mayhem));
    const GameThing* hive = GetPlayerHive(1);
    if (!prototype || !hive)
        return;
    prototype->mBuildTime = 1.0f;
    IncreasePlayerAnima(1, prototype->GetRequiredAnima(0), 0);
    Order build;
    build.code = OrderBuild;
    build.target = mayhem;
    const uint32_t hiveId = static_cast<uint32_t>(hive->GetId());
    AppendOrder(1, &hiveId, 1, &build);
    gSeen.mayhemOrdered = true;
}

// As over the army, with the first army's floater (it shoots fireballs) selected and sent to attack the
// second army's first creature.
void EnterPlayWithAShooterAttacking(int previous)
{
    EnterPlayOverTheArmy(previous);
    Game& game = TheGame();
    if (!game.mWorld || !game.mInterface)
        return;
    Creature* shooter = nullptr;
    const GameThing* foe = nullptr;
    for (GameThing* thing : game.mWorld->GetThingTable())
    {
        auto* creature = dynamic_cast<Creature*>(thing);
        if (creature && creature->GetPlayerId() == 1 && !creature->mProjectileName.IsEmpty() && !shooter)
            shooter = creature;
        if (creature && creature->GetPlayerId() == 2 && !foe)
            foe = creature;
    }
    if (!shooter || !foe || !AsAI(shooter->GetBrain()))
        return;
    gSeen.targetId = foe->GetId();
    AI* brain = AsAI(shooter->GetBrain());
    brain->InterruptWithTask(std::make_unique<AttackObject>(brain, shooter->GetId(), foe->GetId(), true));
    game.mInterface->SelectUnit(static_cast<uint32_t>(shooter->GetId()));
}

// High straight above the first army's first creature, looking towards it as over the army.
void EnterPlayAboveTheArmy(int previous)
{
    EnterPlayOverTheArmy(previous);
    Spectre* avatar = TheGame().mSpectre;
    if (avatar && !gSeen.starts.empty())
        avatar->SetView(gSeen.starts.front().second + Vector3(0.0f, 0.0f, 120.0f), avatar->VObject::s.mOrientation);
}

// As over the army, with the first army's fountain about to run dry: it flows a little longer, sinks and
// stays sunk.
void EnterPlayWithAFountainAboutToSink(int previous)
{
    EnterPlayOverTheArmy(previous);
    Game& game = TheGame();
    if (!game.mWorld)
        return;
    const GameThing* unit = game.mWorld->FindThing(gSeen.starts.empty() ? 0 : gSeen.starts.front().first);
    Fountain* nearest = nullptr;
    const auto distance = [unit](const GameThing* thing)
    { return thing->GetPosition().Distance(unit->GetPosition()); };
    for (GameThing* thing : game.mWorld->GetThingTable())
    {
        auto* fountain = dynamic_cast<Fountain*>(thing);
        if (fountain && unit && (!nearest || distance(fountain) < distance(nearest)))
            nearest = fountain;
    }
    if (!nearest)
        return;
    gSeen.targetId = nearest->GetId();
    // Beside the unit, where the big map shows its dot whole.
    nearest->SetPosition(unit->GetPosition() + Vector3(150.0f, 100.0f, 0.0f));
    game.mWorld->RebuildThingGrid();
    nearest->mFountainFlags |= Fountain::kCycling;
    nearest->mState = Fountain::Flowing;
    nearest->mStateTime = 1.0f;
    nearest->mStateDuration = 0.5f;
    nearest->mMoveTime = 600;
    nearest->mMoveSpread = 0;
}

void ExitPlayWatched(int next)
{
    Game& game = TheGame();
    if (const auto* rune = dynamic_cast<const Rune*>(
            game.mWorld && gSeen.runeId ? game.mWorld->FindThing(gSeen.runeId) : nullptr))
        gSeen.chargesLeft = rune->mCharges;
    const auto* target = dynamic_cast<const Creature*>(
        game.mWorld && gSeen.targetId ? game.mWorld->FindThing(gSeen.targetId) : nullptr);
    if (target)
        gSeen.attackSpeedLeft = target->mAttackSpeed;
    if (const auto* enemy = dynamic_cast<const Creature*>(
            game.mWorld && gSeen.enemyId ? game.mWorld->FindThing(gSeen.enemyId) : nullptr))
    {
        gSeen.enemyTerrified = enemy->mbTerrified;
        if (target)
            gSeen.enemyDistanceLeft = enemy->GetPosition().Distance(target->GetPosition());
        if (const AI* brain = AsAI(enemy->GetBrain()))
            gSeen.enemyTask = brain->FrontTaskType();
    }
    int levels[6] = {};
    CommandBar::SumHiveRunes(GetPlayerHive(1), levels);
    gSeen.mayhemLevels = levels[4];
    if (GameInterface* gi = game.mInterface)
    {
        gSeen.played = true;
        gSeen.selected = gi->GetSelectionCount();
        gSeen.collisionBoxes = gi->mbShowCollisionBoxes;
        gSeen.placing = gi->IsPlacing();
        for (const auto& [id, start] : gSeen.starts)
            if (const auto* thing = dynamic_cast<const Creature*>(game.mWorld ? game.mWorld->FindThing(id) : nullptr))
            {
                gSeen.furthest = std::max(gSeen.furthest, thing->GetPosition().Distance(start));
            }
        if (const auto* first = dynamic_cast<const Creature*>(gi->GetFirstSelected()))
        {
            gSeen.engineer = first->mbCanWork;
            if (const AI* brain = AsAI(first->GetBrain()))
                gSeen.queuedOrders = static_cast<int>(brain->GetOrders().size());
        }
    }
    if (const auto exit = FrontEndStateHandlers().mExit[PlaySingle])
        exit(next);
}

// Where the avatar was each time play began and ended.
std::vector<Vector3> gAvatarAt;

void NoteTheAvatar()
{
    if (const Spectre* avatar = TheGame().mSpectre)
        gAvatarAt.push_back(avatar->GetPosition());
}

template <int kState>
void EnterPlayNotingTheAvatar(int previous)
{
    FrontEndStateHandlers().mEnter[kState](previous);
    NoteTheAvatar();
}

template <int kState>
void ExitPlayNotingTheAvatar(int next)
{
    NoteTheAvatar();
    if (const auto exit = FrontEndStateHandlers().mExit[kState])
        exit(next);
}

class InterfaceRun : public gametest::FrontEndInFolder
{
protected:
    InterfaceRun()
    {
        gSeen = Seen();
        mHandlers.mEnter[PlaySingle] = EnterPlayOverTheArmy;
        mHandlers.mExit[PlaySingle] = ExitPlayWatched;
        InstallInterfaceConsoleCommands();
    }

    void Mouse(WindowMessageType type, int x, int y)
    {
        WindowMessage message;
        message.mType = type;
        message.mX = x;
        message.mY = y;
        mJournal += platform::EventJournal::FormatLine(mFrame, message, false);
    }

    // Moves there, presses and lets go on the next frames.
    void Click(int x, int y)
    {
        Mouse(WindowMessageType::MouseMove, x, y);
        ++mFrame;
        Mouse(WindowMessageType::LeftDown, x, y);
        ++mFrame;
        Mouse(WindowMessageType::LeftUp, x, y);
        ++mFrame;
    }

    // With nothing selected the bar shows the hive's rune powers: the one in the slot (of the first row) is
    // clicked, and the pointer then waits over the middle of the 3D view (640 x 332 above the interface),
    // where the creature stands.
    void ArmTheBarsPower(int slot)
    {
        mFrame += 20;
        Mouse(WindowMessageType::MouseMove, 300, 100);
        mFrame += 4;
        Click(195 + slot * 37 + 10, 332 + 15 + 10);
        // Clicks well apart, so that none is a double click.
        mFrame += 20;
        Mouse(WindowMessageType::MouseMove, 320, 166);
    }

    void KeyPress(WindowMessageType type, uint32_t scanCode)
    {
        WindowMessage message;
        message.mType = type;
        message.mCode = scanCode;
        mJournal += platform::EventJournal::FormatLine(mFrame++, message, false);
    }

    void Key(uint32_t scanCode)
    {
        for (WindowMessageType type : {WindowMessageType::KeyDown, WindowMessageType::KeyUp})
        {
            WindowMessage message;
            message.mType = type;
            message.mCode = scanCode;
            mJournal += platform::EventJournal::FormatLine(mFrame++, message, false);
        }
    }

    // A dump a few frames on, under a name.
    void Dump(const char* name)
    {
        mFrame += 3;
        mDumps.push_back({mFrame, name});
        ++mFrame;
    }

    void Run()
    {
        std::string frames;
        for (const auto& [frame, name] : mDumps)
            frames += (frames.empty() ? "" : ",") + std::to_string(frame);
        if (mExtraDump)
            frames += "," + std::to_string(mExtraDump);
        gametest::UseHeadlessEnvironment(mFrame + 4, mDir.Path());
        platform::UseFixedClock(33, 1000000);
        Random::Seed(1);
        setenv("QUORRIN_DUMP_FRAMES", frames.c_str(), 1);
        mDir.Write("run.journal", "QuorrinJournal 1\n" + mJournal);
        setenv("QUORRIN_JOURNAL", ("replay:" + (mDir.Path() / "run.journal").string()).c_str(), 1);
        EXPECT_EQ(WinMain(mCommandLine.c_str()), kExitOk);
    }

    std::string Log() const { return gametest::ReadText(mDir.Path() / "Quorrin.log"); }

    std::string mCommandLine = "kst=Kestrune.kst";
    std::string mJournal;
    uint32_t mFrame = 3;
    // A frame dumped for a check of its own, not against a stored picture (0: none).
    uint32_t mExtraDump = 0;
    std::vector<std::pair<uint32_t, std::string>> mDumps;
};

constexpr uint32_t kEnter = 28, kGrave = 41, kM = 50, kControl = 29, kShift = 42;
// Scan codes of the letters typed on the console line.
uint32_t ScanCodeOf(char c)
{
    static constexpr char kRow1[] = "qwertyuiop";
    static constexpr char kRow2[] = "asdfghjkl";
    static constexpr char kRow3[] = "zxcvbnm";
    for (int i = 0; kRow1[i]; ++i)
        if (kRow1[i] == c)
            return 16 + static_cast<uint32_t>(i);
    for (int i = 0; kRow2[i]; ++i)
        if (kRow2[i] == c)
            return 30 + static_cast<uint32_t>(i);
    for (int i = 0; kRow3[i]; ++i)
        if (kRow3[i] == c)
            return 44 + static_cast<uint32_t>(i);
    return 57;  // space
}

TEST_F(InterfaceRun, SelectOrderOpenTheBigMapAndUseTheConsole)
{
    // A box over the view, held past half a second.
    Mouse(WindowMessageType::MouseMove, 70, 12);
    ++mFrame;
    Mouse(WindowMessageType::LeftDown, 70, 12);
    mFrame += 8;
    Mouse(WindowMessageType::MouseMove, 630, 322);
    mFrame += 12;
    Mouse(WindowMessageType::LeftUp, 630, 322);
    Dump("interface_group");
    // The first portrait of the unit view: that unit alone.
    Click(40, 362);
    Dump("interface_one");
    // Open ground up the view, a hundred units from the unit: a move order.
    Click(94, 10);
    // A tool tip over the command bar's first button.
    Mouse(WindowMessageType::MouseMove, 205, 356);
    Dump("interface_tooltip");
    // The buildings' filter steps to the first building.
    Click(95, 440);
    Dump("interface_building");
    // The big map (key M), then the pane buttons: message log, creatures, structures, objectives.
    Key(kM);
    Dump("interface_big_map");
    Click(495, 432);
    Dump("interface_message_log");
    Click(495, 382);
    Dump("interface_creatures");
    Click(495, 407);
    Dump("interface_structures");
    Click(495, 457);
    Dump("interface_objectives");
    // Closed again by its button; the console shows the collision boxes and names the building.
    Click(495, 457);
    Key(kGrave);
    for (char c : std::string("collbox"))
        Key(ScanCodeOf(c));
    Key(kEnter);
    Key(kGrave);
    for (char c : std::string("name keep"))
        Key(ScanCodeOf(c));
    Dump("interface_console_line");
    Key(kEnter);
    Dump("interface_console");
    // Ctrl+E selects the engineers; the engineer's build menu, the anima plant, and its ring on the ground
    // under the pointer.
    KeyPress(WindowMessageType::KeyDown, kControl);
    Key(ScanCodeOf('e'));
    KeyPress(WindowMessageType::KeyUp, kControl);
    Click(195 + 6 * 37 + 10, 332 + 15 + 37 + 10);
    Click(195 + 10, 332 + 15 + 10);
    // While the pointer is still on the button no ring shows: it waits for the ground.
    mExtraDump = mFrame - 1;
    Mouse(WindowMessageType::MouseMove, 350, 200);
    Dump("interface_placement");
    Run();

    const std::string log = Log();
    ASSERT_TRUE(gSeen.played) << log;
    // The move order reached the unit's brain: it walked most of the hundred units to the point.
    EXPECT_GT(gSeen.furthest, 50.0f) << log;
    EXPECT_TRUE(gSeen.collisionBoxes);
    EXPECT_EQ(gSeen.selected, 1);
    EXPECT_TRUE(gSeen.engineer);
    EXPECT_TRUE(gSeen.placing);
    gametest::ExpectDumpsMatchGolden(mDir.Path(), mDumps);
    // No ring's yellow or red lines over the grass of the view while the pointer was on the panel.
    gametest::ScreenPicture armed;
    ASSERT_TRUE(gametest::ReadScreenDump(mDir.Path() / gametest::DumpFileName(mExtraDump), armed));
    int ringPixels = 0;
    for (int y = 0; y < 332 && y < armed.height; ++y)
        for (int x = 0; x < armed.width; ++x)
        {
            const uint8_t* pixel = &armed.bytes[(static_cast<size_t>(y) * armed.width + x) * 3];
            if (pixel[0] >= 200 && pixel[2] <= 80)
                ++ringPixels;
        }
    EXPECT_LT(ringPixels, 20);
}

// Forward held, the game menu on Escape, the key let go there, and Escape back into play: back in play
// the avatar stays where the menu left it.
class AvatarKeysRun : public InterfaceRun
{
protected:
    template <int kState>
    void LetGoOfForwardInTheGameMenu(uint32_t inPlayBy)
    {
        constexpr uint32_t kEscape = 1, kUp = 200;
        gAvatarAt.clear();
        mHandlers.mEnter[kState] = EnterPlayNotingTheAvatar<kState>;
        mHandlers.mExit[kState] = ExitPlayNotingTheAvatar<kState>;
        mFrame = inPlayBy;
        KeyPress(WindowMessageType::KeyDown, kUp);
        mFrame += 10;
        Key(kEscape);
        mFrame += 5;
        KeyPress(WindowMessageType::KeyUp, kUp);
        mFrame += 5;
        Key(kEscape);
        mFrame += 60;
        Run();

        // Play began, flew off to the menu, began again and ended.
        ASSERT_EQ(gAvatarAt.size(), 4u) << Log();
        EXPECT_GT(gAvatarAt[1].Distance(gAvatarAt[0]), 10.0f);
        EXPECT_LT(gAvatarAt[3].Distance(gAvatarAt[2]), 1.0f);
    }
};

TEST_F(AvatarKeysRun, InASingleGame)
{
    LetGoOfForwardInTheGameMenu<PlaySingle>(20);
}

TEST_F(AvatarKeysRun, InANetworkGameItHosts)
{
    // The lobby starts the game as soon as its one player is there.
    setenv("QUORRIN_LOBBY_START", "1", 1);
    mCommandLine = "kst=Kestrune.kst server vc=2 cport=" + std::to_string(nettest::FreePort(false)) +
                   " aport=" + std::to_string(nettest::FreePort(true));
    LetGoOfForwardInTheGameMenu<PlayMultiplayer>(60);
    unsetenv("QUORRIN_LOBBY_START");
}

// A selected unit that shoots: its attack value counts its shots, and its attack task shows the target's
// icon under the task's.
TEST_F(InterfaceRun, AShooterShowsItsShotsAndItsTargetsIcon)
{
    mHandlers.mEnter[PlaySingle] = EnterPlayWithAShooterAttacking;
    mFrame += 4;
    Dump("interface_shooter");
    Run();
    ASSERT_NE(gSeen.targetId, 0) << Log();
    gametest::ExpectDumpsMatchGolden(mDir.Path(), mDumps);
}

// The console's TopDown: the ground from straight above the eye, the army's creatures below it.
TEST_F(InterfaceRun, TheConsolesTopDownShowsTheGroundFromAbove)
{
    mHandlers.mEnter[PlaySingle] = EnterPlayAboveTheArmy;
    InstallTerrainConsoleCommands();
    Key(kGrave);
    for (char c : std::string("topdown"))
        Key(ScanCodeOf(c));
    Key(kEnter);
    Dump("console_top_down");
    Run();
    ASSERT_TRUE(gSeen.played) << Log();
    gametest::ExpectDumpsMatchGolden(mDir.Path(), mDumps);
}

// The big map (and the mini map) while the first army's fountain flows, and once it has sunk: its dot
// has gone from both.
TEST_F(InterfaceRun, AFountainThatSinksLeavesTheMaps)
{
    mHandlers.mEnter[PlaySingle] = EnterPlayWithAFountainAboutToSink;
    Key(kM);
    mFrame += 10;
    Dump("map_fountain_flowing");
    mFrame += 100;
    Dump("map_fountain_sunk");
    Run();
    ASSERT_NE(gSeen.targetId, 0) << Log();
    gametest::ExpectDumpsMatchGolden(mDir.Path(), mDumps);
}

TEST_F(InterfaceRun, ARunePowerIsUsedByMouse)
{
    mHandlers.mEnter[PlaySingle] = EnterPlayWithARuneInTheHive;
    // The hive's battle rune's first power waits for a friend.
    ArmTheBarsPower(0);
    Dump("interface_power_armed");
    mFrame += 20;
    // The first army's creature in the middle of the view takes it; clicked again it is selected, and
    // its marks show over it.
    Click(320, 166);
    mFrame += 20;
    Click(320, 166);
    Dump("interface_power_used");
    // With Shift held two points on the ground are queued after each other; their icons show where.
    KeyPress(WindowMessageType::KeyDown, kShift);
    Click(205, 222);
    mFrame += 20;
    Click(450, 121);
    Dump("interface_queued_orders");
    KeyPress(WindowMessageType::KeyUp, kShift);
    Run();

    const std::string log = Log();
    ASSERT_TRUE(gSeen.played) << log;
    ASSERT_NE(gSeen.runeId, 0) << log;
    // One level of the rune paid for a faster attack.
    EXPECT_EQ(gSeen.chargesLeft, gSeen.charges - 1) << log;
    EXPECT_GT(gSeen.attackSpeedLeft, gSeen.attackSpeed) << log;
    EXPECT_EQ(gSeen.selected, 1);
    // The creature went toward the first point, with the second still waiting.
    EXPECT_EQ(gSeen.queuedOrders, 1) << log;
    gametest::ExpectDumpsMatchGolden(mDir.Path(), mDumps);
}

// A mayhem rune the hive builds in play puts its powers on the bar at once, after the battle rune's three:
// the first of them, terrify, on one of the first army's creatures sends the enemy beside it running.
TEST_F(InterfaceRun, TerrifyFromTheBarSendsANearEnemyRunning)
{
    tools::KstScenario scenario = tools::BuildKestruneScenario();
    scenario.templates.push_back({"MayhemRune", "Rune", tools::DemoRuneRecord(4, 3, "Mayhem rune", {})});
    ASSERT_TRUE(tools::WriteKstFile("scenarios\\mayhem.kst", scenario));
    mCommandLine = "kst=mayhem.kst";
    mHandlers.mEnter[PlaySingle] = EnterPlayWithAnEnemyNearAndAMayhemRuneBuilding;
    // Time for the hive to build the rune; nothing is pressed meanwhile.
    mFrame += 60;
    ArmTheBarsPower(3);
    mFrame += 20;
    Click(320, 166);
    // Time for the target's brain to look around, and for the enemy's to take its fright and run.
    mFrame += 60;
    Run();

    const std::string log = Log();
    ASSERT_TRUE(gSeen.played) << log;
    ASSERT_TRUE(gSeen.mayhemOrdered) << log;
    ASSERT_NE(gSeen.enemyId, 0) << log;
    // One level of the mayhem rune paid; the battle rune kept its own.
    EXPECT_EQ(gSeen.mayhemLevels, 2) << log;
    EXPECT_EQ(gSeen.chargesLeft, gSeen.charges) << log;
    EXPECT_TRUE(gSeen.enemyTerrified) << log;
    EXPECT_EQ(gSeen.enemyTask, TaskTerrified) << log;
    EXPECT_GT(gSeen.enemyDistanceLeft, gSeen.enemyDistance + 50.0f) << log;
}
}  // namespace

namespace
{
// Three players of a network game: the local one is player 2, player 4's slot is empty.
class PlayersServer : public StubServer
{
public:
    PlayersServer() = default;
    int32_t GetLocalPlayerIndex() override { return 2; }
    uint32_t GetActivePlayerCount() override { return 3; }
    bool IsPlayerConnected(int32_t player) override { return player >= 1 && player <= 3; }
    uint8_t GetPlayerInfo(int32_t player, String* name, int32_t* index, uint8_t* open) override
    {
        static const char* const kNames[] = {"", "Ann", "Bob", "Cy"};
        if (player < 1 || player > 3)
            return 0;
        *name = kNames[player];
        *index = player;
        *open = 0;
        return 1;
    }
};

// The players page over the view, in play and in the lobby on the 640-wide screen and in play on the
// 320-wide one, each against its stored picture. The application object is the record of the running game.
class PlayersPageScreens : private testsupport::RecordFirst<TheGame>, public interfacetest::InterfaceFixture
{
protected:
    void TearDown() override
    {
        gServer = nullptr;
        Game& game = TheGame();
        game.mSetup = GameSetup();
        InterfaceFixture::TearDown();
    }
};

TEST_F(PlayersPageScreens, PlayersAndRulesAtBothSizes)
{
    for (int army = 0; army < 6; ++army)
    {
        static constexpr uint32_t kColours[6] = {0x393939, 0xFFD200, 0x3030EB, 0x8C4646, 0x488B16, 0x979797};
        char name[16];
        std::snprintf(name, sizeof(name), "army%d.bmp", army);
        ASSERT_TRUE(tools::WriteBmp24(name, tools::SolidImage(32, 6, kColours[army])));
    }
    PlayersServer server;
    gServer = &server;
    Game& game = TheGame();
    std::snprintf(game.mSetup.mScenario, sizeof(game.mSetup.mScenario), "%s", "Kestrune_Valley");
    game.mSetup.mTimeLimit = 30;
    struct Case
    {
        bool low;
        bool inPlay;
        const char* golden;
    };
    const Case cases[] = {
        {false, true, "players_page"},
        {false, false, "players_page_lobby"},
        {true, true, "players_page_low"},
    };
    for (const Case& c : cases)
    {
        const int width = c.low ? 320 : 640;
        game.mFlags = c.low ? kFlagInterfaceShown | kFlagLowResolution : kFlagInterfaceShown;
        ASSERT_TRUE(TheRenderer().Window(width, width * 3 / 4));
        mFontManager.reset();
        mFontManager = std::make_unique<FontManager>(width);
        TheGame().mInterface = nullptr;
        mInterface.reset();
        GameInterface& gi = MakeInterface();
        ClearBack();
        gi.DrawPlayersPage(Back(), c.inPlay);
        const std::string dump = std::string(c.golden) + ".bmp";
        ASSERT_TRUE(TheRenderer().SaveScreenshot(Filename(dump.c_str())));
        EXPECT_EQ(gametest::CompareWithGolden(mDir.Path() / dump, c.golden), "") << c.golden;
    }
}
}  // namespace
