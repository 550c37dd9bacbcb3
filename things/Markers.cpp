/*
 * Gives a scenario's invisible markers their kind bits, their copying and their saved form. Every
 * marker's HandleMessage handles its own fields. A scenario record is read through RecordAfter and
 * ends the call there, while saved state has the marker's own fields first and then goes on to the
 * base class, so writer and reader must keep the same order. Records store y from the opposite
 * side of the map for rectangles and paths, and that is turned over once, on reading the record.
 * RandomSound is the one marker that acts on ticks: it counts down between tries and plays its cue
 * near itself.
 */
#include "things/Markers.h"

#include <cmath>
#include <new>

#include "core/BinaryStream.h"
#include "core/Buffer.h"
#include "core/Random.h"
#include "sound/Sound3D.h"
#include "sound/SoundManager.h"
#include "world/ThingCursor.h"
#include "world/ThingMessage.h"
#include "world/ThingSounds.h"
#include "world/World.h"
#include "world/WorldContext.h"

float MarkerWorldSide()
{
    // Without a world the side is 0, so a y turned over with it comes out as its own negative.
    World* world = TheWorldContext().mWorld;
    return world ? world->GetWorldSide() : 0.0f;
}

KeyPoint::KeyPoint()
{
    // The bit is or-ed in, because derived constructors add theirs to the same word afterwards and
    // one thing can answer to several kinds.
    mKind |= kKindBit;
}

KeyPoint::KeyPoint(const KeyPoint& other) : GameThing(other)
{
    mKind |= kKindBit;
}

GameThing* KeyPoint::Clone() const
{
    // Null when memory runs out, as with the other Clone methods and the New functions at the end,
    // so the result must be checked before use.
    return new (std::nothrow) KeyPoint(*this);
}

ObserverPoint::ObserverPoint()
{
    // The KeyPoint constructor has already run, so an observer point carries both bits and is
    // found as a named point too.
    mKind |= ObserverView::kKindBit;
}

ObserverPoint::ObserverPoint(const ObserverPoint& other) : KeyPoint(other), ObserverView(other)
{
    mKind |= ObserverView::kKindBit;
}

GameThing* ObserverPoint::Clone() const
{
    return new (std::nothrow) ObserverPoint(*this);
}

int32_t ObserverPoint::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    // The record holds just the heading after the base part, and the call returns here without
    // reaching the base handler below.
    if (id == ThingMsgReadRecord)
    {
        std::istream* in = RecordAfter<GameThing>(*this, payload, extra);
        return in && binio::ReadF32(*in, mViewHeading) ? 1 : 0;
    }
    if (payload && IsStateWrite(id))
        thingio::WriteF32(*static_cast<Buffer*>(payload), mViewHeading);
    else if (payload && IsStateRead(id) && !thingio::ReadF32(*static_cast<Buffer*>(payload), mViewHeading))
        return 0;
    // The heading goes ahead of the base class's fields in both directions. Moving this call up on
    // one side alone would make every later field in the buffer read wrongly.
    return KeyPoint::HandleMessage(id, payload, extra);
}

SpawnPoint::SpawnPoint()
{
    mKind |= SpawnPlace::kKindBit;
}

// SpawnPlace is not handed the other point, so none of its state is carried over, and mTaken is
// cleared outright.
SpawnPoint::SpawnPoint(const SpawnPoint& other) : KeyPoint(other)
{
    mKind |= SpawnPlace::kKindBit;
    mTaken = 0;
}

GameThing* SpawnPoint::Clone() const
{
    return new (std::nothrow) SpawnPoint(*this);
}

int32_t SpawnPoint::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    // Only the one byte mTaken is added to the state. There is no record branch, so a record goes
    // straight to the base class.
    if (payload && IsStateWrite(id))
        static_cast<Buffer*>(payload)->WriteU8(mTaken);
    else if (payload && IsStateRead(id) && !static_cast<Buffer*>(payload)->Read(1, &mTaken))
        return 0;
    return KeyPoint::HandleMessage(id, payload, extra);
}

KeyRadius::KeyRadius()
{
    mKind |= kKindBit;
}

KeyRadius::KeyRadius(const KeyRadius& other) : KeyPoint(other), RadiusPlace(other)
{
    mKind |= kKindBit;
}

GameThing* KeyRadius::Clone() const
{
    return new (std::nothrow) KeyRadius(*this);
}

int32_t KeyRadius::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    if (id == ThingMsgReadRecord)
    {
        std::istream* in = RecordAfter<GameThing>(*this, payload, extra);
        float x = 0.0f, y = 0.0f;
        if (!in || !binio::ReadF32(*in, x) || !binio::ReadF32(*in, y))
            return 0;
        // The position is fetched after RecordAfter has run, since the radius is measured from it.
        const Vector3& at = GetPosition();
        // The record gives a point on the rim, not a length. With the marker at (10, 10) and a
        // stored (13, 14) the radius is 5. A negative x means no rim point, and the radius is 0.
        mRadius = x >= 0.0f ? std::hypot(x - at.x, y - at.y) : 0.0f;
        return 1;
    }
    if (payload && IsStateWrite(id))
        thingio::WriteF32(*static_cast<Buffer*>(payload), mRadius);
    else if (payload && IsStateRead(id) && !thingio::ReadF32(*static_cast<Buffer*>(payload), mRadius))
        return 0;
    return KeyPoint::HandleMessage(id, payload, extra);
}

KeyRect::KeyRect()
{
    mKind |= kKindBit;
}

KeyRect::KeyRect(const KeyRect& other) : KeyPoint(other), RectPlace(other)
{
    mKind |= kKindBit;
}

GameThing* KeyRect::Clone() const
{
    return new (std::nothrow) KeyRect(*this);
}

int32_t KeyRect::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    if (id == ThingMsgReadRecord)
    {
        std::istream* in = RecordAfter<GameThing>(*this, payload, extra);
        float y = 0.0f;
        if (!in || !binio::ReadF32(*in, mFarX) || !binio::ReadF32(*in, y))
            return 0;
        // The stored y counts from the other side of the map: with a side of 256, a stored 56
        // becomes 200. State written later holds the turned value and is read back as it is.
        mFarY = MarkerWorldSide() - y;
        return 1;
    }
    if (payload && IsStateWrite(id))
    {
        thingio::WriteF32(*static_cast<Buffer*>(payload), mFarX);
        thingio::WriteF32(*static_cast<Buffer*>(payload), mFarY);
    }
    else if (payload && IsStateRead(id))
    {
        // Both numbers are read into locals first, so a buffer that ends early leaves the old
        // corner whole.
        float x = 0.0f, y = 0.0f;
        if (!thingio::ReadF32(*static_cast<Buffer*>(payload), x) ||
            !thingio::ReadF32(*static_cast<Buffer*>(payload), y))
            return 0;
        mFarX = x;
        mFarY = y;
    }
    return KeyPoint::HandleMessage(id, payload, extra);
}

KeyPath::KeyPath()
{
    mKind |= kKindBit;
}

KeyPath::KeyPath(const KeyPath& other) : KeyPoint(other), PathPlace(other)
{
    mKind |= kKindBit;
}

GameThing* KeyPath::Clone() const
{
    return new (std::nothrow) KeyPath(*this);
}

int32_t KeyPath::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    if (id == ThingMsgReadRecord)
    {
        std::istream* in = RecordAfter<GameThing>(*this, payload, extra);
        if (!in)
            return 0;
        const float side = MarkerWorldSide();
        // Points and count are gathered here and copied over only when all have been read, so a
        // short record cannot leave half a path.
        float points[kMaxPoints][2] = {};
        int32_t count = 0;
        for (auto& point : points)
            if (!binio::ReadF32(*in, point[0]) || !binio::ReadF32(*in, point[1]))
                return 0;
        if (!binio::ReadI32(*in, count))
            return 0;
        // All kMaxPoints slots are converted, used or not. A slot stored as (0, 0) becomes (0,
        // side), so the end of the path is told by mPointCount and not by a zero point.
        for (int i = 0; i < kMaxPoints; ++i)
        {
            mPoints[i][0] = points[i][0];
            mPoints[i][1] = side - points[i][1];
        }
        mPointCount = count;
        return 1;
    }
    if (payload && IsStateWrite(id))
    {
        Buffer& out = *static_cast<Buffer*>(payload);
        // Every slot is written whatever the count, which keeps the state at a fixed length that
        // the reader below can rely on.
        for (const auto& point : mPoints)
        {
            thingio::WriteF32(out, point[0]);
            thingio::WriteF32(out, point[1]);
        }
        thingio::WriteI32(out, mPointCount);
    }
    else if (payload && IsStateRead(id))
    {
        Buffer& in = *static_cast<Buffer*>(payload);
        float points[kMaxPoints][2] = {};
        int32_t count = 0;
        for (auto& point : points)
            if (!thingio::ReadF32(in, point[0]) || !thingio::ReadF32(in, point[1]))
                return 0;
        if (!thingio::ReadI32(in, count))
            return 0;
        // No turning over here: the y values were converted when the record was read, and doing it
        // again would undo that.
        for (int i = 0; i < kMaxPoints; ++i)
        {
            mPoints[i][0] = points[i][0];
            mPoints[i][1] = points[i][1];
        }
        mPointCount = count;
    }
    return KeyPoint::HandleMessage(id, payload, extra);
}

RandomSound::RandomSound()
{
    s.SetFlagsWord(s.GetFlagsWord() | kFlag);
}

// Only the cue and the interval are copied. The timers start afresh and mbAcquired is false, so
// the copy acquires the cue for itself and its destructor releases only its own hold.
RandomSound::RandomSound(const RandomSound& other)
    : GameThing(other), mCue(other.mCue), mMeanInterval(other.mMeanInterval)
{
}

RandomSound::~RandomSound()
{
    // A marker that never came into play has acquired nothing and must not release.
    if (mbAcquired)
        thingsound::Release(mCue);
}

GameThing* RandomSound::Clone() const
{
    return new (std::nothrow) RandomSound(*this);
}

void RandomSound::TrySound()
{
    SoundManager* manager = TheWorldContext().mSoundManager;
    Sound* sound = manager && mCue ? manager->GetCueSound(mCue) : nullptr;
    if (!sound)
        return;
    const uint32_t now = TheWorldContext().GetElapsedMs();
    if (sound->IsPlaying())
    {
        // The cue already sounds. If it is a 3D sound, this marker goes on only when it is nearer
        // the listener than the place now sounding. Squared lengths are enough for the comparison.
        Vector3 listener;
        manager->GetListenerPosition(listener);
        if (sound->Is3D())
        {
            const Vector3 sounding = static_cast<Sound3D*>(sound)->GetPosition();
            if ((GetPosition() - listener).LengthSquared() >= (sounding - listener).LengthSquared())
                return;
        }
    }
    else if (mbSounding)
    {
        // It has fallen silent since this marker started it: the wait counts from now.
        mbSounding = 0;
        mLastSilence = now;
    }
    // Both times are unsigned, so the difference stays right when the millisecond counter wraps.
    const float elapsed = static_cast<float>(now - mLastSilence);
    // A new wait is drawn at each try. With mMeanInterval 10 and a draw of 0.5, the try succeeds
    // once more than 5000 ms have passed since mLastSilence.
    if (Random::UnitFloat() * mMeanInterval * 1000.0f >= elapsed)
        return;
    const float r = s.mCollisionRadius;
    const Vector3& at = GetPosition();
    // Drawn into named values because the order in which call arguments are evaluated is not
    // fixed, and the x draw should come first.
    const float u1 = Random::UnitFloat();
    const float u2 = Random::UnitFloat();
    // The place lies in a square of side r centred on the marker: a radius of 20 gives offsets
    // from -10 to 10 on x and y, at the marker's own height.
    thingsound::PlayAt(mCue, Vector3(at.x + u1 * r - r * 0.5f, at.y + u2 * r - r * 0.5f, at.z));
    mbSounding = 1;
}

int32_t RandomSound::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    switch (id)
    {
    case ThingMsgWriteState:
    case ThingMsgSave:
        if (payload)
        {
            thingio::WriteF32(*static_cast<Buffer*>(payload), mMeanInterval);
            thingio::WriteText(*static_cast<Buffer*>(payload), String(thingsound::Name(mCue)));
        }
        break;
    case ThingMsgReadState:
    case ThingMsgLoad:
        if (payload)
        {
            // The name is read only to step past it, so that the base class's fields follow at the
            // right place. mCue stays as it was.
            String skipped;
            if (!thingio::ReadF32(*static_cast<Buffer*>(payload), mMeanInterval) ||
                !thingio::ReadText(*static_cast<Buffer*>(payload), skipped))
                return 0;
        }
        break;
    case ThingMsgArrived:
    case ThingMsgSpawned:
    case ThingMsgBeginPlay:
        // Several of these messages may reach the same marker. The flag keeps it to one acquire,
        // matching the one release in the destructor.
        if (!mbAcquired)
        {
            thingsound::Acquire(mCue);
            mbAcquired = true;
        }
        break;
    case ThingMsgTick:
    case ThingMsgClientTick:
        if (payload)
        {
            // The timer starts at 0, so the first tick that takes time makes a try. After that it
            // is set back to 2, dropping any overshoot.
            mCheckTimer -= *static_cast<const float*>(payload);
            if (mCheckTimer < 0.0f)
            {
                TrySound();
                mCheckTimer = 2.0f;
            }
        }
        break;
    case ThingMsgReadRecord:
    {
        std::istream* in = RecordAfter<GameThing>(*this, payload, extra);
        String name;
        if (!in || !ReadFixedString32(*in, name) || !binio::ReadF32(*in, mMeanInterval))
            return 0;
        mCue = thingsound::Register(name.CStr());
        return 1;
    }
    default: break;
    }
    return GameThing::HandleMessage(id, payload, extra);
}

GameThing* NewKeyPoint()
{
    return new (std::nothrow) KeyPoint();
}
GameThing* NewObserverPoint()
{
    return new (std::nothrow) ObserverPoint();
}
GameThing* NewSpawnPoint()
{
    return new (std::nothrow) SpawnPoint();
}
GameThing* NewKeyRadius()
{
    return new (std::nothrow) KeyRadius();
}
GameThing* NewKeyRect()
{
    return new (std::nothrow) KeyRect();
}
GameThing* NewKeyPath()
{
    return new (std::nothrow) KeyPath();
}
GameThing* NewRandomSound()
{
    return new (std::nothrow) RandomSound();
}
