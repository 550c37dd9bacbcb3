/*
 * Runs a building through its life: growth from a placed site while its owner pays, production of
 * one creature or rune at a time, and decay. HandleMessage is the way in; tick messages lead to
 * Tick or ClientTick, which pick decay, construction or production by mDecayTimer and
 * mBuildProgress. The deciding machine charges the owner and posts messages when the constructing
 * flag changes, and the joining machines repeat the same sums without charging. Construction and
 * production share mAnimaPaid, so whichever ends must zero it for the next. State and record
 * readers take their fields in a fixed order and check ranges before reporting success.
 */
#include "things/Building.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "common/math/MathCore.h"
#include "core/BinaryStream.h"
#include "core/Buffer.h"
#include "core/Debugger.h"
#include "core/Random.h"
#include "core/StringTable.h"
#include "models/AnimatedModel.h"
#include "server/ServerFacade.h"
#include "world/InterfaceNotes.h"
#include "world/Mover.h"
#include "world/ThingCursor.h"
#include "world/ThingLimits.h"
#include "world/ThingMessage.h"
#include "world/ThingSounds.h"
#include "world/World.h"

namespace
{
// Used both as the index into mDamageFactors and as the low byte of the damage message that
// UpdateDecay posts.
constexpr int32_t kDecayDamageType = 9;
// Seconds from one decay hit to the next, and from the order to decay to the first hit.
constexpr float kDecayPeriod = 1.5f;
constexpr float kPi = std::numbers::pi_v<float>;

float Sum(const float (&values)[3])
{
    return values[0] + values[1] + values[2];
}

// Charges the owner one step of a payment. The owner's stock and the payments made are added up apart and
// drift by rounding, so an owner that had exactly the cost may hold a hair less than the last step: when
// what it holds (at most the step of each colour) ends the work by `ends`, that is charged and the step
// becomes it. False when nothing was charged.
template <class Ends>
bool ChargeOwner(int32_t player, float (&step)[3], Ends ends)
{
    // The whole step is tried first; the fallback below runs only when this charge is refused.
    if (SetPlayerAnimaValues(player, step[0], step[1], step[2]))
        return true;
    float held[3] = {};
    GetPlayerAnima(player, &held[0], &held[1], &held[2]);
    float rest[3];
    // std::clamp needs an upper bound that is not below zero, so callers must pass steps of zero
    // or more; both do.
    for (int c = 0; c < 3; ++c)
        rest[c] = std::clamp(held[c], 0.0f, step[c]);
    // The caller's test comes before the charge, so an owner who runs short in the middle of the
    // work loses nothing. With a cost of 100, 95 paid, a step of 5 and 4.9999 held, the payments
    // would reach 99.9999, which passes the finished mark, and 4.9999 is charged.
    if (!ends(rest) || !SetPlayerAnimaValues(player, rest[0], rest[1], rest[2]))
        return false;
    // Callers add the step to mAnimaPaid afterwards, so it has to hold what was really charged.
    std::copy(std::begin(rest), std::end(rest), std::begin(step));
    return true;
}
// The numbers a class record gives a building (a stored state carries them too): costs and stores of
// anima, build time, level, range and its night factor.
RangeCheck& CheckBuildingNumbers(RangeCheck& check, const float (&required)[3], const float (&capacity)[3],
                                 float buildTime, int32_t level, float range, float night)
{
    using namespace thinglimit;
    // The check is handed back so that a caller can chain its own fields to it and ask Passed()
    // once at the end.
    return check.Each("required anima", required, 0.0f, kAnima)
        .Check("level", level, 0, kLevel)
        .Each("anima capacity", capacity, 0.0f, kAnima)
        .Check("build time", buildTime, 0.0f, kSeconds)
        .Check("range", range, 0.0f, kDistance)
        .Check("night factor", night, 0.0f, kFactor);
}
}  // namespace

// The kind bit is tested before the dynamic_cast, so null and things without the bit give null
// without a cast.
Building* AsBuilding(GameThing* thing)
{
    return thing && thing->IsKind(Building::kKindBit) ? dynamic_cast<Building*>(thing) : nullptr;
}

Building::Building()
{
    // AsBuilding relies on this bit; a building without it would not be recognised.
    mKind |= kKindBit;
}

// Copies what describes the class of building and leaves the running state at its defaults: no
// brain, no creature build, no payments, no dust or spark ids, cues not yet acquired. The copy's
// build progress is therefore 1, which counts as finished, until ThingMsgSpawned or a stored state
// sets it. A new field of the class record must be added here, or clones will lose it.
Building::Building(const Building& other)
    : Scenery(other),
      mFullScale(other.mFullScale),
      mStartSize(other.mStartSize),
      mBuildMotionStart(other.mBuildMotionStart),
      mGrowThreshold(other.mGrowThreshold),
      mBuildTime(other.mBuildTime),
      mLevel(other.mLevel),
      mCostFactor(other.mCostFactor),
      mCreatureCostFactor(other.mCreatureCostFactor),
      mRange(other.mRange),
      mNightFactor(other.mNightFactor),
      mbFreeBuild(other.mbFreeBuild),
      mDisplayName(other.mDisplayName),
      mHitSound(other.mHitSound),
      mPlacedSound(other.mPlacedSound),
      mCompleteSound(other.mCompleteSound),
      mDeathSound(other.mDeathSound),
      mSelectSound(other.mSelectSound),
      mBuildLoopSound(other.mBuildLoopSound),
      mBuiltSound(other.mBuiltSound),
      mZotsKind(other.mZotsKind)
{
    mKind |= kKindBit;
    std::copy(std::begin(other.mAnimaCapacity), std::end(other.mAnimaCapacity), mAnimaCapacity);
    std::copy(std::begin(other.mAnimaStored), std::end(other.mAnimaStored), mAnimaStored);
    std::copy(std::begin(other.mRequiredAnima), std::end(other.mRequiredAnima), mRequiredAnima);
}

Building::~Building()
{
    // The brain was created with a pointer to this building, so it goes while the building is
    // still whole. The loop is stopped before its cue is released.
    mBrain.reset();
    thingsound::StopLoop(mBuildLoopSound, GameThing::s.mId);
    ReleaseCues();
}

GameThing* Building::Clone() const
{
    // Gives null when memory runs out instead of throwing.
    return new (std::nothrow) Building(*this);
}

float Building::GetRequiredAnima(int32_t colour) const
{
    // The plain cost of the class, without mCostFactor; a colour outside 0 to 2 costs nothing.
    return colour >= 0 && colour < 3 ? mRequiredAnima[colour] : 0.0f;
}

float Building::GetAnimaYield() const
{
    // Half of the dearest colour, scaled by progress: costs of 200, 50 and 0 at progress 0.5 give
    // 200 × 0.5 × 0.5 = 50. Progress is taken as it stands, so the finished mark of 1.1 counts as
    // 1.1.
    return std::max({mRequiredAnima[0], mRequiredAnima[1], mRequiredAnima[2]}) * mBuildProgress * 0.5f;
}

void Building::AcquireCues()
{
    // The list must match the one in ReleaseCues; both calls share mbCuesAcquired, since several
    // messages lead here during one life.
    thingsound::AcquireOnce(mbCuesAcquired, {mHitSound, mPlacedSound, mCompleteSound, mDeathSound,
                                             mSelectSound, mBuildLoopSound, mBuiltSound});
}

void Building::ReleaseCues()
{
    thingsound::ReleaseOnce(mbCuesAcquired, {mHitSound, mPlacedSound, mCompleteSound, mDeathSound,
                                             mSelectSound, mBuildLoopSound, mBuiltSound});
}

void Building::AdvanceMotionClock(float seconds)
{
    // A finished building's clock runs on time. An unfinished one's is set from progress: with a
    // motion start of 0.2 and progress of 0.6 it stands (0.6 - 0.2) / 0.8 = half way through the
    // motion. Below the motion start the clock is left alone. Both readers hold mBuildMotionStart
    // to at most 0.99, which keeps the divisor above zero.
    if (mBuildProgress >= 1.0f)
        VObject::AdvanceMotionClock(seconds);
    else if (mBuildProgress > mBuildMotionStart)
        // The build motion follows the payments.
        mMotionClock = mMotionStartClock +
                       (mBuildProgress - mBuildMotionStart) * mMotionDuration / (1.0f - mBuildMotionStart);
}

void Building::ChooseMotion()
{
    // A motion that is playing is left to end, so a change between work and idle shows only when
    // the next motion is chosen.
    if (mbMotionPlaying || !GetAnimatedModel())
        return;
    if (mBuildPrototype)
        PlayMotion(11, true, true);
    else
        PlayIdleMotion();
}

void Building::ScaleBone(const String& bone, float scale)
{
    if (AnimatedModel* model = GetAnimatedModel())
        if (!model->SetBoneScale(Vector3(scale, scale, scale), bone, false))
            WarnMissingBone(bone);
}

void Building::WarnMissingBone(const String& bone)
{
    // One flag serves the whole building, so after the first missing bone a different one is not
    // logged either.
    if (mbBoneWarned)
        return;
    mbBoneWarned = true;
    LogLine("The model of ", mName.CStr(), " has no bone ", bone.CStr());
}

void Building::NoteConstructing(bool before)
{
    // Compares the flag with its value before the step, so a message goes out only on a change and
    // not on every tick.
    if (!IsServer() || before == mbConstructing)
        return;
    if (mbConstructing)
        PostThingMessage(this, ThingMsgBuildingOn, 0, 0);
    else
        PostThingMessage(this, ThingMsgBuildingOff, IsFinished() ? 1 : 0, 0);
}

// Pays one slice of the cost, turns the paid share into progress, hit points and size, and
// finishes the building at the end. It runs on the deciding machine from Tick and on the others
// from ClientTick; only the deciding machine charges the owner or sets the constructing flag from
// the progress.
void Building::ConstructionStep(float seconds)
{
    const bool server = IsServer();
    const bool before = mbConstructing;
    // Assumes that work goes on; a refused payment takes it back below. A building that was
    // already stalled thus goes from false to false, and NoteConstructing stays silent.
    if (server)
        mbConstructing = mBuildProgress < kFinished;

    float need[3], step[3];
    float totalNeed = 0.0f;
    const bool instant = mBuildTime <= 0.0f;
    for (int c = 0; c < 3; ++c)
    {
        need[c] = mRequiredAnima[c] * mCostFactor;
        totalNeed += need[c];
        // Rounding may leave a hair below zero, which no owner can be charged.
        const float left = std::max(need[c] - mAnimaPaid[c], 0.0f);
        // A cost of 100 over 10 seconds gives a step of 5 for a tick of half a second, never more
        // than is left. With no build time the whole rest falls due at once, which also avoids
        // dividing by zero.
        step[c] = instant ? left : std::clamp(need[c] / mBuildTime * seconds, 0.0f, left);
    }
    // What the owner holds finishes the building when it brings the payments to the finished mark.
    const auto finishes = [&](const float (&rest)[3])
    {
        // Sums the payments as they would stand after the charge; a cost of zero must not reach
        // the division.
        const float after[3] = {mAnimaPaid[0] + rest[0], mAnimaPaid[1] + rest[1], mAnimaPaid[2] + rest[2]};
        return totalNeed > 0.0f && Sum(after) / totalNeed >= kFinished;
    };
    bool paid = true;
    // Free building skips only the charge; the payments below still add up, so it takes just as
    // long.
    if (server && !mbFreeBuild && !ChargeOwner(GameThing::s.mPlayerId, step, finishes))
        paid = false;
    if (!paid)
    {
        // Progress, size and payments stay where they are, and the next tick tries again.
        mbConstructing = false;
        StopDebris();
    }
    else
    {
        for (int c = 0; c < 3; ++c)
            mAnimaPaid[c] += step[c];
        // A building that costs nothing has no share to work out and counts as complete at once.
        float progress = 1.0f;
        if (totalNeed <= 0.0f)
            StopDebris();
        else
            progress = Sum(mAnimaPaid) / totalNeed;
        // Hit points grow with the progress made in this step, on top of what the building has
        // now, so damage taken during the work is not undone by it. With 250 hit points and 0.01
        // more progress the gain is 2.5.
        const float gained =
            static_cast<float>(s.mTotalHitPoints) * (progress - mBuildProgress) + mHitPointFraction;
        // The integer hit points take the whole part, 2 of the 2.5, and 0.5 waits for the next
        // step; without the carry, short ticks would lose their share.
        const int32_t whole = static_cast<int32_t>(gained);
        mHitPointFraction = gained - static_cast<float>(whole);
        bool unpaid = false;
        for (int c = 0; c < 3; ++c)
            unpaid = unpaid || need[c] - mAnimaPaid[c] > 0.0001f;
        // Work goes on only while both tests hold: reaching the finished mark ends it, and so does
        // having every colour paid to within 0.0001.
        if (progress < kFinished && unpaid)
        {
            mBuildProgress = progress;
            // Held between 1 and the total, so a step of work never leaves the building at zero.
            s.mCurHitPoints = std::max(std::min(s.mCurHitPoints + whole, s.mTotalHitPoints), 1);
            StartDebris();
        }
        else
            FinishConstruction();
    }
    // Comes after the progress has been settled, since the size is worked out from it.
    ScaleToProgress();
    NoteConstructing(before);
}

void Building::FinishConstruction()
{
    // CreatureBuildStep counts its payments in the same array and must start from zero.
    std::fill(std::begin(mAnimaPaid), std::end(mAnimaPaid), 0.0f);
    s.mCurHitPoints = s.mTotalHitPoints;
    // The other machines build along until they are told to stop; the finished building's hit points
    // follow.
    SendHitPoints();
    // The event is queued only on the first finish, so this test has to come before the progress
    // is set to the finished mark.
    if (mBuildProgress < kFinished)
        QueueThingEvent(this, 7, GameThing::s.mId, GameThing::s.mPlayerId);
    mBuildProgress = kDone;
    // Off the deciding machine the flag is left as it is; ThingMsgBuildingOn and
    // ThingMsgBuildingOff set it there.
    mbConstructing = IsServer() ? false : mbConstructing;
    thingsound::PlayAt(mCompleteSound, GameThing::s.mPosition);
    if (thingui::IsSelected(GameThing::s.mId))
        thingui::RefreshSelection(GameThing::s.mId);
    StopDebris();
    if (mDustId != 0)
        RemoveObject(static_cast<uint32_t>(GetLocalPlayerIndex()), static_cast<uint32_t>(mDustId));
    // An id of zero means no dust, which keeps ThingMsgRemoved from removing it a second time.
    mDustId = 0;
}

void Building::ScaleToProgress()
{
    // Grows in a straight line from mStartSize to full size at the threshold: start 0.2, threshold
    // 0.5 and progress 0.25 give 0.5 × 0.8 + 0.2 = 0.6. From the threshold on the size is full.
    // Both readers keep the threshold away from zero for this division.
    const float size = mBuildProgress < mGrowThreshold
                           ? mBuildProgress / mGrowThreshold * (1.0f - mStartSize) + mStartSize
                           : 1.0f;
    SetScale(Vector3(mFullScale.x * size, mFullScale.y * size, mFullScale.z * size));
}

// Pays for the creature or rune in steps and, once all is paid, spawns it and lets it out. Tick
// calls it on a finished building only, as the payments share mAnimaPaid with construction.
void Building::CreatureBuildStep(float seconds)
{
    const VObject* prototype = mBuildPrototype;
    if (!prototype)
        return;
    float need[3], step[3];
    float required = 0.0f;
    for (int c = 0; c < 3; ++c)
    {
        need[c] = prototype->GetRequiredAnima(c) * mCreatureCostFactor;
        required += prototype->GetRequiredAnima(c);
    }
    // The prototype's GetFactor serves as the build time in seconds.
    const float buildTime = prototype->GetFactor();
    // The rate comes from the summed cost and applies to each colour separately. Costs of 60 and
    // 30 over 30 seconds at a factor of 1 give 3 a second for each, so the second colour is paid
    // after 10 seconds and the first after 20.
    const float rate = buildTime > 0.0f ? mCreatureCostFactor * required / buildTime : 0.0f;
    // A step of almost no time cannot complete a build.
    bool done = seconds > 0.0001f;
    for (int c = 0; c < 3; ++c)
    {
        // The rest is measured before this step's payment, so the creature appears on the step
        // after the last charge.
        step[c] = std::max(std::min(need[c] - mAnimaPaid[c], rate * seconds), 0.0f);
        // Done when nothing is left to pay (not when a step is merely small).
        done = done && need[c] - mAnimaPaid[c] < 0.01f;
    }
    // Without a build time the rate is zero and nothing would ever be paid, so the first step of
    // real length completes the build.
    if (buildTime <= 0.0f)
        done = seconds > 0.0001f;
    if (!done)
    {
        // The owner is told only when progress passes into another fifth: from 0.39 to 0.41 the
        // truncated value goes from 1 to 2 and an update is sent, from 0.41 to 0.45 it is not.
        const int32_t fifthBefore = TruncateFloatToInt(5.0f * GetCreatureBuildProgress());
        // What the owner holds ends the build when it leaves less than the build forgives of each colour.
        const auto ends = [&](const float (&rest)[3])
        {
            // The same 0.01 as in the test for done above, so a last charge accepted here is found
            // complete on the next step.
            for (int c = 0; c < 3; ++c)
                if (!(need[c] - (mAnimaPaid[c] + rest[c]) < 0.01f))
                    return false;
            return true;
        };
        // When the owner cannot pay, nothing changes and the build waits for a later step.
        if (!IsServer() || !ChargeOwner(GameThing::s.mPlayerId, step, ends))
            return;
        for (int c = 0; c < 3; ++c)
            mAnimaPaid[c] += step[c];
        if (TruncateFloatToInt(5.0f * GetCreatureBuildProgress()) != fifthBefore)
            SendBuildUpdate();
        return;
    }
    RemoveLinkedThing();
    thingsound::StopLoop(mBuildLoopSound, GameThing::s.mId);
    thingsound::PlayAt(mBuiltSound, GameThing::s.mPosition);
    // If nothing is spawned, the release is skipped but the build still ends and its payments are
    // cleared.
    GameThing* made =
        SpawnObject(GameThing::s.mPlayerId, const_cast<VObject*>(prototype), &GameThing::s.mPosition, 0);
    if (made && made->IsKind(kCreatureKind))
        ReleaseCreature(made);
    else if (made && made->IsKind(kRuneKind))
        DeliverRune(made);
    thingui::NoteChanged(GameThing::s.mId);
    std::fill(std::begin(mAnimaPaid), std::end(mAnimaPaid), 0.0f);
    QueueThingEvent(this, 7, GameThing::s.mId, GameThing::s.mPlayerId);
    // The prototype is cleared only after the brain has heard, so while it handles
    // BuildCompleteEvt mBuildPrototype still names what was built.
    if (mBrain)
        mBrain->HandleEvent(EventMsg{BuildCompleteEvt, 0, {}});
    mBuildPrototype = nullptr;
    mBuildPrototypeIndex = -1;
    // Sent after the reset, so the owner's machine receives index -1 and empty payments, which
    // mean idle.
    SendBuildUpdate();
}

void Building::ReleaseCreature(GameThing* creature)
{
    const bool hive = IsKind(kHiveKind);
    // The way out is the building's own y axis for a hive and its x axis for others, turned by its
    // orientation.
    const Vector3 axis = s.mOrientation.Rotate(hive ? Vector3(0.0f, 1.0f, 0.0f) : Vector3(1.0f, 0.0f, 0.0f));
    Vector3 flat(axis.x, axis.y, 0.0f);
    // Only the ground direction counts; an axis pointing straight up or down has none, and the
    // world's x axis stands in for it.
    flat = flat.LengthSquared() > 0.0f ? flat.Normalized() : Vector3(1.0f, 0.0f, 0.0f);
    // Both collision radii are included, so the exit point lies clear of the building's own radius
    // however small the random part is.
    const float distance =
        Random::UnitFloat() * 100.0f + GetCollisionRadius() + creature->GetCollisionRadius();
    const Vector3& at = GameThing::s.mPosition;
    const Vector3 exit(at.x + flat.x * distance, at.y + flat.y * distance, at.z);
    const float turn = Random::UnitFloat() * kPi * 0.25f;
    const float further = Random::Range(50.0f, 100.0f);
    const float c = std::cos(turn), sn = std::sin(turn);
    // The exit direction turned by a random angle of up to an eighth of a circle, then followed
    // for another 50 to 100 units. The height stays that of the building.
    const Vector3 second(exit.x + (flat.x * c - flat.y * sn) * further,
                         exit.y + (flat.x * sn + flat.y * c) * further, exit.z);
    // Creatures of a player walk out under orders; those of player 0, and things that are not a
    // VObject, are put straight at the second point.
    if (creature->GetPlayerId() != 0 && creature->IsKind(ThingKind::VObject))
    {
        auto* seen = static_cast<VObject*>(creature);
        BroadcastObjectState(creature);
        // Out to the exit point, then a little further on, so that new units do not crowd the door.
        const uint32_t id = static_cast<uint32_t>(creature->GetId());
        Order move;
        move.code = OrderMove;
        move.position = exit;
        SetOrder(creature->GetPlayerId(), &id, 1, &move);
        move.position = second;
        AppendOrder(creature->GetPlayerId(), &id, 1, &move);
        seen->SetHeading(std::atan2(flat.y, flat.x));
        seen->OrientToNormal(Vector3(0.0f, 0.0f, 1.0f));
        // Only a Mover has the top speed needed here, hence the kind test before the cast.
        if (creature->IsKind(ThingKind::Mover))
            creature->SetVelocity(flat * static_cast<Mover*>(creature)->GetMaxSpeed());
        seen->SetEffectTime2(5.0f);
    }
    else
    {
        // Moved before the broadcast, so that the state sent carries the new position.
        creature->SetPosition(second);
        BroadcastObjectState(creature);
    }
    if (thingui::IsSelected(GameThing::s.mId))
        thingui::MarkPanelDirty();
}

void Building::DeliverRune(GameThing* rune)
{
    // A plain building drops the rune where it stands; the hive keeps it (HiveBld).
    BroadcastObjectState(rune);
}

void Building::RemoveLinkedThing()
{
    // Only the deciding machine removes the sparks. Tick calls this on every idle tick, so it must
    // do nothing when the id is zero.
    if (!IsServer())
        return;
    if (mZotsId != 0)
        RemoveObject(static_cast<uint32_t>(GetLocalPlayerIndex()), static_cast<uint32_t>(mZotsId));
    mZotsId = 0;
}

// Starts production and leaves the paying to CreatureBuildStep. It does not clear mAnimaPaid; it
// relies on the end of construction, CancelBuild or the last completed build having done so.
void Building::BuildCreature(int32_t prototypeIndex)
{
    mBuildPrototypeIndex = prototypeIndex;
    World* world = CurrentWorld();
    GameThing* prototype = world ? world->GetPrototype(prototypeIndex) : nullptr;
    mBuildPrototype =
        prototype && prototype->IsKind(ThingKind::VObject) ? static_cast<VObject*>(prototype) : nullptr;
    // An index without a usable template leaves the building idle, with pointer and index both
    // reset, so the two always agree.
    if (!mBuildPrototype)
    {
        mBuildPrototypeIndex = -1;
        return;
    }
    SpawnZots();
    // A rune costs its plain price, while a creature's price is scaled by the owner's level bonus.
    // The factor is fixed here for the whole build, so a later change of level does not shift the
    // progress.
    mCreatureCostFactor =
        (prototype->s.GetFlagsWord() & kRuneKind) ? 1.0f : GetPlayerLevelBonus(GameThing::s.mPlayerId);
    thingsound::StartLoop(mBuildLoopSound, GameThing::s.mId);
    SendBuildUpdate();
}

void Building::CancelBuild()
{
    mBuildPrototype = nullptr;
    // What was paid is dropped; nothing is handed back to the owner here.
    std::fill(std::begin(mAnimaPaid), std::end(mAnimaPaid), 0.0f);
    mBuildPrototypeIndex = -1;
    RemoveLinkedThing();
    thingsound::StopLoop(mBuildLoopSound, GameThing::s.mId);
    SendBuildUpdate();
}

float Building::GetCreatureBuildProgress() const
{
    if (!mBuildPrototype)
        return 0.0f;
    float required = 0.0f;
    for (int c = 0; c < 3; ++c)
        required += mBuildPrototype->GetRequiredAnima(c);
    // The paid sum over the scaled cost: costs of 60 and 30 at a factor of 2 make 180, and 45 paid
    // gives 0.25. A build that costs nothing counts as fully paid, which avoids dividing by zero.
    const float total = mCreatureCostFactor * required;
    return total > 0.0f ? Sum(mAnimaPaid) / total : 1.0f;
}

void Building::SendBuildUpdate() const
{
    // An owner playing on this machine reads the building directly and needs no message.
    if (!IsNetworkGame() || GameThing::s.mPlayerId == GetLocalPlayerIndex())
        return;
    Buffer message(32);
    // The fields take 1 + 4 + 2 + 12 + 4 = 23 bytes, which is kBuildUpdateBytes; a change to them
    // must change that constant too.
    message.WriteU8(105);
    const uint32_t id = static_cast<uint32_t>(GameThing::s.mId);
    message.Write(4, &id);
    // An idle index of -1 travels as 65535 in these two bytes.
    const uint16_t index = static_cast<uint16_t>(mBuildPrototypeIndex);
    message.Write(2, &index);
    message.Write(12, mAnimaPaid);
    message.Write(4, &mCreatureCostFactor);
    SendToPlayer(GameThing::s.mPlayerId, &message);
}

void Building::UpdateDecay(float seconds)
{
    mDecayTimer -= seconds;
    if (mDecayTimer >= 0.0f || !IsServer())
        return;
    // Reset before the immunity test below, so an immune building keeps counting instead of
    // stopping.
    mDecayTimer = kDecayPeriod;
    // The stored byte becomes a share of at most 0.9: 51 gives 0.2.
    const float factor = std::min(static_cast<float>(s.mDamageFactors[kDecayDamageType]) / 255.0f, 0.9f);
    // Immune to decay: nothing to send (and no division by zero).
    if (factor <= 0.0f)
        return;
    // A fifth of the total hit points divided by the share, with 0.5 added for rounding: 1000 hit
    // points at 0.2 give 1000. The cap of 8388607 is the largest amount that still fits a signed
    // 32-bit word after the shift by 8 below.
    const float amount = std::min(0.5f + 0.2f * static_cast<float>(s.mTotalHitPoints) / factor, 8388607.0f);
    // The amount fills the upper 24 bits and the damage type the low 8: 1000 with type 9 becomes
    // 256009.
    PostThingMessage(this, ThingMsgDamage, (static_cast<int32_t>(amount) << 8) | kDecayDamageType, 0);
}

void Building::Tick(float seconds)
{
    // Decay replaces all other work: a decaying building neither thinks, builds nor pays.
    if (mDecayTimer > 0.00001f)
    {
        UpdateDecay(seconds);
        return;
    }
    if (IsFinished())
    {
        // The brain runs before the creature build, so a build it starts advances in the same
        // tick.
        if (mBrain)
            mBrain->Update(seconds);
        if (mBuildPrototype)
            CreatureBuildStep(seconds);
    }
    else
        ConstructionStep(seconds);
    ChooseMotion();
    // Checked on every tick, so the sparks follow the prototype whichever way it was set or
    // cleared, by a loaded state for example.
    if (mBuildPrototype)
        SpawnZots();
    else
        RemoveLinkedThing();
}

void Building::ClientTick(float seconds)
{
    if (mDecayTimer > 0.00001f)
        UpdateDecay(seconds);
    else if (!IsFinished() && mbConstructing)
        ConstructionStep(seconds);
    ChooseMotion();
}

// Cases that break go on to the Scenery handler at the end; those that return either called it
// themselves, because of the order they need, or keep the message from it.
int32_t Building::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    switch (id)
    {
    case ThingMsgWriteState:
    case ThingMsgSave:
        // The building's part is written before the Scenery part, and the reading case below takes
        // them in the same order.
        if (payload)
            WriteBuildingState(*static_cast<Buffer*>(payload));
        break;
    case ThingMsgReadState:
    case ThingMsgLoad:
        // Stops here on bad data, since Scenery would otherwise read on from the wrong place in
        // the buffer.
        if (payload && !ReadBuildingState(*static_cast<Buffer*>(payload)))
            return 0;
        break;
    case ThingMsgArrived:
    case ThingMsgBeginPlay:
    {
        // A brain that came with a stored state is kept; only a building without one gets a new
        // one.
        if (!mBrain)
            MakeBrain();
        AcquireCues();
        const int32_t result = Scenery::HandleMessage(id, payload, extra);
        // An advance of zero seconds puts the motion of an unfinished building at the point its
        // progress gives.
        if (PlayMotion(10, false, false))
            AdvanceMotionClock(0.0f);
        thingsound::PlayAt(mPlacedSound, GameThing::s.mPosition);
        return result;
    }
    case ThingMsgSpawned:
    {
        MakeBrain();
        AcquireCues();
        // Taken before SetScale shrinks the building; every later size is worked out from it.
        mFullScale = s.mScale;
        mBuildProgress = 0.0f;
        s.mCurHitPoints = 1;
        SetScale(Vector3(mFullScale.x * mStartSize, mFullScale.y * mStartSize, mFullScale.z * mStartSize));
        thingsound::PlayAt(mPlacedSound, GameThing::s.mPosition);
        const int32_t result = Scenery::HandleMessage(id, payload, extra);
        PlayMotion(10, false, false);
        // Holds the motion at its start until the payments move it on in AdvanceMotionClock.
        mMotionClock = mMotionStartClock;
        // Settled once, when the site is placed, and used for every payment of the construction; a
        // hive pays its plain cost.
        mCostFactor = IsKind(kHiveKind) ? 1.0f : GetPlayerLevelBonus(GameThing::s.mPlayerId);
        return result;
    }
    case ThingMsgDie:
        thingsound::PlayAt(mDeathSound, GameThing::s.mPosition);
        if (mBrain)
            mBrain->HandleEvent(EventMsg{DeathEvt, 0, {}});
        break;
    case ThingMsgSetId:
        // The brain must exist before it can be told its owner's id.
        if (!mBrain)
            MakeBrain();
        if (mBrain && payload)
            mBrain->SetOwnerId(*static_cast<const int32_t*>(payload));
        break;
    case ThingMsgTick:
        if (payload)
            Tick(*static_cast<const float*>(payload));
        break;
    case ThingMsgClientTick:
        if (payload)
            ClientTick(*static_cast<const float*>(payload));
        break;
    case ThingMsgDamage:
        // Hits on a hive are heard only by its owner, hits on other buildings by everyone.
        if (!IsKind(kHiveKind) || GameThing::s.mPlayerId == GetLocalPlayerIndex())
            thingsound::PlayAt(mHitSound, GameThing::s.mPosition);
        break;
    case ThingMsgReadRecord:
    {
        // In a class record the Scenery part comes first, unlike in the stored state. The full
        // scale is taken only after it has been read.
        if (!Scenery::HandleMessage(id, payload, extra))
            return 0;
        const bool read = payload && ReadBuildingRecord(*static_cast<std::istream*>(payload));
        mFullScale = s.mScale;
        return read ? 1 : 0;
    }
    case ThingMsgBuildingOn: mbConstructing = true; break;
    case ThingMsgBuildingOff:
        mbConstructing = false;
        // A machine that builds along may be told the building is done before it got there itself: it
        // finishes it as the host did, its dust with it. Out of anima, the dust stops as on the host.
        if (IsServer())
            break;
        if (ThingPayloadValue(payload) != 0 && !IsFinished())
        {
            FinishConstruction();
            ScaleToProgress();
        }
        else
            StopDebris();
        break;
    case ThingMsgRemoveSelf:
        // A payload other than zero starts the decay and zero calls it off; -1 is the resting
        // value that the ticks skip.
        if (IsServer())
            mDecayTimer = ThingPayloadValue(payload) != 0 ? kDecayPeriod : -1.0f;
        return 0;
    case ThingMsgRemoved:
        // The death effect comes from the Scenery handler below (once).
        if (IsServer())
            RefreshPlayerObjects(GameThing::s.mPlayerId);
        if (mDustId != 0)
            RemoveObject(static_cast<uint32_t>(GetLocalPlayerIndex()), static_cast<uint32_t>(mDustId));
        mDustId = 0;
        RemoveLinkedThing();
        break;
    case ThingMsgSelected:
        if (GameThing::s.mPlayerId == GetLocalPlayerIndex() && mSelectSound != 0)
            thingsound::PlayAt(mSelectSound, GameThing::s.mPosition);
        // Selection ends here and is not passed on to Scenery.
        return 0;
    default: break;
    }
    return Scenery::HandleMessage(id, payload, extra);
}

// Reads the class record field by field straight into the members, so after a failure the building
// may be partly overwritten and must not be used. The order of the reads is the layout of the
// record.
bool Building::ReadBuildingRecord(std::istream& in)
{
    const auto fail = [this](const char* what)
    {
        LogLine("Bad building record of ", mName.CStr(), ": ", what);
        return false;
    };
    float unused[3];
    String key;
    int32_t unusedWord = 0;
    for (float& value : mRequiredAnima)
        if (!binio::ReadF32(in, value))
            return false;
    for (float& value : mAnimaCapacity)
        if (!binio::ReadF32(in, value))
            return false;
    // These values are not kept, but they have to be read so that the stream stands at the next
    // field.
    for (float& value : unused)
        if (!binio::ReadF32(in, value))
            return false;
    if (!ReadFixedString32(in, key) || !binio::ReadI32(in, unusedWord) ||
        !binio::ReadF32(in, mBuildMotionStart) || !binio::ReadF32(in, mGrowThreshold) ||
        !binio::ReadF32(in, mStartSize) || !binio::ReadF32(in, mBuildTime))
        return false;
    // Leaves at least 0.01 for the division by 1 - mBuildMotionStart in AdvanceMotionClock.
    mBuildMotionStart = std::min(mBuildMotionStart, 0.99f);
    // ScaleToProgress divides by this value.
    if (std::fabs(mGrowThreshold) < 0.01f || !std::isfinite(mGrowThreshold))
        return fail("grow threshold too near zero");
    // The order of this list is the order of the cues in the record.
    for (SoundCueId* cue : {&mHitSound, &mPlacedSound, &mCompleteSound, &mDeathSound, &mSelectSound,
                            &mBuildLoopSound, &mBuiltSound})
        if (!thingsound::ReadCue(in, *cue))
            return false;
    if (!binio::ReadI32(in, mLevel) || !binio::ReadI32(in, mZotsKind) || !binio::ReadF32(in, mRange) ||
        !binio::ReadF32(in, mNightFactor))
        return false;
    RangeCheck check("Bad class record of", mName);
    if (!CheckBuildingNumbers(check, mRequiredAnima, mAnimaCapacity, mBuildTime, mLevel, mRange, mNightFactor)
             .Check("build motion start", mBuildMotionStart, -thinglimit::kFactor, 0.99f)
             .Check("grow threshold", mGrowThreshold, -thinglimit::kFactor, thinglimit::kFactor)
             .Check("start size", mStartSize, -thinglimit::kFactor, thinglimit::kFactor)
             .Passed())
        return false;
    mDisplayName = key.IsEmpty() ? String("") : String(GetLocalizedString(key.CStr()));
    return true;
}

void Building::WriteBuildingState(Buffer& out) const
{
    using namespace thingio;
    // The numbers up to mbFreeBuild take 92 bytes, which is kStateBytes. ReadBuildingState must be
    // changed together with any change of order or type here.
    for (float value : mAnimaCapacity)
        WriteF32(out, value);
    for (float value : mAnimaStored)
        WriteF32(out, value);
    for (float value : mRequiredAnima)
        WriteF32(out, value);
    WriteF32(out, mBuildProgress);
    WriteVector3(out, mFullScale);
    WriteF32(out, mStartSize);
    WriteF32(out, mBuildMotionStart);
    WriteF32(out, mGrowThreshold);
    WriteF32(out, mBuildTime);
    WriteI32(out, mLevel);
    WriteF32(out, mCostFactor);
    WriteF32(out, mCreatureCostFactor);
    WriteF32(out, mRange);
    WriteF32(out, mNightFactor);
    WriteI32(out, mbFreeBuild ? 1 : 0);
    WriteText(out, mDisplayName);
    if (mBuildPrototype)
    {
        out.WriteU8(1);
        // The prototype goes by name, and the reader looks it up again in its own world, since a
        // pointer means nothing there.
        WriteText(out, mBuildPrototype->mName);
    }
    else
        out.WriteU8(0);
    WriteI32(out, mBuildPrototypeIndex);
    out.WriteU8(mBrain ? 1 : 0);
    // Its length is the brain's own affair, so it comes last, behind a byte that says whether it
    // is there.
    if (mBrain)
        mBrain->Save(out);
}

// Reads everything into locals, checks it and only then assigns it, so a state that is cut short
// or out of range leaves the building as it was.
bool Building::ReadBuildingState(Buffer& in)
{
    using namespace thingio;
    float capacity[3], stored[3], required[3];
    float progress = 0.0f, startSize = 0.0f, motionStart = 0.0f, grow = 0.0f, buildTime = 0.0f, cost = 0.0f,
          creatureCost = 0.0f, range = 0.0f, night = 0.0f;
    Vector3 fullScale;
    int32_t level = 0, freeBuild = 0, index = -1;
    for (float* block : {capacity, stored, required})
        for (int c = 0; c < 3; ++c)
            if (!ReadF32(in, block[c]))
                return false;
    if (!ReadF32(in, progress) || !ReadVector3(in, fullScale) || !ReadF32(in, startSize) ||
        !ReadF32(in, motionStart) || !ReadF32(in, grow) || !ReadF32(in, buildTime) || !ReadI32(in, level) ||
        !ReadF32(in, cost) || !ReadF32(in, creatureCost) || !ReadF32(in, range) || !ReadF32(in, night) ||
        !ReadI32(in, freeBuild))
        return false;
    using namespace thinglimit;
    const float scale[3] = {fullScale.x, fullScale.y, fullScale.z};
    RangeCheck check("Bad stored state of", mName);
    // Build progress may go up to 2 because a finished building carries 1.1, not 1.
    if (!CheckBuildingNumbers(check, required, capacity, buildTime, level, range, night)
             .Each("stored anima", stored, 0.0f, kAnima)
             .Check("build progress", progress, 0.0f, 2.0f)
             .Each("full scale", scale, -kFactor, kFactor)
             .Check("start size", startSize, -kFactor, kFactor)
             .Check("build motion start", motionStart, -kFactor, 0.99f)
             .Check("grow threshold", grow, -kFactor, kFactor)
             .Check("cost factor", cost, 0.0f, kFactor)
             .Check("creature cost factor", creatureCost, 0.0f, kFactor)
             .Passed())
        return false;
    String displayName, prototypeName;
    uint8_t hasPrototype = 0, hasBrain = 0;
    if (!ReadText(in, displayName) || !in.Read(1, &hasPrototype) ||
        (hasPrototype && !ReadText(in, prototypeName)) || !ReadI32(in, index) || !in.Read(1, &hasBrain))
        return false;
    std::unique_ptr<Brain> brain;
    if (hasBrain)
    {
        // Loaded into a brain of its own, so that a failure leaves the present one in place.
        brain = CreateBrain(this);
        if (!brain || !brain->Load(in))
        {
            LogLine("Stored state of ", mName.CStr(), " carries a brain that cannot be read");
            return false;
        }
    }
    // A state without a brain clears the one the building had; ThingMsgArrived or ThingMsgSetId
    // then makes a new one.
    mBrain = std::move(brain);
    std::copy(capacity, capacity + 3, mAnimaCapacity);
    std::copy(stored, stored + 3, mAnimaStored);
    std::copy(required, required + 3, mRequiredAnima);
    mBuildProgress = progress;
    mFullScale = fullScale;
    mStartSize = startSize;
    mBuildMotionStart = motionStart;
    // A threshold too near zero becomes 1 here, where the class record is refused for it; growth
    // then lasts until the end of the work.
    mGrowThreshold = std::fabs(grow) < 0.01f ? 1.0f : grow;
    mBuildTime = buildTime;
    mLevel = level;
    mCostFactor = cost;
    mCreatureCostFactor = creatureCost;
    mRange = range;
    mNightFactor = night;
    mbFreeBuild = freeBuild != 0;
    mDisplayName = displayName;
    mBuildPrototype = nullptr;
    mBuildPrototypeIndex = -1;
    World* world = CurrentWorld();
    GameThing* prototype = hasPrototype && world ? world->FindPrototype(prototypeName.CStr()) : nullptr;
    // When the name is unknown in this world, the build is dropped and the building stays idle
    // with index -1.
    if (prototype && prototype->IsKind(ThingKind::VObject))
    {
        mBuildPrototype = static_cast<VObject*>(prototype);
        mBuildPrototypeIndex = index;
    }
    // The payments are not stored: an unfinished building has paid its progress' share.
    if (mBuildProgress < kFinished)
        for (int c = 0; c < 3; ++c)
            mAnimaPaid[c] = mRequiredAnima[c] * mCostFactor * std::max(mBuildProgress, 0.0f);
    return true;
}

void Building::MakeBrain()
{
    // Replaces any brain already there, which is why the arrival and id messages test for one
    // first.
    mBrain = CreateBrain(this);
}

GameThing* NewBuilding()
{
    // Null when memory runs out, so the caller has to test the result.
    return new (std::nothrow) Building();
}
