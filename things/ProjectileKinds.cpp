/*
 * Gives each kind of shot its sprites, particle trails, model and sounds on top of the flight that
 * Projectile computes. A placement message runs BuildLook, which loads the sprites and then starts
 * the fountains that point at them. Each later tick goes to Projectile first and then to Animate,
 * so trails and rings are laid at the position the shot has just reached. Draw fetches the viewer
 * and passes it to DrawLook. EnergySpiral and PlasmaSpiral stand outside this path, and EnergyBall
 * also carries its movement function through save and network state.
 */
#include "things/ProjectileKinds.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <numbers>

#include "common/math/Quat.h"
#include "common/renderer/Light.h"
#include "common/renderer/Renderer.h"
#include "core/Buffer.h"
#include "models/AnimatedModel.h"
#include "models/Model.h"
#include "models/MotionData.h"
#include "server/ServerFacade.h"
#include "things/EffectsCommon.h"
#include "world/ThingCursor.h"
#include "world/ThingMessage.h"
#include "world/World.h"

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;
// Each tick adds this times dt squared to a trail's stored acceleration: at dt = 0.01 that is 1962
// × 0.0001 = 0.1962.
constexpr float kTrailAcceleration = 1962.0f;  // 9.81 × 200: the trails' lift grows with time squared
// One thirty-fifth of a second, so 35 motion frames play in a second.
constexpr float kMotionFrameSeconds = 0.028571429f;

// Each of these messages builds the look afresh, so a BuildLook must stand being run more than
// once on the same shot.
bool IsPlaced(uint32_t id)
{
    return id == ThingMsgArrived || id == ThingMsgSpawned || id == ThingMsgBeginPlay;
}
}  // namespace

// ---- LookedProjectile

LookedProjectile::LookedProjectile(const LookedProjectile& other) : Projectile(other)
{
    // Only the sprites are taken over. Fountains, age and mbLookBuilt start at their defaults, so
    // a copy does not animate until a placement message has built its own look.
    for (int i = 0; i < kSprites; ++i)
        mSprites[i] = other.mSprites[i];
    Relink();
}

// Leaves every fountain without a sprite until BuildLook links it to one in this object's own
// mSprites. A pointer into the template's array would dangle once the template went.
void LookedProjectile::Relink()
{
    // Fountains point at this projectile's sprites, never a template's.
    for (auto& ball : mBalls)
        ball.SetSprite(nullptr);
    for (auto& cone : mCones)
        cone.SetSprite(nullptr);
    mStream.SetSprite(nullptr);
}

Transform LookedProjectile::Place() const
{
    Transform t(VObject::s.mOrientation);
    // The turn goes in first and the position after it, so the shot rotates about its own centre
    // and not about the world origin.
    t.AddTranslation(GetPosition());
    return t;
}

Vector3 LookedProjectile::Forward() const
{
    return VObject::s.mOrientation.Rotate(Vector3(1.0f, 0.0f, 0.0f)).Normalized();
}

// Fills one of the kSprites slots with a square sprite; i is not checked. The columns and rows
// describe the sheet that is played through in the given duration.
void LookedProjectile::LoadSprite(int i, const char* base, float size, float duration, int32_t columns,
                                  int32_t rows)
{
    char file[64];
    mSprites[i].Load(EffectTextureName(base, file, sizeof file), size, size, false, 0, true);
    mSprites[i].SetAnimation(duration, columns, rows);
}

// Starts sphere fountain i on an already loaded sprite slot. The fountain keeps a pointer to that
// slot, so changing the sprite later changes the trail as well.
void LookedProjectile::SetupBall(int i, int sprite, int32_t count, int32_t rate, float radius,
                                 float accelerationZ, float speed, float spread, float life)
{
    const Transform place = Place();
    SpriteFountain& ball = mBalls[i];
    ball.SetSprite(&mSprites[sprite]);
    ball.SetShape(1, count, rate, &place, GetPosition(), radius);
    ball.SetAcceleration(Vector3(0.0f, 0.0f, accelerationZ));
    ball.SetSpeed(speed, spread);
    ball.SetLifeTime(life);
    // Emission comes last, because the first burst needs the sprite, shape, acceleration, speed
    // and life set above.
    ball.EmitAll();
}

// The cone counterpart of SetupBall: it also takes the direction of flight, which FollowFountains
// renews each tick. Note that accelerationZ is the last argument here but comes before the speed
// in SetupBall.
void LookedProjectile::SetupCone(int i, int sprite, int32_t count, int32_t rate, float speed, float spread,
                                 float life, float accelerationZ)
{
    const Transform place = Place();
    ConicalSpriteFountain& cone = mCones[i];
    cone.SetSprite(&mSprites[sprite]);
    cone.SetShape(1, count, rate, &place, GetPosition(), Forward(), 10.0f);
    cone.SetAcceleration(Vector3(0.0f, 0.0f, accelerationZ));
    cone.SetSpeed(speed, spread);
    cone.SetLifeTime(life);
    cone.EmitAll();
}

// Runs over both balls and both cones, including those the look never set up. The stream is left
// out; EnergyBeam updates it by itself.
void LookedProjectile::FollowFountains(float dt)
{
    Vector3 viewer;
    const bool seen = effects::GetViewer(viewer);
    for (auto& ball : mBalls)
    {
        ball.MoveTo(GetPosition());
        // Without a viewer the fountains keep the last one they were given, but they still move
        // and age.
        if (seen)
            ball.SetViewer(viewer);
        ball.Update(dt);
    }
    for (auto& cone : mCones)
    {
        cone.MoveTo(GetPosition());
        cone.SetDirection(Forward());
        if (seen)
            cone.SetViewer(viewer);
        cone.Update(dt);
    }
}

int32_t LookedProjectile::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    // The base goes first so that Animate sees the position after this tick's flight. Its result
    // is returned unchanged.
    const int32_t result = Projectile::HandleMessage(id, payload, extra);
    if (IsPlaced(id))
    {
        mAge = 0.0f;
        BuildLook();
        mbLookBuilt = true;
    }
    else if ((id == ThingMsgTick || id == ThingMsgClientTick) && payload && mbLookBuilt)
    {
        // For both tick messages the payload points to a float with the elapsed seconds.
        const float dt = *static_cast<const float*>(payload);
        mAge += dt;
        Animate(dt);
    }
    return result;
}

void LookedProjectile::Draw()
{
    Vector3 viewer;
    // With no viewer there is nothing to turn the sprites toward, so the shot is not drawn at all.
    if (effects::GetViewer(viewer))
        DrawLook(viewer);
}

// Slot 0 is the head, turned toward the viewer. Looks that need another order or no head override
// this.
void LookedProjectile::DrawLook(const Vector3& viewer)
{
    mSprites[0].Draw(viewer - GetPosition(), GetPosition(), -1);
    for (auto& ball : mBalls)
        ball.RenderSprites();
    for (auto& cone : mCones)
        cone.RenderSprites();
}

// ---- Fireball and acid blob

GameThing* Fireball::Clone() const
{
    // The nothrow form gives null when memory runs out, here and in the other Clone methods, so a
    // caller has to check the result.
    return new (std::nothrow) Fireball(*this);
}

void Fireball::BuildLook()
{
    LoadSprite(0, "napalm_head", 0.4f, 0.35f, 1, 1);
    LoadSprite(1, "smoke_red_anim", 0.25f, 0.35f, 3, 3);
    LoadSprite(2, "napalm_head", 0.05f, 0.35f, 1, 1);
    // Two trails pull apart along z: smoke from slot 1 at +196.2 and small sparks from slot 2 at
    // -196.2.
    SetupBall(0, 1, 50, 1, 1.0f, 196.2f, 1.0f, 1.0f, 1.0f);
    SetupBall(1, 2, 50, 1, 5.0f, -196.2f, 5.0f, 3.0f, 1.0f);
    effects::PlayCue("napalmshotlnch.wav", GetPosition());
}

void Fireball::Animate(float dt)
{
    mSprites[0].Advance(dt);
    // The fountains store their acceleration, so the change adds up tick by tick. With dt = 0.01
    // the first tick takes the pair from ±196.2 to ±196.3962.
    const float change = kTrailAcceleration * dt * dt;
    Vector3 a = mBalls[0].GetAcceleration();
    a.z += change;
    mBalls[0].SetAcceleration(a);
    a = mBalls[1].GetAcceleration();
    a.z -= change;
    mBalls[1].SetAcceleration(a);
    FollowFountains(dt);
}

GameThing* AcidBlob::Clone() const
{
    return new (std::nothrow) AcidBlob(*this);
}

void AcidBlob::BuildLook()
{
    LoadSprite(0, "acid_blob_anim", 0.4f, 0.35f, 3, 3);
    LoadSprite(1, "acid_blob_anim", 0.05f, 0.35f, 3, 3);
    // The drops start with a strong downward pull of -1962, and Animate makes it stronger each
    // tick.
    SetupBall(0, 1, 50, 1, 1.0f, -1962.0f, 1.0f, 1.0f, 1.0f);
}

void AcidBlob::Animate(float dt)
{
    mSprites[0].Advance(dt);
    Vector3 a = mBalls[0].GetAcceleration();
    a.z -= kTrailAcceleration * dt * dt;
    mBalls[0].SetAcceleration(a);
    FollowFountains(dt);
}

// ---- Energy ball

GameThing* EnergyBall::Clone() const
{
    return new (std::nothrow) EnergyBall(*this);
}

// Linear between the two ends: at age 0.125 the ring is halfway, 0.5 × 0.125 + 0.125 = 0.1875.
float EnergyBall::RingScale(float age)
{
    constexpr float s = 0.0f, e = 0.25f, a = 0.125f, b = 0.25f;
    if (age < s)
        return a;
    if (age >= e)
        return b;
    return (age - s) / (e - s) * (b - a) + a;
}

void EnergyBall::BuildLook()
{
    LoadSprite(0, "energy_ball_anim", 0.4f, 0.35f, 3, 3);
    LoadSprite(1, "white_particles", 0.05f, 0.35f, 1, 1);
    LoadSprite(2, "blip_anim", 0.05f, 0.1f, 3, 3);
    LoadSprite(3, "ring_blast_anim", 0.125f, 0.35f, 3, 3);
    SetupBall(0, 1, 50, 5, 5.0f, -9.81f, 1.0f, 1.0f, 0.25f);
    SetupBall(1, 2, 5, 1, 15.0f, -9.81f, 1.0f, 1.0f, 0.1f);
    // Measuring from the launch point means the first ring appears only after the ball has covered
    // more than 30 units.
    mLastTrailPoint = GetPosition();
    effects::PlayCue("eballshotlnch.wav", GetPosition());
}

void EnergyBall::Animate(float dt)
{
    mSprites[0].Advance(dt);
    for (Ring& ring : mTrail)
        if (ring.active)
            ring.age += dt;
    // 900 is 30 squared, which spares a square root. At most one ring is laid per tick, however
    // far the ball moved in it.
    if (GetPosition().DistanceSquared(mLastTrailPoint) > 900.0f)
    {
        // The oldest ring makes way once the trail is full.
        Ring& ring = mTrail[mNextRing];
        // The index runs round the 24 slots, so the 25th ring replaces the first. Rings are not
        // switched off by age here; they stay until overwritten.
        mNextRing = (mNextRing + 1) % kTrail;
        ring = Ring{true, GetPosition(), Forward(), 0.0f};
        mLastTrailPoint = GetPosition();
    }
    FollowFountains(dt);
}

void EnergyBall::DrawLook(const Vector3& viewer)
{
    LookedProjectile::DrawLook(viewer);
    for (const Ring& ring : mTrail)
    {
        if (!ring.active)
            continue;
        const float scale = RingScale(ring.age);
        // One sprite serves all the rings, so its size has to be set again before each draw.
        mSprites[3].SetSize(scale, scale);
        mSprites[3].Draw(ring.facing, ring.at, -1);
    }
}

// Puts the movement function in front of the base state: a flag byte, then direction, release
// height and homing byte. Writing and reading must keep this same order, or everything the base
// reads afterwards is shifted.
int32_t EnergyBall::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    using namespace thingio;
    if ((id == ThingMsgWriteState || id == ThingMsgSave) && payload)
    {
        Buffer& out = *static_cast<Buffer*>(payload);
        // The cast gives null for no function and for one of another type; both are written as 0.
        auto* circle = dynamic_cast<CircleOfDeath*>(GetMovementFunction());
        out.WriteU8(circle ? 1 : 0);
        if (circle)
        {
            WriteVector3(out, circle->mLaunchDirection);
            WriteF32(out, circle->mReleaseHeight);
            out.WriteU8(circle->mbHoming ? 1 : 0);
        }
    }
    else if ((id == ThingMsgReadState || id == ThingMsgLoad) && payload)
    {
        Buffer& in = *static_cast<Buffer*>(payload);
        uint8_t has = 0;
        // A buffer that ends too early gives 0, and the base never sees the message.
        if (!in.Read(1, &has))
            return 0;
        if (has)
        {
            Vector3 direction;
            float release = 0.0f;
            uint8_t homing = 0;
            if (!ReadVector3(in, direction) || !ReadF32(in, release) || !in.Read(1, &homing))
                return 0;
            // The base has to read its part before the function is attached and the velocity is
            // set, since the velocity depends on the maximum speed.
            const int32_t result = LookedProjectile::HandleMessage(id, payload, extra);
            SetMovementFunction(std::make_unique<CircleOfDeath>(this, direction, release, homing != 0));
            // A quarter of the maximum speed, the same launch velocity EnergySpiral gives the
            // ball.
            SetVelocity(direction * (0.25f * GetMaxSpeed()));
            float seconds = 0.01f;
            // One short client tick steps the restored ball at once, matching the 0.01 s tick that
            // EnergySpiral gives each new ball. Its message id leads past the read branch, so this
            // does not recurse further.
            HandleMessage(ThingMsgClientTick, &seconds, 0);
            return result;
        }
    }
    return LookedProjectile::HandleMessage(id, payload, extra);
}

// ---- Spirals

EnergySpiral::EnergySpiral()
{
    // Set in the copy constructor too, so a clone carries the bit whatever the base copies.
    mViewFlags |= kViewBit;
}

EnergySpiral::EnergySpiral(const EnergySpiral& other) : Projectile(other)
{
    mViewFlags |= kViewBit;
}

GameThing* EnergySpiral::Clone() const
{
    return new (std::nothrow) EnergySpiral(*this);
}

// Replaces the base targeting entirely: the target goes to the balls and the spiral keeps none.
// Other machines return at once and get the balls from the server's broadcast.
void EnergySpiral::SetTargetThing(GameThing* target, int32_t shooterId)
{
    if (!IsServer())
        return;
    World* world = effects::CurrentWorld();
    GameThing* prototype = world ? world->FindPrototype("EnergyBall") : nullptr;
    if (prototype)
    {
        const Vector3 flight = GetMoveVector().Normalized();
        for (int i = 0; i < 6; ++i)
        {
            Vector3 at = GetPosition();
            auto* ball = dynamic_cast<EnergyBall*>(SpawnObject(GameThing::s.mPlayerId, prototype, &at, 0));
            if (!ball)
                continue;
            // The orientation is applied first, then a turn about the line of flight in steps of
            // 60°: ball 0 at 0°, ball 3 at 180°.
            const Quat turn = Quat(flight, static_cast<float>(i) * kPi / 3.0f) * VObject::s.mOrientation;
            // (1, 0, 1) leans 45° from the x axis toward z, so when the spiral faces along its
            // flight the six directions lie on a cone around it.
            const Vector3 direction = turn.Rotate(Vector3(1.0f, 0.0f, 1.0f)).Normalized();
            ball->mMotionType = kMotionFunction;
            ball->mShooterId = shooterId;
            // Without a target the balls are still launched, only with no target set.
            if (target)
                ball->mTarget.SetThing(target->GetId());
            ball->SetMovementFunction(
                std::make_unique<CircleOfDeath>(ball, direction, ball->GetPosition().z - 40.0f, false));
            ball->SetVelocity(direction * (0.25f * ball->GetMaxSpeed()));
            float seconds = 0.01f;
            // Motion type, shooter, target, function and velocity must all be set before this
            // first tick, and the broadcast follows so that it sends the finished state.
            ball->HandleMessage(ThingMsgTick, &seconds, 0);
            BroadcastObjectState(ball);
        }
    }
    // The spiral goes even when the prototype was missing or no ball could be spawned.
    RemoveSelf();
}

PlasmaSpiral::PlasmaSpiral()
{
    // The view bit is all that this kind adds; flight and hits are Projectile's own.
    mViewFlags |= kViewBit;
}

PlasmaSpiral::PlasmaSpiral(const PlasmaSpiral& other) : Projectile(other)
{
    mViewFlags |= kViewBit;
}

GameThing* PlasmaSpiral::Clone() const
{
    return new (std::nothrow) PlasmaSpiral(*this);
}

// ---- Plasma ball

GameThing* PlasmaBall::Clone() const
{
    return new (std::nothrow) PlasmaBall(*this);
}

void PlasmaBall::BuildLook()
{
    LoadSprite(0, "napalm_head", 0.4f, 0.35f, 1, 1);
    LoadSprite(1, "ring_blast_anim", 0.75f, 0.1f, 3, 3);
    LoadSprite(2, "white_particles", 0.05f, 0.35f, 1, 1);
    LoadSprite(3, "blip_anim", 0.05f, 0.1f, 3, 3);
    SetupBall(0, 2, 250, 1, 1.0f, -9.81f, 1.0f, 1.0f, 10.0f);
    SetupBall(1, 3, 105, 105, 25.0f, -9.81f, 1.0f, 1.0f, 5.0f);
    // Clears rings left from an earlier build, so the look starts with none.
    for (Ring& ring : mRings)
        ring = Ring{};
    mLastRingPoint = GetPosition();
    effects::PlayCue("plasmalnch.wav", GetPosition());
}

int PlasmaBall::ActiveRings() const
{
    int n = 0;
    for (const Ring& ring : mRings)
        n += ring.active ? 1 : 0;
    return n;
}

void PlasmaBall::Animate(float dt)
{
    mSprites[0].Advance(dt);
    for (Ring& ring : mRings)
    {
        if (!ring.active)
            continue;
        ring.age += dt;
        // Ageing comes before laying, so a slot freed here can take a new ring in the same tick.
        if (ring.age > 0.5f)
            ring.active = false;
    }
    if (GetPosition().DistanceSquared(mLastRingPoint) > 900.0f)
    {
        // Takes the first free slot. When all six are in use, mLastRingPoint stays put and the
        // next tick tries again. With a ring every 30 units and a life of 0.5 s, that happens at
        // about 360 units per second.
        for (Ring& ring : mRings)
        {
            if (ring.active)
                continue;
            ring = Ring{true, GetPosition(), 0.0f};
            mLastRingPoint = GetPosition();
            break;
        }
    }
    FollowFountains(dt);
}

void PlasmaBall::DrawLook(const Vector3& viewer)
{
    LookedProjectile::DrawLook(viewer);
    Vector3 target;
    // Rings face the target while there is one, otherwise along the shot.
    const Vector3 facing = GetTargetPosition(target) ? (target - GetPosition()).Normalized() : Forward();
    for (const Ring& ring : mRings)
    {
        if (!ring.active)
            continue;
        // The frame follows each ring's own age at 18 a second, since all rings share one sprite:
        // age 0.25 gives 4.5, cut to frame 4.
        const int32_t frame = static_cast<int32_t>(ring.age * 18.0f);
        mSprites[1].Draw(facing, ring.at, frame);
        // Drawn a second time facing the other way, so the ring shows from behind as well.
        mSprites[1].Draw(facing * -1.0f, ring.at, frame);
    }
}

// ---- Missile and laser bolt

GameThing* Missile::Clone() const
{
    return new (std::nothrow) Missile(*this);
}

void Missile::BuildLook()
{
    LoadSprite(0, "light_star", 0.5f, 0.35f, 1, 1);
    LoadSprite(1, "smoke_red_anim", 0.2f, 0.35f, 3, 3);
    LoadSprite(2, "white_particles", 0.05f, 0.35f, 1, 1);
    const float f = effects::DetailFactor();
    // The detail factor scales the particle counts and the cast cuts off fractions: a factor of
    // 0.5 gives 100 sparks here and 200 puffs of smoke below.
    SetupCone(0, 2, static_cast<int32_t>(f * 200.0f), 4, 60.0f, 10.0f, 1.0f, 0.0f);
    SetupCone(1, 1, static_cast<int32_t>(f * 400.0f), 8, 60.0f, 10.0f, 2.0f, 0.0f);
    // Lit white all over, whatever the sun does.
    static AmbientLight white(Color(255, 255, 255, 255));
    // The light is static because the model goes on using it after this call; all missiles share
    // the one object.
    LoadShotModel("weapons\\missile", &white);
    effects::PlayCue("missilelnch.wav", GetPosition());
}

void ModelledProjectile::LoadShotModel(const char* name, Light* light)
{
    mModel = effects::LoadModel(name);
    if (mModel && light)
    {
        // Earlier lighting is cleared first, so a repeated build does not lay the same light on
        // twice.
        mModel->ClearLighting();
        mModel->LightWith(light, false);
    }
}

void ModelledProjectile::Animate(float dt)
{
    mSprites[0].Advance(dt);
    FollowFountains(dt);
}

void ModelledProjectile::DrawLook(const Vector3& viewer)
{
    // When the model could not be loaded, the thing's ordinary drawing stands in for it. Head and
    // trails follow in either case.
    if (mModel)
        mModel->DrawAt(GetPosition(), VObject::s.mOrientation, VObject::s.mScale, ModelDrawAll);
    else
        VObject::Draw();
    LookedProjectile::DrawLook(viewer);
}

GameThing* LaserBolt::Clone() const
{
    return new (std::nothrow) LaserBolt(*this);
}

void LaserBolt::BuildLook()
{
    LoadSprite(0, "blue_particles", 0.4f, 0.35f, 1, 1);
    LoadSprite(1, "white_particles", 0.05f, 0.35f, 1, 1);
    SetupCone(0, 1, 300, 10, 4.0f, 2.0f, 3.0f, 196.2f);
    // With no light given, the model keeps the lighting it was loaded with.
    LoadShotModel("weapons\\laserbolt", nullptr);
    effects::PlayCue("laserlnch.wav", GetPosition());
}

// ---- Rays

TracedRay::TracedRay()
{
    mViewFlags |= kViewBeam;
}

TracedRay::TracedRay(const TracedRay& other) : LookedProjectile(other), mOrigin(other.mOrigin)
{
    mViewFlags |= kViewBeam;
}

// There is a single beam, pair 0; for any other pair the two ends are left unwritten.
bool TracedRay::GetBeamEnds(int pair, Vector3& a, Vector3& b) const
{
    if (pair != 0)
        return false;
    a = mOrigin;
    b = GetPosition();
    return true;
}

void TracedRay::StartRay()
{
    // The muzzle reads as (0, 0, 0) without a shooter, which would stretch the ray to the world
    // origin, so the shot's own place is used instead.
    mOrigin = HasShooter() ? GetShooterMuzzle() : GetPosition();
}

bool TracedRay::FollowRay()
{
    Vector3 target;
    World* world = effects::CurrentWorld();
    if (GetTargetPosition(target) && world)
    {
        Vector3 hit;
        // The trace starts from the muzzle stored by the previous call or by StartRay, since
        // mOrigin is renewed only below. It reaches at most 1024 units.
        world->TraceSegment(mOrigin, (target - mOrigin).Normalized(), mShooterId, hit, 1024.0f);
        SetPosition(hit);
        // The collision centre has to follow, because the position was set directly and not by
        // flight.
        UpdateCollisionCenter();
    }
    if (!HasShooter())
        return false;
    mOrigin = GetShooterMuzzle();
    return true;
}

GameThing* Vulcan::Clone() const
{
    return new (std::nothrow) Vulcan(*this);
}

void Vulcan::BuildLook()
{
    LoadSprite(0, "light_star", 0.25f, 0.35f, 1, 1);
    LoadSprite(1, "smoke_red_anim", 0.25f, 0.35f, 3, 3);
    LoadSprite(2, "napalm_head", 0.05f, 0.35f, 1, 1);
    SetupBall(0, 2, 80, 10, 5.0f, 1471.5f, 60.0f, 5.0f, 1.0f);
    StartRay();
    // Timer and flag start over, so the first steady cue comes 0.1 s after the build.
    mCueTimer = 0.0f;
    mbCueFlag = false;
}

void Vulcan::Animate(float dt)
{
    if (FollowRay())
    {
        mCueTimer += dt;
        // The flag flips every 0.1 s and only the flip to true sounds, hence a cue every 0.2 s.
        // The loop catches up after a long tick: 0.35 s from a fresh start flips three times,
        // plays two cues and leaves about 0.05 s.
        while (mCueTimer >= 0.1f)
        {
            mCueTimer -= 0.1f;
            mbCueFlag = !mbCueFlag;
            if (mbCueFlag)
            {
                effects::PlayCue("vulcanstdy.wav", GetPosition());
                mSprites[1].Restart();
                ++mSteadyCues;
            }
        }
    }
    else
        mbCueFlag = false;
    mSprites[1].Advance(dt);
    FollowFountains(dt);
}

int32_t Vulcan::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    // The end cue is played before the base handles the removal, while the shot still has its
    // place in the world.
    if (id == ThingMsgRemoved)
        effects::PlayCue("vulcanend.wav", GetPosition());
    return TracedRay::HandleMessage(id, payload, extra);
}

GameThing* SuckRay::Clone() const
{
    return new (std::nothrow) SuckRay(*this);
}

// The value falls as the cycle grows, so rings run from the far end back to the shooter. At cycle
// 0.25 the three sit at 0.75, 0.083 and 0.417; taking off the floor wraps values above 1.
float SuckRay::RingParameter(int i) const
{
    const float t = 1.0f - mCycle + static_cast<float>(i) / 3.0f;
    return t - std::floor(t);
}

void SuckRay::BuildLook()
{
    LoadSprite(0, "white_particles", 0.05f, 0.35f, 1, 1);
    LoadSprite(1, "suck_ring", 0.12f, 1.0f, 1, 1);
    SetupBall(0, 0, 80, 10, 20.0f, 1471.5f, 4.0f, 1.0f, 1.0f);
    StartRay();
    mCycle = 0.0f;
    effects::PlayCue("asuckraylnch.wav", GetPosition());
}

void SuckRay::Animate(float dt)
{
    FollowRay();
    mCycle += dt;
    // Cycle 0 and cycle 1 give the same ring places, so the restart shows no jump beyond the small
    // overshoot it drops.
    if (mCycle > 1.0f)
        mCycle = 0.0f;
    FollowFountains(dt);
}

void SuckRay::DrawLook(const Vector3& viewer)
{
    // Without a shooter the whole look vanishes, rings and particles included. The base DrawLook
    // is not used, so no head sprite is drawn.
    if (!HasShooter())
        return;
    const Vector3 along = GetPosition() - mOrigin;
    const Vector3 facing = along.Normalized();
    for (int i = 0; i < 3; ++i)
    {
        const Vector3 at = mOrigin + along * RingParameter(i);
        mSprites[1].Draw(facing, at, -1);
        mSprites[1].Draw(facing * -1.0f, at, -1);
    }
    mBalls[0].RenderSprites();
    // The ray: five line segments zigzagging a little about it, blended.
    const Vector3 side = facing.Cross((viewer - mOrigin).Normalized()).Normalized() * 3.0f;
    Direct3DLitVertex lines[10];
    for (int i = 0; i < 5; ++i)
    {
        // Even segments go from -side to +side and odd ones back, so each starts where the last
        // one ended: segment 0 ends at 1/5 on +side, and segment 1 begins there.
        const Vector3 from = mOrigin + along * (static_cast<float>(i) / 5.0f) + side * (i % 2 ? 1.0f : -1.0f);
        const Vector3 to =
            mOrigin + along * (static_cast<float>(i + 1) / 5.0f) + side * (i % 2 ? -1.0f : 1.0f);
        lines[2 * i].SetPosition(from.x, from.y, from.z);
        lines[2 * i + 1].SetPosition(to.x, to.y, to.z);
        lines[2 * i].color = lines[2 * i + 1].color = 0xC0D080FFu;
    }
    Renderer& renderer = TheRenderer();
    // The vertices are already world positions, so a default Transform is set in place of the
    // shot's own.
    renderer.SetWorldMatrix43(Transform());
    renderer.SetTexture(nullptr);
    renderer.mRenderStateCache.SetAlphaBlend(RenderStateAlphaBlendOn);
    if (renderer.mDevice)
        renderer.mDevice->DrawPrimitive(platform::gfx::PrimitiveType::LineList,
                                        platform::gfx::VertexType::LitVertex, lines, 10, 0);
    // Blending is switched off again so that it does not carry over into whatever is drawn next.
    renderer.mRenderStateCache.SetAlphaBlend(RenderStateAlphaBlendOff);
}

// ---- Energy beam

EnergyBeam::EnergyBeam()
{
    mViewFlags |= kViewBeam;
}

EnergyBeam::EnergyBeam(const EnergyBeam& other) : LookedProjectile(other), mStart(other.mStart)
{
    mViewFlags |= kViewBeam;
}

bool EnergyBeam::GetBeamEnds(int pair, Vector3& a, Vector3& b) const
{
    if (pair != 0)
        return false;
    a = mStart;
    b = GetPosition();
    return true;
}

GameThing* EnergyBeam::Clone() const
{
    return new (std::nothrow) EnergyBeam(*this);
}

void EnergyBeam::BuildLook()
{
    LoadSprite(0, "red_particles", 0.05f, 0.35f, 1, 1);
    mStart = GetPosition();
    // Both ends start at the launch point, so the stream has no length until Animate spreads it.
    const Vector3 points[2] = {GetPosition(), GetPosition()};
    const Transform place = Place();
    const float f = effects::DetailFactor();
    mStream.SetSprite(&mSprites[0]);
    // As many streak sparks as the zots' stream, a few at a time (the pool always holds the first burst).
    mStream.SetShape(1, static_cast<int32_t>(f * 150.0f), static_cast<int32_t>(f * 10.0f), &place, 2, points,
                     150.0f);
    mStream.SetLifeTime(6.0f);
    mStream.EmitAll();
    effects::PlayCue("beamshotchg.wav", GetPosition());
}

void EnergyBeam::Animate(float dt)
{
    Vector3 target;
    const Vector3 d = GetTargetPosition(target) ? (target - GetPosition()).Normalized() : Forward();
    // The visible stream is the last 100 units behind the head, laid back along the line to the
    // target.
    Vector3 points[2] = {GetPosition() - d * 100.0f, GetPosition()};
    // Until the head is 100 units out, the tail is held at the start so it does not reach behind
    // the launch point: after 40 units the stream is 40 long, after 250 it is 100.
    if (GetPosition().DistanceSquared(mStart) < 100.0f * 100.0f)
        points[0] = mStart;
    mStream.SetPoints(2, points);
    effects::UpdateFacingViewer(mStream, dt);
}

void EnergyBeam::DrawLook(const Vector3&)
{
    // Slot 0 holds the sparks here and is not a head, so only the stream is drawn.
    mStream.RenderSprites();
}

// ---- Lightning

Lightning2::Lightning2() = default;
Lightning2::Lightning2(const Lightning2& other) : LookedProjectile(other), mSecondFlags(other.mSecondFlags) {}

GameThing* Lightning2::Clone() const
{
    return new (std::nothrow) Lightning2(*this);
}

void Lightning2::BuildLook()
{
    LoadSprite(0, "light_ball_b", 0.4f, 0.25f, 3, 3);
    effects::PlayCue("lightshotlnch.wav", GetPosition());
}

void Lightning2::Animate(float dt)
{
    // This look sets up no fountains, so there is nothing to follow and only the head advances.
    mSprites[0].Advance(dt);
}

Lightning::Lightning()
{
    mViewFlags |= kViewBeam;
}

Lightning::Lightning(const Lightning& other) : LookedProjectile(other), mSecondFlags(other.mSecondFlags)
{
    mViewFlags |= kViewBeam;
}

bool Lightning::GetBeamEnds(int pair, Vector3& a, Vector3& b) const
{
    // The first end is written even when the result is false; b counts only on true.
    a = GetPosition();
    return pair == 0 && GetTargetPosition(b);
}

GameThing* Lightning::Clone() const
{
    return new (std::nothrow) Lightning(*this);
}

void Lightning::BuildLook()
{
    LoadSprite(0, "lghtng_base_anim", 0.125f, 0.0625f, 2, 2);
    mMotionTime = 0.0f;
    // The default stands when there is no model, the motion does not start, or it has no frames.
    // Otherwise 14 frames, for example, give 0.4 s.
    mLength = kDefaultLength;
    // The length comes from the motion itself: the model only takes it up at its next step.
    AnimatedModel* model = GetAnimatedModel();
    const String motion("lightning");
    if (model && model->PlayMotion(motion, false, 0, String(""), 0.0f))
    {
        const MotionData* played = model->motions ? model->motions->Lookup(motion) : nullptr;
        const int32_t frames = played ? played->GetFrameCount() : 0;
        if (frames > 0)
            mLength = static_cast<float>(frames) * kMotionFrameSeconds;
    }
}

void Lightning::Animate(float dt)
{
    mMotionTime += dt;
    Vector3 target;
    GameThing* shooter = GetShooter();
    // The bolt ends here in its tick (drawn or not), once its motion has played.
    if (!shooter || !GetTargetPosition(target) || mMotionTime >= mLength)
    {
        // Only the server, or a machine whose shot has a negative id, removes the bolt. Elsewhere
        // it just stops turning and animating.
        if (IsServer() || GameThing::s.mId < 0)
            RemoveSelf();
        return;
    }
    // The direction runs from the shooter to the target, not from the bolt's own position, and is
    // renewed each tick as either one moves.
    Face(target - shooter->GetPosition());
    UpdateCollisionCenter();
    mSprites[0].Advance(dt);
}

void Lightning::DrawLook(const Vector3& viewer)
{
    // Draws head and model itself without the base DrawLook, as this look has no fountains.
    mSprites[0].Draw(viewer - GetPosition(), GetPosition(), -1);
    VObject::Draw();
}

int32_t Lightning::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    if (id == ThingMsgRefreshModel && GameThing::s.mRsrcType == 4)
        if (AnimatedModel* model = GetAnimatedModel())
            model->PlayMotion(String("lightning"), false, static_cast<int>(mMotionTime / kMotionFrameSeconds),
                              String(""), 0.0f);
    return LookedProjectile::HandleMessage(id, payload, extra);
}
