// Writes briefing texts: one paragraph a line, a paragraph with a picture written as
// "$<picture> <text>", lines ended by "\r\n".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tools
{
struct BriefingParagraph
{
    std::string picture;  // a bitmap file name, or empty
    std::string text;
};

std::string BriefingBytes(const std::vector<BriefingParagraph>& paragraphs);
bool WriteBriefing(std::string_view dosPath, const std::vector<BriefingParagraph>& paragraphs);
}  // namespace tools
