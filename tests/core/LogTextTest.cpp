/*
 * Checks that ShortenedForLog cuts by characters and not by bytes, and that the count it appends
 * is that of the whole text.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/LogText.h"

namespace
{
TEST(ShortenedForLog, KeepsAShortTextAndShortensALongOneWithItsCount)
{
    const std::string aring = "\xC3\xA5";  // one character of two bytes
    const struct
    {
        std::string text;
        // A limit in characters: "abc" and a two-byte letter make five bytes but four characters,
        // so they stay whole at 4.
        std::size_t kept;
        std::string shown;
    } cases[] = {
        {"", 4, ""},
        {"abcd", 4, "abcd"},
        {"abcde", 4, "abcd...[5 characters]"},
        {"abc" + aring, 4, "abc" + aring},
        {"abc" + aring + "e", 4, "abc" + aring + "...[5 characters]"},
        {"abcd" + aring, 4, "abcd...[5 characters]"},
        {std::string(5000, 'q'), kLogTextKept, std::string(kLogTextKept, 'q') + "...[5000 characters]"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text.substr(0, 16));
        EXPECT_EQ(ShortenedForLog(c.text, c.kept), c.shown);
    }
}
}  // namespace
