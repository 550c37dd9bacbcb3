/*
 * Saves the back buffer for frames listed in an environment variable, or for a single picture
 * requested by name. LoadFrameDumpRequests fills the list and DumpNextFrameAs sets the name;
 * DumpFrameIfAsked serves both, so one frame can give two files. The list stays until it is loaded
 * again.
 */
#include "app/FrameDumps.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/renderer/Renderer.h"
#include "core/Debugger.h"
#include "core/Filename.h"

namespace
{
std::vector<uint32_t> gFramesToDump;
std::string gNextDump;
}  // namespace

void DumpNextFrameAs(const std::string& name)
{
    gNextDump = name;
}

void LoadFrameDumpRequests()
{
    gFramesToDump.clear();
    const char* text = std::getenv("QUORRIN_DUMP_FRAMES");
    if (!text)
        return;
    const char* p = text;
    while (*p)
    {
        char* end = nullptr;
        const unsigned long frame = std::strtoul(p, &end, 10);
        // One bad entry drops the whole list: 5,7x stores 5, stops at x and clears it. A trailing
        // comma is accepted.
        if (end == p || frame == 0 || frame > 0xFFFFFFFFul || (*end != ',' && *end != '\0'))
        {
            LogLine("QUORRIN_DUMP_FRAMES ignored: ", text);
            gFramesToDump.clear();
            return;
        }
        gFramesToDump.push_back(static_cast<uint32_t>(frame));
        p = *end == ',' ? end + 1 : end;
    }
}

bool IsFrameDumpAsked(uint32_t frame)
{
    return !gNextDump.empty() || std::find(gFramesToDump.begin(), gFramesToDump.end(), frame) != gFramesToDump.end();
}

void DumpFrameIfAsked(uint32_t frame)
{
    if (!gNextDump.empty())
    {
        if (!TheRenderer().SaveScreenshot(Filename(gNextDump.c_str())))
            LogLine("Could not dump the frame as ", gNextDump);
        // Cleared after a failed save too, so the next frame does not retry.
        gNextDump.clear();
    }
    if (std::find(gFramesToDump.begin(), gFramesToDump.end(), frame) == gFramesToDump.end())
        return;
    char name[32];
    // Five digits are the minimum: 7 gives frame00007.bmp, 123456 gives frame123456.bmp.
    std::snprintf(name, sizeof(name), "frame%05u.bmp", frame);
    if (!TheRenderer().SaveScreenshot(Filename(name)))
        LogLine("Could not dump frame ", frame);
}
