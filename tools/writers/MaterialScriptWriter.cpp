#include "tools/writers/MaterialScriptWriter.h"

#include <sstream>

#include "platform/sys/FileSystem.h"

namespace tools
{
std::string MaterialScriptText(const std::vector<MaterialBlock>& blocks, std::string_view comment)
{
    std::ostringstream out;
    if (!comment.empty())
    {
        out << "// " << comment << "\n";
    }
    for (const MaterialBlock& b : blocks)
    {
        out << "material " << b.name << "\n";
        if (b.colorKey)
        {
            out << "    colorkey " << (*b.colorKey)[0] << ' ' << (*b.colorKey)[1] << ' ' << (*b.colorKey)[2]
                << "\n";
        }
        if (b.illuminate)
        {
            out << "    illuminate " << *b.illuminate << "\n";
        }
        if (b.light)
        {
            out << "    light " << (*b.light)[0] << ' ' << (*b.light)[1] << ' ' << (*b.light)[2] << "\n";
        }
        if (b.noFlip)
        {
            out << "    noflip\n";
        }
        if (b.noBlow)
        {
            out << "    noblow\n";
        }
        if (b.transparent)
        {
            out << "    transparent " << *b.transparent << "\n";
        }
        if (b.textureFormat)
        {
            out << "    textureformat";
            for (int value : *b.textureFormat)
            {
                out << ' ' << value;
            }
            out << "\n";
        }
        if (b.mipmap)
        {
            out << "    mipmap " << *b.mipmap << "\n";
        }
        if (b.scroll)
        {
            out << "    scroll " << b.scroll->mode << ' ' << b.scroll->u << ' ' << b.scroll->v << "\n";
        }
        if (b.animated)
        {
            out << "    animated " << b.animated->mode << ' ' << b.animated->interval << ' '
                << b.animated->frames.size();
            for (const std::string& frame : b.animated->frames)
            {
                out << ' ' << frame;
            }
            out << "\n";
        }
        for (const std::string& line : b.extraLines)
        {
            out << "    " << line << "\n";
        }
        if (b.closed)
        {
            out << "end\n";
        }
    }
    return out.str();
}

bool WriteMaterialScript(std::string_view dosPath, const std::vector<MaterialBlock>& blocks,
                         std::string_view comment)
{
    return platform::WriteFileAtomically(dosPath, MaterialScriptText(blocks, comment));
}
}  // namespace tools
