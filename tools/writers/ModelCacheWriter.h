// Writes model cache files ("CMF") from plain records, byte for byte, so that fixtures can make whole,
// cut or damaged files without the game's model classes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools
{
struct CacheMaterial
{
    std::string name;
    std::array<uint8_t, 4> diffuse{255, 255, 255, 255};  // red, green, blue, alpha
    std::array<uint8_t, 4> ambient{0, 0, 0, 255};
    float illuminate = 0.0f;
    uint32_t alpha = 255;
    uint8_t twoSided = 0;
};

struct CacheFace
{
    std::array<int32_t, 3> vertices{0, 1, 2};
    std::array<int32_t, 3> attributes{0, 1, 2};
    int32_t material = -1;
    int32_t group = -1;
};

struct CacheAttributes
{
    float u = 0.0f;
    float v = 0.0f;
    std::array<float, 3> normal{0.0f, 0.0f, 1.0f};
    std::array<uint32_t, 4> color{100, 100, 100, 255};  // red, green, blue, alpha
};

struct CacheGroup
{
    std::vector<uint16_t> indices;
    uint8_t active = 1;
    std::string name = "unnamed";
    std::array<float, 3> center{0.0f, 0.0f, 0.0f};
    std::array<float, 6> bounds{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};  // min, then max
    int32_t value = 0;
};

struct ModelCache
{
    float version = 2.1f;
    std::string name;
    std::array<float, 6> bounds{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};  // min, then max
    std::vector<CacheMaterial> materials;
    std::vector<CacheFace> faces;
    std::vector<std::array<float, 3>> vertices;
    std::vector<CacheAttributes> attributes;
    std::vector<CacheGroup> groups;
};

// Strings go in the game's binary form: capacity, then the text and its terminating zero.
std::string ModelCacheBytes(const ModelCache& cache);
// False when the file cannot be written.
bool WriteModelCache(std::string_view dosPath, const ModelCache& cache);
}  // namespace tools
