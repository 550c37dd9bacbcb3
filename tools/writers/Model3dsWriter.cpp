#include "tools/writers/Model3dsWriter.h"

#include <bit>
#include <cmath>

#include "core/ByteOrder.h"
#include "platform/sys/FileSystem.h"

namespace tools
{
std::string Chunk3dsWithLength(uint16_t id, uint32_t length, std::string_view payload)
{
    std::string out;
    AppendU16(out, id);
    AppendU32(out, length);
    out.append(payload);
    return out;
}

std::string Chunk3ds(uint16_t id, std::string_view payload)
{
    return Chunk3dsWithLength(id, static_cast<uint32_t>(payload.size() + 6), payload);
}

std::string ZeroTerminated(std::string_view text)
{
    std::string out(text);
    out.push_back('\0');
    return out;
}

std::array<uint8_t, 3> GammaCorrected3ds(const std::array<uint8_t, 3>& rgb)
{
    std::array<uint8_t, 3> out{};
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<uint8_t>(std::lround(std::pow(rgb[i] / 255.0, 1.0 / 2.2) * 255.0));
    return out;
}

std::string ColorSubChunks3ds(const std::array<uint8_t, 3>& rgb, Color3dsKind kind)
{
    const auto bytes = [](uint16_t id, const std::array<uint8_t, 3>& c)
    {
        return Chunk3ds(id, std::string{static_cast<char>(c[0]), static_cast<char>(c[1]), static_cast<char>(c[2])});
    };
    const auto floats = [](uint16_t id, const std::array<uint8_t, 3>& c)
    {
        std::string value;
        for (uint8_t channel : c)
            AppendF32(value, channel / 255.0f);
        return Chunk3ds(id, value);
    };
    const std::array<uint8_t, 3> gamma = GammaCorrected3ds(rgb);
    switch (kind)
    {
    case Color3dsKind::Bytes: return bytes(chunk3ds::kColor24, rgb);
    case Color3dsKind::Floats: return floats(chunk3ds::kColorFloat, rgb);
    case Color3dsKind::BytesAndGamma:
        return bytes(chunk3ds::kColor24, rgb) + bytes(chunk3ds::kLinearColor24, gamma);
    case Color3dsKind::FloatsAndGamma:
        return floats(chunk3ds::kColorFloat, rgb) + floats(chunk3ds::kLinearColorFloat, gamma);
    case Color3dsKind::GammaBytesOnly: return bytes(chunk3ds::kLinearColor24, gamma);
    case Color3dsKind::GammaFloatsOnly: return floats(chunk3ds::kLinearColorFloat, gamma);
    }
    return {};
}

namespace
{
std::string PercentChunk(uint16_t id, uint16_t percent, bool asFloat)
{
    std::string value;
    if (asFloat)
    {
        AppendF32(value, percent / 100.0f);
        return Chunk3ds(id, Chunk3ds(chunk3ds::kPercentFloat, value));
    }
    AppendU16(value, percent);
    return Chunk3ds(id, Chunk3ds(chunk3ds::kPercentInt, value));
}
}  // namespace

std::string MaterialChunk3ds(const Material3ds& material)
{
    std::string body = Chunk3ds(chunk3ds::kMaterialName, ZeroTerminated(material.name));
    body += Chunk3ds(chunk3ds::kAmbient, ColorSubChunks3ds(material.ambient, material.colorKind));
    body += Chunk3ds(chunk3ds::kDiffuse, ColorSubChunks3ds(material.diffuse, material.colorKind));
    body += Chunk3ds(chunk3ds::kSpecular, ColorSubChunks3ds(material.specular, material.colorKind));
    body += PercentChunk(chunk3ds::kShininess, material.shininess, material.floatShininess);
    body += PercentChunk(chunk3ds::kTransparency, material.transparency, material.floatTransparency);
    std::string shading;
    AppendU16(shading, material.shading);
    body += Chunk3ds(chunk3ds::kShading, shading);
    if (!material.texture.empty())
    {
        std::string map;
        AppendU16(map, 100);
        map = Chunk3ds(chunk3ds::kPercentInt, map);
        map += Chunk3ds(chunk3ds::kMapName, ZeroTerminated(material.texture));
        std::string tiling;
        AppendU16(tiling, 0);
        map += Chunk3ds(chunk3ds::kMapTiling, tiling);
        std::string scale;
        AppendF32(scale, 1.0f);
        map += Chunk3ds(chunk3ds::kMapUScale, scale);
        body += Chunk3ds(chunk3ds::kTextureMap, map);
    }
    return Chunk3ds(chunk3ds::kMaterial, body);
}

std::string ObjectChunk3ds(const Object3ds& object)
{
    std::string body = ZeroTerminated(object.name);
    if (object.hasMesh)
    {
        std::string mesh;
        std::string points;
        AppendU16(points, static_cast<uint16_t>(object.points.size()));
        for (const auto& p : object.points)
        {
            for (float f : p)
                AppendF32(points, f);
        }
        mesh += Chunk3ds(chunk3ds::kPoints, points);

        std::string faces;
        AppendU16(faces, static_cast<uint16_t>(object.faces.size()));
        for (const Face3ds& f : object.faces)
        {
            AppendU16(faces, f.a);
            AppendU16(faces, f.b);
            AppendU16(faces, f.c);
            AppendU16(faces, f.flags);
        }
        for (const MaterialGroup3ds& group : object.groups)
        {
            std::string g = ZeroTerminated(group.material);
            AppendU16(g, static_cast<uint16_t>(group.faces.size()));
            for (uint16_t face : group.faces)
                AppendU16(g, face);
            faces += Chunk3ds(chunk3ds::kMaterialGroup, g);
        }
        if (object.smoothing)
        {
            std::string smoothing;
            for (std::size_t i = 0; i < object.faces.size(); ++i)
                AppendU32(smoothing, 1);
            faces += Chunk3ds(chunk3ds::kSmoothing, smoothing);
        }
        mesh += Chunk3ds(chunk3ds::kFaces, faces);

        if (!object.texCoords.empty())
        {
            std::string uv;
            AppendU16(uv, static_cast<uint16_t>(object.texCoords.size()));
            for (const auto& t : object.texCoords)
            {
                AppendF32(uv, t[0]);
                AppendF32(uv, t[1]);
            }
            mesh += Chunk3ds(chunk3ds::kTexCoords, uv);
        }
        if (object.matrix)
        {
            std::string matrix;
            for (float f : *object.matrix)
                AppendF32(matrix, f);
            mesh += Chunk3ds(chunk3ds::kMeshMatrix, matrix);
        }
        if (object.writeMapping)
        {
            std::string mapping;
            for (int i = 0; i < 3; ++i)
                AppendU16(mapping, static_cast<uint16_t>(i));
            while (mapping.size() < 86)
                mapping.push_back('\0');
            mesh += Chunk3ds(chunk3ds::kMapping, mapping);
        }
        body += Chunk3ds(chunk3ds::kTriangleMesh, mesh);
    }
    return Chunk3ds(chunk3ds::kObject, body);
}

std::string Model3dsBytes(const Scene3ds& scene)
{
    std::string editor;
    std::string meshVersion;
    AppendU32(meshVersion, scene.meshVersion);
    editor += Chunk3ds(chunk3ds::kMeshVersion, meshVersion);
    std::string scale;
    AppendF32(scale, scene.masterScale);
    editor += Chunk3ds(chunk3ds::kMasterScale, scale);
    for (const Material3ds& material : scene.materials)
        editor += MaterialChunk3ds(material);
    for (const Object3ds& object : scene.objects)
        editor += ObjectChunk3ds(object);

    std::string main;
    std::string version;
    AppendU32(version, scene.version);
    main += Chunk3ds(chunk3ds::kVersion, version);
    main += Chunk3ds(chunk3ds::kEditor, editor);
    if (scene.keyframer)
        main += Chunk3ds(chunk3ds::kKeyframer, std::string(10, '\x01'));
    return Chunk3ds(chunk3ds::kMain, main);
}

bool WriteModel3ds(std::string_view dosPath, const Scene3ds& scene)
{
    return platform::WriteFileAtomically(dosPath, Model3dsBytes(scene));
}
}  // namespace tools
