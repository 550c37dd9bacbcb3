/*
 * Turns in-memory models, motions and skeletons into the text and binary forms the game's
 * animation code reads, building each one whole in a string. The text builders print floats
 * through shared helpers; the binary ones append fields in a fixed order, so the order of the
 * calls is itself the format. Trees of bones are walked recursively, nested in the text form and
 * as sibling and child chains in the binary one. Nothing is kept between calls, and only the last
 * function touches the disk, so a caller builds the string first and then writes it.
 */
#include "tools/writers/AnimationWriters.h"

#include <cstdio>

#include "core/ByteOrder.h"
#include "platform/sys/FileSystem.h"

namespace tools
{
namespace
{
// Floats print in full, so that the reader gets back exactly what was written.
std::string Num(float f)
{
    // Nine significant digits tell any two floats apart: 0.1f prints as 0.100000001.
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", static_cast<double>(f));
    return text;
}

// Each value brings its own leading space, so callers append the result straight after a token:
// "0" and {1, 2, 3} give "0 1 2 3".
template <std::size_t N>
std::string Nums(const std::array<float, N>& values)
{
    std::string out;
    for (float f : values)
    {
        out += ' ';
        out += Num(f);
    }
    return out;
}

// The game's string form: capacity, then the text and its NUL.
void PutString(std::string& out, const std::string& text)
{
    // The size counts the NUL: "abc" is stored as 4 and four bytes, an empty text as 1 and a lone
    // NUL.
    AppendU32(out, static_cast<uint32_t>(text.size() + 1));
    out += text;
    out.push_back('\0');
}

// Children are written before the closing brace, so the nesting of the braces carries the
// hierarchy; depth only sets the indent, two spaces a level.
void BoneText(std::string& out, const PozBone& bone, int depth)
{
    const std::string pad(static_cast<std::size_t>(depth) * 2, ' ');
    out += pad + "Node " + bone.name + " {\n";
    out += pad + "  0" + Nums(bone.position) + "\n";
    out += pad + "  0" + Nums(bone.rotation) + "\n";
    out += pad + "  0 1 1 1 0 0 0 1\n";
    if (bone.matrix)
        out += pad + "  Matrix43 {" + Nums(*bone.matrix) + " }\n";
    for (const PozBone& child : bone.children)
        BoneText(out, child, depth + 1);
    out += pad + "}\n";
}

// Builds the table that gives, for each frame, the key in force there. Keys must come in ascending
// frame order, because each one overwrites the table from its own frame to the end. With 20 frames
// and keys at 0 and 10, key 0 first fills 0..19, then key 1 takes 10..19. Frames before the first
// key keep index 0, and a key outside the frame range stays in the list but fills nothing.
template <std::size_t N>
DamTrack<N> TrackOf(int32_t frameCount, const std::vector<DamKey<N>>& keys)
{
    DamTrack<N> track;
    track.frameCount = frameCount;
    track.keyIndex.assign(static_cast<std::size_t>(frameCount), 0);
    track.keys = keys;
    for (std::size_t k = 0; k < keys.size(); ++k)
    {
        for (int32_t f = keys[k].frame; f >= 0 && f < frameCount; ++f)
            track.keyIndex[static_cast<std::size_t>(f)] = static_cast<uint16_t>(k);
    }
    return track;
}

// The index entries follow the frame count without a count of their own, so keyIndex must hold
// exactly frameCount entries, as TrackOf makes it.
template <std::size_t N>
void PutTrack(std::string& out, const DamTrack<N>& track)
{
    AppendI32(out, track.frameCount);
    for (uint16_t index : track.keyIndex)
        AppendU16(out, index);
    AppendI32(out, static_cast<int32_t>(track.keys.size()));
    for (const DamKey<N>& key : track.keys)
    {
        AppendI32(out, key.frame);
        AppendF32s(out, key.value);
    }
}

// A bone's record: sibling first, then the child, then its own fields.
void PutSklBone(std::string& out, const SklBone& bone, const SklBone* sibling,
                const std::vector<SklBone>& rest)
{
    // The flag byte tells whether a sibling's whole record comes next. For siblings A, B and C,
    // A's flag is followed by B's record, which holds C's in turn, so the fields come out in the
    // order C, B, A.
    out.push_back(sibling ? 1 : 0);
    if (sibling)
    {
        const std::vector<SklBone> after(rest.begin() + 1, rest.end());
        PutSklBone(out, *sibling, after.empty() ? nullptr : &after.front(), after);
    }
    out.push_back(bone.children.empty() ? 0 : 1);
    if (!bone.children.empty())
    {
        // Only the first child is written from here; the others travel with it as its sibling
        // chain.
        const std::vector<SklBone> after(bone.children.begin() + 1, bone.children.end());
        PutSklBone(out, bone.children.front(), after.empty() ? nullptr : &after.front(), after);
    }
    AppendF32s(out, bone.restPosition);
    AppendF32s(out, bone.restRotation);
    AppendF32s(out, bone.transform);
    AppendF32s(out, bone.position);
    AppendF32s(out, bone.rotation);
    AppendF32s(out, bone.worldRotation);
    PutString(out, bone.name);
    AppendI32(out, bone.trackIndex);
    out.push_back(bone.hasBounds ? 1 : 0);
    if (bone.hasBounds)
        AppendF32s(out, bone.bounds);
}

// The game's level order: a bone, its sibling chain (each with its own subtree after the chain), then
// its child's subtree.
void Order(const std::vector<SklBone>& chain, std::size_t from, std::vector<const SklBone*>& out)
{
    // Ends the recursion along the chain. For A with child a and B with child b, the result is A,
    // B, b, a: the chain is finished first, then subtrees follow from the last sibling back.
    if (from >= chain.size())
        return;
    out.push_back(&chain[from]);
    Order(chain, from + 1, out);
    if (!chain[from].children.empty())
        Order(chain[from].children, 0, out);
}
}  // namespace

std::string PozText(const PozModel& model)
{
    std::string out = "// text model\n";
    if (model.meshTransform)
        out += "MeshTransform 0" + Nums(*model.meshTransform) + " 0 0 0 0 1 0\n";
    if (model.root)
        BoneText(out, *model.root, 0);
    for (const PozMaterial& m : model.materials)
    {
        out += "Material " + m.name + " {\n";
        out += " " + Nums(m.ambient) + Nums(m.diffuse) + Nums(m.specular) + " 0 0 " + Num(m.transparency) +
               " 0\n";
        if (!m.texture.empty())
            out += "  TextureFileName { " + m.texture + " }\n";
        out += "}\n";
    }
    for (const PozMesh& mesh : model.meshes)
    {
        // Identity axes in the first nine values; the last three take the mesh's translation.
        std::array<float, 12> matrix{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        matrix[9] = mesh.translation[0];
        matrix[10] = mesh.translation[1];
        matrix[11] = mesh.translation[2];
        out += "Node " + mesh.name + " {\n  Matrix43 {" + Nums(matrix) + " }\n}\n";
        out += "Mesh {\n  Vertices { " + std::to_string(mesh.vertices.size()) + "\n";
        for (const Float3& v : mesh.vertices)
            out += "   " + Nums(v) + "\n";
        out += "  }\n";
        if (mesh.vertices.empty())
            break;
        out += "  VertexAttributes { " + std::to_string(mesh.attributes.size()) + "\n";
        for (const PozAttribute& a : mesh.attributes)
            out += "   " + Nums(a.normal) + " " + Num(a.u) + " " + Num(a.v) + Nums(a.color) + " 0\n";
        out += "  }\n";
        for (const PozFaceGroup& group : mesh.faceGroups)
        {
            out += "  FaceGroup { " + std::to_string(group.material) + " " +
                   std::to_string(group.faces.size()) + "\n";
            for (const PozFace& f : group.faces)
            {
                out += "   ";
                for (int c = 0; c < 3; ++c)
                {
                    // Vertex and attribute indices alternate by corner: vertices 0 1 2 with
                    // attributes 3 4 5 print as "0 3 1 4 2 5".
                    out += ' ';
                    out += std::to_string(f.vertices[c]);
                    out += ' ';
                    out += std::to_string(f.attributes[c]);
                }
                out += "\n";
            }
            out += "  }\n";
        }
        out += "}\n";
        for (const PozBinding& binding : mesh.bindings)
        {
            // The exporter writes the bone name with one character more.
            out += "LinkedXform skin { " + binding.bone + "_ VertexGroup {";
            for (int32_t v : binding.vertices)
            {
                out += ' ';
                out += std::to_string(v);
            }
            out += " } }\n";
        }
        out += "}\n";
    }
    return out;
}

std::string MotText(const MotMotion& motion)
{
    std::string out = "// text motion\nAnimationSequence " + motion.name + " {\n  " +
                      std::to_string(motion.lastFrame) + "\n";
    for (const MotController& c : motion.controllers)
    {
        out += "  TransformController " + c.bone + "_\n";
        out += "    PositionKeys { " + std::to_string(c.positions.size()) + "\n";
        for (const auto& [frame, p] : c.positions)
            out += "      " + std::to_string(frame) + Nums(p) + "\n";
        out += "    }\n    RotationKeys { " + std::to_string(c.rotations.size()) + "\n";
        for (const auto& [frame, q] : c.rotations)
            out += "      " + std::to_string(frame) + Nums(q) + "\n";
        out += "    }\n    ScaleKeys { " + std::to_string(c.scaleKeys) + "\n";
        // The motion holds only a number of scale keys, so each is written as unit scale with an
        // identity rotation, on frames 0, 1, 2 and so on.
        for (int k = 0; k < c.scaleKeys; ++k)
            out += "      " + std::to_string(k) + " 1 1 1 0 0 0 1\n";
        out += "    }\n";
    }
    out += "}\n";
    return out;
}

std::string MotionDatabaseText(const std::vector<MotionLine>& lines, bool finalBreak)
{
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        const MotionLine& l = lines[i];
        out += l.model + "," + l.directory + "," + std::to_string(l.motionId) + "," + l.motionFile + "," +
               std::to_string(l.trigger1) + "," + std::to_string(l.trigger2);
        // Without finalBreak, the last line ends at the end of the text; the breaks between lines
        // are always written.
        if (finalBreak || i + 1 < lines.size())
            out += "\n";
    }
    return out;
}

DamPositionTrack PositionTrackOf(int32_t frameCount, const std::vector<DamKey<3>>& keys)
{
    return TrackOf(frameCount, keys);
}

DamRotationTrack RotationTrackOf(int32_t frameCount, const std::vector<DamKey<4>>& keys)
{
    return TrackOf(frameCount, keys);
}

// The root's position track comes before the rotation tracks, and the name and the two carried
// values close the data. Counts are written as the motion gives them, so boneCount and the tracks
// have to be consistent beforehand.
std::string DamBytes(const DamMotion& motion)
{
    std::string out;
    AppendI32(out, motion.boneCount);
    AppendI32(out, motion.frameCount);
    PutTrack(out, motion.root);
    for (const DamRotationTrack& track : motion.rotations)
        PutTrack(out, track);
    PutString(out, motion.name);
    AppendF32s(out, motion.carried[0]);
    AppendF32s(out, motion.carried[1]);
    return out;
}

std::string SklBytes(uint32_t skeletonValue, const SklBone& root)
{
    std::string out;
    AppendU32(out, skeletonValue);
    // The root has no sibling, so its record starts with a zero flag and its own fields end the
    // data.
    PutSklBone(out, root, nullptr, {});
    return out;
}

// The pointers refer into the caller's tree, so root must outlive the list and its children must
// not be changed meanwhile.
std::vector<const SklBone*> CrpOrder(const SklBone& root)
{
    std::vector<const SklBone*> out;
    out.push_back(&root);
    if (!root.children.empty())
        Order(root.children, 0, out);
    return out;
}

std::string CrpBytes(const std::vector<CrpBoneLevel>& bones, const ModelCache& cache)
{
    std::string out;
    for (const CrpBoneLevel& bone : bones)
    {
        // One count covers both lists, so locals needs one position for each vertex index, in the
        // same order.
        AppendI32(out, static_cast<int32_t>(bone.vertices.size()));
        for (int32_t v : bone.vertices)
            AppendI32(out, v);
        for (const Float3& p : bone.locals)
            AppendF32s(out, p);
    }
    return out + ModelCacheBytes(cache);
}

bool WriteTextFile(std::string_view dosPath, std::string_view text)
{
    return platform::WriteFileAtomically(dosPath, text);
}
}  // namespace tools
