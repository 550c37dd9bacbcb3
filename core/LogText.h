// A text from outside (a name, a path) as a log line quotes it: a very long one is shortened, so that it
// cannot push what the line says after it past the log's line buffer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The most characters of a text that a log line quotes.
inline constexpr std::size_t kLogTextKept = 512;

// The text as it is up to `kept` characters; a longer one as its first `kept`, "..." and the count of the
// characters it has, as in "abc...[5000 characters]". A character is one of UTF-8; none is cut in two.
std::string ShortenedForLog(std::string_view text, std::size_t kept = kLogTextKept);
