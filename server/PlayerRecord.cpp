/*
 * Keeps a player's name fit to show and packs its counts and statistics into one block of raw
 * bytes. The block is read and written byte by byte, low byte first, so it is the same on any
 * machine; the float accessors go through the u32 ones. Callers must pass offsets that lie inside
 * the block, as only the class index is checked. For a saved game the relation words come first
 * and the block second, in writing and in reading.
 */
#include "server/PlayerRecord.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "core/BinaryStream.h"

PlayerRecord::PlayerRecord(uint32_t recordIndex) : index(recordIndex)
{
    // Each relation starts as word 1, the one to the player itself too, so a test with mask 1
    // holds until another word is stored.
    relation.fill(1);
}

void PlayerRecord::Reset()
{
    // Connection, name, relations and setup block keep their values.
    objects.clear();
    active = 1;
    inUse = 1;
    resetWord = 0;
}

std::string ShowablePlayerName(const char* text, uint32_t player, size_t maxLength)
{
    std::string kept;
    for (const char* c = text; c && *c; ++c)
    {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte >= 0x20 && byte <= 0x7E && byte != '$')
            kept += *c;
    }
    if (kept.size() > maxLength)
        kept.resize(maxLength);
    // Holds for an empty text as well: "$$" from player 3 loses both signs and becomes "Player 3".
    if (kept.find_first_not_of(' ') == std::string::npos)
        kept = "Player " + std::to_string(player);
    return kept;
}

void PlayerRecord::SetName(const char* text)
{
    // Clearing the array first supplies the ending zero, since at most 31 of the 32 bytes are
    // filled. The text must therefore not point into this same array.
    std::memset(name, 0, sizeof(name));
    const std::string shown = ShowablePlayerName(text, index, kNameSize - 1);
    std::memcpy(name, shown.c_str(), shown.size());
}

uint32_t PlayerRecord::GetSetupU32(int offset) const
{
    return static_cast<uint32_t>(setup[offset]) | (static_cast<uint32_t>(setup[offset + 1]) << 8) |
           (static_cast<uint32_t>(setup[offset + 2]) << 16) |
           (static_cast<uint32_t>(setup[offset + 3]) << 24);
}

void PlayerRecord::SetSetupU32(int offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        setup[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

float PlayerRecord::GetSetupF32(int offset) const
{
    return std::bit_cast<float>(GetSetupU32(offset));
}

void PlayerRecord::SetSetupF32(int offset, float value)
{
    SetSetupU32(offset, std::bit_cast<uint32_t>(value));
}

int16_t PlayerRecord::GetClassCount(int classIndex) const
{
    if (classIndex < 0 || classIndex >= PlayerSetup::kClassCount)
        return 0;
    // Two bytes a class: class 3 lies at 40 + 3 * 2 = 46.
    const int offset = PlayerSetup::kClassCounts + classIndex * 2;
    return static_cast<int16_t>(setup[offset] | (setup[offset + 1] << 8));
}

void PlayerRecord::AddClassCount(int classIndex)
{
    const int16_t count = GetClassCount(classIndex);
    if (classIndex < 0 || classIndex >= PlayerSetup::kClassCount || count == INT16_MAX)
        return;
    const int offset = PlayerSetup::kClassCounts + classIndex * 2;
    // The carry goes into the high byte: a count of 255, stored as FF 00, becomes 256, stored as
    // 00 01.
    const auto next = static_cast<uint16_t>(count + 1);
    setup[offset] = static_cast<uint8_t>(next & 0xFF);
    setup[offset + 1] = static_cast<uint8_t>(next >> 8);
}

void PlayerRecord::WriteTables(std::ostream& out) const
{
    for (uint32_t word : relation)
        binio::WriteU32(out, word);
    out.write(reinterpret_cast<const char*>(setup.data()), static_cast<std::streamsize>(setup.size()));
}

bool PlayerRecord::ReadTables(std::istream& in)
{
    // Both tables are read into locals first, so a stream that ends early leaves the record as it
    // was.
    std::array<uint32_t, GServer::kPlayerCount> words{};
    for (uint32_t& word : words)
        if (!binio::ReadU32(in, word))
            return false;
    std::array<uint8_t, GServer::kSetupBytes> block{};
    if (!binio::ReadBytes(in, block.data(), block.size()))
        return false;
    relation = words;
    setup = block;
    return true;
}
