// Writes the game's binary static model files (".sob"): the "BeginModel" signature, the model tag, the
// material list, the mesh tag and one mesh of either layout version, with its vertices, vertex attributes,
// faces and groups. The piece helpers let fixtures build broken files by hand.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools
{
// A string in the game's binary form: u32 byte count, then the text and its NUL.
void AppendSobString(std::string& out, std::string_view text);

struct SobTag
{
    uint32_t value = 1;
    uint32_t kind = 0;
    std::string name;
    std::optional<uint32_t> version;  // written as a "Version" name, the version and then the name
};
std::string SobTagBytes(const SobTag& tag);

struct SobMaterial
{
    uint32_t tagKind = 2;
    std::string texture = "none";
    float opacity = 1.0f;
    float shininess = 0.0f;
    std::array<int32_t, 3> ambient{40, 40, 40};
    std::array<int32_t, 3> diffuse{200, 200, 200};
    std::array<int32_t, 3> specular{255, 255, 255};
    float power = 10.0f;
    uint8_t flag = 0;
};
std::string SobMaterialBytes(const SobMaterial& material);

struct SobAttribute
{
    float u = 0.0f;
    float v = 0.0f;
    std::array<int32_t, 3> color{255, 255, 255};
};

struct SobFace
{
    std::array<uint32_t, 3> vertex{0, 1, 2};
    std::array<uint32_t, 3> attribute{0, 1, 2};
    std::array<float, 3> normal{0.0f, 0.0f, 1.0f};
    uint32_t group = 0;
    uint32_t material = 0;
};

struct SobGroup
{
    std::string name = "group";
    std::vector<uint32_t> kValues;  // written only for layouts other than version 1
    std::vector<uint32_t> faces;
    uint32_t value = 0;
};

struct SobModel
{
    std::string signature = "BeginModel";
    SobTag modelTag{1, 8, "Model", std::nullopt};
    std::vector<SobMaterial> materials;
    std::optional<uint32_t> materialCount;  // written in place of the true count when set
    SobTag meshTag{1, 7, "Mesh", std::nullopt};
    std::string meshName = "mesh";
    uint32_t version = 0;  // the mesh layout; above 0 the header carries it as a "Version" tag
    std::vector<std::array<float, 3>> vertices;
    std::vector<SobAttribute> attributes;
    std::vector<SobFace> faces;
    std::vector<SobGroup> groups;
};

// The mesh part alone (from its vertex count on) for the layout version.
std::string SobMeshBytes(const SobModel& model);
std::string SobBytes(const SobModel& model);
// Writes the file whole or not at all.
bool WriteSob(std::string_view dosPath, const SobModel& model);
}  // namespace tools
