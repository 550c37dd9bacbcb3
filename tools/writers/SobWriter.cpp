/*
 * Turns a SobModel held in memory into the bytes of a binary model file and saves them. SobBytes
 * sets the order of the parts and joins what the smaller writers return. Nothing is padded between
 * fields, so a reader reaches a part only by walking through those before it. Counts come from the
 * vectors' sizes, but the indices in faces and groups go out unchecked.
 */
#include "tools/writers/SobWriter.h"

#include "core/ByteOrder.h"
#include "platform/sys/FileSystem.h"
#include "tools/writers/Model3dsWriter.h"

namespace tools
{
void AppendSobString(std::string& out, std::string_view text)
{
    // The count includes the NUL: "mesh" goes out as 5 and then five bytes, an empty text as 1 and
    // a lone NUL.
    AppendU32(out, static_cast<uint32_t>(text.size() + 1));
    out.append(text);
    out.push_back('\0');
}

std::string SobTagBytes(const SobTag& tag)
{
    std::string out;
    AppendU32(out, tag.value);
    AppendU32(out, tag.kind);
    // The optional pair comes before the name, so a reader meets the string "Version" where the
    // name would otherwise stand.
    if (tag.version)
    {
        AppendSobString(out, "Version");
        AppendU32(out, *tag.version);
    }
    AppendSobString(out, tag.name);
    return out;
}

std::string SobMaterialBytes(const SobMaterial& material)
{
    std::string out = SobTagBytes(SobTag{1, material.tagKind, "Material", std::nullopt});
    AppendSobString(out, material.texture);
    AppendF32(out, material.opacity);
    AppendF32(out, material.shininess);
    AppendU32(out, 0);
    for (const auto* color : {&material.ambient, &material.diffuse, &material.specular})
    {
        for (int32_t c : *color)
            AppendU32(out, static_cast<uint32_t>(c));
    }
    AppendF32(out, material.power);
    // A single byte, so what follows a material need not start on a four-byte boundary.
    out.push_back(static_cast<char>(material.flag));
    return out;
}

std::string SobMeshBytes(const SobModel& model)
{
    std::string out;
    if (model.version > 0)
    {
        AppendU32(out, 0);
        AppendU32(out, 0);
    }
    AppendU32(out, static_cast<uint32_t>(model.vertices.size()));
    for (const auto& v : model.vertices)
    {
        for (float f : v)
            AppendF32(out, f);
    }
    AppendU32(out, static_cast<uint32_t>(model.attributes.size()));
    for (const SobAttribute& a : model.attributes)
    {
        AppendF32(out, a.u);
        AppendF32(out, a.v);
        AppendF32(out, 0.0f);
        for (int32_t c : a.color)
            AppendU32(out, static_cast<uint32_t>(c));
    }
    AppendU32(out, static_cast<uint32_t>(model.faces.size()));
    for (const SobFace& f : model.faces)
    {
        for (uint32_t i : f.vertex)
            AppendU32(out, i);
        for (uint32_t i : f.attribute)
            AppendU32(out, i);
        for (float n : f.normal)
            AppendF32(out, n);
        AppendU32(out, f.group);
        AppendU32(out, f.material);
    }
    AppendU32(out, static_cast<uint32_t>(model.groups.size()));
    for (const SobGroup& g : model.groups)
    {
        AppendU32(out, 0);
        AppendSobString(out, g.name);
        // Version 1 leaves out even the count; writing a zero there would shift the face list by
        // four bytes.
        if (model.version != 1)
        {
            AppendU32(out, static_cast<uint32_t>(g.kValues.size()));
            for (uint32_t k : g.kValues)
                AppendU32(out, k);
        }
        AppendU32(out, static_cast<uint32_t>(g.faces.size()));
        for (uint32_t face : g.faces)
            AppendU32(out, face);
        AppendU32(out, g.value);
        AppendSobString(out, "");
        AppendU32(out, 0);
    }
    return out;
}

std::string SobBytes(const SobModel& model)
{
    std::string out;
    AppendSobString(out, model.signature);
    out += SobTagBytes(model.modelTag);
    // An override changes only this number. The loop below still writes the materials held, so a
    // count of 5 over two materials promises three that are not there.
    AppendU32(out,
              model.materialCount ? *model.materialCount : static_cast<uint32_t>(model.materials.size()));
    for (const SobMaterial& material : model.materials)
        out += SobMaterialBytes(material);
    out += SobTagBytes(model.meshTag);
    AppendU32(out, 0);
    SobTag header{1, 0, model.meshName, std::nullopt};
    // SobMeshBytes branches on the same version, which keeps this header and the layout behind it
    // in agreement.
    if (model.version > 0)
        header.version = model.version;
    out += SobTagBytes(header);
    out += SobMeshBytes(model);
    return out;
}

bool WriteSob(std::string_view dosPath, const SobModel& model)
{
    return platform::WriteFileAtomically(dosPath, SobBytes(model));
}
}  // namespace tools
