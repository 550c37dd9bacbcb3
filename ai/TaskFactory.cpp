// Every task type this build makes, with its default arguments, for records read back.
#include "ai/AttackObject.h"
#include "ai/AttackTasks.h"
#include "ai/BuildingBrains.h"
#include "ai/GuardTasks.h"
#include "ai/MoveTasks.h"
#include "ai/Patrol.h"
#include "ai/RuneEffectTasks.h"
#include "ai/SimpleTasks.h"
#include "ai/Task.h"
#include "ai/WorkTasks.h"

// Builds the blank task that a saved type number stands for. CreateFromBuffer calls it after its
// range check, then has Load fill in the serial, owner and fields, so a task is complete only
// after that. Each type below TaskTypeCount has its case. The numbers are written into records, so
// changing one in TaskType would make older records build the wrong class.
std::unique_ptr<Task> Task::Make(AI* ai, TaskType type)
{
    switch (type)
    {
    case TaskFollow: return std::make_unique<Follow>(ai);
    case TaskScatter: return std::make_unique<Scatter>(ai);
    case TaskHeal: return std::make_unique<Heal>(ai);
    case TaskAcquireRune: return std::make_unique<AcquireRuneTask>(ai);
    case TaskPickupRune: return std::make_unique<AcquireRuneTask::PickupRune>(ai);
    case TaskDeliverRune: return std::make_unique<AcquireRuneTask::DeliverRune>(ai);
    case TaskPickupObject: return std::make_unique<CollectCrystal::PickupObject>(ai);
    case TaskBuildObject: return std::make_unique<BuildObject>(ai);
    case TaskCollectCrystal: return std::make_unique<CollectCrystal>(ai);
    case TaskAttackObject: return std::make_unique<AttackObject>(ai);
    case TaskMeleeAttack: return std::make_unique<MeleeAttack>(ai);
    case TaskMissileAttack: return std::make_unique<MissileAttack>(ai);
    case TaskSuckFountain: return std::make_unique<SuckFountain>(ai);
    case TaskBuildCreature: return std::make_unique<BuildingAI::BuildCreature>(ai);
    case TaskGunTowerAttack: return std::make_unique<GunTowerAI::Attack>(ai);
    // DeliverRune casts its loaded child to MoveToObject on the strength of the type number alone,
    // so this case must go on making that class.
    case TaskMoveToObject: return std::make_unique<MoveToObject>(ai);
    case TaskMoveToPosition: return std::make_unique<MoveToPosition>(ai);
    case TaskHoldPosition: return std::make_unique<HoldPosition>(ai);
    case TaskGuardObject: return std::make_unique<GuardObject>(ai);
    case TaskGuardPosition: return std::make_unique<GuardPosition>(ai);
    case TaskPatrol: return std::make_unique<Patrol>(ai);
    case TaskDistracted: return std::make_unique<Distracted>(ai);
    case TaskFrozen: return std::make_unique<Frozen>(ai);
    case TaskTraitor: return std::make_unique<Traitor>(ai);
    case TaskTerrified: return std::make_unique<Terrified>(ai);
    case TaskTerrify: return std::make_unique<Terrify>(ai);
    // TaskTypeCount and unknown numbers end here; CreateFromBuffer answers the null by failing the
    // reader.
    default: return nullptr;
    }
}
