/*
 * Implements the common base of the world's things: identity, owner, position, collision data,
 * lifetime and script slots. HandleMessage is the entry point through which state is written,
 * read, saved, loaded, ticked and dumped, and derived classes pass on to it what they do not
 * finish themselves. The network state and the saved state share the same fifteen words from s and
 * differ in the texts that follow. Readers consume fields strictly in the order of their writers,
 * so a change to one side needs the same change to the other.
 */
#include "world/GameThing.h"

#include <cstring>
#include <istream>
#include <new>
#include <ostream>

#include "core/BinaryStream.h"
#include "core/Buffer.h"
#include "core/Debugger.h"
#include "world/InterfaceView.h"
#include "world/ServerLink.h"
#include "world/ThingCursor.h"
#include "world/WorldContext.h"

namespace
{
// GetVelocity returns a reference, so the zero vector needs storage that outlives the call.
const Vector3 kNoVelocity(0.0f, 0.0f, 0.0f);

// The 13-bit collision type as a signed value, as the dump shows it.
int32_t SignExtend13(uint32_t value)
{
    // Shifting by 19 puts bit 12 into the sign bit of a 32-bit word, and shifting back spreads it:
    // 0x1FFF becomes -1, 0x0FFF stays 4095.
    return static_cast<int32_t>(value << 19) >> 19;
}
}  // namespace

// Packs the collision type into bits 0 to 12, three flags into bits 13 to 15 and the derived flags
// into the upper half. Type 5 on an active, targetable thing with nothing else set gives 0x6005.
uint32_t GameThingState::GetFlagsWord() const
{
    return static_cast<uint32_t>(mCollisionType) | (static_cast<uint32_t>(mbActive) << 13) |
           (static_cast<uint32_t>(mbTargetable) << 14) | (static_cast<uint32_t>(mbPreload) << 15) |
           (static_cast<uint32_t>(mDerivedFlags) << 16);
}

// Exact inverse of GetFlagsWord; the two must change together, because stored and sent states
// contain this word.
void GameThingState::SetFlagsWord(uint32_t word)
{
    mCollisionType = word & 0x1FFF;
    mbActive = (word >> 13) & 1;
    mbTargetable = (word >> 14) & 1;
    mbPreload = (word >> 15) & 1;
    mDerivedFlags = word >> 16;
}

GameThing::GameThing() = default;

// The copy begins with the plain kind instead of the source's, so each derived copy constructor
// has to add its own bit. View flags are not carried over either.
GameThing::GameThing(const GameThing& other)
    : s(other.s),
      mKind(ThingKind::GameThing),
      mViewFlags(0),
      mScriptIndex(other.mScriptIndex),
      mName(other.mName),
      mParentName(other.mParentName),
      mRsrcName(other.mRsrcName)
{
    if (other.mScriptSlots)
    {
        mScriptSlots.reset(new (std::nothrow) int32_t[kScriptSlotCount]);
        if (mScriptSlots)
        {
            // The bound bits are copied only along with the array, since GetScriptSlot takes a set
            // bit as proof that the array exists and does not test the pointer.
            std::memcpy(mScriptSlots.get(), other.mScriptSlots.get(), sizeof(int32_t) * kScriptSlotCount);
            mScriptSlotsBound = other.mScriptSlotsBound;
        }
    }
}

GameThing::~GameThing() = default;

// Derived classes must override this, or their clone would be cut down to a plain GameThing. Null
// means that memory ran out.
GameThing* GameThing::Clone() const
{
    return new (std::nothrow) GameThing(*this);
}

const Vector3& GameThing::GetVelocity() const
{
    return kNoVelocity;
}

// Has to run after a change of position or of the collision centre, because the world centre is
// stored rather than computed when asked for.
void GameThing::UpdateCollisionCenter()
{
    s.mWorldCollisionCenter = s.mPosition + s.mCollisionCenter;
}

// A plain thing does not move by itself, so the value is dropped, in line with the zero that
// GetVelocity reports.
void GameThing::SetVelocity(const Vector3&) {}

void GameThing::SetPlayerId(int32_t playerId)
{
    // The interface is told before the owner changes, so s.mPlayerId still holds the old player
    // during this call.
    if (InterfaceView* ui = TheWorldContext().GetInterfaceView())
        ui->OnObjectChanged(static_cast<uint32_t>(s.mId));
    s.mPlayerId = playerId;
}

// Moves the collision centre along with the thing; writing s.mPosition directly would leave the
// centre at the old spot.
void GameThing::SetPosition(const Vector3& position)
{
    s.mPosition = position;
    UpdateCollisionCenter();
}

void GameThing::InitScriptSlots()
{
    if (!mScriptSlots)
        mScriptSlots.reset(new (std::nothrow) int32_t[kScriptSlotCount]);
    // Cleared before the allocation is checked, so that after a failure each slot reads as
    // unbound. An array that already exists is used again.
    mScriptSlotsBound = 0;
    if (!mScriptSlots)
        return;
    for (int i = 0; i < kScriptSlotCount; ++i)
        mScriptSlots[i] = -1;
}

// A negative value unbinds the slot: index 3 with value 7 sets bit 0x08, and a later -1 clears it.
// Without an array or with an index out of range nothing happens.
void GameThing::SetScriptSlot(int32_t index, int32_t value)
{
    if (!mScriptSlots || index < 0 || index >= kScriptSlotCount)
        return;
    mScriptSlots[index] = value;
    const uint8_t bit = static_cast<uint8_t>(1u << index);
    mScriptSlotsBound = static_cast<uint8_t>(value >= 0 ? mScriptSlotsBound | bit : mScriptSlotsBound & ~bit);
}

int32_t GameThing::GetScriptSlot(int32_t index) const
{
    static_assert(kScriptSlotCount <= 8, "a bit of mScriptSlotsBound each");
    // The bit decides, not the array, so an unbound slot gives -1 even when no array was ever
    // allocated.
    if (index < 0 || index >= kScriptSlotCount || (mScriptSlotsBound >> index & 1) == 0)
        return -1;
    return mScriptSlots[index];
}

// Only ThingMsgReadRecord reports success, with 1; the other messages return 0 whether or not they
// did anything. A null payload skips the work of those that need one.
int32_t GameThing::HandleMessage(uint32_t id, void* payload, intptr_t)
{
    switch (id)
    {
    case ThingMsgWriteState:
        if (payload)
            WriteState(*static_cast<Buffer*>(payload));
        return 0;
    case ThingMsgReadState:
        if (payload)
            ReadState(*static_cast<Buffer*>(payload));
        return 0;
    case ThingMsgTick:
    case ThingMsgClientTick:
        if (payload)
            Tick(*static_cast<const float*>(payload));
        return 0;
    case ThingMsgSetId:
        if (payload)
            s.mId = *static_cast<const int32_t*>(payload);
        return 0;
    case ThingMsgReadRecord: return payload && ReadClassRecord(*static_cast<std::istream*>(payload)) ? 1 : 0;
    case ThingMsgSave:
        if (payload)
            SaveState(*static_cast<Buffer*>(payload));
        return 0;
    case ThingMsgLoad:
        if (payload)
            LoadState(*static_cast<Buffer*>(payload));
        return 0;
    case ThingMsgRemoveSelf:
        RemoveObject(static_cast<uint32_t>(s.mPlayerId), static_cast<uint32_t>(s.mId));
        return 0;
    case ThingMsgDump:
        if (payload)
            Dump(*static_cast<Debugger*>(payload));
        return 0;
    default: return 0;
    }
}

void GameThing::Tick(float seconds)
{
    // A duration of zero or less means that the thing does not expire.
    if (s.mDuration <= 0.0f)
        return;
    // The time is taken off before the server test, so a client's copy counts down too, although
    // it may not remove a thing with an id of 0 or more.
    s.mDuration -= seconds;
    // Things from the scenario or the host expire where the game is decided; local ones everywhere.
    if (s.mId >= 0 && !IsServer())
        return;
    if (s.mDuration < 0.0001f)
        RemoveObject(static_cast<uint32_t>(GetLocalPlayerIndex()), static_cast<uint32_t>(s.mId));
}

namespace
{
// Writes 3 + 3 + 1 + 1 + 3 + 1 + 1 + 1 + 1 = 15 words, the flags packed into the last.
// ReadStateWords must keep to this order.
void WriteStateWords(Buffer& cursor, const GameThingState& s)
{
    thingio::WriteVector3(cursor, s.mPosition);
    thingio::WriteVector3(cursor, s.mWorldCollisionCenter);
    thingio::WriteI32(cursor, s.mRsrcType);
    thingio::WriteF32(cursor, s.mCollisionRadius);
    thingio::WriteVector3(cursor, s.mCollisionCenter);
    thingio::WriteI32(cursor, s.mId);
    thingio::WriteF32(cursor, s.mDuration);
    thingio::WriteI32(cursor, s.mPlayerId);
    thingio::WriteU32(cursor, s.GetFlagsWord());
}

// The fifteen words, or nothing when fewer are left.
bool ReadStateWords(Buffer& cursor, GameThingState& s)
{
    // This one check covers all the reads below, which is why their results are not tested. It
    // also keeps a short buffer from leaving s half filled.
    if (!cursor.cursor || cursor.capacity - cursor.GetLength() < GameThingState::kBytes)
        return false;
    uint32_t flags = 0;
    thingio::ReadVector3(cursor, s.mPosition);
    thingio::ReadVector3(cursor, s.mWorldCollisionCenter);
    thingio::ReadI32(cursor, s.mRsrcType);
    thingio::ReadF32(cursor, s.mCollisionRadius);
    thingio::ReadVector3(cursor, s.mCollisionCenter);
    thingio::ReadI32(cursor, s.mId);
    thingio::ReadF32(cursor, s.mDuration);
    thingio::ReadI32(cursor, s.mPlayerId);
    thingio::ReadU32(cursor, flags);
    s.SetFlagsWord(flags);
    return true;
}
}  // namespace

void GameThing::WriteState(Buffer& cursor) const
{
    WriteStateWords(cursor, s);
    thingio::WriteText(cursor, mRsrcName);
}

// The resource name follows the words, so it is read only if they were; otherwise the cursor would
// not stand at a text.
void GameThing::ReadState(Buffer& cursor)
{
    if (ReadStateWords(cursor, s))
        thingio::ReadText(cursor, mRsrcName);
}

// Adds to the network form what a saved game also needs: the parent name, the own name and the
// script index.
void GameThing::SaveState(Buffer& cursor) const
{
    WriteStateWords(cursor, s);
    thingio::WriteText(cursor, mParentName);
    thingio::WriteText(cursor, mName);
    thingio::WriteText(cursor, mRsrcName);
    thingio::WriteI32(cursor, mScriptIndex);
}

void GameThing::LoadState(Buffer& cursor)
{
    // The chain stops at the first failure, so fields after that point keep their values. No
    // failure is reported to the caller.
    if (ReadStateWords(cursor, s) && thingio::ReadText(cursor, mParentName) &&
        thingio::ReadText(cursor, mName) && thingio::ReadText(cursor, mRsrcName))
        thingio::ReadI32(cursor, mScriptIndex);
}

void GameThing::Dump(std::ostream& log) const
{
    // The log may be any stream; only a Debugger gets the additional Flush, which the lambda calls
    // after each line.
    Debugger* debugger = dynamic_cast<Debugger*>(&log);
    auto line = [&](const char* name, const auto& value)
    {
        log << name << " : " << value << '\n' << std::flush;
        if (debugger)
            debugger->Flush();
    };
    line("s.mPosition", s.mPosition);
    line("(int)s.mRsrcType", s.mRsrcType);
    line("s.mCollisionRadius", s.mCollisionRadius);
    line("s.mCollisionCenter", s.mCollisionCenter);
    line("s.mCollisionType", SignExtend13(s.mCollisionType));
    line("s.mId", s.mId);
    // True is printed as -1, and the collision type above is printed signed, unlike the way either
    // is held in s.
    line("s.mbActive", s.mbActive ? -1 : 0);
    line("s.mPlayerId", s.mPlayerId);
    line("mName", mName);
    line("mParentName", mParentName);
    line("mRsrcName", mRsrcName);
    line("s.mDuration", s.mDuration);
    if (debugger)
        debugger->Flush();
}

// Reads a binary record field by field and stores most values at once, so after a failure the
// fields read earlier have already changed and the caller should discard the thing.
bool GameThing::ReadClassRecord(std::istream& file)
{
    int32_t id = 0;
    int32_t player = 0;
    int32_t scriptIndex = 0;
    if (!binio::ReadI32(file, id))
        return false;
    s.mId = id;
    if (!binio::ReadI32(file, player))
        return false;
    s.mPlayerId = player;
    if (!binio::ReadI32(file, scriptIndex))
        return false;
    mScriptIndex = scriptIndex;
    // A local takes the three coordinates, so a record that ends between them does not leave a
    // mixed position. The collision centre is read the same way.
    Vector3 position(0.0f, 0.0f, 0.0f);
    if (!binio::ReadF32(file, position.x) || !binio::ReadF32(file, position.y) ||
        !binio::ReadF32(file, position.z))
        return false;
    s.mPosition = position;
    uint32_t collisionType = 0;
    if (!binio::ReadU32(file, collisionType))
        return false;
    // The field has 13 bits, so a type written as -1 is kept as 0x1FFF, which Dump shows as -1
    // again.
    s.mCollisionType = collisionType & 0x1FFF;
    if (!binio::ReadF32(file, s.mCollisionRadius))
        return false;
    Vector3 center(0.0f, 0.0f, 0.0f);
    if (!binio::ReadF32(file, center.x) || !binio::ReadF32(file, center.y) || !binio::ReadF32(file, center.z))
        return false;
    s.mCollisionCenter = center;
    int32_t rsrcType = 0;
    // Resource types outside 0 to 4 fail the whole record.
    if (!binio::ReadI32(file, rsrcType) || rsrcType < 0 || rsrcType > 4)
        return false;
    s.mRsrcType = rsrcType;
    if (!ReadFixedString32(file, mRsrcName))
        return false;
    int32_t targetable = 0;
    int32_t preload = 0;
    if (!binio::ReadF32(file, s.mDuration) || !binio::ReadI32(file, targetable))
        return false;
    // The record holds a full integer for each flag, and a value such as -1 counts as true just as
    // 1 does.
    s.mbTargetable = targetable != 0;
    if (!binio::ReadI32(file, preload))
        return false;
    s.mbPreload = preload != 0;
    return true;
}

// Turns a stored name such as roar into roar.wav. An empty name is no error: the result is true
// and sound keeps its former value. Whether such a file exists is not checked.
bool GameThing::FindSoundFile(std::istream& file, String& sound)
{
    String name;
    if (!ReadFixedString32(file, name))
        return false;
    if (!name.IsEmpty())
        sound = name + ".wav";
    return true;
}

// Consumes kNameFieldSize bytes however short the name is, so the next field starts at the right
// place. After a failed read the text is empty.
bool ReadFixedString32(std::istream& file, String& text)
{
    char field[GameThing::kNameFieldSize + 1] = {};
    text = "";
    if (!binio::ReadBytes(file, field, GameThing::kNameFieldSize))
        return false;
    // The last byte of the field is always made the terminator, so a name that fills the field
    // loses its final character. The text ends at the first zero byte.
    field[GameThing::kNameFieldSize - 1] = '\0';
    text = field;
    return true;
}
// Gives null when memory runs out.
GameThing* NewGameThing()
{
    return new (std::nothrow) GameThing();
}
