// A fingerprint of every live thing's state, for comparing two runs of the same game.
#include <cstdint>

#include "core/Buffer.h"
#include "world/GameThing.h"
#include "world/ThingMessage.h"
#include "world/World.h"

namespace
{
constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

// FNV-1a: xor the byte in, then multiply, wrapping at 64 bits. The running hash comes in and goes
// out, so successive calls chain into one stream.
uint64_t Mix(uint64_t hash, const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        hash = (hash ^ bytes[i]) * kFnvPrime;
    return hash;
}
}  // namespace

uint64_t World::StateDigest() const
{
    Buffer state(4096);
    uint64_t hash = kFnvOffset;
    for (GameThing* thing : mThingTable)
    {
        const int32_t id = thing->GetId();
        const uint32_t kind = thing->GetKind();
        // Hashed as laid out in memory, so digests compare only between machines of the same byte
        // order.
        hash = Mix(hash, reinterpret_cast<const uint8_t*>(&id), sizeof(id));
        hash = Mix(hash, reinterpret_cast<const uint8_t*>(&kind), sizeof(kind));
        // One buffer serves all things; each state starts again at its front.
        state.Rewind();
        thing->HandleMessage(ThingMsgWriteState, &state, 0);
        hash = Mix(hash, state.GetData(), state.GetLength());
    }
    return hash;
}
