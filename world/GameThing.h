// The base class of every thing in the world: position, collision shape, id, owner, lifetime, names
// and flags, the virtual operations the world and the server call on any thing, and the base part of
// a thing's scenario record, network state, saved state and dump.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <type_traits>

#include "common/math/Vector3.h"
#include "core/String.h"
#include "world/ThingMessage.h"

class Brain;
class Buffer;

// One bit per class of a thing's ancestry, set by the constructors.
namespace ThingKind
{
constexpr uint32_t GameThing = 0x1;
constexpr uint32_t Actor = 0x2;
constexpr uint32_t Mover = 0x4;
constexpr uint32_t Building = 0x8;
constexpr uint32_t Hive = 0x80;
constexpr uint32_t Fence = 0x100;
constexpr uint32_t RadarBuilding = 0x200;
constexpr uint32_t Creature = 0x1000;
constexpr uint32_t DyingThing = 0x2000;
constexpr uint32_t Fountain = 0x8000;
constexpr uint32_t KeyRect = 0x10000;
constexpr uint32_t KeyRadius = 0x20000;
constexpr uint32_t KeyPath = 0x40000;
constexpr uint32_t BuildingProj = 0x80000000;
constexpr uint32_t Projectile = 0x400000;
constexpr uint32_t Rune = 0x800000;
constexpr uint32_t Scenery = 0x1000000;
constexpr uint32_t LowMemorySkipped = 0x2000000;  // left out of the world in low-memory mode
constexpr uint32_t MarkerRelic = 0x8000000;
constexpr uint32_t Spectre = 0x10000000;
constexpr uint32_t VObject = 0x40000000;
}  // namespace ThingKind

// Bits of the flags word's collision type.
namespace CollisionType
{
constexpr uint32_t Sphere = 0x1;
constexpr uint32_t Cylinder = 0x2;
constexpr uint32_t OrientedBox = 0x4;
constexpr uint32_t Collidable = 0x8;
constexpr uint32_t GroundCheck = 0x10;
constexpr uint32_t ActiveCollider = 0x20;
constexpr uint32_t Pushable = 0x40;
constexpr uint32_t ProjectileRules = 0x80;
constexpr uint32_t ContactNoPush = 0x100;
}  // namespace CollisionType

// The copied state of a GameThing: fifteen 32-bit words, written and read as one block.
struct GameThingState
{
    Vector3 mPosition{0.0f, 0.0f, 0.0f};
    Vector3 mWorldCollisionCenter{0.0f, 0.0f, 0.0f};  // mPosition + mCollisionCenter
    int32_t mRsrcType = 0;                            // 0..4; 0 = nothing to draw
    float mCollisionRadius = 0.0f;
    Vector3 mCollisionCenter{0.0f, 0.0f, 0.0f};  // offset from the position
    int32_t mId = 0;
    float mDuration = 0.0f;  // remaining lifetime in seconds; 0 or below = unlimited
    int32_t mPlayerId = 0;
    // The flags word: bits 0-12 the collision type, 13 active, 14 targetable, 15 preload; the bits
    // above belong to derived classes.
    uint32_t mCollisionType : 13 = 0;
    uint32_t mbActive : 1 = 1;
    uint32_t mbTargetable : 1 = 0;
    uint32_t mbPreload : 1 = 0;
    uint32_t mDerivedFlags : 16 = 0;

    static constexpr int kWordCount = 15;
    static constexpr int kBytes = kWordCount * 4;

    uint32_t GetFlagsWord() const;
    void SetFlagsWord(uint32_t word);
};

class GameThing
{
public:
    static constexpr int kScriptSlotCount = 8;
    static constexpr int kNameFieldSize = 32;
    // GameThing's part of a scenario class record, in bytes.
    static constexpr int kRecordBytes = 92;

    GameThing();
    GameThing(const GameThing& other);
    GameThing& operator=(const GameThing&) = delete;
    virtual ~GameThing();

    // A new thing of the same class with this one's settings, owned by the caller; null when
    // memory runs out. Classes made from templates override it.
    virtual GameThing* Clone() const;
    // One numbered message (ThingMessage); 0 unless the message says otherwise (78: 1 when read).
    virtual int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra);
    virtual const Vector3& GetVelocity() const;
    // The thing's brain (units and buildings), or null.
    virtual Brain* GetBrain() const { return nullptr; }
    virtual float GetMass() const { return 1e9f; }
    virtual float GetCollisionRadius() const { return s.mCollisionRadius; }
    virtual float GetBlockingRadius() const { return s.mCollisionRadius; }
    virtual float GetCollisionCenterHeight() const { return s.mCollisionCenter.z; }
    // World collision centre = position + collision centre offset.
    virtual void UpdateCollisionCenter();
    virtual bool IsCollidable() const { return (s.mCollisionType & CollisionType::Collidable) != 0; }
    virtual void SetVelocity(const Vector3& velocity);
    // Tells the interface that this thing changed, then sets the owner.
    virtual void SetPlayerId(int32_t playerId);
    // The id of the thing that fired this one (projectiles: the collision detector spares it and its
    // damage counts as that thing's); the thing's own id otherwise.
    virtual int32_t GetShooterId() const { return s.mId; }
    // A beam's two ends (pair 0, for view bit kViewBeam; pair 1, for kViewSecondBeam): whether it is seen
    // is asked of the ground between them. False for things that are no beams.
    virtual bool GetBeamEnds(int /*pair*/, Vector3& /*a*/, Vector3& /*b*/) const { return false; }

    void SetPosition(const Vector3& position);
    const Vector3& GetPosition() const { return s.mPosition; }
    const Vector3& GetWorldCollisionCenter() const { return s.mWorldCollisionCenter; }
    int32_t GetId() const { return s.mId; }
    int32_t GetPlayerId() const { return s.mPlayerId; }
    uint32_t GetKind() const { return mKind; }
    // True when the thing carries any of the given kind bits.
    bool IsKind(uint32_t bits) const { return (mKind & bits) != 0; }
    bool IsActive() const { return s.mbActive != 0; }

    // The eight script slots, made on demand (all -1).
    void InitScriptSlots();
    void SetScriptSlot(int32_t index, int32_t value);
    // -1 when the slots were never made or the index is outside 0..7.
    int32_t GetScriptSlot(int32_t index) const;
    bool HasScriptSlots() const { return mScriptSlots != nullptr; }

    // A 32-byte sound name field of a class record: false on a short read; an empty name leaves
    // `sound` alone; otherwise `sound` = name + ".wav".
    static bool FindSoundFile(std::istream& file, String& sound);

    // What the world's passes over every thing read comes first, the names after.
    GameThingState s;
    // Set while the thing's brain has no task: a contact has nothing to tell it.
    bool mbBrainIdle = false;
    // A bit for each script slot that holds a handler, so that asking for an empty one (as every contact
    // does) reads no further.
    uint8_t mScriptSlotsBound = 0;
    uint32_t mKind = ThingKind::GameThing;
    // View word bits: a beam seen between its first (or second) pair of ends.
    static constexpr uint32_t kViewBeam = 0x10000000;
    static constexpr uint32_t kViewSecondBeam = 0x08000000;
    uint32_t mViewFlags = 0;  // bit 5 (0x20): not drawn by the normal pass
    int32_t mScriptIndex = -1;
    String mName;        // the template's name
    String mParentName;  // the class name the template record gives
    String mRsrcName;    // the model, bitmap or sound of the thing

protected:
    // GameThing's part of message 78: reads the class record part; false at the first short read or bad
    // value.
    bool ReadClassRecord(std::istream& file);
    void WriteState(Buffer& cursor) const;
    void ReadState(Buffer& cursor);
    void SaveState(Buffer& cursor) const;
    void LoadState(Buffer& cursor);
    void Dump(std::ostream& log) const;
    void Tick(float seconds);

private:
    std::unique_ptr<int32_t[]> mScriptSlots;
};

// One char[32] name field of a scenario record into `text` (at most 31 characters; the field need not
// hold a NUL). False on a short read, leaving `text` empty.
bool ReadFixedString32(std::istream& file, String& text);

// A class record is read base part first: the scenario file for the class's own part once `Base` read
// its part, null when it did not (or when there is no file).
template <class Base>
std::istream* RecordAfter(std::type_identity_t<Base>& thing, void* payload, intptr_t extra)
{
    if (!thing.Base::HandleMessage(ThingMsgReadRecord, payload, extra) || !payload)
        return nullptr;
    return static_cast<std::istream*>(payload);
}
