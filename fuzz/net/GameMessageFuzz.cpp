// One game message from the network into the deciding server (from a joined player) and into a
// joining machine's server (from the host), over a small world with things of both players.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "app/Game.h"
#include "common/renderer/MaterialManager.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/TextureManager.h"
#include "core/Buffer.h"
#include "server/FakeServer.h"
#include "server/RealServer.h"
#include "server/ServerFacade.h"
#include "things/NetworkUpdates.h"
#include "things/Projectile.h"
#include "world/GameThing.h"
#include "world/Spectre.h"
#include "world/World.h"

namespace
{
class PlainThing : public GameThing
{
public:
    explicit PlainThing(uint32_t kind) { mKind |= kind; }
    PlainThing(const PlainThing& other) : GameThing(other) { mKind = other.mKind; }
    GameThing* Clone() const override { return new PlainThing(*this); }
};

void Populate(World& world)
{
    const struct
    {
        int32_t id;
        int32_t player;
        uint32_t kind;
    } things[] = {{11, 1, ThingKind::Creature}, {21, 2, ThingKind::Creature}, {12, 1, ThingKind::Building}};
    for (const auto& t : things)
    {
        auto* thing = new PlainThing(t.kind);
        thing->s.mId = t.id;
        thing->s.mPlayerId = t.player;
        world.AddThing(thing);
    }
    auto* spectre = new Spectre();
    static_cast<GameThing&>(*spectre).s.mId = 20;
    static_cast<GameThing&>(*spectre).s.mPlayerId = 2;
    world.AddThing(spectre);
    // A shot of player 1, for the launches the host announces.
    auto* shot = new Projectile();
    static_cast<GameThing&>(*shot).s.mId = 13;
    static_cast<GameThing&>(*shot).s.mPlayerId = 1;
    world.AddThing(shot);
    auto* prototype = new PlainThing(ThingKind::Creature);
    prototype->mName = String("Marker");
    world.mTemplates.AddTail(prototype);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    static const bool installed = (InstallThingNetworkUpdates(), true);
    (void)installed;
    TheGame().mNoAvatar = 1;
    TheGame().mSetup.mArmies = 2;
    {
        World world;
        Populate(world);
        auto* server = new RealServer(&world, nullptr);
        gServer = server;
        server->Start();
        server->JoinLocalPlayer(1, "Host");
        server->GetRecord(2)->connection = 1;
        Buffer message(data, static_cast<uint16_t>(size));
        server->ReceiveMessage(&message, 1);
        DestroyServer();
        world.DeleteAllThings();
    }
    {
        World world;
        Populate(world);
        auto* server = new FakeServer(&world);
        gServer = server;
        server->Start();
        Buffer message(data, static_cast<uint16_t>(size));
        server->ReceiveMessage(&message, static_cast<uint32_t>(-1));
        DestroyServer();
        world.DeleteAllThings();
    }
    // Each input is a game of its own: the sprites and textures its things asked for go with it, as the
    // renderer's caches would otherwise grow over the whole run.
    Renderer& renderer = TheRenderer();
    if (renderer.mMaterialManager)
        renderer.mMaterialManager->Clear();
    if (renderer.mTextureManager)
        renderer.mTextureManager->DeleteAllTextures();
    return 0;
}
