// The numbered messages that things handle through GameThing::HandleMessage, with what each carries.
#pragma once

#include <cstdint>

// Payloads travel as one pointer-sized value: an integer, a pointer to a value, a Buffer cursor
// (1, 2, 86, 87), the open scenario file as std::istream* (78) or the log as Debugger* (132).
enum ThingMessage : uint32_t
{
    ThingMsgWriteState = 1,        // Buffer* write cursor
    ThingMsgReadState = 2,         // Buffer* read cursor
    ThingMsgArrived = 19,          // none
    ThingMsgOrderAppended = 35,    // Order*
    ThingMsgOrderSet = 36,         // Order*
    ThingMsgDie = 64,              // int32 attacker id
    ThingMsgTick = 65,             // float* seconds; extra 1 for the local Spectre
    ThingMsgDamage = 66,           // int32 (amount << 8) | damage type; extra attacker id
    ThingMsgFountainUpdate = 68,   // read cursor over a fountain update
    ThingMsgLateTick = 69,         // float* seconds
    ThingMsgSetHeading = 72,       // int32 heading as a fraction of a turn scaled to 2147483647
    ThingMsgKilledOne = 74,        // int32 id of the thing killed
    ThingMsgCollision = 75,        // int32 id of the other thing, 0 for none
    ThingMsgSetId = 76,            // int32* new id
    ThingMsgReadRecord = 78,       // std::istream* scenario file; result 1 when the record was read
    ThingMsgAttack = 83,           // int32 target; extra selects the attack motion
    ThingMsgSave = 86,             // Buffer* write cursor
    ThingMsgLoad = 87,             // Buffer* read cursor
    ThingMsgWaypointReached = 88,  // none
    ThingMsgRefreshModel = 89,     // none
    ThingMsgExperience = 91,       // int32 experience points
    ThingMsgBuildingOn = 93,       // none
    ThingMsgBuildingOff = 94,      // int32 1 when the building is finished, else 0
    ThingMsgMotionFinished = 98,   // none
    ThingMsgMotionTrigger = 99,    // int32 motion index; extra 1 or 2
    ThingMsgPlayMotion = 100,      // int32* motion index; extra bool* interruptible
    ThingMsgRemoveSelf = 103,      // byte, unused by GameThing
    ThingMsgPlantState = 106,      // int32 level + 1 (negated when idle); extra 1 when producing
    ThingMsgDamageDone = 107,      // int32 victim id; extra hit points taken
    ThingMsgSpawned = 128,         // none
    ThingMsgBeginPlay = 129,       // none
    ThingMsgAfterLoad = 130,       // 1 from an instance read, else 0
    ThingMsgDump = 132,            // Debugger*
    ThingMsgClientTick = 135,      // float* seconds; extra 1 for the local Spectre
    ThingMsgRemoved = 137,         // none
    ThingMsgSelected = 138,        // none
    ThingMsgTaskEnded = 139,       // none
};

// The network state and the saved game: the messages that write a thing's state, and those that read it.
inline bool IsStateWrite(uint32_t id)
{
    return id == ThingMsgWriteState || id == ThingMsgSave;
}

inline bool IsStateRead(uint32_t id)
{
    return id == ThingMsgReadState || id == ThingMsgLoad;
}

// A value payload and back (messages whose payload is an integer).
inline void* ThingPayload(int32_t value)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(value));
}

inline int32_t ThingPayloadValue(const void* payload)
{
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(payload));
}
