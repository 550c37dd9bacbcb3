// The console rows of placement, collision queries, obstacle outlines and paths.
#include <cmath>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/Debugger.h"
#include "terrain/GroundPick.h"
#include "terrain/ObstacleView.h"
#include "terrain/PathFinding.h"
#include "terrain/QuadrantFile.h"
#include "terrain/Terrain.h"
#include "world/CollisionDetector.h"
#include "world/GameThing.h"
#include "world/InterfaceView.h"
#include "world/ServerLink.h"
#include "world/World.h"
#include "world/WorldConsoleCommands.h"
#include "world/WorldContext.h"

namespace
{
// The kind bit of an anima plant (a building of the things' classes).
constexpr uint32_t kAnimaPlantKind = 0x10;
// The refusal text in PlaceTest spells out the 20 metres itself, so the two must change together.
constexpr float kPlaceTestRadius = 20.0f;

GameThing* FirstSelected()
{
    const InterfaceView* ui = TheWorldContext().GetInterfaceView();
    return ui ? ui->GetFirstSelected() : nullptr;
}

// Both verdicts return true; false means that there was no picked point to test.
bool PlaceTest(ConsoleArguments&)
{
    Vector3 point;
    if (!GetPickedPoint(point))
        return false;
    if (IsPointWalkable(Vector2(point.x, point.y), kPlaceTestRadius, false))
        LogLine("ok, you can put it there");
    else
        LogLine("sorry, that's too close (20 metre radius)");
    return true;
}

// Every anima plant of the local player that stands where it may not is removed.
bool BadPlant(ConsoleArguments&)
{
    if (!TheWorldContext().mWorld)
        return false;
    const int32_t local = GetLocalPlayerIndex();
    // Bad plants are gathered first and removed in a second loop, so that RemoveObject cannot
    // disturb the player's objects while the iterator walks them.
    std::vector<GameThing*> bad;
    int32_t plants = 0;
    for (auto it = GetPlayerObjectsBegin(local); it != GetPlayerObjectsEnd(local); ++it)
    {
        GameThing* thing = *it;
        if (!thing->IsKind(ThingKind::Building) || !thing->IsKind(kAnimaPlantKind))
            continue;
        ++plants;
        const Vector3& p = thing->GetPosition();
        // Each plant is tested with its own blocking radius, not with PlaceTest's fixed one.
        if (!IsPointWalkable(Vector2(p.x, p.y), thing->GetBlockingRadius(), false))
            bad.push_back(thing);
    }
    for (GameThing* thing : bad)
    {
        // Logged before the removal, since the thing need not outlast that call. The closing total
        // uses the list's size and follows none of its pointers.
        LogLine("BAD PLANT: ", thing->GetId());
        RemoveObject(static_cast<uint32_t>(local), static_cast<uint32_t>(thing->GetId()));
    }
    LogLine(static_cast<int32_t>(bad.size()), " plants out of ", plants, " were naughty.");
    return true;
}

// (radius) the creatures and buildings around the selected thing.
bool FindObjects(ConsoleArguments& arguments)
{
    World* world = TheWorldContext().mWorld;
    GameThing* selected = FirstSelected();
    float radius = 0.0f;
    // The number is read last, so without a world or a selection the argument stays unread.
    if (!world || !selected || !arguments.NextFloat(radius))
        return false;
    const Vector3& p = selected->GetPosition();
    LogLine(">>>> FindObjects( ", radius, " ): ");
    std::vector<GameThing*> creatures;
    std::vector<GameThing*> buildings;
    CollisionDetector& detector = *world->GetCollisionDetector();
    // The last argument keeps invisible creatures in the list. The selected thing is not left out
    // either: a selected creature can appear in its own list at 0 meters.
    detector.CollectThingsInRadius(creatures, p.x, p.y, p.z, radius, false);
    detector.CollectSolidThingsInRadius(buildings, p.x, p.y, p.z, radius);
    LogLine("Found ", static_cast<int32_t>(creatures.size()), " creatures");
    LogLine("Found ", static_cast<int32_t>(buildings.size()), " buildings");
    // The detector picks by distance in x and y alone, while this length counts z too, so a logged
    // distance can exceed the radius: a building 3 away on the ground and 4 higher passes a radius
    // of 3 and is logged at 5 meters.
    for (const std::vector<GameThing*>* list : {&creatures, &buildings})
        for (const GameThing* thing : *list)
            LogLine("VObject( ", thing->GetId(), " ): ", (thing->GetPosition() - p).Length(), " meters");
    return true;
}

// Differs from ObstacleView just in which of the terrain's two obstacle calls it makes.
bool Impasse(ConsoleArguments&)
{
    Terrain* terrain = TheWorldContext().mTerrain;
    if (!terrain)
        return false;
    terrain->ShowObstaclesB();
    return true;
}

bool ObstacleView(ConsoleArguments&)
{
    Terrain* terrain = TheWorldContext().mTerrain;
    if (!terrain)
        return false;
    terrain->ShowObstaclesA();
    return true;
}

bool LineSet(ConsoleArguments& arguments)
{
    Terrain* terrain = TheWorldContext().mTerrain;
    std::string name;
    if (!terrain || !arguments.NextWord(name))
        return false;
    // The result of showing the named file becomes the row's own result.
    return ShowPolylineSetFile(*terrain, name);
}

// Needs neither terrain nor selection, so it cannot fail.
bool Path(ConsoleArguments&)
{
    TogglePathDisplay();
    return true;
}

// The path of the selected thing to the picked point, logged and drawn.
bool PathTest(ConsoleArguments&)
{
    Terrain* terrain = TheWorldContext().mTerrain;
    GameThing* selected = FirstSelected();
    Vector3 point;
    if (!terrain || !selected || !GetPickedPoint(point))
        return false;
    LogLine("picked [", point, "]");
    const Vector3& from = selected->GetPosition();
    Polyline2 path;
    // The result and the points are separate answers: a failed search may still leave points,
    // which are then drawn with a message saying so.
    const bool found = FindPath(Vector2(from.x, from.y), Vector2(point.x, point.y), path, true);
    // An empty path is reported but still counts as a handled command; nothing is drawn.
    if (path.GetPointCount() == 0)
    {
        LogLine("path has no points");
        return true;
    }
    if (found)
        LogLine("this path is ", path.mLength, " metres long.");
    else
        LogLine("couldn't compute path, showing one with ", path.GetPointCount(), " points.");
    // The drawn line starts at the selected thing and then follows the path's points, so a path of
    // 3 points is drawn with 4, while the logged count stays 3.
    Polyline2 shown;
    shown.Append(Vector2(from.x, from.y));
    for (const Vector2& p : path.mPoints)
        shown.Append(p);
    DrawGroundPolyline(*terrain, shown);
    return true;
}
}  // namespace

// The handlers are local to this file, so they are reached through the rows installed here; a new
// handler needs its own line.
void InstallCollisionConsoleCommands()
{
    InstallConsoleHandler("PlaceTest", PlaceTest);
    InstallConsoleHandler("BadPlant", BadPlant);
    InstallConsoleHandler("FindObjects", FindObjects);
    InstallConsoleHandler("Impasse", Impasse);
    InstallConsoleHandler("LineSet", LineSet);
    InstallConsoleHandler("ObstacleView", ObstacleView);
    InstallConsoleHandler("Path", Path);
    InstallConsoleHandler("PathTest", PathTest);
}
