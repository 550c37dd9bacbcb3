// Writes 3D Studio mesh files (".3ds") with the chunks the game's reader knows: the main and editor chunks,
// materials (name, colours, shininess, transparency, shading, texture map) and named objects with their
// points, faces, material groups, texture coordinates, matrix and mapping record. The chunk helpers let
// fixtures build broken files by hand.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ByteOrder.h"

namespace tools
{
namespace chunk3ds
{
constexpr uint16_t kMain = 0x4D4D;
constexpr uint16_t kVersion = 0x0002;
constexpr uint16_t kEditor = 0x3D3D;
constexpr uint16_t kKeyframer = 0xB000;
constexpr uint16_t kMeshVersion = 0x3D3E;
constexpr uint16_t kMasterScale = 0x0100;
constexpr uint16_t kObject = 0x4000;
constexpr uint16_t kTriangleMesh = 0x4100;
constexpr uint16_t kPoints = 0x4110;
constexpr uint16_t kFaces = 0x4120;
constexpr uint16_t kMaterialGroup = 0x4130;
constexpr uint16_t kTexCoords = 0x4140;
constexpr uint16_t kSmoothing = 0x4150;
constexpr uint16_t kMeshMatrix = 0x4160;
constexpr uint16_t kMapping = 0x4170;
constexpr uint16_t kMaterial = 0xAFFF;
constexpr uint16_t kMaterialName = 0xA000;
constexpr uint16_t kAmbient = 0xA010;
constexpr uint16_t kDiffuse = 0xA020;
constexpr uint16_t kSpecular = 0xA030;
constexpr uint16_t kShininess = 0xA040;
constexpr uint16_t kTransparency = 0xA050;
constexpr uint16_t kShading = 0xA100;
constexpr uint16_t kTextureMap = 0xA200;
constexpr uint16_t kMapName = 0xA300;
constexpr uint16_t kMapTiling = 0xA351;
constexpr uint16_t kMapUScale = 0xA354;
constexpr uint16_t kColorFloat = 0x0010;
constexpr uint16_t kColor24 = 0x0011;
constexpr uint16_t kLinearColor24 = 0x0012;
constexpr uint16_t kLinearColorFloat = 0x0013;
constexpr uint16_t kPercentInt = 0x0030;
constexpr uint16_t kPercentFloat = 0x0031;
}  // namespace chunk3ds

// A chunk: u16 id, u32 length counting the 6-byte header, then the payload.
std::string Chunk3ds(uint16_t id, std::string_view payload);
// A chunk whose length field says `length`, whatever the payload holds (for lying fixtures).
std::string Chunk3dsWithLength(uint16_t id, uint32_t length, std::string_view payload);
std::string ZeroTerminated(std::string_view text);

// How a material's colours are stored: three bytes or three floats of 0 to 1, alone, followed by their
// gamma-corrected twin (gamma 2.2), or only as that twin.
enum class Color3dsKind
{
    Bytes,
    Floats,
    BytesAndGamma,
    FloatsAndGamma,
    GammaBytesOnly,
    GammaFloatsOnly,
};

// The colour sub-chunk(s) of one colour in the given kind.
std::string ColorSubChunks3ds(const std::array<uint8_t, 3>& rgb, Color3dsKind kind);
// The gamma-corrected twin of a colour, as the twin sub-chunks hold it.
std::array<uint8_t, 3> GammaCorrected3ds(const std::array<uint8_t, 3>& rgb);

struct Material3ds
{
    std::string name;
    std::array<uint8_t, 3> ambient{50, 50, 50};
    std::array<uint8_t, 3> diffuse{200, 200, 200};
    std::array<uint8_t, 3> specular{255, 255, 255};
    uint16_t shininess = 30;
    bool floatShininess = false;  // the shininess as a float percentage sub-chunk (a fraction of 1)
    uint16_t transparency = 0;
    bool floatTransparency = false;
    Color3dsKind colorKind = Color3dsKind::Bytes;
    uint16_t shading = 3;
    std::string texture;  // empty: no texture map
};

struct Face3ds
{
    uint16_t a = 0;
    uint16_t b = 0;
    uint16_t c = 0;
    uint16_t flags = 7;
};

struct MaterialGroup3ds
{
    std::string material;
    std::vector<uint16_t> faces;
};

struct Object3ds
{
    std::string name;
    bool hasMesh = true;  // false writes a named object without a triangle mesh (a light or camera)
    std::vector<std::array<float, 3>> points;
    std::vector<std::array<float, 2>> texCoords;  // written as they are; the reader negates v
    std::vector<Face3ds> faces;
    std::vector<MaterialGroup3ds> groups;
    std::optional<std::array<float, 12>> matrix;  // rotation rows, then the translation row
    bool writeMapping = false;
    bool smoothing = false;  // a smoothing-group chunk after the material groups
};

struct Scene3ds
{
    uint32_t version = 3;
    uint32_t meshVersion = 3;
    float masterScale = 1.0f;
    std::vector<Material3ds> materials;
    std::vector<Object3ds> objects;
    bool keyframer = false;  // an (empty) keyframer chunk after the editor chunk
};

std::string MaterialChunk3ds(const Material3ds& material);
std::string ObjectChunk3ds(const Object3ds& object);
// The whole file: the main chunk around the version, the editor chunk and the keyframer chunk.
std::string Model3dsBytes(const Scene3ds& scene);
// Writes the file whole or not at all.
bool WriteModel3ds(std::string_view dosPath, const Scene3ds& scene);
}  // namespace tools
