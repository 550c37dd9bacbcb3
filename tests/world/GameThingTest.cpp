/*
 * Pins down how a GameThing is built, copied, read from a class record, saved, sent as network
 * state, ticked and dumped, mostly by sending it messages through HandleMessage. What the payload
 * points to depends on the message: a stream, a Buffer, seconds, an id or the debugger. The
 * helpers make one sample record and its bytes, so a test can change a single field or cut the
 * bytes at a chosen length. A Buffer has one cursor for writing and reading, so it is rewound
 * between the two. The last tests cover the bounded reads and writes on a Buffer and which
 * messages carry one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>

#include "core/Buffer.h"
#include "core/Debugger.h"
#include "tests/support/TempDir.h"
#include "tests/world/WorldFixtures.h"
#include "tools/writers/KstWriter.h"
#include "world/GameThing.h"
#include "world/ThingCursor.h"

using namespace worldtest;

namespace
{
// The values mostly differ from each other and from a new thing's defaults, so a field read from
// the wrong place shows up. The two flags are opposite for the same reason: swapping them would be
// noticed.
tools::GameThingRecord SampleRecord()
{
    tools::GameThingRecord record;
    record.id = 42;
    record.playerId = 3;
    record.scriptIndex = 7;
    record.position = {10.0f, 20.0f, 30.0f};
    record.collisionType = 0x28;
    record.collisionRadius = 12.5f;
    record.collisionCenter = {0.0f, 1.0f, 4.0f};
    record.rsrcType = 2;
    record.rsrcName = "Crawler1";
    record.duration = 9.0f;
    record.targetable = 1;
    record.preload = 0;
    return record;
}

// The bytes come from the tools' own writer, so the tests that read them also hold writer and
// reader to the same layout.
std::string RecordBytes(const tools::GameThingRecord& record)
{
    std::string bytes;
    tools::AppendGameThingRecord(bytes, record);
    return bytes;
}

// The message's result is the verdict: non-zero for a record read whole and accepted, 0 for one
// that was cut short or refused.
bool ReadRecord(GameThing& thing, const std::string& bytes)
{
    std::istringstream file = BinaryStream(bytes);
    return thing.HandleMessage(ThingMsgReadRecord, &file, 0) != 0;
}
}  // namespace

TEST(GameThingTest, ConstructionAndCopy)
{
    GameThing thing;
    EXPECT_EQ(thing.GetKind(), ThingKind::GameThing);
    EXPECT_TRUE(thing.IsActive());
    EXPECT_EQ(thing.GetId(), 0);
    EXPECT_EQ(thing.mScriptIndex, -1);
    EXPECT_EQ(thing.GetScriptSlot(3), -1) << "slots never made";
    // A write before InitScriptSlots is dropped without complaint; the next read still gives -1.
    thing.SetScriptSlot(3, 9);
    EXPECT_EQ(thing.GetScriptSlot(3), -1);

    thing.mName = "Hive";
    // The extra kind bit and the view flags must not reach the clone, while the id, name and
    // script slots must.
    thing.mKind |= ThingKind::Actor;
    thing.mViewFlags = 0x20;
    thing.s.mId = 5;
    // From here on slots 0 to 7 hold values; reading slot 8 or slot -1 gives -1 instead of
    // touching memory outside them.
    thing.InitScriptSlots();
    thing.SetScriptSlot(2, 11);
    std::unique_ptr<GameThing> copy(thing.Clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetKind(), ThingKind::GameThing) << "each class sets its own kind bits again";
    EXPECT_EQ(copy->mViewFlags, 0u);
    EXPECT_EQ(copy->GetId(), 5);
    EXPECT_EQ(copy->mName, String("Hive"));
    EXPECT_EQ(copy->GetScriptSlot(2), 11);
    thing.SetScriptSlot(2, 12);
    EXPECT_EQ(copy->GetScriptSlot(2), 11) << "the copy owns its own slots";
    EXPECT_EQ(thing.GetScriptSlot(8), -1);
    EXPECT_EQ(thing.GetScriptSlot(-1), -1);
    // 0 is a bound slot and -1 an empty one, so code that tested a slot for non-zero would lose
    // this handler. The clone made below has to keep the 0 as well.
    thing.SetScriptSlot(0, 0);
    thing.SetScriptSlot(7, 4);
    EXPECT_EQ(thing.GetScriptSlot(0), 0) << "a handler at the first function";
    EXPECT_EQ(thing.GetScriptSlot(7), 4);
    thing.SetScriptSlot(7, -1);
    EXPECT_EQ(thing.GetScriptSlot(7), -1) << "emptied";
    EXPECT_EQ(std::unique_ptr<GameThing>(thing.Clone())->GetScriptSlot(0), 0);
    thing.InitScriptSlots();
    EXPECT_EQ(thing.GetScriptSlot(0), -1) << "bound afresh";
    EXPECT_EQ(thing.GetScriptSlot(2), -1);
}

TEST(GameThingTest, PositionMovesTheCollisionCentre)
{
    GameThing thing;
    thing.s.mCollisionCenter = Vector3(1.0f, 2.0f, 3.0f);
    // SetPosition works out the world centre itself: 10 + 1, 20 + 2 and 30 + 3. The height checked
    // after it is the 3 of the offset, not the 33 of the world centre.
    thing.SetPosition(Vector3(10.0f, 20.0f, 30.0f));
    EXPECT_TRUE(SameVector(thing.GetWorldCollisionCenter(), Vector3(11.0f, 22.0f, 33.0f)));
    EXPECT_FLOAT_EQ(thing.GetCollisionCenterHeight(), 3.0f);
    EXPECT_FALSE(thing.IsCollidable());
    thing.s.mCollisionType = CollisionType::Collidable;
    EXPECT_TRUE(thing.IsCollidable());
}

TEST(GameThingTest, ClassRecordReadWhole)
{
    GameThing thing;
    const std::string bytes = RecordBytes(SampleRecord());
    // Checked before anything is read, since a record of another length would make every field
    // check below hard to interpret.
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(GameThing::kRecordBytes));
    // Set beforehand to show that reading a record leaves alone what the record does not hold; the
    // active flag is checked for the same reason.
    thing.s.mDerivedFlags = 0x5;
    ASSERT_TRUE(ReadRecord(thing, bytes));
    EXPECT_EQ(thing.GetId(), 42);
    EXPECT_EQ(thing.GetPlayerId(), 3);
    EXPECT_EQ(thing.mScriptIndex, 7);
    EXPECT_TRUE(SameVector(thing.GetPosition(), Vector3(10.0f, 20.0f, 30.0f)));
    EXPECT_EQ(thing.s.mCollisionType, 0x28u);
    EXPECT_FLOAT_EQ(thing.s.mCollisionRadius, 12.5f);
    EXPECT_TRUE(SameVector(thing.s.mCollisionCenter, Vector3(0.0f, 1.0f, 4.0f)));
    EXPECT_EQ(thing.s.mRsrcType, 2);
    EXPECT_EQ(thing.mRsrcName, String("Crawler1"));
    EXPECT_FLOAT_EQ(thing.s.mDuration, 9.0f);
    EXPECT_TRUE(thing.s.mbTargetable);
    EXPECT_FALSE(thing.s.mbPreload);
    EXPECT_TRUE(thing.s.mbActive) << "flag bits outside the record stay";
    EXPECT_EQ(thing.s.mDerivedFlags, 0x5u);
}

TEST(GameThingTest, ClassRecordValueRules)
{
    struct Case
    {
        const char* what;
        tools::GameThingRecord record;
        bool readable;
    };
    tools::GameThingRecord highBits = SampleRecord();
    highBits.collisionType = 0xFFFF0008;
    // Type 4 is accepted, while 5 and -1 make the whole read fail rather than being clamped.
    tools::GameThingRecord typeFive = SampleRecord();
    typeFive.rsrcType = 5;
    tools::GameThingRecord typeNegative = SampleRecord();
    typeNegative.rsrcType = -1;
    tools::GameThingRecord typeFour = SampleRecord();
    typeFour.rsrcType = 4;
    tools::GameThingRecord flagsOff = SampleRecord();
    flagsOff.targetable = 0;
    flagsOff.preload = 7;
    tools::GameThingRecord longName = SampleRecord();
    // Forty letters overfill the field, so no NUL ends the name inside it; 31 letters are kept and
    // the read still succeeds.
    longName.rsrcName = std::string(40, 'x');
    const Case cases[] = {
        {"high collision bits", highBits, true},   {"resource type 5", typeFive, false},
        {"resource type -1", typeNegative, false}, {"resource type 4", typeFour, true},
        {"flags from values", flagsOff, true},     {"name filling its field", longName, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameThing thing;
        EXPECT_EQ(ReadRecord(thing, RecordBytes(c.record)), c.readable);
    }

    // 0xFFFF0008 is not refused but cut down to 0x8, and nothing of its upper half may show up in
    // the flags word.
    GameThing masked;
    ASSERT_TRUE(ReadRecord(masked, RecordBytes(highBits)));
    EXPECT_EQ(masked.s.mCollisionType, 0x8u);
    EXPECT_EQ(masked.s.GetFlagsWord() & 0xFFFF0000u, 0u);

    GameThing flags;
    // Set beforehand, so the record's 0 has to clear it and not merely leave it alone. The preload
    // value of 7 must come out as a set flag.
    flags.s.mbTargetable = 1;
    ASSERT_TRUE(ReadRecord(flags, RecordBytes(flagsOff)));
    EXPECT_FALSE(flags.s.mbTargetable);
    EXPECT_TRUE(flags.s.mbPreload);

    GameThing named;
    std::string bytes = RecordBytes(longName);
    ASSERT_TRUE(ReadRecord(named, bytes));
    EXPECT_EQ(named.mRsrcName, String(std::string(31, 'x').c_str())) << "a field without its NUL is cut";
}

TEST(GameThingTest, ClassRecordCutShortAnywhereFails)
{
    const std::string bytes = RecordBytes(SampleRecord());
    // Tries each prefix, from no bytes to one byte short, so a failed read must be noticed at
    // whichever field it happens. A fresh thing each time keeps one cut from affecting the next.
    for (std::size_t length = 0; length < bytes.size(); ++length)
    {
        GameThing thing;
        EXPECT_FALSE(ReadRecord(thing, bytes.substr(0, length))) << "cut at " << length;
    }
    GameThing thing;
    EXPECT_EQ(thing.HandleMessage(ThingMsgReadRecord, nullptr, 0), 0);
}

TEST(GameThingTest, SavedStateRoundTrip)
{
    GameThing thing;
    ASSERT_TRUE(ReadRecord(thing, RecordBytes(SampleRecord())));
    thing.mName = "Crawler";
    thing.mParentName = "Creature";
    // A new thing is active, so the restored one can only match if it takes this 0 from the
    // buffer.
    thing.s.mbActive = 0;
    thing.s.mDerivedFlags = 0xABCD;
    // The world centre is derived from the position and the offset, here (10, 20, 30) + (0, 1, 4)
    // = (10, 21, 34). It is brought up to date first because the restored one is compared with it.
    thing.UpdateCollisionCenter();

    Buffer saved(4096);
    thing.HandleMessage(ThingMsgSave, &saved, 0);
    // 60 bytes of fixed words, then the three names with their NULs (9, 8 and 9 bytes), then 4 for
    // the script index: 90 in all.
    const std::size_t expected = 60 + sizeof("Creature") + sizeof("Crawler") + sizeof("Crawler1") + 4;
    EXPECT_EQ(saved.GetLength(), expected);

    // Saving leaves the cursor behind the last byte written, and loading reads from the cursor.
    saved.Rewind();
    GameThing restored;
    restored.HandleMessage(ThingMsgLoad, &saved, 0);
    // GetLength follows the cursor, so this says that loading used up exactly the bytes that
    // saving wrote.
    EXPECT_EQ(saved.GetLength(), expected);
    EXPECT_EQ(restored.GetId(), 42);
    EXPECT_TRUE(SameVector(restored.GetPosition(), thing.GetPosition()));
    EXPECT_TRUE(SameVector(restored.GetWorldCollisionCenter(), thing.GetWorldCollisionCenter()));
    EXPECT_EQ(restored.s.GetFlagsWord(), thing.s.GetFlagsWord());
    EXPECT_EQ(restored.mName, String("Crawler"));
    EXPECT_EQ(restored.mParentName, String("Creature"));
    EXPECT_EQ(restored.mRsrcName, String("Crawler1"));
    EXPECT_EQ(restored.mScriptIndex, 7);
    EXPECT_FLOAT_EQ(restored.s.mDuration, 9.0f);

    // Null cursors write and read nothing.
    EXPECT_EQ(thing.HandleMessage(ThingMsgSave, nullptr, 0), 0);
    EXPECT_EQ(thing.HandleMessage(ThingMsgLoad, nullptr, 0), 0);
}

TEST(GameThingTest, SavedStateCutShortLeavesTheRestAlone)
{
    GameThing thing;
    ASSERT_TRUE(ReadRecord(thing, RecordBytes(SampleRecord())));
    thing.mName = "Crawler";
    Buffer saved(4096);
    thing.HandleMessage(ThingMsgSave, &saved, 0);
    const std::string whole(reinterpret_cast<const char*>(saved.GetData()), saved.GetLength());

    // Cut inside the words: nothing is taken; cut inside the names: the words are.
    for (std::size_t length : {std::size_t{0}, std::size_t{59}, std::size_t{64}, whole.size() - 1})
    {
        SCOPED_TRACE(length);
        Buffer cut(static_cast<uint16_t>(length));
        std::memcpy(cut.data, whole.data(), length);
        GameThing restored;
        restored.mName = "Before";
        restored.HandleMessage(ThingMsgLoad, &cut, 0);
        // The 60 bytes of words are taken together or not at all: cuts at 0 and 59 leave the id at
        // 0, while a cut at 64 gives 42 although the names are incomplete.
        EXPECT_EQ(restored.GetId(), length >= 60 ? 42 : 0);
        EXPECT_LE(cut.GetLength(), length);
        // The script index comes last, so losing a single byte is enough to leave it at -1 instead
        // of 7.
        EXPECT_EQ(restored.mScriptIndex, -1);
    }
}

TEST(GameThingTest, NetworkStateRoundTrip)
{
    GameThing thing;
    ASSERT_TRUE(ReadRecord(thing, RecordBytes(SampleRecord())));
    Buffer state(200);
    thing.HandleMessage(ThingMsgWriteState, &state, 0);
    // The same 60 bytes of words and then just the resource name, 69 in all; the thing's name and
    // its parent's name are not sent.
    EXPECT_EQ(state.GetLength(), 60 + sizeof("Crawler1"));
    state.Rewind();
    GameThing copy;
    copy.HandleMessage(ThingMsgReadState, &state, 0);
    EXPECT_EQ(copy.GetId(), 42);
    EXPECT_EQ(copy.mRsrcName, String("Crawler1"));
    EXPECT_EQ(copy.s.GetFlagsWord(), thing.s.GetFlagsWord());
    EXPECT_EQ(copy.mScriptIndex, -1) << "not part of the network state";
}

TEST(GameThingTest, MessagesThatChangeNothing)
{
    GameThing thing;
    thing.s.mId = 4;
    const GameThingState before = thing.s;
    // Ids that a plain GameThing does not act on, up to the largest possible one: each must return
    // 0 and leave the state byte for byte as it was.
    for (uint32_t id : {0u, 50u, 69u, 136u, 200u, 0xFFFFFFFFu})
    {
        EXPECT_EQ(thing.HandleMessage(id, ThingPayload(5), 3), 0) << id;
        EXPECT_EQ(std::memcmp(&before, &thing.s, sizeof(before)), 0) << id;
    }
    int32_t newId = -17;
    // This message does change the thing and still returns 0, so a 0 does not mean that a message
    // was ignored. The id is read through the pointer, and negative ones are kept.
    EXPECT_EQ(thing.HandleMessage(ThingMsgSetId, &newId, 0), 0);
    EXPECT_EQ(thing.GetId(), -17);
}

TEST(GameThingTest, LifetimeCountsDownOnlyWhenSet)
{
    struct Case
    {
        float duration;
        float tick;
        float left;
    };
    // A duration of 0 or below is no countdown and stays as it is; a positive one loses the tick's
    // seconds, 0.5 - 0.3 = 0.2.
    const Case cases[] = {{0.0f, 0.3f, 0.0f}, {-1.0f, 0.3f, -1.0f}, {0.5f, 0.3f, 0.2f}};
    for (const Case& c : cases)
    {
        // Both tick messages count down, so each gets its own thing; a shared one would lose 0.3
        // twice.
        for (uint32_t tick : {uint32_t{ThingMsgTick}, uint32_t{ThingMsgClientTick}})
        {
            GameThing thing;
            thing.s.mDuration = c.duration;
            float seconds = c.tick;
            thing.HandleMessage(tick, &seconds, 0);
            EXPECT_FLOAT_EQ(thing.s.mDuration, c.left) << c.duration << " message " << tick;
        }
    }
}

TEST(GameThingTest, DumpLines)
{
    testsupport::LogCapture log;
    GameThing thing;
    // 0x1FFF is thirteen set bits, and the dump shows it as -1: the value is sign-extended when
    // printed. The active flag behaves alike, printing -1 when set and 0 when clear.
    thing.s.mCollisionType = 0x1FFF;
    thing.s.mId = 8;
    thing.mName = "Rock";
    thing.SetPosition(Vector3(1.0f, 2.0f, 3.0f));
    thing.HandleMessage(ThingMsgDump, &TheDebugger(), 0);
    EXPECT_TRUE(log.Contains("s.mPosition : <1, 2, 3>")) << log.Text();
    EXPECT_TRUE(log.Contains("s.mCollisionType : -1\n"));
    EXPECT_TRUE(log.Contains("s.mbActive : -1\n"));
    EXPECT_TRUE(log.Contains("s.mId : 8\n"));
    EXPECT_TRUE(log.Contains("mName : Rock\n"));
    EXPECT_TRUE(log.Contains("s.mDuration : 0\n"));

    log.Reset();
    thing.s.mbActive = 0;
    thing.HandleMessage(ThingMsgDump, &TheDebugger(), 0);
    EXPECT_TRUE(log.Contains("s.mbActive : 0\n"));
}

TEST(GameThingTest, SoundNameFields)
{
    struct Case
    {
        std::string bytes;
        bool ok;
        const char* sound;
    };
    std::string named;
    tools::AppendFixedText(named, "Boom", 32);
    std::string empty(32, '\0');
    // The name takes a fixed 32 bytes. "Boom" gains its extension, a field of NULs counts as read
    // but leaves the old sound in place, and 31 bytes are a failure that leaves it too.
    const Case cases[] = {
        {named, true, "Boom.wav"}, {empty, true, "kept"}, {named.substr(0, 31), false, "kept"}};
    for (const Case& c : cases)
    {
        std::istringstream file = BinaryStream(c.bytes);
        String sound("kept");
        EXPECT_EQ(GameThing::FindSoundFile(file, sound), c.ok);
        EXPECT_EQ(sound, String(c.sound));
    }
}

TEST(ThingCursorTest, BoundedFields)
{
    // Ten bytes, traced through: the number takes 4 and leaves 6, "toolong" needs 8 with its NUL
    // and is refused, and "fits!" needs exactly 6 and fills the buffer.
    Buffer small(10);
    EXPECT_TRUE(thingio::WriteI32(small, 1));
    EXPECT_FALSE(thingio::WriteVector3(small, Vector3(1.0f, 2.0f, 3.0f))) << "12 bytes do not fit in 6";
    // A refused write must not move the cursor, or the text that still fits would be turned away
    // later.
    EXPECT_EQ(small.GetLength(), 4);
    EXPECT_FALSE(thingio::WriteText(small, String("toolong")));
    EXPECT_TRUE(thingio::WriteText(small, String("fits!")));
    EXPECT_EQ(small.GetLength(), 10);

    // A text without its NUL before the end is not read.
    Buffer unterminated(4);
    std::memcpy(unterminated.data, "abcd", 4);
    String text("same");
    EXPECT_FALSE(thingio::ReadText(unterminated, text));
    EXPECT_EQ(text, String("same"));
    EXPECT_EQ(unterminated.GetLength(), 0);

    // A vector needs 12 bytes. With only 8 there, not even the two floats that would fit are
    // taken, and the cursor stays at the start.
    Buffer shortVector(8);
    Vector3 v(5.0f, 5.0f, 5.0f);
    EXPECT_FALSE(thingio::ReadVector3(shortVector, v));
    EXPECT_TRUE(SameVector(v, Vector3(5.0f, 5.0f, 5.0f)));
    EXPECT_EQ(shortVector.GetLength(), 0);
}

// Only the four state messages carry a cursor, each the one way it goes.
TEST(ThingCursorTest, StateMessagesGiveTheirCursorOneWay)
{
    Buffer state(8);
    const struct
    {
        uint32_t message;
        bool write;
        bool read;
    } cases[] = {{ThingMsgWriteState, true, false}, {ThingMsgSave, true, false},
                 {ThingMsgReadState, false, true},  {ThingMsgLoad, false, true},
                 {ThingMsgTick, false, false},      {ThingMsgReadRecord, false, false}};
    for (const auto& c : cases)
    {
        // Addresses are compared: the very buffer passed in comes back, or null when the message
        // does not go that way.
        EXPECT_EQ(thingio::StateToWrite(c.message, &state), c.write ? &state : nullptr) << c.message;
        EXPECT_EQ(thingio::StateToRead(c.message, &state), c.read ? &state : nullptr) << c.message;
        EXPECT_EQ(thingio::StateToWrite(c.message, nullptr), nullptr) << c.message;
        EXPECT_EQ(thingio::StateToRead(c.message, nullptr), nullptr) << c.message;
    }
}
