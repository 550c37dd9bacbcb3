// Orders of players for their things: the deciding server hands them to the things' brains, a joining
// machine sends them to the host (game messages 35 append, 36 set, 37 cancel).
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/Buffer.h"
#include "core/Debugger.h"
#include "core/FatalError.h"
#include "server/FakeServer.h"
#include "server/OrderMessages.h"
#include "server/RealServer.h"
#include "server/ServerFacade.h"
#include "world/Brain.h"
#include "world/GameThing.h"
#include "world/Order.h"
#include "world/Record.h"
#include "world/World.h"

namespace
{
// The facade's three calls meet here. The server is checked before the arguments; then a null
// order, or null ids with a positive count, drops the call quietly. Null ids with a count of 0
// still go on to the server.
void ForwardOrders(OrderKind kind, int32_t player, const uint32_t* ids, int32_t count, const Order* order)
{
    if (!gServer)
        FatalError("GServer Connection Invalid");
    if (!order || (!ids && count > 0))
        return;
    switch (kind)
    {
    case OrderKind::Append: gServer->AppendOrder(player, ids, count, *order); break;
    case OrderKind::Cancel: gServer->CancelOrder(player, ids, count, *order); break;
    case OrderKind::Set: gServer->SetOrder(player, ids, count, *order); break;
    }
}
}  // namespace

// These numbers must agree with the mapping back to a kind in DecodeOrderMessage, which accepts
// nothing outside 35 to 37.
uint8_t OrderMessageType(OrderKind kind)
{
    switch (kind)
    {
    case OrderKind::Append: return 35;
    case OrderKind::Set: return 36;
    case OrderKind::Cancel: return 37;
    }
    // Reached only by a value outside the enum; the decoder refuses type 0.
    return 0;
}

std::string EncodeOrderMessage(OrderKind kind, const uint32_t* ids, int32_t count, const Order& order)
{
    ai::RecordWriter out;
    // The id count travels in one byte, so ids past the 255th are left out. A count of 0 or less
    // writes none, and ids is then not read and may be null.
    const size_t idCount = count > 0 ? std::min<size_t>(static_cast<size_t>(count), kMaxOrderMessageIds) : 0;
    const size_t waypoints = std::min<size_t>(order.waypoints.size(), Order::kMaxWaypoints);
    out.PutU8(OrderMessageType(kind));
    out.PutU8(static_cast<uint8_t>(idCount));
    out.PutU32(static_cast<uint32_t>(order.code));
    out.PutVector(order.position);
    out.PutU32(static_cast<uint32_t>(order.target));
    out.PutU8(order.flag);
    out.PutU16(static_cast<uint16_t>(waypoints));
    for (size_t i = 0; i < waypoints; ++i)
        out.PutVector(order.waypoints[i]);
    for (size_t i = 0; i < idCount; ++i)
        out.PutU32(ids[i]);
    return std::move(out.Bytes());
}

// Reads the fields in the order EncodeOrderMessage writes them. Position and flag are read
// straight into the order, so after false it may be partly changed and must not be used. Bytes
// left over behind the last id are accepted.
bool DecodeOrderMessage(const uint8_t* bytes, size_t length, OrderKind& kind, std::vector<uint32_t>& ids,
                        Order& order)
{
    ai::RecordReader in(std::string_view(reinterpret_cast<const char*>(bytes), length));
    uint8_t type = 0;
    uint8_t count = 0;
    uint32_t code = 0;
    uint32_t target = 0;
    uint16_t waypoints = 0;
    if (!in.GetU8(type) || type < 35 || type > 37 || !in.GetU8(count) || !in.GetU32(code) ||
        !in.GetVector(order.position) || !in.GetU32(target) || !in.GetU8(order.flag) || !in.GetU16(waypoints))
        return false;
    // Checked before the vectors are sized, so the counts in the header cannot ask for more than
    // the message holds. Two waypoints and three ids need 2 * 12 + 3 * 4 = 36 more bytes.
    if (waypoints > Order::kMaxWaypoints || in.Remaining() < waypoints * 12u + count * 4u)
        return false;
    kind = type == 35 ? OrderKind::Append : type == 36 ? OrderKind::Set : OrderKind::Cancel;
    order.code = static_cast<int32_t>(code);
    order.target = static_cast<int32_t>(target);
    order.waypoints.resize(waypoints);
    for (Vector3& point : order.waypoints)
        in.GetVector(point);
    ids.resize(count);
    for (uint32_t& id : ids)
        in.GetU32(id);
    return in.Ok();
}

// ---- The deciding server

void RealServer::ApplyOrder(OrderKind kind, int32_t player, const uint32_t* ids, int32_t count, const Order& order)
{
    // The kinds share this one path: each id is looked up, its owner checked, and the thing's
    // brain given a copy of the order. An id that fails a check is passed over and the others
    // still get theirs.
    if (!mWorld || !ids || count <= 0)
        return;
    // An id named twice takes the order once: the first time, in the order given.
    std::vector<uint32_t> sorted(ids, ids + count);
    // Sorting gives each distinct id one slot in the taken list, the place of its first copy. Ids
    // 7, 3, 7 sort to 3, 7, 7: the first 7 takes slot 1, 3 takes slot 0, and the second 7 finds
    // slot 1 taken. The loop still runs in the caller's order.
    std::sort(sorted.begin(), sorted.end());
    std::vector<bool> taken(sorted.size(), false);
    for (int32_t i = 0; i < count; ++i)
    {
        const size_t first =
            static_cast<size_t>(std::lower_bound(sorted.begin(), sorted.end(), ids[i]) - sorted.begin());
        if (taken[first])
            continue;
        taken[first] = true;
        GameThing* thing = mWorld->FindThing(static_cast<int32_t>(ids[i]));
        // An id without a thing, or of a thing that is neither creature nor building, is skipped
        // without a log line.
        if (!thing || !(thing->IsKind(ThingKind::Creature) || thing->IsKind(ThingKind::Building)))
            continue;
        const int32_t owner = thing->GetPlayerId();
        // A thing of another player takes the order only when ArePlayersAllied accepts the pair
        // for mask 8. The owner is read from the thing here, not from anything the caller says.
        if (owner != player && !ArePlayersAllied(player, owner, 8))
        {
            PlayerLog(player).Line("RealServer: refused an order of player ", player, " for thing ", thing->GetId(),
                                   " of player ", owner);
            continue;
        }
        Brain* brain = thing->GetBrain();
        if (!brain)
            continue;
        // Only appending makes a queue longer, so setting and cancelling are not held to its
        // bounds.
        if (kind == OrderKind::Append && !brain->HasQueueRoomFor(order))
        {
            // The bound that refused it: the orders, else the waypoints.
            const std::string bound = brain->IsOrderQueueFull()
                                          ? std::string("its queue is full")
                                          : "its " + std::to_string(order.waypoints.size()) +
                                                " waypoints would take its queue past the " +
                                                std::to_string(Brain::kMaxQueuedWaypoints) +
                                                " waypoints a queue holds";
            PlayerLog(player).Line("RealServer: refused an order of player ", player, " for thing ",
                                   thing->GetId(), ": ", bound);
            continue;
        }
        // Each brain is given an order of its own to keep; the caller's order is not touched and
        // serves the next thing.
        auto copy = std::make_unique<Order>(order);
        switch (kind)
        {
        case OrderKind::Append: brain->AppendOrder(std::move(copy)); break;
        case OrderKind::Cancel: brain->CancelOrder(std::move(copy)); break;
        case OrderKind::Set: brain->SetOrder(std::move(copy)); break;
        }
    }
}

void RealServer::AppendOrder(int32_t player, const uint32_t* ids, int32_t count, const Order& order)
{
    ApplyOrder(OrderKind::Append, player, ids, count, order);
}

void RealServer::CancelOrder(int32_t player, const uint32_t* ids, int32_t count, const Order& order)
{
    ApplyOrder(OrderKind::Cancel, player, ids, count, order);
}

void RealServer::SetOrder(int32_t player, const uint32_t* ids, int32_t count, const Order& order)
{
    ApplyOrder(OrderKind::Set, player, ids, count, order);
}

// ---- The joining machine: the ordering player is the sender, known to the host.

void FakeServer::SendOrder(OrderKind kind, const uint32_t* ids, int32_t count, const Order& order)
{
    const std::string bytes = EncodeOrderMessage(kind, ids, count, order);
    // An order too long is dropped whole, not split. The fixed fields take 1 + 1 + 4 + 12 + 4 + 1
    // + 2 = 25 bytes, so without waypoints 248 ids still fit (25 + 248 * 4 = 1017) and 249 do not.
    // The limit also keeps the size within the 16 bits of the casts below.
    if (bytes.size() > kMaxOrderMessageBytes)
    {
        LogLine("FakeServer: an order of ", bytes.size(), " bytes is too long to send");
        return;
    }
    auto* message = new Buffer(static_cast<uint16_t>(bytes.size()));
    message->Write(static_cast<uint16_t>(bytes.size()), bytes.data());
    SendToHost(message);
}

void FakeServer::AppendOrder(int32_t, const uint32_t* ids, int32_t count, const Order& order)
{
    SendOrder(OrderKind::Append, ids, count, order);
}

void FakeServer::CancelOrder(int32_t, const uint32_t* ids, int32_t count, const Order& order)
{
    SendOrder(OrderKind::Cancel, ids, count, order);
}

void FakeServer::SetOrder(int32_t, const uint32_t* ids, int32_t count, const Order& order)
{
    SendOrder(OrderKind::Set, ids, count, order);
}

// ---- The facade

void AppendOrder(int32_t player, const uint32_t* ids, int32_t count, const Order* order)
{
    ForwardOrders(OrderKind::Append, player, ids, count, order);
}

void CancelOrder(int32_t player, const uint32_t* ids, int32_t count, const Order* order)
{
    ForwardOrders(OrderKind::Cancel, player, ids, count, order);
}

void SetOrder(int32_t player, const uint32_t* ids, int32_t count, const Order* order)
{
    ForwardOrders(OrderKind::Set, player, ids, count, order);
}
