// The built-in functions that a script calls by number: their calling convention and their work.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "server/ServerContext.h"
#include "core/StringTable.h"
#include "server/RealServer.h"
#include "server/ScenarioScript.h"
#include "server/ServerFacade.h"
#include "world/CollisionDetector.h"
#include "world/Fountain.h"
#include "world/MarkerPlaces.h"
#include "world/GameThing.h"
#include "world/VObject.h"
#include "world/World.h"

namespace
{
// Carries out the numbered functions a script can call and the ending of the game they can bring
// about. CallBuiltin looks up the signature for the number, pops that many arguments from the
// value stack, does the work in a switch and pushes one result if the signature declares one.
// Things are named by integer id and resolved through BuiltinThing, so an id that finds nothing
// leads to a default result. Handlers wanted along the way are queued for Run and not executed
// inside the call.
struct BuiltinSignature
{
    int8_t arguments;
    uint32_t result;  // a ScriptValue type; untyped for none
};

constexpr uint32_t kNone = ScriptValue::kUntyped;
constexpr uint32_t kInt = ScriptValue::kInt;
constexpr uint32_t kFloat = ScriptValue::kFloat;
constexpr uint32_t kString = ScriptValue::kString;

// The position in the table is the built-in's number, so entries must stay in step with the cases
// in CallBuiltin. Number 0, for example, takes three arguments and returns an int. A wrong
// argument count would leave the stack shifted for the rest of the handler.
constexpr BuiltinSignature kSignatures[ScenarioScript::kBuiltinCount] = {
    {3, kInt},   {1, kNone},  {1, kNone},   {1, kInt},    {1, kNone},   {1, kInt},    {1, kNone},
    {1, kNone},  {2, kNone},  {2, kNone},   {1, kNone},   {2, kNone},   {2, kNone},   {3, kNone},
    {2, kNone},  {2, kNone},  {2, kNone},   {2, kNone},   {2, kNone},   {1, kNone},   {1, kNone},
    {1, kFloat}, {1, kFloat}, {1, kFloat},  {1, kString}, {1, kInt},    {1, kFloat},  {1, kFloat},
    {2, kInt},   {2, kInt},   {2, kString}, {1, kString}, {1, kString}, {1, kString}, {2, kNone},
    {1, kNone},  {2, kNone},  {2, kNone},   {2, kNone},   {2, kNone},   {1, kInt},    {1, kNone},
    {2, kInt},   {1, kInt},   {1, kFloat},  {1, kInt},    {2, kNone},   {2, kNone},
};

// Creatures in a KeyRect's rectangle or a KeyRadius's circle: those of the player (invisible ones
// counted) or those of everybody else (invisible ones left out); 0 for any other thing.
int32_t CountCreaturesInArea(World& world, GameThing& area, int32_t player, bool own)
{
    CollisionDetector* detector = world.GetCollisionDetector();
    if (!detector)
        return 0;
    std::vector<GameThing*> found;
    const Vector3& at = area.GetPosition();
    // The thing's position is one corner and mFarX, mFarY the opposite one, in no fixed order.
    // Taking min and max sorts them: x values 8 and 2 become the range 2 to 8.
    if (const RectPlace* rect = AsRectPlace(&area))
        detector->CollectThingsInRect(found, std::min(at.x, rect->mFarX), std::min(at.y, rect->mFarY),
                                      std::max(at.x, rect->mFarX), std::max(at.y, rect->mFarY), !own);
    else if (const RadiusPlace* circle = AsRadiusPlace(&area))
        detector->CollectThingsInRadius(found, at.x, at.y, at.z, circle->mRadius, !own);
    else
        return 0;
    int32_t count = 0;
    // The comparison with own turns the test round. For player 2 and found things of players 2, 2
    // and 5, own gives 2 and its opposite gives 1.
    for (const GameThing* creature : found)
        if ((creature->GetPlayerId() == player) == own)
            ++count;
    return count;
}

const std::string& TextArgument(const ScriptValue& value)
{
    // Static because the function returns a reference, which must outlive the call. A value
    // without a string reads as the empty text.
    static const std::string empty;
    return value.stringValue ? *value.stringValue : empty;
}
}  // namespace

// Sets thing on every call, to null on failure. Success also proves that the world, and with it
// the server, is there, since GetWorld gives null without a server.
bool ScenarioScript::BuiltinThing(const ScriptValue& argument, GameThing*& thing) const
{
    World* world = GetWorld();
    thing = world ? world->FindThing(argument.intValue) : nullptr;
    return thing != nullptr;
}

void ScenarioScript::EndGameForPlayer(int32_t player, bool wins)
{
    ServerContext& game = TheServerContext();
    // Nothing happens unless the victory setting is 2, the player is 0 to 5 (the size of
    // playerDone) and that player has not been finished before. A second win or loss for the same
    // player is therefore ignored.
    if (game.mSetup.mVictoryConditions != 2 || player < 0 ||
        player >= static_cast<int32_t>(playerDone.size()) || playerDone[static_cast<size_t>(player)] != 0)
        return;
    playerDone[static_cast<size_t>(player)] = 1;
    const bool network = IsNetworkGame();
    if (wins)
    {
        game.mResultText = network ? String("") : String(endText.data());
        if (server)
            server->DeclareWinner(player);
        // Run checks this flag before each process, so the handler now running is the last one to
        // execute. A win sets it in network games too.
        enabled = 0;
        return;
    }
    if (!network)
        game.mResultText = String(endText.data());
    if (server)
        server->EliminatePlayer(player);
    // In a network game a loss leaves the script running, so that it can still decide the game for
    // the other players.
    if (!network)
        enabled = 0;
}

void ScenarioScript::CallBuiltin(int32_t number)
{
    // An unknown number leaves the stack as it is: nothing is popped and nothing is pushed.
    if (number < 0 || number >= kBuiltinCount)
        return;
    const BuiltinSignature& signature = kSignatures[number];
    ScriptValue args[3];
    // The last argument lies on top of the stack, so the array is filled from the back. With three
    // arguments the first Pop gives args[2].
    for (int i = signature.arguments - 1; i >= 0; --i)
        args[i] = Pop();

    ScriptValue result;
    // Int results start at 0, so a case that finds nothing can simply break.
    if (signature.result == kInt)
        result.SetInt(0);
    GameThing* thing = nullptr;

    switch (number)
    {
    case 0:
    {
        World* world = GetWorld();
        // The arguments are the prototype's name, the player who gets the new object and a thing
        // whose position it takes. The result is the new id, or 0 if any step fails. A prototype
        // can only be found through a world, so server is set when it is used.
        GameThing* prototype = world ? world->FindPrototype(TextArgument(args[0]).c_str()) : nullptr;
        if (prototype && BuiltinThing(args[2], thing))
            if (GameThing* spawned =
                    server->SpawnObject(args[1].intValue, prototype, thing->GetPosition(), 1))
                result.SetInt(spawned->GetId());
        break;
    }
    case 1:
    // Number 1 is the win and number 2 the loss; both share the once-only check.
    case 2: EndGameForPlayer(args[0].intValue, number == 1); break;
    case 3: result.SetInt(StartTimer(args[0].intValue)); break;
    case 4: StopTimer(args[0].intValue); break;
    case 5: result.SetInt(BuiltinThing(args[0], thing) ? 1 : 0); break;
    case 6:
        if (BuiltinThing(args[0], thing))
        {
            // Id and owner are read while the thing is still at hand. The handler is only queued,
            // so it runs after RemoveObject has been called and gets the two values as its
            // arguments.
            const int32_t id = thing->GetId();
            if (thing->GetScriptSlot(kScriptEventDestroyed) >= 0)
                QueueHandler(thing->GetScriptSlot(kScriptEventDestroyed), id, thing->GetPlayerId());
            RemoveObject(0, static_cast<uint32_t>(id));
        }
        break;
    case 7:
        // The text is broadcast now and also kept as the end text, which EndGameForPlayer uses
        // later for the result.
        SetEndText(TextArgument(args[0]).c_str());
        BroadcastText(TextArgument(args[0]).c_str());
        break;
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 20: GiveScriptOrder(number, args); break;
    case 21:
    case 22:
    case 23:
    {
        // Zeroed first, because the query may leave its outputs untouched for a player without a
        // record.
        float amounts[3] = {0.0f, 0.0f, 0.0f};
        server->GetPlayerAnima(args[0].intValue, &amounts[0], &amounts[1], &amounts[2]);
        // The number picks the amount: 21 gives the first, 22 the second and 23 the third.
        result.SetFloat(amounts[number - 21]);
        break;
    }
    case 24: result.SetString(BuiltinThing(args[0], thing) ? thing->mName.CStr() : ""); break;
    // -1 stands for a thing that is not found, as 0 is itself a valid player number.
    case 25: result.SetInt(BuiltinThing(args[0], thing) ? thing->GetPlayerId() : -1); break;
    case 26: result.SetFloat(BuiltinThing(args[0], thing) ? thing->GetPosition().x : -1.0f); break;
    case 27:
        // Scripts see y measured from the opposite side of the world: with a side of 256, a thing
        // at y 56 is reported at 200. The world needs no check here, since finding the thing
        // proves it exists.
        if (BuiltinThing(args[0], thing))
            result.SetFloat(static_cast<float>(static_cast<int32_t>(GetWorld()->GetWorldSide())) -
                            thing->GetPosition().y);
        else
            result.SetFloat(-1.0f);
        break;
    case 28:
    case 29:
        // Number 29 counts the creatures of the given player, number 28 those of everybody else.
        if (World* world = GetWorld(); world && BuiltinThing(args[1], thing))
            result.SetInt(CountCreaturesInArea(*world, *thing, args[0].intValue, number == 29));
        break;
    case 30: result.SetString(TextArgument(args[0]) + TextArgument(args[1])); break;
    case 31: result.SetString(std::to_string(args[0].intValue)); break;
    case 32:
    {
        char text[64];
        // Always six decimals, so 1.5 becomes 1.500000. The longest float takes 47 characters,
        // which fits the buffer.
        std::snprintf(text, sizeof(text), "%f", static_cast<double>(args[0].floatValue));
        result.SetString(text);
        break;
    }
    case 33:
    {
        const char* text = GetLocalizedString(TextArgument(args[0]).c_str());
        result.SetString(text ? text : "");
        break;
    }
    case 34: SetObjectOwner(static_cast<uint32_t>(args[0].intValue), args[1].intValue); break;
    case 35:
        if (BuiltinThing(args[0], thing) && thing->IsKind(0x80))
            UpgradeHive(thing);
        break;
    case 36: SetPlayerAlliance(args[0].intValue, args[1].intValue, 6); break;
    case 37:
    case 39: SetPlayerAlliance(args[0].intValue, args[1].intValue, 1); break;
    case 38: SetPlayerAlliance(args[0].intValue, args[1].intValue, 14); break;
    case 40: result.SetInt(AddObjective(TextArgument(args[0]))); break;
    case 41: RemoveObjective(args[0].intValue); break;
    case 42:
    {
        // The cast helper is reached only for a thing that was found. The answer is 1 when at
        // least one collector of the player is there and 0 otherwise, also for a thing that is no
        // fountain.
        const Fountain* fountain = BuiltinThing(args[0], thing) ? AsFountain(thing) : nullptr;
        result.SetInt(fountain && fountain->CountCollectorsOfPlayer(args[1].intValue) >= 1 ? 1 : 0);
        break;
    }
    case 43:
        // A player not in use keeps the preset 0.
        if (server->IsPlayerInUse(args[0].intValue))
            result.SetInt(static_cast<int32_t>(server->GetPlayerObjectCount(args[0].intValue)));
        break;
    case 44: result.SetFloat(static_cast<float>(args[0].intValue)); break;
    case 45:
    {
        // Converting a float outside the int range is undefined, so the limits are tested before
        // the cast. NaN goes first, as it fails every ordered comparison and would reach the cast.
        // 2147483520 is the largest float below 2^31. In between, 2.7 gives 2 and -2.7 gives -2.
        const float value = args[0].floatValue;
        // Truncation toward 0, kept within the int range.
        if (value != value)
            result.SetInt(0);
        else if (value >= 2147483520.0f)
            result.SetInt(INT32_MAX);
        else if (value <= -2147483648.0f)
            result.SetInt(INT32_MIN);
        else
            result.SetInt(static_cast<int32_t>(value));
        break;
    }
    case 46:
    case 47:
        // The kind is checked before the downcast, as other things lack the effect times.
        if (BuiltinThing(args[0], thing) && thing->IsKind(ThingKind::VObject))
        {
            // The numbers run against the names: 46 sets effect time 1 and 47 sets effect time 0.
            auto* visual = static_cast<VObject*>(thing);
            if (number == 46)
                visual->SetEffectTime1(args[1].floatValue);
            else
                visual->SetEffectTime0(args[1].floatValue);
        }
        break;
    // The arguments are already popped, so a number without a case still leaves the stack
    // balanced.
    default: break;
    }

    if (signature.result == kNone)
        return;
    // Makes the pushed value match the declared type even when a case left the result unset, since
    // the script's next instruction expects one value of that type.
    if (signature.result == kString && result.type != kString)
        result.SetString("");
    if (signature.result == kFloat && result.type != kFloat)
        result.SetFloat(0.0f);
    stack.push_back(std::move(result));
}
