// Game messages 35 (append), 36 (set) and 37 (cancel): an order for some of the sender's things.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Order;

enum class OrderKind : uint8_t
{
    Append,
    Cancel,
    Set,
};

constexpr size_t kMaxOrderMessageIds = 255;
// The longest game message the stream framing carries whole.
constexpr size_t kMaxOrderMessageBytes = 1017;

uint8_t OrderMessageType(OrderKind kind);
// Type, id count, the order (code, position, target, flag, waypoints), then the ids.
std::string EncodeOrderMessage(OrderKind kind, const uint32_t* ids, int32_t count, const Order& order);
// False for a short or malformed message.
bool DecodeOrderMessage(const uint8_t* bytes, size_t length, OrderKind& kind, std::vector<uint32_t>& ids,
                        Order& order);
