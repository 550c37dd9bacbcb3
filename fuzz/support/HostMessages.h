// What a host sends a joining machine about a world, made by the same writers the host uses: each
// thing's state (1), a spawn of every template (17), the actors' move updates (80), the fountains'
// updates (68) and the brains' tasks (104). The joining-machine target reads them as a list.
#pragma once

#include <string>
#include <vector>

class World;

namespace fuzz
{
std::vector<std::string> HostMessagesOf(World& world);

// A list of messages: each a little-endian u16 length and its bytes; the last one takes what remains.
std::vector<std::string> SplitMessages(const std::string& input, std::size_t most);
std::string JoinMessages(const std::vector<std::string>& messages);
}  // namespace fuzz
