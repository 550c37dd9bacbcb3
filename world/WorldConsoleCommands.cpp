/*
 * Console handlers that act on the running game through TheWorldContext: on the local avatar and
 * its camera, on the world, and on whatever the interface has selected. A handler first looks up
 * its target and reads its arguments, and returns false before changing the target when either is
 * missing. Nothing is kept between commands, so the world, the avatar and the selection are looked
 * up afresh on each call. SaveCam and LoadCam share a file layout and have to be changed together.
 * InstallWorldConsoleCommands binds the handlers to their names.
 */
#include "world/WorldConsoleCommands.h"

#include <bit>
#include <cmath>
#include <optional>
#include <string>

#include "core/ByteOrder.h"
#include "core/Console.h"
#include "core/Debugger.h"
#include "platform/sys/FileSystem.h"
#include "terrain/GroundPick.h"
#include "terrain/Terrain.h"
#include "world/Actor.h"
#include "world/InterfaceView.h"
#include "world/Spectre.h"
#include "world/World.h"
#include "world/WorldContext.h"

namespace
{
constexpr float kRadiansToDegrees = 180.0f / 3.14159265358979f;
// Teleport takes only x and y; this is the z it passes with them.
constexpr float kTeleportHeight = 10.0f;

// Null while the record has no avatar, so callers test the result before using it.
Spectre* GetSpectre()
{
    return TheWorldContext().mSpectre;
}

// Reads one number for the avatar; false without an avatar or a number.
bool SpectreAndFloat(ConsoleArguments& arguments, Spectre*& spectre, float& value)
{
    spectre = GetSpectre();
    // Without an avatar the argument stays unread. The caller's pointer is set either way, so only
    // a true result makes it fit for use.
    return spectre && arguments.NextFloat(value);
}

bool DumpObjects(ConsoleArguments&)
{
    World* world = TheWorldContext().mWorld;
    if (!world)
        return false;
    world->DumpThings();
    return true;
}

bool Teleport(ConsoleArguments& arguments)
{
    float x = 0.0f;
    float y = 0.0f;
    Spectre* spectre = GetSpectre();
    // Both numbers must be there; with one missing the avatar stays where it is.
    if (!spectre || !arguments.NextFloat(x) || !arguments.NextFloat(y))
        return false;
    spectre->JumpToPosition(Vector3(x, y, kTeleportHeight));
    return true;
}

// The angle becomes the avatar's turn rate; its present orientation is not touched here.
bool CameraYaw(ConsoleArguments& arguments)
{
    float radians = 0.0f;
    Spectre* spectre = GetSpectre();
    if (!spectre || !arguments.NextAngle(radians))
        return false;
    // The qualifier settles which base's s is meant, as with Mover::s, VObject::s and GameThing::s
    // below.
    spectre->Actor::s.mTurnRate = radians;
    return true;
}

bool CameraPitch(ConsoleArguments& arguments)
{
    float radians = 0.0f;
    Spectre* spectre = GetSpectre();
    if (!spectre || !arguments.NextAngle(radians))
        return false;
    spectre->mPitchRate = radians;
    return true;
}

bool FlipPitch(ConsoleArguments&)
{
    Spectre* spectre = GetSpectre();
    if (!spectre)
        return false;
    spectre->mPitchRate = -spectre->mPitchRate;
    return true;
}

// The speed limit; the strafe and climb rates keep their speeds (rate x limit). A limit of 0 or
// below leaves the rates as they are.
bool CameraMove(ConsoleArguments& arguments)
{
    Spectre* spectre = nullptr;
    float speed = 0.0f;
    if (!SpectreAndFloat(arguments, spectre, speed))
        return false;
    // Capped before the rates are rescaled, so that they are scaled against the limit really
    // stored.
    if (speed > Mover::kSpeedCap)
        speed = Mover::kSpeedCap;
    const float old = spectre->Mover::s.mMaxSpeed;
    // Both limits must be above 0: an old one of 0 would wipe the rates to 0, a new one of 0 would
    // be divided by.
    if (old > 0.0f && speed > 0.0f)
    {
        // Going from a limit of 20 to 10, a strafe rate of 0.5 becomes 0.5 x 20 / 10 = 1.0, and
        // the strafe speed stays at 10.
        spectre->mStrafeRate *= old / speed;
        spectre->mRiseRate *= old / speed;
    }
    spectre->Mover::s.mMaxSpeed = speed;
    return true;
}

bool CameraHeightMin(ConsoleArguments& arguments)
{
    Spectre* spectre = nullptr;
    float height = 0.0f;
    if (!SpectreAndFloat(arguments, spectre, height))
        return false;
    spectre->mMinHeight = height;
    return true;
}

bool CameraHeightMax(ConsoleArguments& arguments)
{
    Spectre* spectre = nullptr;
    float height = 0.0f;
    if (!SpectreAndFloat(arguments, spectre, height))
        return false;
    spectre->mMaxHeight = height;
    return true;
}

// A rate as a share of the speed limit: refused while the avatar has no speed limit.
bool SetRateOfSpeed(ConsoleArguments& arguments, float Spectre::*rate)
{
    Spectre* spectre = nullptr;
    float value = 0.0f;
    // The negated comparison refuses a NaN limit as well as 0 and below, which keeps the division
    // sound.
    if (!SpectreAndFloat(arguments, spectre, value) || !(spectre->Mover::s.mMaxSpeed > 0.0f))
        return false;
    // With a limit of 20, an argument of 5 is stored as 0.25. The member pointer picks the strafe
    // or the climb rate.
    spectre->*rate = value / spectre->Mover::s.mMaxSpeed;
    return true;
}

bool CameraStrafe(ConsoleArguments& arguments)
{
    return SetRateOfSpeed(arguments, &Spectre::mStrafeRate);
}

bool CameraRise(ConsoleArguments& arguments)
{
    return SetRateOfSpeed(arguments, &Spectre::mRiseRate);
}

// (seconds) between the automatic choices of things to follow.
bool FollowRate(ConsoleArguments& arguments)
{
    Spectre* spectre = nullptr;
    float seconds = 0.0f;
    if (!SpectreAndFloat(arguments, spectre, seconds))
        return false;
    // 2.5 seconds are stored as 2500; a fraction of a millisecond is cut off toward zero.
    const float milliseconds = std::trunc(seconds * 1000.0f);
    // A float outside the int32 range must not reach the cast, whose result would be undefined.
    // The upper bound is exclusive because 2147483648 is one past the largest int32, and the
    // negation makes NaN fail too.
    if (!(milliseconds >= -2147483648.0f && milliseconds < 2147483648.0f))
        return false;
    spectre->mAutoInterval = static_cast<int32_t>(milliseconds);
    return true;
}

// (radius) the distance kept from a followed thing.
bool CameraRadius(ConsoleArguments& arguments)
{
    Spectre* spectre = nullptr;
    float radius = 0.0f;
    if (!SpectreAndFloat(arguments, spectre, radius))
        return false;
    spectre->mFollowDistance = radius;
    return true;
}

bool SaveCam(ConsoleArguments&)
{
    Spectre* spectre = GetSpectre();
    if (!spectre)
        return false;
    const Vector3& position = spectre->GameThing::s.mPosition;
    const Quat& orientation = spectre->VObject::s.mOrientation;
    std::string bytes;
    // LoadCam reads the values back by place: position at 0 to 2, then the quaternion's x, y, z, w
    // at 3 to 6.
    for (float value :
         {position.x, position.y, position.z, orientation.x, orientation.y, orientation.z, orientation.w})
        AppendF32(bytes, value);
    if (!platform::WriteFileAtomically(kSavedCameraFile, bytes))
    {
        LogLine("*** couldn't write ", kSavedCameraFile);
        return false;
    }
    return true;
}

bool LoadCam(ConsoleArguments&)
{
    Spectre* spectre = GetSpectre();
    if (!spectre)
        return false;
    const std::optional<std::string> bytes = platform::ReadWholeFile(kSavedCameraFile, kSavedCameraBytes);
    // The length must match exactly, so the seven four-byte reads below stay inside the string.
    if (!bytes || bytes->size() != static_cast<std::size_t>(kSavedCameraBytes))
    {
        LogLine("*** couldn't read ", kSavedCameraFile);
        return false;
    }
    float values[7];
    for (int i = 0; i < 7; ++i)
    {
        // The four bytes are taken as the bit pattern of a float, not converted as a number.
        values[i] = std::bit_cast<float>(LoadU32(*bytes, static_cast<std::size_t>(i) * 4));
        // One infinity or NaN refuses the whole file, before the avatar's view is touched.
        if (!std::isfinite(values[i]))
        {
            LogLine("*** ", kSavedCameraFile, " is damaged");
            return false;
        }
    }
    Quat orientation(values[3], values[4], values[5], values[6]);
    const float norm = orientation.NormSquared();
    // A quaternion close to zero gives no direction to normalize. Finite components can still
    // overflow when squared (1e20 does), hence the second test.
    if (!(norm > 0.0001f) || !std::isfinite(norm))
    {
        LogLine("*** ", kSavedCameraFile, " is damaged");
        return false;
    }
    orientation.Normalize();
    spectre->SetView(Vector3(values[0], values[1], values[2]), orientation);
    return true;
}

// The position, the orientation and the view's angle below the horizon.
bool GetCam(ConsoleArguments&)
{
    Spectre* spectre = GetSpectre();
    if (!spectre)
        return false;
    const Quat& orientation = spectre->VObject::s.mOrientation;
    const Vector3 view = orientation.Rotate(Vector3::UnitX);
    // The sign of z is turned so that looking down counts as positive: a view of (0.6, 0, -0.8)
    // gives about 53.1 degrees, a level one 0. With atan2 a view straight down works too, though
    // its horizontal length is 0.
    const float below = std::atan2(-view.z, std::sqrt(view.x * view.x + view.y * view.y));
    LogLine("position is ", spectre->GameThing::s.mPosition);
    LogLine("quat = ", orientation);
    LogLine("camera is ", below * kRadiansToDegrees, " degrees from the horizon.");
    return true;
}

// The first selected thing when it is an actor.
Actor* SelectedActor()
{
    const InterfaceView* ui = TheWorldContext().GetInterfaceView();
    GameThing* thing = ui ? ui->GetFirstSelected() : nullptr;
    // The kind test is what makes the cast valid; a selected thing of another kind counts as no
    // selection.
    return thing && thing->IsKind(ThingKind::Actor) ? static_cast<Actor*>(thing) : nullptr;
}

// The selected actor drives to the picked point and stops on it.
bool DriveTo(ConsoleArguments&)
{
    Actor* actor = SelectedActor();
    Vector3 point;
    if (!actor || !GetPickedPoint(point))
        return false;
    actor->DriveToExact(point, true);
    return true;
}

// The selected actor drives through the picked point, approaching it from where it stands.
bool DriveThru(ConsoleArguments&)
{
    Actor* actor = SelectedActor();
    Vector3 point;
    if (!actor || !GetPickedPoint(point))
        return false;
    const Vector3& position = actor->GameThing::s.mPosition;
    // The approach direction is the offset from actor to point, not normalized: from (10, 10) to
    // (40, 50) it is (30, 40).
    actor->DriveTo(point, Vector2(point.x - position.x, point.y - position.y));
    return true;
}

// Gives the selected actor a turn toward the picked point, without an order to drive there.
bool LookAt(ConsoleArguments&)
{
    Actor* actor = SelectedActor();
    Vector3 point;
    if (!actor || !GetPickedPoint(point))
        return false;
    actor->TurnToward(point, 0.0f);
    return true;
}

// Where a thing looks from: the centre of its collision shape.
Vector3 EyeOf(const GameThing& thing)
{
    // The collision centre is an offset from the thing's position, so the two are added.
    return thing.s.mPosition + thing.s.mCollisionCenter;
}

// Whether the first selected thing sees each of the others past the ground; each sight line is drawn.
bool LOS(ConsoleArguments&)
{
    WorldContext& game = TheWorldContext();
    const InterfaceView* ui = game.GetInterfaceView();
    if (!ui || !game.mWorld || !game.mTerrain || ui->GetSelectionCount() < 2)
        return false;
    const uint32_t* ids = ui->GetSelection();
    const GameThing* first = game.mWorld->FindThing(static_cast<int32_t>(ids[0]));
    // Every sight line starts at the first thing, so its absence ends the command; a later one not
    // found is only skipped.
    if (!first)
        return false;
    Terrain& terrain = *game.mTerrain;
    const Vector3 from = EyeOf(*first);
    for (int i = 1; i < ui->GetSelectionCount(); ++i)
    {
        const GameThing* other = game.mWorld->FindThing(static_cast<int32_t>(ids[i]));
        if (!other)
            continue;
        const Vector3 sight[2] = {from, EyeOf(*other)};
        Vector3 ground;
        // Only the yes or no is used; the ground point is not reported.
        const bool blocked = terrain.IntersectSegment(sight[0], sight[1], ground);
        LogLine(first->mName.CStr(), blocked ? " can't see " : " can see ", other->mName.CStr());
        const int line = terrain.NewDebugLine();
        // A negative number means there is no line to draw with; the verdict has been logged by
        // then.
        if (line >= 0)
            terrain.SetDebugLine(line, 2, sight);
    }
    return true;
}

// The selected thing plays a motion of its model by number (one that may be interrupted).
bool PlayAnimation(ConsoleArguments& arguments)
{
    const InterfaceView* ui = TheWorldContext().GetInterfaceView();
    GameThing* thing = ui ? ui->GetFirstSelected() : nullptr;
    int32_t index = 0;
    if (!thing || !arguments.NextInt(index))
        return false;
    bool interruptible = true;
    // The index and the flag both travel as addresses of locals, good only until HandleMessage
    // returns.
    thing->HandleMessage(ThingMsgPlayMotion, &index, reinterpret_cast<intptr_t>(&interruptible));
    return true;
}
}  // namespace

// The handlers are local to this file, so a new one cannot be reached from the console until it
// has a row here.
void InstallWorldConsoleCommands()
{
    InstallConsoleHandler("DumpObjects", DumpObjects);
    InstallConsoleHandler("Teleport", Teleport);
    InstallConsoleHandler("CameraYaw", CameraYaw);
    InstallConsoleHandler("CameraPitch", CameraPitch);
    InstallConsoleHandler("CameraMove", CameraMove);
    InstallConsoleHandler("CameraHeightMin", CameraHeightMin);
    InstallConsoleHandler("CameraHeightMax", CameraHeightMax);
    InstallConsoleHandler("CameraStrafe", CameraStrafe);
    InstallConsoleHandler("CameraRise", CameraRise);
    InstallConsoleHandler("FlipPitch", FlipPitch);
    InstallConsoleHandler("FollowRate", FollowRate);
    InstallConsoleHandler("CameraRadius", CameraRadius);
    InstallConsoleHandler("SaveCam", SaveCam);
    InstallConsoleHandler("LoadCam", LoadCam);
    InstallConsoleHandler("GetCam", GetCam);
    InstallConsoleHandler("DriveTo", DriveTo);
    InstallConsoleHandler("DriveThru", DriveThru);
    InstallConsoleHandler("LOS", LOS);
    InstallConsoleHandler("LookAt", LookAt);
    InstallConsoleHandler("PlayAnimation", PlayAnimation);
    InstallCollisionConsoleCommands();
}
