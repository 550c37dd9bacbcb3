/*
 * Joins the paragraphs in their given order into one text and hands it to the file system in a
 * single call.
 */
#include "tools/writers/BriefingWriter.h"

#include "platform/sys/FileSystem.h"

namespace tools
{
std::string BriefingBytes(const std::vector<BriefingParagraph>& paragraphs)
{
    std::string bytes;
    for (const BriefingParagraph& paragraph : paragraphs)
    {
        // Picture "a.bmp" with text "Hi" gives "$a.bmp Hi"; without a picture the line is just
        // "Hi".
        if (!paragraph.picture.empty())
            bytes += "$" + paragraph.picture + " ";
        bytes += paragraph.text + "\r\n";
    }
    return bytes;
}

bool WriteBriefing(std::string_view dosPath, const std::vector<BriefingParagraph>& paragraphs)
{
    return platform::WriteFileAtomically(dosPath, BriefingBytes(paragraphs));
}
}  // namespace tools
