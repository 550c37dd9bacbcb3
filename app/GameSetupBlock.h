// The game set-up record's file form (632 bytes, as saved games hold it) and the resets that the
// menus and the campaign start from.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "world/GameSetup.h"

constexpr std::size_t kGameSetupSize = 632;
constexpr const char* kDefaultScenario = "Kestrune.kst";

// Copies text into a fixed char field, cut to fit and ended with NUL.
template <std::size_t Size>
void SetSetupText(char (&field)[Size], std::string_view text)
{
    const std::size_t count = text.size() < Size - 1 ? text.size() : Size - 1;
    for (std::size_t i = 0; i < Size; ++i)
        field[i] = i < count ? text[i] : '\0';
}

// The defaults every menu sets before its own choices: the default scenario, hosting, 4 armies.
void ResetGameSetup(GameSetup& setup);
// A campaign mission: the defaults, then a set-up campaign game with victory conditions 2.
void ResetGameSetupForCampaign(GameSetup& setup, int32_t mission);

// The time limit as the game servers count it: minutes, 0 for none.
inline uint32_t TimeLimitMinutes(const GameSetup& setup)
{
    return setup.mTimeLimit > 0 ? static_cast<uint32_t>(setup.mTimeLimit) : 0;
}

// Little-endian, the host address stored as 12 zero bytes, the local-game flag at 629.
std::string SerializeGameSetup(const GameSetup& setup);
// Reads the 632-byte form; the host address is left as it was. False, with what is wrong in `why`, when
// the size is wrong or the block holds what no writer writes (a text without its end or with control
// characters, an empty scenario name, a game type, victory condition or flag out of range); `setup` is
// then untouched.
bool DeserializeGameSetup(std::string_view bytes, GameSetup& setup, std::string* why = nullptr);
