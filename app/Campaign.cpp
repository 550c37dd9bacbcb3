/*
 * Turns a mission index into a scenario file name, and stores the index reached so that it can be
 * read back. Both directions go through whole-file reads and writes, and no state is kept between
 * calls. Failures come back as enum values or false, and the output argument is set only on Found.
 */
#include "app/Campaign.h"

#include "core/Debugger.h"
#include "platform/sys/FileSystem.h"

namespace
{
constexpr std::size_t kMaxCampaignFile = 1 << 20;
constexpr std::size_t kMaxLine = 255;
}  // namespace

CampaignLookup FindCampaignMission(int mission, std::string& scenario)
{
    const std::optional<std::string> text = platform::ReadWholeFile(kCampaignFile, kMaxCampaignFile);
    if (!text)
        return CampaignLookup::CannotOpen;
    if (mission < 0 || text->empty())
        return CampaignLookup::NoMission;

    // Line 1 is a count the game does not use; mission n is on line n + 2.
    std::size_t start = 0;
    for (int line = 0; line <= mission + 1; ++line)
    {
        // A newline at the very end of the file does not count as starting another line.
        if (start >= text->size())
            return CampaignLookup::NoMission;
        std::size_t end = text->find('\n', start);
        if (end == std::string::npos)
            end = text->size();
        if (line == mission + 1)
        {
            std::string name = text->substr(start, end - start);
            // A file with CR LF line ends leaves the '\r' on the name.
            while (!name.empty() && (name.back() == '\r' || name.back() == '\n'))
                name.pop_back();
            if (name.size() > kMaxLine)
                name.resize(kMaxLine);
            scenario = name + ".KST";
            return CampaignLookup::Found;
        }
        start = end + 1;
    }
    return CampaignLookup::NoMission;
}

bool WriteCampaignProgress(uint32_t mission)
{
    std::string bytes(4, '\0');
    // Shifting fixes the byte order whatever the host's: mission 258 (0x102) is stored as 02 01 00
    // 00.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((mission >> (8 * i)) & 0xFF);
    return platform::WriteFileAtomically(kCampaignProgressFile, bytes);
}

CampaignProgress ReadCampaignProgress(uint32_t& mission)
{
    const std::optional<std::string> bytes = platform::ReadWholeFile(kCampaignProgressFile, 1024);
    if (!bytes)
        return CampaignProgress::Missing;
    if (bytes->size() < 4)
        return CampaignProgress::Damaged;
    mission = 0;
    // Without the unsigned char cast, a byte of 0x80 or more could be sign-extended and set all
    // the higher bits.
    for (int i = 0; i < 4; ++i)
        mission |= static_cast<uint32_t>(static_cast<unsigned char>((*bytes)[i])) << (8 * i);
    return CampaignProgress::Found;
}
