/*
 * Defines a small campaign of three missions and turns each into a scenario with its own script
 * for the outcome. BuildMissionScenario starts from the default scenario, strips its armies,
 * places new ones and notes their ids in a layout; MissionScript then builds handlers that refer
 * to those ids, so placement must come before the script. The handlers are instruction lists for a
 * stack machine: operands are pushed, built-in functions are called, and forward jumps are filled
 * in once their targets are known.
 */
#include "tools/writers/DemoCampaign.h"

#include <utility>

#include "tools/writers/DemoScenario.h"
#include "tools/writers/DemoUnits.h"
#include "tools/writers/ThingRecordWriters.h"

namespace tools
{
namespace
{
// The values go into the script as they stand, so they must agree with what the interpreter
// expects; the gaps are not free to close up.
enum Op : uint32_t
{
    PushInt = 1,
    PushFloat = 2,
    Pop = 10,
    Jump = 11,
    JumpIfFalse = 12,
    CallBuiltin = 13,
    Or = 23,
    GreaterEqual = 30,
};

enum Builtin : int32_t
{
    PlayerWins = 1,
    PlayerLoses = 2,
    ThingExists = 5,
    ShowMessage = 7,
    OrderAttack = 11,
    GetAnima0 = 21,
    AddObjective = 40,
};

constexpr uint32_t kStartEvent = 0;
constexpr uint32_t kPeriodicEvent = 1;
constexpr uint32_t kBuiltEvent = 7;
constexpr uint32_t kIntType = 1;
constexpr int32_t kPlayer = 1;
constexpr int32_t kComputer = 2;
// The hive's second stage tells the script it is finished through this group's built handler.
constexpr int32_t kHiveStageGroup = 1;

using Code = std::vector<ScriptInstructionSpec>;

void Call(Code& code, Builtin builtin)
{
    code.push_back(ScriptOp(CallBuiltin, builtin));
}

// The end text, then the outcome for the player.
void End(Code& code, const std::string& text, Builtin outcome)
{
    code.push_back(ScriptPushString(text));
    Call(code, ShowMessage);
    code.push_back(ScriptOp(PushInt, kPlayer));
    Call(code, outcome);
}

ScriptFunctionSpec StartHandler(const DemoMission& mission, const DemoMissionLayout& layout)
{
    ScriptFunctionSpec start{kStartEvent, {}, {}};
    Code& code = start.code;
    code.push_back(ScriptPushString(mission.objective));
    Call(code, AddObjective);
    // AddObjective leaves a value that nothing here needs, so it is taken off the stack.
    code.push_back(ScriptOp(Pop));
    // In the defence mission the attack is ordered at once, so the layout must already hold the
    // ids of the hive and the enemies.
    if (mission.task == DemoMissionTask::DefendHive)
        for (int32_t enemy : layout.enemies)
        {
            code.push_back(ScriptOp(PushInt, enemy));
            code.push_back(ScriptOp(PushInt, layout.hiveId));
            Call(code, OrderAttack);
        }
    return start;
}

// Every 3 seconds: enough green anima gathered wins.
ScriptFunctionSpec GatherCheck(const DemoMission& mission)
{
    ScriptFunctionSpec periodic{kPeriodicEvent, {kIntType, kIntType}, {}};
    Code& code = periodic.code;
    code.push_back(ScriptOp(PushInt, kPlayer));
    Call(code, GetAnima0);
    code.push_back(ScriptPushFloat(kDemoGatherGoal));
    code.push_back(ScriptOp(GreaterEqual));
    // Remembers the jump's index, not a reference, because later push_back calls may move the
    // instructions. Its operand is a placeholder until the end is known: the jump sits at 4, End
    // adds instructions 5 to 8, and the target becomes 9, one past the last, which skips the
    // ending.
    const size_t notYet = code.size();
    code.push_back(ScriptOp(JumpIfFalse, 0));
    End(code, mission.endText, PlayerWins);
    code[notYet].operand = static_cast<int32_t>(code.size());
    return periodic;
}

// Every 3 seconds: the hive gone loses; every enemy gone wins.
ScriptFunctionSpec DefenceCheck(const DemoMission& mission, const DemoMissionLayout& layout)
{
    ScriptFunctionSpec periodic{kPeriodicEvent, {kIntType, kIntType}, {}};
    Code& code = periodic.code;
    code.push_back(ScriptOp(PushInt, layout.hiveId));
    Call(code, ThingExists);
    // This jump is taken when the hive is gone. The hive is tested before the enemies, so if both
    // have fallen the mission is lost.
    const size_t standing = code.size();
    code.push_back(ScriptOp(JumpIfFalse, 0));
    // Start value for the chain of Or, which ends true while at least one enemy exists. With no
    // enemies listed it stays 0, and a standing hive wins at the first check.
    code.push_back(ScriptOp(PushInt, 0));
    for (int32_t enemy : layout.enemies)
    {
        code.push_back(ScriptOp(PushInt, enemy));
        Call(code, ThingExists);
        code.push_back(ScriptOp(Or));
    }
    const size_t fighting = code.size();
    code.push_back(ScriptOp(JumpIfFalse, 0));
    const size_t wait = code.size();
    code.push_back(ScriptOp(Jump, 0));
    // With five enemies the tests fill instructions 0 to 20, the loss 21 to 25 and the win 26 to
    // 29, so the four jumps are set to 21 (hive gone), 26 (no enemy left) and 30 (still fighting,
    // or loss done).
    code[standing].operand = static_cast<int32_t>(code.size());
    End(code, mission.lostText, PlayerLoses);
    const size_t lost = code.size();
    // Without this jump a loss would run on into the win that follows.
    code.push_back(ScriptOp(Jump, 0));
    code[fighting].operand = static_cast<int32_t>(code.size());
    End(code, mission.endText, PlayerWins);
    code[wait].operand = static_cast<int32_t>(code.size());
    code[lost].operand = static_cast<int32_t>(code.size());
    return periodic;
}

// The hive's second stage, paid in full, wins.
ScriptFunctionSpec HiveStageBuilt(const DemoMission& mission)
{
    ScriptFunctionSpec built{kBuiltEvent, {kIntType, kIntType}, {}};
    End(built.code, mission.endText, PlayerWins);
    return built;
}

// Finds the first template of that name, or gives -1. Callers store the result as it is, so a name
// placed below must exist in the scenario by then.
int32_t TemplateIndex(const KstScenario& scenario, const std::string& name)
{
    for (size_t i = 0; i < scenario.templates.size(); ++i)
        if (scenario.templates[i].name == name)
            return static_cast<int32_t>(i);
    return -1;
}

constexpr float kSide = static_cast<float>(kDemoQuadrantsPerSide) * 1024.0f;
// Where the player's hive stands (map fractions), and the way towards the crystals or the enemy: far
// enough in that the base, the crystal field, the warriors' camp and the rivals' way all lie inside the
// area the maps show (the map less its outer quadrant on every side).
constexpr float kBase[2] = {0.387f, 0.4f};
// An angle in radians: adding half a turn, 3.14159, gives the opposite direction, where the
// warriors camp.
constexpr float kToward = 0.6f;
constexpr float kCampDistance = 450.0f;
constexpr float kEnemyDistance = 1100.0f;
}  // namespace

const std::vector<DemoMission>& DemoCampaignMissions()
{
    // The amounts in the texts are typed by hand and do not follow kDemoGatherGoal or
    // kDemoHiveStageCost, so change them together. The lost text is empty where the mission's
    // script has no losing branch.
    static const std::vector<DemoMission> missions = {
        {"zeza1",
         DemoMissionTask::GatherAnima,
         "Gather 150 green anima",
         "The crystals are gathered.",
         "",
         60,
         {{"briefkestrune.bmp",
           "Zeza's first step: the lake shore. A field of anima crystals lies in the grass beyond the hive."},
          {"", "Gather 150 green anima. Select your workers (Control+E), press C to collect, and click the "
               "crystals in the view or on the big map (M)."}}},
        {"zeza2",
         DemoMissionTask::RaiseHive,
         "Raise the hive to its second stage",
         "The hive has grown.",
         "",
         100,
         {{"", "A hive grows with its army. Its second stage costs 80 green anima, paid while it grows."},
          {"", "Select the hive and choose its upgrade on the command bar, and send your workers to the "
               "crystals to pay for it. The mission is won when the second stage stands finished."}}},
        {"zeza3",
         DemoMissionTask::DefendHive,
         "Destroy the rival force before it razes the hive",
         "The rival force is beaten.",
         "The hive has fallen.",
         140,
         {{"", "The rival army marches on the hive with all it has left. Your warriors camp behind the "
               "hive, too far to see it come."},
          {"", "Select your warriors (Control+W) and send them to meet it. If the hive falls, the campaign "
               "is lost."}}},
    };
    return missions;
}

std::string CampaignFileBytes(const std::vector<DemoMission>& missions)
{
    // The count comes first, then one name a line: the three missions give "3", "zeza1", "zeza2",
    // "zeza3".
    std::string text = std::to_string(missions.size()) + "\r\n";
    for (const DemoMission& mission : missions)
        text += mission.name + "\r\n";
    return text;
}

ScriptSectionSpec MissionScript(const DemoMission& mission, const DemoMissionLayout& layout)
{
    ScriptSectionSpec section;
    switch (mission.task)
    {
    case DemoMissionTask::GatherAnima:
        section.groups = {{StartHandler(mission, layout), GatherCheck(mission)}};
        break;
    case DemoMissionTask::RaiseHive:
        // A group's position is its number: the hive handler must stand second to be
        // kHiveStageGroup, 1.
        section.groups = {{StartHandler(mission, layout)}, {HiveStageBuilt(mission)}};
        break;
    case DemoMissionTask::DefendHive:
        section.groups = {{StartHandler(mission, layout), DefenceCheck(mission, layout)}};
        break;
    }
    return section;
}

KstScenario BuildMissionScenario(const DemoMission& mission, DemoMissionLayout* layoutOut)
{
    // The default scenario's map, sky, templates and markers; the mission's armies are placed afresh.
    KstScenario scenario = BuildKestruneScenario();
    scenario.environmentName = mission.name;
    scenario.environment.startTime = mission.startTime;
    // Layers are removed from the back only and the loop stops at the first other name, so a layer
    // of these names further forward would stay.
    while (!scenario.layers.empty() &&
           (scenario.layers.back().name == "Units" || scenario.layers.back().name == "Scenery" ||
            scenario.layers.back().name == "Armies"))
        scenario.layers.pop_back();
    if (mission.task == DemoMissionTask::RaiseHive)
    {
        // Only this mission's script has the group the record points to, so the template is added
        // only here.
        GameThingRecord at;
        at.scriptIndex = kHiveStageGroup;
        scenario.templates.push_back(
            {"HiveBld2", "HiveBld",
             DemoHiveStageRecord(at, {kDemoHiveStageCost, 0.0f, 0.0f}, kDemoHiveStageSeconds)});
    }

    // Numbering goes on after the instances that were kept, which are taken to hold the ids from 1
    // up: with 4 of them the next is 5.
    int32_t nextId = 1;
    for (const KstLayer& layer : scenario.layers)
        nextId += static_cast<int32_t>(layer.instances.size());
    KstLayer armies{"Armies", {}};
    KstLayer units{"Units", {}};
    DemoMissionLayout layout;
    // Instances store y flipped; the layout holds the game's places.
    const auto place = [&](const std::string& name, const std::string& className, int32_t owner,
                           std::array<float, 2> at)
    {
        const int32_t id = nextId++;
        units.instances.push_back({TemplateIndex(scenario, name), className,
                                   DemoUnitInstanceRecord(name, id, owner, at[0], kSide - at[1])});
        return id;
    };

    const std::array<float, 2> base = DrySpot(kSide * kBase[0], kSide * kBase[1], 0.0f, 0.0f, kSide);
    layout.hive = base;
    layout.hiveId = place("HiveBld1", "HiveBld", kPlayer, base);
    // The avatar behind the hive, looking down at it and on the way the task lies.
    {
        SpectreClassRecord avatar = DemoAvatarOverHive(base, kToward, kSide);
        avatar.thing.id = nextId++;
        avatar.thing.playerId = kPlayer;
        armies.instances.push_back({TemplateIndex(scenario, "Spectre"), "Spectre", SpectreClassRecordBytes(avatar)});
    }
    if (mission.task == DemoMissionTask::DefendHive)
    {
        // The warriors camped behind the hive; the rival force beyond the lake ahead.
        const std::array<float, 2> camp = DrySpot(base[0], base[1], kCampDistance, kToward + 3.14159f, kSide);
        const std::array<float, 2> enemy = DrySpot(base[0], base[1], kEnemyDistance, kToward, kSide);
        layout.camp = camp;
        layout.enemy = enemy;
        const char* own[][2] = {{"Strider1", "Strider"}, {"Strider1", "Strider"}, {"Strider1", "Strider"},
                                {"Strider1", "Strider"}, {"Floater1", "Floater"}, {"Floater1", "Floater"}};
        // Six warriors stand around the camp at distance 50, each 1.05 radians on from the last,
        // about a sixth of a turn.
        float angle = 0.0f;
        for (const auto& kind : own)
        {
            layout.warriors.push_back(place(kind[0], kind[1], kPlayer, DrySpot(camp[0], camp[1], 50.0f, angle, kSide)));
            angle += 1.05f;
        }
        const char* rival[][2] = {{"Strider1", "Strider"}, {"Strider1", "Strider"}, {"AAA", "Creature"},
                                  {"AAA", "Creature"}, {"Crawler1", "Crawler"}};
        angle = 0.0f;
        for (const auto& kind : rival)
        {
            // These ids feed both the attack orders at the start and the check for victory, so an
            // enemy left out would get no order and not count.
            layout.enemies.push_back(
                place(kind[0], kind[1], kComputer, DrySpot(enemy[0], enemy[1], 50.0f, angle, kSide)));
            angle += 1.25f;
        }
    }
    else
    {
        // Three workers beside the hive, where the opening view sees them (turns from the way ahead and
        // distances from the hive), and a field of crystals a walk away.
        constexpr std::pair<float, float> kWorkers[] = {{1.0f, 100.0f}, {1.4f, 85.0f}, {-1.0f, 100.0f}};
        for (const auto& [turn, distance] : kWorkers)
            layout.workers.push_back(
                place("AAA", "Creature", kPlayer, DrySpot(base[0], base[1], distance, kToward + turn, kSide)));
        const std::array<float, 2> field = DrySpot(base[0], base[1], 450.0f, kToward, kSide);
        layout.crystals = field;
        // Owner 0 is neither the player nor the computer. One crystal in the middle and six around
        // it make seven.
        place("GreenCrystal", "AnimaCrystal", 0, field);
        for (int c = 0; c < 6; ++c)
            place("GreenCrystal", "AnimaCrystal", 0,
                  DrySpot(field[0], field[1], 45.0f, 1.047f * static_cast<float>(c), kSide));
    }
    // push_back stores copies, so both layers must be complete here; a later place call would not
    // reach the scenario.
    scenario.layers.push_back(armies);
    scenario.layers.push_back(units);

    scenario.scriptValue = 0;  // the first group holds the scenario's handlers
    // Comes last because the script embeds the ids handed out above.
    scenario.scriptSection = ScriptSectionBytes(MissionScript(mission, layout));
    if (layoutOut)
        *layoutOut = layout;
    return scenario;
}
}  // namespace tools
