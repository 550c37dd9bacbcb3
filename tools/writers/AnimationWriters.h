// Writers of the creature model formats from plain records: the text model ("POZ"), the text motion
// ("MOT"), the motion database ("motions.dat"), and the binary caches the game keeps beside them (the
// motion "DAM", the skeleton "SKL" and the level "CRP"), byte for byte, so that fixtures can make whole,
// cut or damaged files without the game's own classes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/writers/ModelCacheWriter.h"

namespace tools
{
using Float3 = std::array<float, 3>;
using Float4 = std::array<float, 4>;

// ----- text model ("POZ")

struct PozBone
{
    std::string name;
    Float3 position{0.0f, 0.0f, 0.0f};
    Float4 rotation{0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
    std::optional<std::array<float, 12>> matrix;
    std::vector<PozBone> children;
};

struct PozMaterial
{
    std::string name = "material";
    Float3 ambient{0.2f, 0.2f, 0.2f};
    Float3 diffuse{0.8f, 0.8f, 0.8f};
    Float3 specular{0.0f, 0.0f, 0.0f};
    float transparency = 0.0f;
    std::string texture;  // empty: no texture block
};

struct PozAttribute
{
    Float3 normal{0.0f, 0.0f, 1.0f};
    float u = 0.0f;
    float v = 0.0f;
    Float3 color{1.0f, 1.0f, 1.0f};  // 0..1
};

// Three corners, each a vertex and an attribute record of the mesh.
struct PozFace
{
    std::array<int32_t, 3> vertices{0, 1, 2};
    std::array<int32_t, 3> attributes{0, 1, 2};
};

struct PozFaceGroup
{
    int32_t material = -1;
    std::vector<PozFace> faces;
};

// Mesh vertices that follow a bone.
struct PozBinding
{
    std::string bone;
    std::vector<int32_t> vertices;
};

struct PozMesh
{
    std::string name = "mesh";
    Float3 translation{0.0f, 0.0f, 0.0f};  // added to the offset of every later mesh too
    std::vector<Float3> vertices;
    std::vector<PozAttribute> attributes;
    std::vector<PozFaceGroup> faceGroups;
    std::vector<PozBinding> bindings;
};

struct PozModel
{
    std::optional<Float3> meshTransform;
    std::optional<PozBone> root;  // the first level of a model carries the bones
    std::vector<PozMaterial> materials;
    std::vector<PozMesh> meshes;
};

std::string PozText(const PozModel& model);

// ----- text motion ("MOT")

struct MotController
{
    std::string bone;
    std::vector<std::pair<int32_t, Float3>> positions;
    // Each rotation is relative to the one before it.
    std::vector<std::pair<int32_t, Float4>> rotations;
    int scaleKeys = 0;
};

struct MotMotion
{
    std::string name = "motion";
    int32_t lastFrame = 0;  // the motion has lastFrame + 1 frames
    std::vector<MotController> controllers;
};

std::string MotText(const MotMotion& motion);

// ----- the motion database

struct MotionLine
{
    std::string model;
    std::string directory;
    int32_t motionId = 0;
    std::string motionFile;
    int32_t trigger1 = -1;
    int32_t trigger2 = -1;
};

// One line per record; the last one ends with a line break unless `finalBreak` is false.
std::string MotionDatabaseText(const std::vector<MotionLine>& lines, bool finalBreak = true);

// ----- binary caches

template <std::size_t N>
struct DamKey
{
    int32_t frame = 0;
    std::array<float, N> value{};
};

template <std::size_t N>
struct DamTrack
{
    int32_t frameCount = 0;
    std::vector<uint16_t> keyIndex;  // one per frame
    std::vector<DamKey<N>> keys;
};

using DamPositionTrack = DamTrack<3>;
using DamRotationTrack = DamTrack<4>;

// A track whose keys are set in order: every frame from a key's frame on names that key.
DamPositionTrack PositionTrackOf(int32_t frameCount, const std::vector<DamKey<3>>& keys);
DamRotationTrack RotationTrackOf(int32_t frameCount, const std::vector<DamKey<4>>& keys);

struct DamMotion
{
    int32_t boneCount = 0;
    int32_t frameCount = 0;
    DamPositionTrack root;
    std::vector<DamRotationTrack> rotations;  // boneCount of them
    std::string name;
    std::array<Float3, 2> carried{};
};

std::string DamBytes(const DamMotion& motion);

struct SklBone
{
    Float3 restPosition{0.0f, 0.0f, 0.0f};
    Float4 restRotation{0.0f, 0.0f, 0.0f, 1.0f};
    std::array<float, 12> transform{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    Float3 position{0.0f, 0.0f, 0.0f};
    Float4 rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 worldRotation{0.0f, 0.0f, 0.0f, 1.0f};
    std::string name;
    int32_t trackIndex = 0;
    bool hasBounds = false;
    std::array<float, 12> bounds{};  // centre, radius, segment start, segment end, segment radius
    std::vector<SklBone> children;
};

// The 4-byte skeleton value, then the tree of `root` (a root without siblings).
std::string SklBytes(uint32_t skeletonValue, const SklBone& root);

// The vertex list of one bone of a level.
struct CrpBoneLevel
{
    std::vector<int32_t> vertices;
    std::vector<Float3> locals;
};

// Per bone in the order the game keeps (the bone, its sibling chain, then its child's subtree), then the
// model cache of the level.
std::string CrpBytes(const std::vector<CrpBoneLevel>& bones, const ModelCache& cache);
// The bones of a tree in that order, for filling CrpBytes.
std::vector<const SklBone*> CrpOrder(const SklBone& root);

// False when the file cannot be written.
bool WriteTextFile(std::string_view dosPath, std::string_view text);
}  // namespace tools
