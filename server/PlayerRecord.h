// One player of the deciding server: who plays it, what it owns, its anima sums, its relations to the
// other players and its setup block (start counts, statistics and per-class counts).
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "server/GServer.h"

// The setup block's layout.
namespace PlayerSetup
{
constexpr int kCreatureCount = 0;  // u32
constexpr int kBuildingCount = 4;  // u32
constexpr int kCounter1 = 8;       // u32
constexpr int kCounter2 = 12;      // u32
constexpr int kGathered = 16;      // 3 x f32
constexpr int kSpent = 28;         // 3 x f32
constexpr int kClassCounts = 40;   // 256 x i16
constexpr int kClassCount = 256;
static_assert(kClassCounts + kClassCount * 2 == GServer::kSetupBytes);
}  // namespace PlayerSetup

// A player's name fit to show and to send: its printable characters but the menus' mark-up sign, at
// most `maxLength`; "Player n" when nothing but spaces is left.
std::string ShowablePlayerName(const char* text, uint32_t player, size_t maxLength = 31);

struct PlayerRecord
{
    static constexpr uint32_t kLocalConnection = 0xFFFFFFFFu;
    static constexpr int kNameSize = 32;

    explicit PlayerRecord(uint32_t index);

    // Ready for play: objects emptied, active and in use.
    void Reset();
    // Keeps the name as ShowablePlayerName gives it.
    void SetName(const char* text);
    bool IsLocal() const { return connection == kLocalConnection; }
    // Taken by this machine or a joining one.
    bool IsConnected() const { return inUse && connection != 0; }

    // Little-endian words of the setup block.
    uint32_t GetSetupU32(int offset) const;
    void SetSetupU32(int offset, uint32_t value);
    float GetSetupF32(int offset) const;
    void SetSetupF32(int offset, float value);
    int16_t GetClassCount(int classIndex) const;
    // One more thing of the class made; the count stops at its largest value.
    void AddClassCount(int classIndex);

    // The relation words and the setup block, as the saved game keeps them.
    void WriteTables(std::ostream& out) const;
    bool ReadTables(std::istream& in);

    uint32_t index;
    uint32_t connection = 0;
    char name[kNameSize] = {};
    uint8_t active = 0;
    uint8_t inUse = 0;
    PlayerObjectList objects;
    std::array<float, 3> anima{};
    std::array<float, 3> animaCapacity{};
    uint32_t spectreId = 0;
    uint32_t hiveId = 0;
    int32_t level = 0;
    uint8_t openForJoining = 1;
    uint8_t busy = 0;
    std::array<uint32_t, GServer::kPlayerCount> relation;
    std::array<uint8_t, GServer::kSetupBytes> setup{};
    uint32_t setupSent = 0;
    uint32_t resetWord = 0;
    uint32_t animaDue = 0;
    uint32_t busyDeadline = 0;
};
