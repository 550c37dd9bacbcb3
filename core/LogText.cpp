/*
 * Counts UTF-8 characters by their lead bytes and cuts an overlong text at a character boundary.
 */
#include "core/LogText.h"

namespace
{
bool IsContinuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}
}  // namespace

std::string ShortenedForLog(std::string_view text, std::size_t kept)
{
    std::size_t characters = 0;
    std::size_t cut = text.size();  // the byte where the character after the first `kept` begins
    for (std::size_t at = 0; at < text.size(); ++at)
    {
        if (IsContinuation(text[at]))
            continue;
        // With "abcde" and `kept` 3, the cut falls at byte 3 and the result is "abc...[5
        // characters]".
        if (characters == kept)
            cut = at;
        ++characters;
    }
    if (characters <= kept)
        return std::string(text);
    std::string shortened(text.substr(0, cut));
    shortened += "...[";
    shortened += std::to_string(characters);
    shortened += " characters]";
    return shortened;
}
