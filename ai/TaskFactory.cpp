// Every task type this build makes, with its default arguments, for records read back.
#include "ai/AttackObject.h"
#include "ai/BuildingBrains.h"
#include "ai/MoveTasks.h"
#include "ai/SimpleTasks.h"
#include "ai/Task.h"

std::unique_ptr<Task> Task::Make(AI* ai, TaskType type)
{
    switch (type)
    {
    case TaskFollow: return std::make_unique<Follow>(ai);
    case TaskScatter: return std::make_unique<Scatter>(ai);
    case TaskHeal: return std::make_unique<Heal>(ai);
    case TaskAttackObject: return std::make_unique<AttackObject>(ai);
    case TaskBuildCreature: return std::make_unique<BuildingAI::BuildCreature>(ai);
    case TaskGunTowerAttack: return std::make_unique<GunTowerAI::Attack>(ai);
    case TaskMoveToObject: return std::make_unique<MoveToObject>(ai);
    case TaskMoveToPosition: return std::make_unique<MoveToPosition>(ai);
    case TaskHoldPosition: return std::make_unique<HoldPosition>(ai);
    default: return nullptr;
    }
}
