#include "tools/writers/ModelCacheWriter.h"

#include "core/ByteOrder.h"
#include "platform/sys/FileSystem.h"

namespace tools
{
namespace
{
void AppendString(std::string& out, const std::string& text)
{
    if (text.empty())
    {
        AppendU32(out, 0);
        return;
    }
    AppendU32(out, static_cast<uint32_t>(text.size() + 1));
    out += text;
    out.push_back('\0');
}
}  // namespace

std::string ModelCacheBytes(const ModelCache& cache)
{
    std::string out;
    AppendF32(out, cache.version);
    AppendString(out, cache.name);
    for (float f : cache.bounds)
        AppendF32(out, f);

    AppendU32(out, static_cast<uint32_t>(cache.materials.size()));
    for (const CacheMaterial& m : cache.materials)
    {
        AppendString(out, m.name);
        for (uint8_t b : m.diffuse)
            out.push_back(static_cast<char>(b));
        for (uint8_t b : m.ambient)
            out.push_back(static_cast<char>(b));
        AppendF32(out, m.illuminate);
        AppendU32(out, m.alpha);
        out.push_back(static_cast<char>(m.twoSided));
    }

    AppendU32(out, static_cast<uint32_t>(cache.faces.size()));
    for (const CacheFace& f : cache.faces)
    {
        for (int32_t v : f.vertices)
            AppendU32(out, static_cast<uint32_t>(v));
        for (int32_t a : f.attributes)
            AppendU32(out, static_cast<uint32_t>(a));
        AppendU32(out, static_cast<uint32_t>(f.material));
        AppendU32(out, static_cast<uint32_t>(f.group));
    }

    AppendU32(out, static_cast<uint32_t>(cache.vertices.size()));
    for (const auto& p : cache.vertices)
    {
        for (float f : p)
            AppendF32(out, f);
    }

    AppendU32(out, static_cast<uint32_t>(cache.attributes.size()));
    for (const CacheAttributes& a : cache.attributes)
    {
        AppendF32(out, a.u);
        AppendF32(out, a.v);
        for (float f : a.normal)
            AppendF32(out, f);
        for (uint32_t c : a.color)
            AppendU32(out, c);
    }

    AppendU32(out, static_cast<uint32_t>(cache.groups.size()));
    for (const CacheGroup& g : cache.groups)
    {
        AppendU32(out, static_cast<uint32_t>(g.indices.size()));
        for (uint16_t i : g.indices)
            AppendU16(out, i);
        out.push_back(static_cast<char>(g.active));
        AppendString(out, g.name);
        for (float f : g.center)
            AppendF32(out, f);
        for (float f : g.bounds)
            AppendF32(out, f);
        AppendU32(out, static_cast<uint32_t>(g.value));
    }
    return out;
}

bool WriteModelCache(std::string_view dosPath, const ModelCache& cache)
{
    return platform::WriteFileAtomically(dosPath, ModelCacheBytes(cache));
}
}  // namespace tools
