/*
 * Runs a creature's fighting, growth, status effects and stored state, mostly in answer to
 * messages arriving at HandleMessage. An attack begins when CanFireAt or CanMeleeWith posts
 * ThingMsgAttack; PlayAttack then starts a motion, and the motion's trigger message calls Strike,
 * which fires a shot or posts damage to the target. Tick steps the cool-downs, the brain, the
 * effects and the motion choice, while the client tick runs the effects and motion alone. Damage
 * is decided on the server. State is written and read as matching sequences, so both sides must
 * change together, and the derived kinds put their own data around the creature's.
 */
#include "things/Creature.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#include "common/math/MathCore.h"
#include "core/BinaryStream.h"
#include "core/Buffer.h"
#include "core/Debugger.h"
#include "core/Random.h"
#include "core/Settings.h"
#include "models/AnimatedModel.h"
#include "models/Model.h"
#include "server/ServerFacade.h"
#include "terrain/PathFinding.h"
#include "terrain/Polyline2.h"
#include "things/Projectile.h"
#include "things/Rune.h"
#include "world/InterfaceNotes.h"
#include "world/Mover.h"
#include "world/Spectre.h"
#include "world/ThingCursor.h"
#include "world/ThingDump.h"
#include "world/ThingLimits.h"
#include "world/ThingMessage.h"
#include "world/ThingSounds.h"
#include "world/World.h"
#include "world/WorldContext.h"

namespace
{
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kPi = std::numbers::pi_v<float>;
// Entry i is the experience that level i asks for, so the values must rise. With 450 points, entry
// 3 (400) is reached and entry 4 (800) is not, which makes level 3.
constexpr int32_t kExperience[Creature::kMaxLevel + 1] = {0,    100,  200,  400,   800,
                                                          1600, 3200, 6400, 12800, 25600};
// Chance of death by strain, indexed from strain 5 upward. AddStrain caps the index at 5, so
// strain 10 and beyond keep the last chance, 0.8.
constexpr float kStrainChances[6] = {0.05f, 0.1f, 0.2f, 0.4f, 0.6f, 0.8f};
// Heading difference thresholds and the melee damage factor of each.
constexpr float kFacing[4][2] = {
    {kPi / 8.0f, 0.8f}, {5.0f * kPi / 8.0f, 1.3f}, {9.0f * kPi / 8.0f, 2.0f}, {13.0f * kPi / 8.0f, 1.3f}};
const char* const kQuakeCue = "quake$250$3000";
const char* const kTerrifyCue = "scary$50$500";
// Squared distance within which a terrifying creature frightens its enemies.
constexpr float kTerrifyReachSquared = 500.0f * 500.0f;

// A creature's own blows and blasts never heal.
int32_t DamageWord(float amount, int32_t type)
{
    // The amount sits above the low eight bits and the type inside them: amount 50 with type 9
    // gives 50 * 256 + 9 = 12809. A negative amount is raised to 0 first, because receivers take
    // an amount of 0 or less as healing.
    const int32_t clamped = std::clamp(TruncateFloatToInt(amount), 0, thinglimit::kDamageWordAmount);
    return (clamped << 8) | type;
}

// Repeats until the list no longer holds the id, since StartQuake adds the creature on each call
// and one removal might leave a copy behind.
void RemoveAllAvoided(int32_t id)
{
    while (std::find(GetAvoidedThings().begin(), GetAvoidedThings().end(), id) != GetAvoidedThings().end())
        RemoveAvoidedThing(id);
}

// What a stored state gives a creature, read whole and checked before any of it is taken; the numbers
// keep the creature's own names, so that one check serves both.
struct StoredCreature
{
    int32_t mStrain = 0;
    float mFightBias = 0.0f;
    float mWoundBias = 0.0f;
    uint8_t traitor = 0;
    float mDamageOverTimeTimer = 0.0f;
    uint32_t mRuneId = 0;
    uint8_t terrified = 0;
    float mBlastTimer = 0.0f;
    float mTerrifyTimer = 0.0f;
    uint8_t gib = 0;
    int32_t mStuckRetries = 0;

    float mRequiredAnima[3] = {};
    int32_t mExperiencePts = 0;
    int32_t mLevel = 0;
    int32_t mMeleeMinDamage[2] = {};
    int32_t mMeleeMaxDamage[2] = {};
    float mRangedCooldown = 0.0f;
    float mMeleeCooldown = 0.0f;
    int32_t canWork = 0;
    float mHealRate = 0.0f;
    float mEngageRange = 0.0f;
    float mBuildTime = 0.0f;
    uint32_t mTargetId = 0;
    int32_t ranged = 0;
    uint32_t mRecordValue = 0;
    float mRunFactor = 0.0f;
    int32_t mRecordLevel = 0;
    float mMotionTimer = 0.0f;
    float mAttackSpeed = 0.0f;
    int32_t noGrowth = 0;
    float mRangedDamageFactor = 0.0f;
    String mProjectileName;
    String cueNames[10];
    float mMeleeRate[2] = {};
    float mProjPerSecond = 0.0f;
};

// The numbers a class record gives, or a stored state with what play grew them to: within what strikes,
// levels, costs and builds can compute with, each least melee damage at most its greatest.
template <typename Stats>
RangeCheck& CheckStats(RangeCheck& check, const Stats& stats, bool stored)
{
    using namespace thinglimit;
    // A stored state may hold numbers that levels and rate changes have raised beyond what a class
    // record is allowed, so it is checked against the stored limits.
    const int32_t damage = stored ? kStoredDamage : kDamage;
    const float rate = stored ? kStoredRate : kRate;
    const float factor = stored ? kStoredFactor : kFactor;
    // The greatest melee damages are checked before they serve as the upper bound of the least
    // ones. With a pair such as 12 and 8, both numbers pass their own range and the later check
    // refuses the pair, so Strike can pass them to RandomInt in order.
    check.Each("required anima", stats.mRequiredAnima, 0.0f, kAnima)
        .Check("experience", stats.mExperiencePts, 0, INT32_MAX)
        .Each("least melee damage", stats.mMeleeMinDamage, -damage, damage)
        .Each("greatest melee damage", stats.mMeleeMaxDamage, -damage, damage)
        .Check("least melee damage above the greatest", stats.mMeleeMinDamage[0], -damage,
               stats.mMeleeMaxDamage[0])
        .Check("least melee damage above the greatest", stats.mMeleeMinDamage[1], -damage,
               stats.mMeleeMaxDamage[1])
        .Check("ranged damage factor", stats.mRangedDamageFactor, -factor, factor)
        .Check("heal rate", stats.mHealRate, 0.0f, static_cast<float>(kHitPoints))
        .Check("engage range", stats.mEngageRange, 0.0f, kDistance)
        .Check("build time", stats.mBuildTime, 0.0f, kSeconds)
        .Each("melee rate", stats.mMeleeRate, 0.0f, rate)
        .Check("fight bias", stats.mFightBias, -kFactor, kFactor)
        .Check("wound bias", stats.mWoundBias, -kFactor, kFactor)
        .Check("run factor", stats.mRunFactor, 0.0f, kFactor)
        .Check("level", stats.mRecordLevel, 0, kLevel);
    return check;
}

}  // namespace

// The kind bit is tested first, so the costlier dynamic_cast runs just for things that claim to be
// creatures. A null thing or one of another kind gives null.
Creature* AsCreature(GameThing* thing)
{
    return thing && thing->IsKind(Creature::kKindBit) ? dynamic_cast<Creature*>(thing) : nullptr;
}

Creature::Creature()
{
    mKind |= kKindBit;
}

// Copies what the class record gives together with some running state. Neither the brain nor
// mProjPerSecond is named here: handling ThingMsgSpawned makes a brain when there is none, and
// UpdateAttackRates sets the shots a second afresh.
Creature::Creature(const Creature& other)
    : Actor(other),
      mRangedCooldown(other.mRangedCooldown),
      mMeleeCooldown(other.mMeleeCooldown),
      mMotionTimer(other.mMotionTimer),
      mRunFactor(other.mRunFactor),
      mAttackSpeed(other.mAttackSpeed),
      mIdleLoopSound(other.mIdleLoopSound),
      mMoveLoopSound(other.mMoveLoopSound),
      mbTerrified(other.mbTerrified),
      mExperiencePts(other.mExperiencePts),
      mLevel(other.mLevel),
      mbCanWork(other.mbCanWork),
      mHealRate(other.mHealRate),
      mEngageRange(other.mEngageRange),
      mBuildTime(other.mBuildTime),
      mTargetId(other.mTargetId),
      mbRangedAttack(other.mbRangedAttack),
      mRecordValue(other.mRecordValue),
      mRecordLevel(other.mRecordLevel),
      mbNoGrowth(other.mbNoGrowth),
      mRangedDamageFactor(other.mRangedDamageFactor),
      mProjectileName(other.mProjectileName),
      mGibSound(other.mGibSound),
      mHurtSound(other.mHurtSound),
      mDeathSound(other.mDeathSound),
      mAttack1Sound(other.mAttack1Sound),
      mAttack2Sound(other.mAttack2Sound),
      mSelectSound(other.mSelectSound),
      mAcknowledgeSound(other.mAcknowledgeSound),
      mVictorySound(other.mVictorySound),
      mFightBias(other.mFightBias),
      mWoundBias(other.mWoundBias),
      mbGibOnDeath(other.mbGibOnDeath),
      mProjectile(other.mProjectile)
{
    mKind |= kKindBit;
    // An array member cannot be initialised from another array in the initialiser list, so these
    // four are copied in the body. A new array member needs its own line here.
    std::copy(std::begin(other.mRequiredAnima), std::end(other.mRequiredAnima), mRequiredAnima);
    std::copy(std::begin(other.mMeleeMinDamage), std::end(other.mMeleeMinDamage), mMeleeMinDamage);
    std::copy(std::begin(other.mMeleeMaxDamage), std::end(other.mMeleeMaxDamage), mMeleeMaxDamage);
    std::copy(std::begin(other.mMeleeRate), std::end(other.mMeleeRate), mMeleeRate);
}

// The brain goes first, while the creature it was made for and the idle flag it points at still
// exist. The avoided list must not keep the id of a creature that is gone, as it might after dying
// in a quake.
Creature::~Creature()
{
    mBrain.reset();
    RemoveAllAvoided(GameThing::s.mId);
    ReleaseSounds();
}

GameThing* Creature::Clone() const
{
    return new (std::nothrow) Creature(*this);
}

float Creature::GetRequiredAnima(int32_t colour) const
{
    return colour >= 0 && colour < 3 ? mRequiredAnima[colour] : 0.0f;
}

// Takes the largest of the three anima costs and a share that rises with level. For a cost of 100,
// level 0 yields 100 * 0.325 = 32.5 and level 9 yields 100 * 1.0 = 100.
float Creature::GetAnimaYield() const
{
    return std::max({mRequiredAnima[0], mRequiredAnima[1], mRequiredAnima[2]}) *
           (0.25f + 0.075f * static_cast<float>(mLevel + 1));
}

bool Creature::IsNoGrowth() const
{
    return (mKind & kNoGrowthKinds) != 0 || mName == "Human";
}

// Sorts by name into the code that SpawnRemains and SpawnBloodyBits take. The prefixes are tested
// before the single letters, then "AC" names give 3, other names with A give 0, names with B give
// 1 and the rest give 2.
int32_t Creature::GetKind() const
{
    const char* name = mName.CStr();
    if (mName == "Human")
        return 2;
    for (const char* prefix : {"Float", "Crawl", "Strid", "Probe"})
        if (std::strncmp(name, prefix, 5) == 0)
            return 3;
    if (name[0] == 'A')
        return name[1] == 'C' ? 3 : 0;
    if (name[0] == 'B')
        return 1;
    return 2;
}

void Creature::SetPlayerId(int32_t playerId)
{
    // The owner changes before the brain is rebuilt, so CreateBrain finds the new player on the
    // creature. The old brain's tasks are dropped with it. A creature that has no brain yet does
    // not get one here.
    Actor::SetPlayerId(playerId);
    if (IsServer() && mBrain)
        MakeBrain();
}

void Creature::MakeBrain()
{
    mBrain.reset();
    InstallBrain(CreateBrain(this));
}

void Creature::SetBrain(std::unique_ptr<Brain> brain)
{
    InstallBrain(std::move(brain));
}

// The one place where a brain is put in, shared by MakeBrain, SetBrain and loading. It hands the
// brain a pointer to mbBrainIdle, so a brain assigned to mBrain directly would leave that flag
// without a writer. A null brain is allowed and leaves the flag false.
void Creature::InstallBrain(std::unique_ptr<Brain> brain)
{
    mBrain = std::move(brain);
    // Idle again only once the brain says so.
    mbBrainIdle = false;
    if (mBrain)
        mBrain->SetIdleFlag(&mbBrainIdle);
}

// Events for a creature without a brain are dropped, so callers need not test for one.
void Creature::PostEvent(int32_t code, int32_t id)
{
    if (mBrain)
        mBrain->HandleEvent(EventMsg{code, id, {}});
}

// ---- Sounds

void Creature::AcquireSounds()
{
    thingsound::AcquireOnce(
        mbSoundsAcquired, {mGibSound, mIdleLoopSound, mMoveLoopSound, mHurtSound, mDeathSound, mAttack1Sound,
                           mAttack2Sound, mSelectSound, mAcknowledgeSound, mVictorySound});
}

void Creature::ReleaseSounds()
{
    // The loops are stopped before the swap below because the sound now playing is named by these
    // fields, not by the saved ones.
    thingsound::StopLoop(mIdleLoopSound, GameThing::s.mId);
    thingsound::StopLoop(mMoveLoopSound, GameThing::s.mId);
    // While a quake or terrify sound stands in, the creature's own loops are the saved ones.
    if (mSavedLoopSounds[0] != 0 || mSavedLoopSounds[1] != 0)
    {
        // The release must name the same cues that AcquireSounds took. Releasing the quake or
        // terrify cue instead would leave the creature's own loops acquired.
        mIdleLoopSound = mSavedLoopSounds[0];
        mMoveLoopSound = mSavedLoopSounds[1];
        mSavedLoopSounds[0] = mSavedLoopSounds[1] = 0;
    }
    thingsound::ReleaseOnce(
        mbSoundsAcquired, {mGibSound, mIdleLoopSound, mMoveLoopSound, mHurtSound, mDeathSound, mAttack1Sound,
                           mAttack2Sound, mSelectSound, mAcknowledgeSound, mVictorySound});
}

// Changes the running loop only when movement starts or ends, with mbIdleLoopPlaying recording
// which one runs. Equal cues leave nothing to switch, which also keeps this method out of the way
// while a quake or terrify sound fills both fields. Moving means a speed above 1.
void Creature::UpdateLoopSound()
{
    if (mIdleLoopSound == mMoveLoopSound)
        return;
    const bool moving = GetVelocity().LengthSquared() > 1.0f;
    if (moving && mbIdleLoopPlaying)
    {
        thingsound::StopLoop(mIdleLoopSound, GameThing::s.mId);
        thingsound::StartLoop(mMoveLoopSound, GameThing::s.mId);
        mbIdleLoopPlaying = false;
    }
    else if (!moving && !mbIdleLoopPlaying)
    {
        thingsound::StopLoop(mMoveLoopSound, GameThing::s.mId);
        thingsound::StartLoop(mIdleLoopSound, GameThing::s.mId);
        mbIdleLoopPlaying = true;
    }
}

// ---- Experience and levels

void Creature::AddExperience(int32_t points)
{
    // Points count for more on cheap creatures: they are multiplied by 30 and divided by the total
    // anima cost. Ten points on a creature costing 60 add 5 experience. A cost below 1 is turned
    // away, which also keeps the division sound.
    const float required = mRequiredAnima[0] + mRequiredAnima[1] + mRequiredAnima[2];
    if (points < 0 || required < 1.0f || mbNoGrowth)
        return;
    // Saturates: the top level needs no more.
    const double total = static_cast<double>(points) * 30.0 / required + static_cast<double>(mExperiencePts);
    mExperiencePts = static_cast<int32_t>(std::min(total, 2147483647.0));
    // The level is one below the first threshold not yet reached. When no threshold lies above the
    // experience, the top level stands.
    int32_t level = kMaxLevel;
    for (int i = 1; i <= kMaxLevel; ++i)
        if (kExperience[i] > mExperiencePts)
        {
            level = i - 1;
            break;
        }
    if (level != mLevel)
        ChangeLevel(level - mLevel);
}

// Works by compounding a factor per level, then applying the products once. Two levels up give hit
// points 1.1 * 1.1 = 1.21 and damage 1.1025. The downward factors are the rounded inverses of the
// upward ones, so a rise and a fall nearly cancel, apart from the fractions lost in whole numbers.
void Creature::ChangeLevel(int32_t delta)
{
    const int32_t target = std::clamp(mLevel + delta, 0, kMaxLevel);
    if (target == mLevel)
        return;
    float hitPoints = 1.0f, damage = 1.0f, size = 1.0f, vulnerability = 1.0f;
    for (int32_t level = mLevel; level < target; ++level)
    {
        hitPoints *= 1.1f;
        damage *= 1.05f;
        size *= 1.07f;
        vulnerability *= 0.95f;
    }
    for (int32_t level = mLevel; level > target; --level)
    {
        hitPoints *= 0.9090909f;
        damage *= 0.952381f;
        size *= 0.9345794f;
        vulnerability *= 1.0526316f;
    }
    using namespace thinglimit;
    // Grows a whole number through Grown and cuts the fraction off. The damage bound passed in is
    // the same one CheckStats puts on a stored state, so a creature grown here can be saved and
    // read back.
    const auto grownWhole = [](int32_t value, float factor, int32_t bound)
    { return static_cast<int32_t>(Grown(static_cast<float>(value), factor, static_cast<float>(bound))); };
    VObject::s.mTotalHitPoints = grownWhole(VObject::s.mTotalHitPoints, hitPoints, kStoredHitPoints);
    VObject::s.mCurHitPoints = grownWhole(VObject::s.mCurHitPoints, hitPoints, kStoredHitPoints);
    for (int a = 0; a < 2; ++a)
    {
        mMeleeMinDamage[a] = grownWhole(mMeleeMinDamage[a], damage, kStoredDamage);
        mMeleeMaxDamage[a] = grownWhole(mMeleeMaxDamage[a], damage, kStoredDamage);
    }
    mRangedDamageFactor = Grown(mRangedDamageFactor, damage, kStoredFactor);
    ScaleDamageFactors(vulnerability);
    mLevel = target;
    // Experience moves to the threshold of the new level, so that the table and mLevel agree after
    // a direct level change too. Reaching level 3 with 450 points therefore leaves 400.
    mExperiencePts = kExperience[target];
    // A creature marked for no growth still takes the new hit points and damage when its level is
    // changed directly; it just keeps its size and speed.
    if (!mbNoGrowth)
    {
        ScaleSize(size);
        Mover::s.mMaxSpeed = std::min(GetMaxSpeed() * size, Mover::kSpeedCap);
        Mover::s.mCurSpeed = Grown(Mover::s.mCurSpeed, size, kSpeed);
    }
    if (GameThing::s.mPlayerId == GetLocalPlayerIndex())
        thingui::MarkPanelDirty();
}

// ---- Attacks

bool Creature::ResolveProjectile()
{
    if (mProjectile)
        return true;
    World* world = CurrentWorld();
    const GameThing* prototype =
        world && !mProjectileName.IsEmpty() ? world->FindPrototype(mProjectileName.CStr()) : nullptr;
    if (!prototype || !prototype->IsKind(ThingKind::Projectile))
    {
        mProjectileName = "";
        return false;
    }
    mProjectile = prototype;
    return true;
}

int32_t Creature::GetRangedDamage()
{
    if (!ResolveProjectile())
        return 0;
    const Projectile* shot = AsProjectile(const_cast<GameThing*>(mProjectile));
    if (!shot)
        return 0;
    // As much as a damage word carries, to the nearest whole number.
    const float damage = static_cast<float>(shot->mDamage) * mRangedDamageFactor;
    const float most = static_cast<float>(thinglimit::kDamageWordAmount);
    // NaN is tested first because clamp would let it through and lround has no defined answer for
    // it. Clamping before rounding keeps the value within what the integer can hold.
    return std::isnan(damage) ? 0 : static_cast<int32_t>(std::lround(std::clamp(damage, -most, most)));
}

// Starts the attack as well as answering: a true result means the cool-down is running and
// ThingMsgAttack is posted. The test for a zero rate must come before the division; a rate of 4
// gives a cool-down of 0.25 seconds. Unlike the melee test, it answers false while cooling down.
bool Creature::CanFireAt(GameThing* target)
{
    if (!target || mProjectileName.IsEmpty() || !ResolveProjectile() || mProjPerSecond == 0.0f ||
        mRangedCooldown > 0.0f)
        return false;
    mbRangedAttack = true;
    mRangedCooldown = 1.0f / mProjPerSecond;
    PostThingMessage(this, ThingMsgAttack, target->GetId(), 0);
    return true;
}

// Measures on the ground plane alone, so height does not count. Radii of 20 and 12 give a reach of
// 1.25 * 20 + 12 = 37, compared as squares to save a root.
bool Creature::IsWithinReach(const GameThing* target) const
{
    if (!target)
        return false;
    const Vector3 d = target->GetPosition() - GetPosition();
    const float reach = 1.25f * GetCollisionRadius() + target->GetCollisionRadius();
    return d.x * d.x + d.y * d.y <= reach * reach;
}

bool Creature::CanMeleeWith(GameThing* target, int32_t attack)
{
    if (!target || attack < 0 || attack > 1 || !IsWithinReach(target) || mMeleeRate[attack] == 0.0f)
        return false;
    // Still true while cooling down: the answer says that the target can be fought from here, not
    // that a blow has begun. A caller that took false for this would treat a target within reach
    // as out of it.
    if (mMeleeCooldown > 0.0f)
        return true;
    mbRangedAttack = false;
    mMeleeCooldown = 1.0f / mMeleeRate[attack];
    PostThingMessage(this, ThingMsgAttack, target->GetId(), attack);
    return true;
}

bool Creature::CanMelee(GameThing* target)
{
    // Uses the first attack unless its greatest damage is zero, in which case the second is tried.
    return CanMeleeWith(target, mMeleeMaxDamage[0] == 0 ? 1 : 0);
}

void Creature::ScaleAttackRates(float factor)
{
    using namespace thinglimit;
    // The attack speed and the three rates change by one factor, so the motions keep pace with the
    // blows they carry and with the cap UpdateAttackRates set.
    mAttackSpeed = Grown(mAttackSpeed, factor, kStoredFactor);
    mMeleeRate[0] = Grown(mMeleeRate[0], factor, kStoredRate);
    mMeleeRate[1] = Grown(mMeleeRate[1], factor, kStoredRate);
    mProjPerSecond = Grown(mProjPerSecond, factor, kStoredRate);
}

void Creature::ScaleSize(float factor)
{
    using namespace thinglimit;
    const Vector3& scale = VObject::s.mScale;
    SetScale(Vector3(Grown(scale.x, factor, kStoredFactor), Grown(scale.y, factor, kStoredFactor),
                     Grown(scale.z, factor, kStoredFactor)));
}

// The target is kept by id because the blow comes later and the target may be gone by then. With a
// motion playing, Strike waits for its trigger; without an animated model it is called at once
// with trigger 1. An animated model that does not play the motion gives neither sound nor blow.
void Creature::PlayAttack(uint32_t targetId, int32_t motion)
{
    mTargetId = targetId;
    if (PlayMotion(motion, false, false))
    {
        // The blow lands on the motion's trigger.
        thingsound::PlayAt(mAttack1Sound, GameThing::s.mPosition);
        return;
    }
    // A creature without an animated model strikes at once.
    if (!GetAnimatedModel())
    {
        thingsound::PlayAt(mAttack1Sound, GameThing::s.mPosition);
        Strike(motion, 1);
    }
}

void Creature::UpdateAttackRates()
{
    // Only an animated model has attack motions to cap the rates by.
    if (GetAnimatedModel())
    {
        for (int attack = 0; attack < 2; ++attack)
        {
            const int32_t frames = GetMotionFrames(2 + attack);
            // The constant is 1/35, so a motion of n frames lasts n/35 seconds at attack speed 1,
            // and no more blows are allowed than whole motions fit in a second. At that speed 70
            // frames cap the rate at 0.5. A motion without frames caps it at 0, which turns that
            // attack off in CanMeleeWith.
            const float cap = frames < 1 ? 0.0f : mAttackSpeed / (static_cast<float>(frames) * 0.028571429f);
            mMeleeRate[attack] = std::min(mMeleeRate[attack], cap);
        }
    }
    // Shots are paced by the second attack's rate, read after the cap above, so this line must
    // stay below the loop.
    mProjPerSecond = mMeleeRate[1];
}

// Runs on each tick, so it starts a motion just when a different one is needed; otherwise the loop
// would begin again every frame.
void Creature::UpdateMoveMotion()
{
    if (!GetAnimatedModel())
        return;
    const float speed = CurrentSpeed();
    const float max = GetMaxSpeed();
    if (speed * speed > 0.005f)
    {
        // The speeds are compared as squares, and 0.36 is 0.6 squared: motion 0 is for speeds
        // above 60% of the greatest and motion 1 for slower ones. With a greatest speed of 100, 70
        // picks motion 0 and 50 picks motion 1.
        const int32_t motion = speed * speed > 0.36f * max * max ? 0 : 1;
        if (!mbMotionPlaying || mCurrentMotion != motion)
            PlayMotion(motion, true, true);
    }
    else if (!mbMotionPlaying || (mCurrentMotion != 4 && mCurrentMotion != 5))
        PlayIdleMotion();
}

// Starts a motion afresh whatever was playing, for arrival and for the end of a motion. Motion 13
// takes precedence and loops as long as mMotionTimer is above zero.
void Creature::ChooseMotion()
{
    if (!GetAnimatedModel())
        return;
    if (mMotionTimer > 0.0f)
    {
        PlayMotion(13, true, false);
        return;
    }
    const float speed = CurrentSpeed();
    const float max = GetMaxSpeed();
    if (speed * speed > 0.005f)
        PlayMotion(speed * speed > 0.36f * max * max ? 0 : 1, true, true);
    else
        PlayIdleMotion();
}

// Sets how fast the current motion runs. It stands still while the creature falls or status timer
// 3 is running.
void Creature::AdvanceMotionClock(float seconds)
{
    if (!mbMotionPlaying || mbFalling || GetStatusTimer(3) > 0.0f)
        return;
    const float speed = CurrentSpeed();
    const float max = GetMaxSpeed();
    switch (mCurrentMotion)
    {
    // Motion 1 runs at normal pace at half the greatest speed, and never below half pace. With a
    // greatest speed of 100, speed 50 gives 1.0, while speed 10 would give 0.2 and is raised to
    // 0.5. A greatest speed of 0 also ends at 0.5 instead of dividing by zero.
    case 1: mMotionClock += seconds * std::max(max > 0.0f ? speed / (0.5f * max) : 0.0f, 0.5f); break;
    case 0: mMotionClock += max > 0.0f ? seconds * speed * mRunFactor / max : seconds; break;
    case 2:
    // Attack motions run at mAttackSpeed, the same factor that the cap in UpdateAttackRates
    // assumes.
    case 3: mMotionClock += seconds * mAttackSpeed; break;
    default: mMotionClock += seconds; break;
    }
}

// Lands the blow or looses the shot that PlayAttack prepared. It acts on the server, for motions 2
// and 3, at trigger 1; other triggers pass without effect.
void Creature::Strike(int32_t motion, int32_t trigger)
{
    if (!IsServer() || (motion != 2 && motion != 3) || trigger != 1)
        return;
    World* world = CurrentWorld();
    // Found again by id, since the target may have died or left the world between the start of the
    // motion and its trigger.
    GameThing* target = world ? world->FindThing(static_cast<int32_t>(mTargetId)) : nullptr;
    if (!target || !target->IsActive() || !target->IsKind(ThingKind::VObject))
        return;
    if (mbRangedAttack)
    {
        FireProjectile(target);
        return;
    }
    if (target->IsKind(ThingKind::Mover) && static_cast<Mover*>(target)->mbFalling)
        return;
    const int32_t attack = motion == 3 ? 1 : 0;
    int32_t damage = mMeleeMinDamage[attack] == mMeleeMaxDamage[attack]
                         ? mMeleeMinDamage[attack]
                         : RandomInt(mMeleeMinDamage[attack], mMeleeMaxDamage[attack]);
    if (target->IsKind(kKindBit))
    {
        // Brings the heading difference into the range from 0 up to a full turn, as the bands
        // expect. A difference of minus a quarter turn becomes three quarters, 12/8 of pi, which
        // falls in the band ending at 13/8 and gives 1.3.
        float difference = VObject::s.mHeading - static_cast<VObject*>(target)->s.mHeading;
        while (difference < 0.0f)
            difference += kTwoPi;
        while (difference >= kTwoPi)
            difference -= kTwoPi;
        // The first band that reaches the difference decides: from the front 0.8, the flanks 1.3, behind 2.0.
        float factor = 0.8f;
        // The bands must stay in rising order because the first match wins. Differences beyond the
        // last limit match none and keep the 0.8 set above, which joins up with the first band
        // across zero.
        for (const auto& band : kFacing)
            if (band[0] >= difference)
            {
                factor = band[1];
                break;
            }
        damage = TruncateFloatToInt(static_cast<float>(damage) * factor);
    }
    // The first attack gains from speed once the creature moves faster than 40 (1600 squared). A
    // creature more than four times as heavy as its victim throws it along with its own velocity
    // and an upward 50, for a quarter of the damage. Otherwise damage grows with speed: at 60 it
    // is multiplied by 1.5.
    if (attack == 0)
    {
        const float speedSquared = GetVelocity().LengthSquared();
        if (speedSquared > 1600.0f)
        {
            Creature* victim = AsCreature(target);
            if (victim && GetMass() > 4.0f * victim->GetMass())
            {
                Vector3 thrown = GetVelocity();
                thrown.z = 50.0f;
                victim->SetVelocity(thrown);
                victim->BeginMove();
                damage = TruncateFloatToInt(static_cast<float>(damage) * 0.25f);
            }
            else
                damage = TruncateFloatToInt(static_cast<float>(damage) * std::sqrt(speedSquared) / 40.0f);
        }
    }
    // The attacker's id travels with the damage, and a struck creature passes it to its brain with
    // AttackedEvt.
    PostThingMessage(target, ThingMsgDamage, DamageWord(static_cast<float>(damage), 0), GameThing::s.mId);
}

// ---- Strain, runes and effects

int32_t Creature::AddStrain(int32_t count)
{
    mStrain += count;
    const int32_t index = std::min(mStrain - 5, 5);
    if (index == -1)
        thingsound::PlayAt(mAcknowledgeSound, GameThing::s.mPosition);
    if (index >= 0)
    {
        if (Random::UnitFloat() < kStrainChances[index])
            KillOutright();
        else
        {
            thingsound::PlayAt(mHurtSound, GameThing::s.mPosition);
            SpawnBloodyBits(GetKind(), 0);
        }
    }
    return mStrain - 5;
}

void Creature::KillOutright()
{
    if (!IsServer())
        return;
    // Set before the message goes out, so the flag is already in place when the death is handled.
    mbGibOnDeath = true;
    PostThingMessage(this, ThingMsgDamage, kKillWord, 0);
}

// Tells the other machines which rune this creature carries: the type byte 96, the creature's id,
// then the rune's. A rune id of 0 means that it carries none.
void Creature::SendRuneMessage() const
{
    if (!IsServer() || !IsNetworkGame())
        return;
    auto* message = new Buffer(32);
    message->WriteU8(96);
    const uint32_t fields[2] = {static_cast<uint32_t>(GameThing::s.mId), mRuneId};
    message->Write(sizeof(fields), fields);
    BroadcastBuffer(message);
}

// A null thing puts the carried rune down. A rune already held or carried elsewhere is refused
// before anything changes, so the creature keeps the one it has and nothing is sent.
void Creature::AttachRune(GameThing* thing)
{
    World* world = CurrentWorld();
    if (thing)
    {
        Rune* rune = AsRune(thing);
        if (!rune || rune->mHolderId != 0 || rune->mCarrierId != 0)
            return;
        // A creature carries one rune: the one it had is put down first.
        if (Rune* old = mRuneId && world ? AsRune(world->FindThing(static_cast<int32_t>(mRuneId))) : nullptr)
            old->SetCarrier(nullptr);
        rune->SetCarrier(this);
        mRuneId = static_cast<uint32_t>(rune->GetId());
    }
    else
    {
        if (Rune* old = mRuneId && world ? AsRune(world->FindThing(static_cast<int32_t>(mRuneId))) : nullptr)
            old->SetCarrier(nullptr);
        mRuneId = 0;
    }
    // Both branches come here after mRuneId is final, so the message carries the new state, 0
    // after a rune is put down.
    SendRuneMessage();
    if (SoundCueId cue = thingsound::Register("runeacquire$50$1000"))
        thingsound::PlayAt(cue, GameThing::s.mPosition);
}

void Creature::SetTerrified(bool on, int32_t sourceId)
{
    // The order is queued only on the change to terrified, so repeated calls do not pile up orders
    // in the brain. The broadcast below goes out on every call, also when the state stays the
    // same.
    if (on && !mbTerrified && mBrain)
    {
        auto order = std::make_unique<Order>();
        order->code = OrderTerrified;
        order->target = sourceId;
        mBrain->QueueOrder(std::move(order));
    }
    mbTerrified = on;
    if (IsServer() && IsNetworkGame())
    {
        auto* message = new Buffer(32);
        message->WriteU8(110);
        message->WriteU8(on ? 1 : 0);
        const uint32_t id = static_cast<uint32_t>(GameThing::s.mId);
        message->Write(4, &id);
        BroadcastBuffer(message);
    }
}

// Renews the timer in any case, but leaves the sound alone while the quake cue is playing. The
// terrify cue fills both loop fields, which stops UpdateLoopSound from switching between them.
void Creature::StartTerrify(float seconds)
{
    mTerrifyTimer = seconds;
    const SoundCueId quake = thingsound::Register(kQuakeCue);
    const SoundCueId terrify = thingsound::Register(kTerrifyCue);
    // Only the creature's own loops are ever kept aside.
    if (mIdleLoopSound == quake && quake != 0)
        return;
    if (mIdleLoopSound != terrify || terrify == 0)
    {
        if (mSavedLoopSounds[0] == 0 && mSavedLoopSounds[1] == 0)
        {
            mSavedLoopSounds[0] = mIdleLoopSound;
            mSavedLoopSounds[1] = mMoveLoopSound;
        }
        thingsound::StopLoop(mIdleLoopSound, GameThing::s.mId);
        thingsound::StopLoop(mMoveLoopSound, GameThing::s.mId);
        mIdleLoopSound = mMoveLoopSound = terrify;
        thingsound::StartLoop(terrify, GameThing::s.mId);
    }
}

void Creature::StartQuake()
{
    mQuakeTimer = 10.0f;
    const SoundCueId quake = thingsound::Register(kQuakeCue);
    const SoundCueId terrify = thingsound::Register(kTerrifyCue);
    if (!(mIdleLoopSound == terrify && terrify != 0) && !(mIdleLoopSound == quake && quake != 0))
    {
        if (mSavedLoopSounds[0] == 0 && mSavedLoopSounds[1] == 0)
        {
            mSavedLoopSounds[0] = mIdleLoopSound;
            mSavedLoopSounds[1] = mMoveLoopSound;
        }
        thingsound::StopLoop(mIdleLoopSound, GameThing::s.mId);
        thingsound::StopLoop(mMoveLoopSound, GameThing::s.mId);
        mIdleLoopSound = mMoveLoopSound = quake;
        thingsound::StartLoop(quake, GameThing::s.mId);
    }
    // Puts the creature on the avoided list for the time of the quake; UpdateQuake takes it off
    // when the timer runs out, and the destructor does so if the creature goes first.
    AddAvoidedThing(GameThing::s.mId);
}

// Does nothing unless the ending effect's own cue is the one standing in, so the end of a quake
// does not cut off a terrify sound, nor the reverse. The loop started afterwards is chosen by the
// same speed limit as in UpdateLoopSound.
void Creature::RestoreLoops(SoundCueId effectCue)
{
    if (effectCue == 0 || mIdleLoopSound != effectCue)
        return;
    thingsound::StopLoop(effectCue, GameThing::s.mId);
    mIdleLoopSound = mSavedLoopSounds[0];
    mMoveLoopSound = mSavedLoopSounds[1];
    mSavedLoopSounds[0] = mSavedLoopSounds[1] = 0;
    if (GetVelocity().LengthSquared() <= 1.0f)
        thingsound::StartLoop(mIdleLoopSound, GameThing::s.mId);
    else
        thingsound::StartLoop(mMoveLoopSound, GameThing::s.mId);
}

void Creature::ArmBlast()
{
    mBlastTimer = 3.0f;
    thingsound::StartLoop(mHurtSound, GameThing::s.mId);
}

void Creature::UpdateDamageOverTime(float seconds)
{
    mDamageOverTimeTimer -= seconds;
    if (mDamageOverTimeTimer < 0.0f && IsServer())
    {
        // The damage factor for type 9 as a fraction, at most 0.9. The amount below is divided by
        // it, so a creature that resists the type is sent more.
        const float factor = std::min(static_cast<float>(VObject::s.mDamageFactors[9]) / 255.0f, 0.9f);
        // Immune to type 9: nothing to send (and no division by zero).
        if (factor > 0.0f)
        {
            mbGibOnDeath = true;
            // The 0.5 rounds to the nearest whole number, as DamageWord cuts fractions off. With
            // 200 hit points and a factor of 0.9 this is 0.5 + 40 / 0.9 = 44.9, sent as 44.
            const float amount = 0.5f + 0.2f * static_cast<float>(VObject::s.mTotalHitPoints) / factor;
            PostThingMessage(this, ThingMsgDamage, DamageWord(amount, 9), 0);
        }
        // Arms the next dose. The timer must end above zero, since UpdateEffects stops calling
        // this method once it is not. Elsewhere than on the server it is not armed again here.
        mDamageOverTimeTimer = 1.01f;
    }
    Vector3 at = GetPosition();
    at.x += (Random::UnitFloat() - 0.5f) * 30.0f * seconds;
    at.y += (Random::UnitFloat() - 0.5f) * 30.0f * seconds;
    SetPosition(at);
}

// Counts down from the 3 seconds ArmBlast sets, shaking the creature along x. When the timer
// passes zero the server sends damage of ten times the creature's total hit points around it and
// then kills the creature itself. The timer stays negative after that, so UpdateEffects does not
// call again and the blast happens once.
void Creature::UpdateBlast(float seconds)
{
    mBlastTimer -= seconds;
    if (mBlastTimer < 0.0f && IsServer())
    {
        SendScaledDamageToObjects(GetPosition(), 50.0f, 250.0f,
                                  DamageWord(10.0f * static_cast<float>(VObject::s.mTotalHitPoints), 9),
                                  static_cast<uint32_t>(GameThing::s.mId), 1);
        mbGibOnDeath = true;
        PostThingMessage(this, ThingMsgDamage, kKillWord, 0);
    }
    Vector3 at = GetPosition();
    at.x += std::sin((mBlastTimer - 1.5f) * 100.0f);
    SetPosition(at);
}

void Creature::UpdateQuake(float seconds)
{
    if (IsServer())
    {
        // Counts the whole seconds passed in this tick, so the total does not depend on the frame
        // rate. From 10.0 to 9.9 is one step and sends 50; a long tick from 7.2 to 4.7 goes from 7
        // to 4 and sends 150. The floor of 0 stops a tick that overruns the end from counting
        // extra steps.
        const int32_t before = static_cast<int32_t>(mQuakeTimer);
        const int32_t after = std::max(static_cast<int32_t>(mQuakeTimer - seconds), 0);
        if (after < before)
            SendScaledDamageToObjects(GetPosition(), 64.0f, 512.0f, DamageWord(50.0f * (before - after), 0),
                                      static_cast<uint32_t>(GameThing::s.mId), 0);
    }
    mQuakeTimer -= seconds;
    if (mQuakeTimer < 0.0f)
    {
        RestoreLoops(thingsound::Register(kQuakeCue));
        RemoveAllAvoided(GameThing::s.mId);
    }
}

void Creature::UpdateTerrify(float seconds)
{
    if (mTerrifyTimer <= 0.0f)
        return;
    mTerrifyTimer -= seconds;
    if (mTerrifyTimer < 0.0f)
    {
        // Set to exactly zero so that the early return above ends the effect from the next tick
        // on.
        mTerrifyTimer = 0.0f;
        RestoreLoops(thingsound::Register(kTerrifyCue));
    }
    if (IsServer())
        TerrifyEnemies();
}

// Goes by what the creature's brain can see, so without a brain nobody is frightened. Enemies
// already terrified are passed over, which keeps this from sending a message for each of them on
// every tick.
void Creature::TerrifyEnemies()
{
    World* world = CurrentWorld();
    if (!world || !mBrain)
        return;
    const Vector3 at = GameThing::s.mPosition;
    for (const int32_t id : mBrain->VisibleEnemyCreatures())
    {
        Creature* enemy = AsCreature(world->FindThing(id));
        if (enemy && enemy != this && enemy->IsActive() && !enemy->mbTerrified &&
            (enemy->GameThing::s.mPosition - at).LengthSquared() < kTerrifyReachSquared)
            enemy->SetTerrified(true, GameThing::s.mId);
    }
}

// Shared by the server and client ticks; the parts that deal damage test IsServer themselves.
// Terrify comes before the loop sound, so that loops it has just restored are matched to the
// creature's movement in the same tick.
void Creature::UpdateEffects(float seconds)
{
    UpdateTerrify(seconds);
    UpdateLoopSound();
    if (mDamageOverTimeTimer > 0.00001f)
        UpdateDamageOverTime(seconds);
    if (mBlastTimer > 0.00001f)
        UpdateBlast(seconds);
    if (mQuakeTimer > 0.00001f)
        UpdateQuake(seconds);
}

// Frees an idle creature standing where it could not walk. It does nothing while the creature
// moves or has tasks, while it is within 1 of its last good place, or once kMaxStuckRetries
// attempts are used up. The timer spaces out the costly checks.
void Creature::CheckStuck(float seconds)
{
    if (IsMoving() || !mBrain || mBrain->HasTasks())
        return;
    const Vector3 at = GameThing::s.mPosition;
    if ((at - mLastGoodPosition).LengthSquared() <= 1.0f || mStuckRetries >= kMaxStuckRetries)
        return;
    if (mStuckCheckTimer >= 0.0f)
    {
        mStuckCheckTimer -= seconds;
        return;
    }
    mStuckCheckTimer = kStuckCheckSeconds;
    // The obstacles the creature's own walks plan around.
    const Vector2 here(at.x, at.y);
    const float radius = GetCollisionRadius();
    if (IsPointWalkable(here, radius, false))
    {
        // Standing on walkable ground makes this the new good place and gives back the full number
        // of attempts.
        mLastGoodPosition = at;
        mStuckRetries = 0;
        return;
    }
    // The path is asked for straight ahead of where the creature faces. Its far end hardly
    // matters: what is used is the first point, where the finder put a start it could not accept.
    const Vector3 ahead = VObject::s.mOrientation.Rotate(Vector3(1.0f, 0.0f, 0.0f)) * kStuckProbeDistance;
    Polyline2 path;
    FindPath(here, Vector2(at.x + ahead.x, at.y + ahead.y), path, false);
    if (path.GetPointCount() > 0)
    {
        // The path starts where the finder moved the creature to: walk out past that point.
        const Vector2 out = path.GetPoint(0) - here;
        const float distance2 = out.LengthSquared();
        if (distance2 > 1.0f)
        {
            const float distance = std::sqrt(distance2);
            // Lengthens the way out by the creature's radius and 2 more, to clear the obstacle
            // with its whole body. With a distance of 10 and a radius of 15 the factor is 2.7, a
            // step of 27. The test above keeps the divisor over 1.
            const Vector2 step = out * ((radius + distance + 2.0f) / distance);
            mBrain->InterruptWithMove(GameThing::s.mId, Vector3(at.x + step.x, at.y + step.y, 0.0f));
        }
    }
    // Counted even when no path came back, so a creature with no way out does not search for ever.
    ++mStuckRetries;
}

void Creature::Tick(float seconds)
{
    // The skeleton is stepped at the end of the tick: its model is on its way while the brain thinks.
    if (const AnimatedModel* model = mAnimatedModel.get())
        for (size_t line = 0; line * 64 < sizeof(AnimatedModel); ++line)
            __builtin_prefetch(reinterpret_cast<const char*>(model) + 64 * line);
    // Comes before the brain's update, so a move that frees the creature is already with the brain
    // when it thinks.
    CheckStuck(seconds);
    // The timers are stepped before the brain runs, so an attack that becomes ready in this tick
    // can be used in it. They run on below zero, which is why tests compare with zero and why
    // stored states may hold values past it.
    mRangedCooldown -= seconds;
    mMeleeCooldown -= seconds;
    mMotionTimer -= seconds;
    if (mBrain)
        mBrain->Update(seconds);
    UpdateEffects(seconds);
    UpdateMoveMotion();
}

float Creature::CurrentSpeed() const
{
    // The server goes by the mover's own speed value; other machines take the length of the
    // velocity.
    return IsServer() ? Mover::s.mCurSpeed : GetVelocity().Length();
}

// ---- Life

void Creature::Place()
{
    // The cues are acquired before the idle loop starts. mbNoGrowth is settled here because
    // AddExperience, which follows on spawning, depends on it.
    AcquireSounds();
    thingsound::StartLoop(mIdleLoopSound, GameThing::s.mId);
    mbNoGrowth = IsNoGrowth();
}

// Chooses between a whole corpse and pieces, then leaves remains, motion and sound. The choice
// must be complete before SpawnRemains and the sound, which comes from the same flag.
void Creature::Die()
{
    const int32_t hp = VObject::s.mCurHitPoints;
    const int32_t max = VObject::s.mTotalHitPoints;
    const Settings* settings = TheWorldContext().mSettings;
    if (settings && settings->ExtraGore)
        mbGibOnDeath = true;
    else
    {
        // Hit points are below zero by the overkill. More than a quarter of the total means
        // pieces: with a total of 400, -120 passes the limit of 100, while with 1000 it does not.
        if (static_cast<float>(max) * 0.25f < static_cast<float>(-hp))
            mbGibOnDeath = true;
        // These limits overrule the share above: with a total of 100, -30 is over a quarter but
        // still leaves a corpse. Hit points above -50 also clear a flag set earlier, as by damage
        // over time. The random test below can still set it again.
        if (hp > -50)
            mbGibOnDeath = false;
        else if (hp < -200)
            mbGibOnDeath = true;
        if (Random::Spread(5.0f, 5.0f) > 7.5f)
            mbGibOnDeath = true;
    }
    if ((mName == "ACA" || mName == "ACB" || mName == "ACC") && IsServer())
    {
        // Five times the greatest melee damage, held between 500 and 1000: 80 gives 400 and
        // becomes 500, while 150 gives 750. The word is built as in DamageWord, with type 9 in the
        // low byte.
        const int32_t amount = std::clamp(5 * mMeleeMaxDamage[0], 500, 1000);
        SendToObjectsInRadiusEverywhere(GetPosition(), 5.0f * GetCollisionRadius(), ThingMsgDamage,
                                        (amount << 8) | 9, GameThing::s.mId);
    }
    SpawnRemains(GetKind());
    PlayMotion(8, false, false);
    thingsound::PlayAt(mbGibOnDeath ? mGibSound : mDeathSound, GameThing::s.mPosition);
    PostEvent(DeathEvt, 0);
}

// Cases that break go on to Actor's handler at the end, so the creature acts first. Cases that
// return have either called Actor themselves, where the order matters, or mean to keep the message
// from it. A false read returns 0 at once, leaving the base part unread.
int32_t Creature::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    switch (id)
    {
    case ThingMsgWriteState:
    case ThingMsgSave:
        if (payload)
        {
            Buffer& out = *static_cast<Buffer*>(payload);
            // The creature's block comes first, then the brain's, then whatever Actor writes.
            // Loading reads in the same order.
            WriteCreatureState(out, id == ThingMsgSave);
            if (mBrain)
                mBrain->Save(out);
            else if (std::unique_ptr<Brain> fresh = CreateBrain(this))
                fresh->Save(out);
        }
        break;
    case ThingMsgReadState:
    case ThingMsgLoad:
    {
        if (!payload)
            break;
        Buffer& in = *static_cast<Buffer*>(payload);
        if (!ReadCreatureState(in, id == ThingMsgLoad))
            return 0;
        // The new brain is loaded before it is installed, so a failed load leaves the old brain in
        // place.
        std::unique_ptr<Brain> brain = CreateBrain(this);
        if (brain && !brain->Load(in))
            return 0;
        InstallBrain(std::move(brain));
        break;
    }
    case ThingMsgArrived:
        Place();
        Actor::HandleMessage(id, payload, extra);
        // Both this and ChooseMotion depend on the animated model, so they follow the base
        // handling of the arrival.
        UpdateAttackRates();
        ChooseMotion();
        if (GameThing::s.mPlayerId != 5 && !mbNoGrowth)
            SpawnHalo();
        return 0;
    case ThingMsgSpawned:
    case ThingMsgBeginPlay:
    {
        // A brain that was loaded or set beforehand is kept.
        if (!mBrain)
            MakeBrain();
        Place();
        // Adding nothing still works out the level, so experience given in the class record
        // becomes levels here. It must follow Place, which decides whether the creature grows at
        // all.
        AddExperience(0);
        if (!mProjectileName.IsEmpty())
            ResolveProjectile();
        Actor::HandleMessage(id, payload, extra);
        UpdateAttackRates();
        ChooseMotion();
        if (GameThing::s.mPlayerId != 5 && !mbNoGrowth)
            SpawnHalo();
        return 0;
    }
    case ThingMsgOrderAppended:
    case ThingMsgOrderSet:
    {
        thingsound::PlayAt(mAcknowledgeSound, GameThing::s.mPosition);
        // A joining machine sets off at once rather than wait for the host's first update.
        const auto* order = static_cast<const Order*>(payload);
        if (order && order->code == OrderMove && !IsServer())
            DriveToExact(order->position, false);
        break;
    }
    case ThingMsgDie: Die(); break;
    case ThingMsgTick:
        if (payload)
            Tick(*static_cast<const float*>(payload));
        // And its root bone while the creature moves.
        if (const AnimatedModel* model = mAnimatedModel.get())
            __builtin_prefetch(model->root);
        break;
    case ThingMsgClientTick:
        if (payload)
        {
            // No brain, cool-downs or stuck check here: a client shows the effects and motions and
            // leaves the decisions to the server.
            UpdateEffects(*static_cast<const float*>(payload));
            UpdateMoveMotion();
        }
        break;
    case ThingMsgDamage:
        // The amount is in the bits above the low eight, and 0 or less counts as healing, so the
        // brain is not told of an attack.
        if ((ThingPayloadValue(payload) >> 8) <= 0)
        {
            if (SoundCueId cue = thingsound::Register("healingloop.wav"))
                thingsound::PlayAt(cue, GameThing::s.mPosition);
        }
        else
        {
            thingsound::PlayAt(mHurtSound, GameThing::s.mPosition);
            PostEvent(AttackedEvt, static_cast<int32_t>(extra));
        }
        SpawnBloodyBits(GetKind(), 0);
        break;
    case ThingMsgCollision:
        // An idle brain is not woken by being bumped into.
        if (!mbBrainIdle)
            PostEvent(CollisionEvt, ThingPayloadValue(payload));
        break;
    case ThingMsgWaypointReached: PostEvent(WaypointReachedEvt, 0); break;
    case ThingMsgSetId:
        if (IsServer() && mBrain && payload)
            mBrain->SetOwnerId(*static_cast<const int32_t*>(payload));
        break;
    case ThingMsgReadRecord:
    {
        // Actor's part of the record comes first in the stream and is read before the creature's;
        // null means it failed, and the result is then 0.
        std::istream* in = RecordAfter<Actor>(*this, payload, extra);
        return in && ReadCreatureRecord(*in) ? 1 : 0;
    }
    case ThingMsgAttack:
        // The extra value is the attack's index, so 0 plays motion 2 and anything else motion 3,
        // the pair that Strike maps back to an attack.
        PlayAttack(static_cast<uint32_t>(ThingPayloadValue(payload)), extra != 0 ? 3 : 2);
        PostEvent(DeathToInfidels, 0);
        break;
    case ThingMsgExperience: AddExperience(ThingPayloadValue(payload)); break;
    case ThingMsgMotionTrigger:
        // The blow lands before the brain hears of the trigger, so the brain reacts to a strike
        // already made.
        Strike(ThingPayloadValue(payload), static_cast<int32_t>(extra));
        PostEvent(AnimationTrigger, ThingPayloadValue(payload));
        break;
    case ThingMsgMotionFinished:
    {
        // The brain hears which motion ended, before the next one is chosen.
        const int32_t finished = mCurrentMotion;
        ChooseMotion();
        PostEvent(AnimationFinished, finished);
        break;
    }
    case ThingMsgRemoveSelf:
        // The payload switches damage over time on or off, and the message ends here without
        // reaching Actor.
        if (ThingPayloadValue(payload) != 0)
            StartDamageOverTime();
        else
            StopDamageOverTime();
        return 0;
    case ThingMsgDamageDone:
        // The extra value is the experience earned by the damage. The creature posts it to itself
        // as ThingMsgExperience, on the server and not for player 5.
        if (IsServer() && GameThing::s.mPlayerId != 5 && extra != 0)
            PostThingMessage(this, ThingMsgExperience, static_cast<int32_t>(extra), 0);
        PostEvent(DamageDone, ThingPayloadValue(payload));
        break;
    case ThingMsgDump:
        if (payload)
        {
            Debugger& log = *static_cast<Debugger*>(payload);
            DumpLine(log, "s.mRequiredAnima[0]", mRequiredAnima[0]);
            DumpLine(log, "s.mRequiredAnima[1]", mRequiredAnima[1]);
            DumpLine(log, "s.mRequiredAnima[2]", mRequiredAnima[2]);
            DumpLine(log, "s.mExperiencePts", mExperiencePts);
            DumpLine(log, "s.mMeleeMinDamage", mMeleeMinDamage[0]);
            DumpLine(log, "s.mMeleeMaxDamage", mMeleeMaxDamage[0]);
            DumpLine(log, "mProjPerSecond", mProjPerSecond);
            DumpLine(log, "mProjectileName", mProjectileName.CStr());
            DumpLine(log, "mHurtSound", thingsound::Name(mHurtSound));
            DumpLine(log, "mDeathSound", thingsound::Name(mDeathSound));
            DumpLine(log, "mAttack1Sound", thingsound::Name(mAttack1Sound));
            DumpLine(log, "mAttack2Sound", thingsound::Name(mAttack2Sound));
            DumpLine(log, "mAcknowledgeSound", thingsound::Name(mAcknowledgeSound));
        }
        break;
    case ThingMsgSelected:
        if (GameThing::s.mPlayerId == GetLocalPlayerIndex())
            thingsound::PlayAt(mSelectSound, GameThing::s.mPosition);
        break;
    case ThingMsgTaskEnded: thingui::NoteChanged(GameThing::s.mId); break;
    default: break;
    }
    return Actor::HandleMessage(id, payload, extra);
}

// Reads the fields in the order the record holds them, so the sequence must not change. Its sound
// order differs from the one used in the stored state. A short stream or a number out of range
// gives false, by which time earlier fields are already filled.
bool Creature::ReadCreatureRecord(std::istream& in)
{
    for (float& value : mRequiredAnima)
        if (!binio::ReadF32(in, value))
            return false;
    for (SoundCueId* cue :
         {&mHurtSound, &mDeathSound, &mGibSound, &mAttack1Sound, &mAttack2Sound, &mSelectSound,
          &mAcknowledgeSound, &mVictorySound, &mIdleLoopSound, &mMoveLoopSound})
        if (!thingsound::ReadCue(in, *cue))
            return false;
    int32_t canWork = 0;
    if (!binio::ReadI32(in, canWork) || !binio::ReadI32(in, mExperiencePts) ||
        !binio::ReadI32(in, mMeleeMinDamage[0]) || !binio::ReadI32(in, mMeleeMinDamage[1]) ||
        !binio::ReadI32(in, mMeleeMaxDamage[0]) || !binio::ReadI32(in, mMeleeMaxDamage[1]) ||
        !ReadFixedString32(in, mProjectileName) || !binio::ReadF32(in, mRangedDamageFactor) ||
        !binio::ReadF32(in, mHealRate) || !binio::ReadF32(in, mEngageRange) ||
        !binio::ReadF32(in, mBuildTime) || !binio::ReadF32(in, mMeleeRate[0]) ||
        !binio::ReadF32(in, mMeleeRate[1]) || !binio::ReadF32(in, mFightBias) ||
        !binio::ReadF32(in, mWoundBias) || !binio::ReadU32(in, mRecordValue) ||
        !binio::ReadF32(in, mRunFactor) || !binio::ReadI32(in, mRecordLevel))
        return false;
    mbCanWork = canWork != 0;
    RangeCheck check("Bad class record of", mName);
    return CheckStats(check, *this, false).Passed();
}

// Must mirror ReadCreatureState field for field. The first block is written for saved games alone;
// the rest also goes out when state is sent as ThingMsgWriteState.
void Creature::WriteCreatureState(Buffer& out, bool savedGame) const
{
    using namespace thingio;
    if (savedGame)
    {
        WriteI32(out, mStrain);
        WriteF32(out, mFightBias);
        WriteF32(out, mWoundBias);
        out.WriteU8(mbTraitor ? 1 : 0);
        WriteF32(out, mDamageOverTimeTimer);
        WriteU32(out, mRuneId);
        out.WriteU8(mbTerrified ? 1 : 0);
        WriteF32(out, mBlastTimer);
        WriteF32(out, mTerrifyTimer);
        out.WriteU8(mbGibOnDeath ? 1 : 0);
        WriteI32(out, mStuckRetries);
    }
    for (float value : mRequiredAnima)
        WriteF32(out, value);
    WriteI32(out, mExperiencePts);
    WriteI32(out, mLevel);
    for (int32_t value : mMeleeMinDamage)
        WriteI32(out, value);
    for (int32_t value : mMeleeMaxDamage)
        WriteI32(out, value);
    WriteF32(out, mRangedCooldown);
    WriteF32(out, mMeleeCooldown);
    WriteI32(out, mbCanWork ? 1 : 0);
    WriteF32(out, mHealRate);
    WriteF32(out, mEngageRange);
    WriteF32(out, mBuildTime);
    WriteU32(out, mTargetId);
    WriteI32(out, mbRangedAttack ? 1 : 0);
    WriteU32(out, mRecordValue);
    WriteF32(out, mRunFactor);
    WriteI32(out, mRecordLevel);
    WriteF32(out, mMotionTimer);
    WriteF32(out, mAttackSpeed);
    WriteI32(out, mbNoGrowth ? 1 : 0);
    WriteF32(out, mRangedDamageFactor);
    WriteText(out, mProjectileName);
    // The creature's own loops, also while a quake or terrify sound stands in for them.
    const bool substituted = mSavedLoopSounds[0] != 0 || mSavedLoopSounds[1] != 0;
    const SoundCueId idle = substituted ? mSavedLoopSounds[0] : mIdleLoopSound;
    const SoundCueId move = substituted ? mSavedLoopSounds[1] : mMoveLoopSound;
    // Sounds are stored by name, and the reader registers the names again to get its own ids. The
    // order must match the cues array in ReadCreatureState.
    for (SoundCueId cue : {mGibSound, idle, move, mHurtSound, mDeathSound, mAttack1Sound, mAttack2Sound,
                           mSelectSound, mAcknowledgeSound, mVictorySound})
        WriteText(out, String(thingsound::Name(cue)));
    WriteF32(out, mMeleeRate[0]);
    WriteF32(out, mMeleeRate[1]);
    WriteF32(out, mProjPerSecond);
}

// Reads the whole state into a local copy, checks it, and only then takes it over, so a short or
// bad state leaves these fields as they were.
bool Creature::ReadCreatureState(Buffer& in, bool savedGame)
{
    using namespace thingio;
    StoredCreature read;
    if (savedGame)
    {
        if (!ReadI32(in, read.mStrain) || !ReadF32(in, read.mFightBias) || !ReadF32(in, read.mWoundBias) ||
            !in.Read(1, &read.traitor) || !ReadF32(in, read.mDamageOverTimeTimer) ||
            !ReadU32(in, read.mRuneId) || !in.Read(1, &read.terrified) || !ReadF32(in, read.mBlastTimer) ||
            !ReadF32(in, read.mTerrifyTimer) || !in.Read(1, &read.gib) || !ReadI32(in, read.mStuckRetries))
            return false;
    }
    // One test covers the run of fixed-size numbers below, which is why their results are not
    // checked one by one. A field added to that run has to be counted in kStateBlockBytes too. The
    // texts vary in length and test themselves.
    if (in.capacity - in.GetLength() < kStateBlockBytes)
        return false;
    for (float& value : read.mRequiredAnima)
        ReadF32(in, value);
    ReadI32(in, read.mExperiencePts);
    ReadI32(in, read.mLevel);
    for (int32_t& value : read.mMeleeMinDamage)
        ReadI32(in, value);
    for (int32_t& value : read.mMeleeMaxDamage)
        ReadI32(in, value);
    ReadF32(in, read.mRangedCooldown);
    ReadF32(in, read.mMeleeCooldown);
    ReadI32(in, read.canWork);
    ReadF32(in, read.mHealRate);
    ReadF32(in, read.mEngageRange);
    ReadF32(in, read.mBuildTime);
    ReadU32(in, read.mTargetId);
    ReadI32(in, read.ranged);
    ReadU32(in, read.mRecordValue);
    ReadF32(in, read.mRunFactor);
    ReadI32(in, read.mRecordLevel);
    ReadF32(in, read.mMotionTimer);
    ReadF32(in, read.mAttackSpeed);
    ReadI32(in, read.noGrowth);
    ReadF32(in, read.mRangedDamageFactor);
    if (!ReadText(in, read.mProjectileName))
        return false;
    for (String& name : read.cueNames)
        if (!ReadText(in, name))
            return false;
    if (!ReadF32(in, read.mMeleeRate[0]) || !ReadF32(in, read.mMeleeRate[1]) ||
        !ReadF32(in, read.mProjPerSecond))
        return false;
    RangeCheck check("Bad stored state of", mName);
    // Outside a saved game the fields of the first block still hold their zeros, so they pass
    // these checks without being read.
    CheckStats(check, read, true)
        .Check("ranged cool-down", read.mRangedCooldown, thinglimit::kPastZero, thinglimit::kSeconds)
        .Check("melee cool-down", read.mMeleeCooldown, thinglimit::kPastZero, thinglimit::kSeconds)
        .Check("motion timer", read.mMotionTimer, thinglimit::kPastZero, thinglimit::kSeconds)
        .Check("attack speed", read.mAttackSpeed, 0.0f, thinglimit::kStoredFactor)
        .Check("shots a second", read.mProjPerSecond, 0.0f, thinglimit::kStoredRate)
        .Check("strain", read.mStrain, -thinglimit::kStrain, thinglimit::kStrain)
        .Check("damage-over-time timer", read.mDamageOverTimeTimer, thinglimit::kPastZero,
               thinglimit::kSeconds)
        .Check("blast timer", read.mBlastTimer, thinglimit::kPastZero, thinglimit::kSeconds)
        .Check("terrify timer", read.mTerrifyTimer, thinglimit::kPastZero, thinglimit::kSeconds);
    if (!check.Passed())
        return false;

    if (savedGame)
    {
        mStrain = read.mStrain;
        mFightBias = read.mFightBias;
        mWoundBias = read.mWoundBias;
        mbTraitor = read.traitor != 0;
        mDamageOverTimeTimer = read.mDamageOverTimeTimer;
        mRuneId = read.mRuneId;
        mbTerrified = read.terrified != 0;
        mBlastTimer = read.mBlastTimer;
        mTerrifyTimer = read.mTerrifyTimer;
        mbGibOnDeath = read.gib != 0;
        mStuckRetries = read.mStuckRetries;
    }
    std::copy(std::begin(read.mRequiredAnima), std::end(read.mRequiredAnima), mRequiredAnima);
    mExperiencePts = read.mExperiencePts;
    // A level out of range is brought to the nearest valid one, not refused, so it can index the
    // experience table.
    mLevel = std::clamp(read.mLevel, 0, kMaxLevel);
    std::copy(std::begin(read.mMeleeMinDamage), std::end(read.mMeleeMinDamage), mMeleeMinDamage);
    std::copy(std::begin(read.mMeleeMaxDamage), std::end(read.mMeleeMaxDamage), mMeleeMaxDamage);
    mRangedCooldown = read.mRangedCooldown;
    mMeleeCooldown = read.mMeleeCooldown;
    mbCanWork = read.canWork != 0;
    mHealRate = read.mHealRate;
    mEngageRange = read.mEngageRange;
    mBuildTime = read.mBuildTime;
    mTargetId = read.mTargetId;
    mbRangedAttack = read.ranged != 0;
    mRecordValue = read.mRecordValue;
    mRunFactor = read.mRunFactor;
    mRecordLevel = read.mRecordLevel;
    mMotionTimer = read.mMotionTimer;
    mAttackSpeed = read.mAttackSpeed;
    mbNoGrowth = read.noGrowth != 0;
    mRangedDamageFactor = read.mRangedDamageFactor;
    mProjectileName = read.mProjectileName;
    // The kept prototype belongs to the old name; clearing it makes ResolveProjectile look up the
    // new one.
    mProjectile = nullptr;
    SoundCueId* cues[10] = {&mGibSound,         &mIdleLoopSound, &mMoveLoopSound, &mHurtSound,
                            &mDeathSound,       &mAttack1Sound,  &mAttack2Sound,  &mSelectSound,
                            &mAcknowledgeSound, &mVictorySound};
    for (int i = 0; i < 10; ++i)
        *cues[i] = thingsound::Register(read.cueNames[i].CStr());
    // The stored names are the creature's own loops, so after loading nothing stands in for them
    // and nothing is kept aside.
    mSavedLoopSounds[0] = mSavedLoopSounds[1] = 0;
    std::copy(std::begin(read.mMeleeRate), std::end(read.mMeleeRate), mMeleeRate);
    mProjPerSecond = read.mProjPerSecond;
    return true;
}

// ---- Kinds

Strider::Strider()
{
    mKind |= kKindBit;
}

Strider::Strider(const Strider& other) : Creature(other)
{
    mKind |= kKindBit;
}

// Each kind overrides Clone to build its own type; the base version would return a plain Creature
// without the kind's behaviour.
GameThing* Strider::Clone() const
{
    return new (std::nothrow) Strider(*this);
}

Floater::Floater()
{
    mKind |= kKindBit;
}

Floater::Floater(const Floater& other) : Creature(other)
{
    mKind |= kKindBit;
}

GameThing* Floater::Clone() const
{
    return new (std::nothrow) Floater(*this);
}

Crawler::Crawler()
{
    mKind |= kKindBit;
}

// Copies the turret's model name but not the model, which is loaded when the copy arrives or
// spawns.
Crawler::Crawler(const Crawler& other) : Creature(other), mTurretModelName(other.mTurretModelName)
{
    mKind |= kKindBit;
}

GameThing* Crawler::Clone() const
{
    return new (std::nothrow) Crawler(*this);
}

const Vector3 Crawler::kTurretOffset(5.0218f, -1.54382f, 6.22567f);

// The offset is given in the crawler's own frame, so it is turned by the body's orientation before
// being added to the position.
Vector3 Crawler::GetTurretPosition() const
{
    return GetPosition() + VObject::s.mOrientation.Rotate(kTurretOffset);
}

void Crawler::Draw()
{
    Creature::Draw();
    if (mTurretModel && mbVisible)
        mTurretModel->DrawAt(GetTurretPosition(), VObject::s.mOrientation, Vector3(1.0f, 1.0f, 1.0f), ModelDrawAll);
}

// Acts before Creature on state messages, so the turret's orientation and model name stand ahead
// of the creature's block both in writing and in reading.
int32_t Crawler::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    using namespace thingio;
    switch (id)
    {
    case ThingMsgWriteState:
    case ThingMsgSave:
        if (payload)
        {
            Buffer& out = *static_cast<Buffer*>(payload);
            WriteF32(out, mTurretOrientation.x);
            WriteF32(out, mTurretOrientation.y);
            WriteF32(out, mTurretOrientation.z);
            WriteF32(out, mTurretOrientation.w);
            WriteText(out, mTurretModelName);
        }
        break;
    case ThingMsgReadState:
    case ThingMsgLoad:
        if (payload)
        {
            Buffer& in = *static_cast<Buffer*>(payload);
            Quat turret;
            if (!ReadF32(in, turret.x) || !ReadF32(in, turret.y) || !ReadF32(in, turret.z) ||
                !ReadF32(in, turret.w) || !ReadText(in, mTurretModelName))
                return 0;
            // Taken over once the whole block has been read, so a short buffer does not leave a
            // half-changed orientation.
            mTurretOrientation = turret;
        }
        break;
    case ThingMsgReadRecord:
    {
        // In a class record the order is the other way round from the state: the Creature part is
        // read first and the turret's name follows it.
        std::istream* in = RecordAfter<Creature>(*this, payload, extra);
        return in && ReadFixedString32(*in, mTurretModelName) ? 1 : 0;
    }
    default: break;
    }
    const int32_t result = Creature::HandleMessage(id, payload, extra);
    // A missing turret file leaves the crawler without a turret; it works all the same.
    if ((id == ThingMsgArrived || id == ThingMsgSpawned || id == ThingMsgBeginPlay) && !mTurretModel)
        mTurretModel = LoadNamedModel(mTurretModelName);
    return result;
}

// Gives a creature with default values, or null when memory runs out, so the caller must test the
// result. The three functions below do the same for their kinds.
GameThing* NewCreature()
{
    return new (std::nothrow) Creature();
}
GameThing* NewStrider()
{
    return new (std::nothrow) Strider();
}
GameThing* NewFloater()
{
    return new (std::nothrow) Floater();
}
GameThing* NewCrawler()
{
    return new (std::nothrow) Crawler();
}
