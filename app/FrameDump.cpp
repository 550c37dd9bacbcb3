/*
 * Saves chosen frames as picture files when the environment asks for it. The first call of
 * DumpFrameIfAsked parses the variable into pairs of frame and file, and each call compares its
 * frame with the list. A bad entry is logged and skipped without losing the others.
 */
#include "app/FrameDump.h"

#include <cerrno>
#include <cstdlib>

#include "common/renderer/Renderer.h"
#include "core/Debugger.h"

std::vector<std::pair<uint32_t, std::string>> ParseFrameDumps(const char* text)
{
    std::vector<std::pair<uint32_t, std::string>> dumps;
    if (!text)
        return dumps;
    const std::string all(text);
    std::size_t start = 0;
    while (start <= all.size())
    {
        std::size_t end = all.find(',', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string entry = all.substr(start, end - start);
        const std::size_t colon = entry.find(':');
        // The first colon splits, so 5:C:\x.bmp gives frame 5 and C:\x.bmp, while :b and 7: are
        // refused.
        if (colon != std::string::npos && colon > 0 && colon + 1 < entry.size())
        {
            const std::string number = entry.substr(0, colon);
            char* stop = nullptr;
            // Where unsigned long has 32 bits, an overflow returns 0xFFFFFFFF, which passes the
            // range test; only errno reveals it.
            errno = 0;
            const unsigned long frame = std::strtoul(number.c_str(), &stop, 10);
            if (errno == 0 && *stop == '\0' && number[0] != '-' && frame <= 0xFFFFFFFFul)
                dumps.emplace_back(static_cast<uint32_t>(frame), entry.substr(colon + 1));
            else
                LogLine("QUORRIN_DUMP_FRAME entry ignored: ", entry.c_str());
        }
        else if (!entry.empty())
        {
            LogLine("QUORRIN_DUMP_FRAME entry ignored: ", entry.c_str());
        }
        start = end + 1;
    }
    return dumps;
}

void DumpFrameIfAsked(uint32_t frame)
{
    // Parsed once, so later changes of the variable have no effect.
    static const std::vector<std::pair<uint32_t, std::string>> dumps =
        ParseFrameDumps(std::getenv("QUORRIN_DUMP_FRAME"));
    for (const auto& [when, file] : dumps)
    {
        if (when != frame)
            continue;
        if (TheRenderer().SaveScreenshot(Filename(file.c_str())))
            LogLine("Frame ", frame, " dumped to ", file.c_str());
        else
            LogLine("Frame ", frame, " could not be dumped to ", file.c_str());
    }
}
