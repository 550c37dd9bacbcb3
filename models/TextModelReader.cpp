/*
 * Parses the text exports of skinned models and of their motions into bones, mesh data and key
 * tracks. One token wrapper feeds both readers and logs the first thing that does not fit. The
 * model reader must first be called with `first` set, which builds the bone tree and fills the
 * caller's bone table; later calls add further detail levels to the same bones. The motion reader
 * looks its keys up in that table by bone name and stores them under the track index given there.
 * It prefers a binary cache beside the text file and writes one after parsing text.
 */
#include "models/TextModelReader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>

#include "common/renderer/Material.h"
#include "common/renderer/Renderer.h"
#include "core/Debugger.h"
#include "core/FileFinder.h"
#include "core/Filename.h"
#include "core/TokenReader.h"
#include "models/Model.h"
#include "models/ModelData.h"
#include "models/ModelDataManager.h"
#include "models/MotionData.h"
#include "platform/sys/FileSystem.h"

namespace
{
// No list of a text file holds more entries than this.
constexpr int32_t kMaxListCount = 1 << 20;

// The model reader asks for POZ, the motion reader for the MOT text and the DAM cache of one name,
// so those two paths differ in nothing but the extension.
Filename InDirectory(const String& directory, const String& name, const char* extension)
{
    Filename file(name);
    file.SetExtension(extension);
    file.SetDirectory(directory.CStr());
    return file;
}

// Maps 0..1 to 0..255 by truncation: 0.5 gives 127.5 and so 127. The limits are tested before the
// cast because converting an out-of-range float to int is undefined. The negated comparison also
// sends NaN to 0.
int ColorComponent(float value)
{
    const float scaled = value * 255.0f;
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255 : static_cast<int>(scaled);
}

// The tokens of one text file, with the checks every block makes.
class Tokens
{
public:
    // The file name and `who` serve only as the prefix of log lines. `who` is kept as a plain
    // pointer, so it has to outlive the object; the callers pass literals.
    Tokens(std::istream& in, const char* who, const Filename& file) : mReader(in), mWho(who), mFile(file) {}

    // For places where the format demands another token: the end of the file is logged as an error
    // here. Use NextOrEnd where the file may properly stop.
    bool Next()
    {
        if (!mReader.NextToken())
            return Fail("the file ends early");
        return true;
    }
    // The next token when there is one; false at the end of the file (no log line).
    bool NextOrEnd() { return mReader.NextToken(); }
    const char* Token() const { return mReader.GetToken(); }
    bool Is(const char* word) const { return std::strcmp(Token(), word) == 0; }
    // A prefix test, so a longer token that begins with the keyword matches too. Is compares the
    // whole token.
    bool Starts(const char* keyword) const
    {
        return std::strncmp(Token(), keyword, std::strlen(keyword)) == 0;
    }

    // Passes over the block the current keyword opens, up to its closing brace.
    bool SkipBlock()
    {
        // Tokens before the first "{", such as a node's name, are passed without counting. For "a
        // { { } }" the depth runs 1, 2, 1, 0, and the closing brace is left as the current token.
        int depth = 0;
        bool opened = false;
        while (!opened || depth > 0)
        {
            if (!Next())
                return false;
            if (Is("{"))
            {
                opened = true;
                ++depth;
            }
            else if (Is("}"))
            {
                if (!opened)
                    return Fail("\"}\" before the block opens");
                --depth;
            }
        }
        return true;
    }

    bool Expect(const char* word)
    {
        if (!Next())
            return false;
        if (!Is(word))
            return Fail("\"", word, "\" expected, \"", Token(), "\" found");
        return true;
    }

    // A token without a leading number reads as 0, as atof does; "nan" and "inf" are refused, so
    // no such value reaches positions, rotations or colours.
    bool Number(float& out)
    {
        if (!Next())
            return false;
        out = static_cast<float>(std::atof(Token()));
        if (!std::isfinite(out))
            return Fail("\"", Token(), "\" is not a finite number");
        return true;
    }

    // On failure the entries before the bad one are already written, so callers must drop the
    // whole array.
    bool Numbers(float* out, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            if (!Number(out[i]))
                return false;
        }
        return true;
    }

    bool Point(Vector3& out)
    {
        float v[3];
        if (!Numbers(v, 3))
            return false;
        out.Set(v[0], v[1], v[2]);
        return true;
    }

    // atoi's reading, kept within 32 bits.
    bool Integer(int32_t& out)
    {
        if (!Next())
            return false;
        errno = 0;
        // strtoll saturates and the clamp narrows without wrapping: "99999999999" becomes
        // 2147483647, which Count then refuses. Text without digits reads as 0.
        const long long value = std::strtoll(Token(), nullptr, 10);
        out = static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
        return true;
    }

    // A count of list entries: 0 .. kMaxListCount.
    bool Count(int32_t& out, const char* what)
    {
        if (!Integer(out))
            return false;
        // Checked before the caller loops or makes a track, so a damaged count cannot ask for an
        // enormous one: 1048576 still passes, 1048577 does not.
        if (out > kMaxListCount)
            return Fail("a count of ", out, " ", what, " is beyond any file");
        return true;
    }

    bool Skip(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            if (!Next())
                return false;
        }
        return true;
    }

    // Returns false in every case so that a caller can log and leave in one statement. Where
    // reading goes on after an unknown bone, the result is ignored and only the log line matters.
    template <typename... Parts>
    bool Fail(const Parts&... parts) const
    {
        LogLine(mWho, ": ", mFile, ": ", parts...);
        return false;
    }

private:
    TokenReader mReader;
    const char* mWho;
    Filename mFile;
};

// The whole file is brought into memory before parsing, with `limit` bounding its size. An empty
// optional has already been logged, so callers just return.
std::optional<std::string> ReadTextFile(const Filename& file, std::size_t limit, const char* who)
{
    std::optional<std::string> bytes = platform::ReadWholeFile(file.CStr(), limit);
    if (!bytes)
        LogLine(who, ": ", file, " cannot be read or is larger than ", limit, " bytes");
    return bytes;
}
}  // namespace

// The point (1, 2, 3) becomes (-1, 3, -2) in mode 0 and (1, -2, 3) in mode 1; every other mode
// leaves it alone. Positions, normals and rotation axes all go through here, so a change to one
// mode must suit all three.
Vector3 ConvertAxes(int axisMode, const Vector3& p)
{
    switch (axisMode)
    {
    case 0: return Vector3(-p.x, p.z, -p.y);
    case 1: return Vector3(p.x, -p.y, p.z);
    default: return p;
    }
}

// The vector part is turned like a point and then negated, while w stays. In mode 0, (0.1, 0.2,
// 0.3, 0.9) becomes (0.1, -0.3, 0.2, 0.9). Rest rotations and motion keys both use this, which
// keeps them in the same convention.
Quat ConvertRotation(int axisMode, const Quat& q)
{
    const Vector3 v = ConvertAxes(axisMode, Vector3(q.x, q.y, q.z));
    return Quat(-v.x, -v.y, -v.z, q.w);
}

// ---------------------------------------------------------------------------------------------------
// ModelTextReader

struct ModelTextReader::Parse
{
    // The state of one Read call. The reference members point at the reader, the caller's table
    // and locals of Read, so a Parse must not outlive that call.
    ModelTextReader& reader;
    Tokens& in;
    BoneTable& bones;
    ModelData& data;
    const String& directory;
    int level;
    Vector3 meshOffset{0.0f, 0.0f, 0.0f};
    // Indices in the file count from the start of their mesh, while the data holds all meshes in
    // one list. With a base of 100, the file's vertex 3 is entry 103.
    int32_t vertexBase = 0;
    int32_t attributeBase = 0;
    // The sizes of the mesh being read, set only after its lists are complete; FaceGroup checks
    // corner indices against them.
    int32_t meshVertices = 0;
    int32_t meshAttributes = 0;

    Vector3 Convert(const Vector3& p) const { return ConvertAxes(reader.mAxisMode, p); }

    // Reads an integer, an offset, an integer and four rotation numbers, then a counted list. Only
    // the offset is kept, but the rest must be consumed so that the next token is the right one.
    bool MeshTransform()
    {
        int32_t ignored = 0;
        Vector3 offset;
        float rotation[4];
        if (!in.Integer(ignored) || !in.Point(offset) || !in.Integer(ignored) || !in.Numbers(rotation, 4))
            return false;
        meshOffset = Convert(offset);
        // The rest of the exported transform: a count and that many numbers.
        int32_t count = 0;
        if (!in.Count(count, "transform numbers"))
            return false;
        float unused = 0.0f;
        for (int32_t i = 0; i < count; ++i)
        {
            if (!in.Number(unused))
                return false;
        }
        return true;
    }

    // A node list entry from the current token; null with ok when the token ends the list.
    Bone* Node(Bone* parent, bool& ok)
    {
        ok = false;
        if (in.Starts("}"))
        {
            ok = true;
            return nullptr;
        }
        if (!in.Starts("Node"))
        {
            in.Fail("\"Node\" expected, \"", in.Token(), "\" found");
            return nullptr;
        }
        // Besides keeping track indices below the limit, this bounds the recursion, which goes one
        // call deeper for each sibling as well as for each child.
        if (reader.mBoneCounter >= MotionData::kMaxBones)
        {
            in.Fail("more than ", MotionData::kMaxBones, " bones");
            return nullptr;
        }
        auto bone = std::make_unique<Bone>();
        bone->parent = parent;
        if (!in.Next())
            return nullptr;
        bone->name = in.Token();
        if (bones.Lookup(bone->name))
        {
            in.Fail("bone ", bone->name, " is named twice");
            return nullptr;
        }
        // The table receives a plain pointer and the tree owns the bone, so the table must not be
        // used once the tree has been deleted.
        if (!bones.Insert(bone->name, bone.get()))
            return nullptr;
        // Indices follow the order of the file, a parent before its children: a root with children
        // A and B, where A has child C, gives root 0, A 1, C 2, B 3. Motion tracks are addressed
        // by this number.
        bone->trackIndex = reader.mBoneCounter++;
        Bone* made = bone.get();
        // From here the bone is in the table; it is kept in the tree even when the read fails, so that
        // the tree and the table are thrown away together.
        if (parent)
        {
            // Walks to the end of the sibling chain so that children keep the order of the file.
            Bone** slot = &parent->firstChild;
            while (*slot)
                slot = &(*slot)->nextSibling;
            *slot = bone.release();
        }
        else
        {
            reader.mRoot = bone.release();
            reader.mOwnsRoot = true;
        }

        int32_t ignored = 0;
        Vector3 offset;
        float q[4];
        float unused[7];
        // The last Next looks one token ahead: it is the optional Matrix43, the first child's
        // "Node", or the "}" that ends this bone.
        if (!in.Expect("{") || !in.Integer(ignored) || !in.Point(offset) || !in.Integer(ignored) ||
            !in.Numbers(q, 4) || !in.Integer(ignored) || !in.Numbers(unused, 7) || !in.Next())
            return nullptr;
        if (in.Starts("Matrix43"))
        {
            float m[12];
            if (!in.Expect("{") || !in.Numbers(m, 12) || !in.Expect("}") || !in.Next())
                return nullptr;
            made->transform =
                Transform(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11]);
            // The matrix in the file is relative to the parent. The parent's own transform is
            // already complete here because it is read before its children.
            if (parent)
                made->transform = made->transform * parent->transform;
        }
        const Vector3 converted = Convert(offset);
        made->restPosition = Vector3(converted.x * reader.mScale.x, converted.y * reader.mScale.y,
                                     converted.z * reader.mScale.z);
        made->restRotation = ConvertRotation(reader.mAxisMode, Quat(q[0], q[1], q[2], q[3]));

        // The children, up to the "}" that ends the list.
        bool childOk = false;
        // The child list links itself into `made`, so the returned pointer is not needed. On
        // success the current token is the "}" that closes this bone.
        Node(made, childOk);
        if (!childOk)
            return nullptr;
        // The root has no siblings; it stops on its own closing brace and leaves the next token to
        // Read.
        if (!parent)
        {
            ok = true;
            return made;
        }
        // The next sibling.
        if (!in.Next())
            return nullptr;
        Node(parent, ok);
        return made;
    }

    bool Material()
    {
        String name;
        float colors[9];
        float unused[2];
        float transparency = 0.0f;
        int32_t ignored = 0;
        if (!in.Next())
            return false;
        name = in.Token();
        // The nine colours are ambient, diffuse and specular, three each. The two numbers after
        // them are consumed and dropped.
        if (!in.Expect("{") || !in.Numbers(colors, 9) || !in.Numbers(unused, 2) || !in.Number(transparency) ||
            !in.Integer(ignored) || !in.Next())
            return false;
        String texture;
        if (in.Starts("TextureFileName"))
        {
            if (!in.Expect("{") || !in.Next())
                return false;
            texture = in.Token();
            if (!in.Expect("}") || !in.Next())
                return false;
        }
        if (!in.Is("}"))
            return in.Fail("\"}\" expected after material ", name, ", \"", in.Token(), "\" found");

        int c[9];
        for (int i = 0; i < 9; ++i)
            c[i] = ColorComponent(colors[i]);
        // Inside this struct the plain name Material means the method, hence the `::` on the type
        // below.
        Renderer& renderer = TheRenderer();
        ::Material* material = nullptr;
        if (!texture.IsEmpty() && texture != "NULL" && texture != "NONE")
        {
            // A textured material takes white as its diffuse colour in place of the one in the
            // file.
            c[3] = c[4] = c[5] = 255;
            // The model's directory is registered before the texture is asked for, so that
            // textures lying beside the model can be found.
            if (gFileFinder)
                gFileFinder->AddSearchPath(directory);
            material = renderer.GetMaterial(texture.CStr(), true);
        }
        else
        {
            material = renderer.GetColorMaterial(Color(c[3], c[4], c[5], 255));
        }
        if (material)
        {
            // The file stores transparency and the material wants opacity: 0.25 gives 0.75 * 255 =
            // 191.25, so 191.
            const int alpha = ColorComponent(1.0f - transparency);
            material->SetAmbient(c[0], c[1], c[2], alpha);
            material->SetDiffuse(c[3], c[4], c[5], alpha);
            material->SetSpecular(c[6], c[7], c[8], alpha);
            material->Update();
        }
        // Added even when null. Face groups name materials by their position in the file, and
        // leaving one out would shift all that follow.
        data.AddMaterial(material);
        return true;
    }

    // A mesh node through its vertices; `ended` when its vertex count ends the body.
    bool Mesh(bool& ended)
    {
        ended = false;
        float m[12];
        if (!in.Next() || !in.Expect("{") || !in.Expect("Matrix43") || !in.Expect("{") ||
            !in.Numbers(m, 12) || !in.Expect("}"))
            return false;
        // Only the last three of the twelve numbers are used, as a translation. They are converted
        // first because the offset is held in converted axes.
        meshOffset += Convert(Vector3(m[9], m[10], m[11]));
        int32_t count = 0;
        if (!in.Expect("}") || !in.Expect("Mesh") || !in.Expect("{") || !in.Expect("Vertices") ||
            !in.Expect("{") || !in.Count(count, "vertices"))
            return false;
        // Taken before any vertex of this mesh is added, so that they mark where it starts in the
        // shared lists.
        vertexBase = data.GetVertexCount();
        attributeBase = data.GetAttributeCount();
        meshVertices = 0;
        meshAttributes = 0;
        // A mesh without vertices ends the body as a success: Body stops there and what was read
        // before it is kept.
        if (count < 1)
        {
            ended = true;
            return true;
        }
        for (int32_t i = 0; i < count; ++i)
        {
            Vector3 p;
            if (!in.Point(p))
                return false;
            // The offset is added before scaling, so it is scaled too: x = 1 with an offset of 2
            // and a scale of 10 gives 30.
            p = Convert(p) + meshOffset;
            data.AddVertex(Vector3(p.x * reader.mScale.x, p.y * reader.mScale.y, p.z * reader.mScale.z));
        }
        meshVertices = count;
        return in.Expect("}");
    }

    bool Attributes()
    {
        int32_t count = 0;
        if (!in.Expect("VertexAttributes") || !in.Expect("{") || !in.Count(count, "vertex attributes"))
            return false;
        for (int32_t i = 0; i < count; ++i)
        {
            float v[9];
            if (!in.Numbers(v, 9))
                return false;
            // The index equals the current count, which addresses the record just past the last
            // one.
            VertexAttributes& record = data.GetVertexAttributes(data.GetAttributeCount());
            record.mNormal = Convert(Vector3(v[0], v[1], v[2]));
            // V changes sign in modes 0 and 1. Of the nine numbers, three are the normal, two the
            // texture coordinate and three the colour; the ninth is not used.
            record.mTexCoord = Vector2(v[3], reader.mAxisMode == 0 || reader.mAxisMode == 1 ? -v[4] : v[4]);
            record.mColor = Color(ColorComponent(v[5]), ColorComponent(v[6]), ColorComponent(v[7]), 255);
        }
        meshAttributes = count;
        return in.Expect("}");
    }

    bool FaceGroup()
    {
        int32_t material = 0;
        int32_t count = 0;
        if (!in.Expect("{") || !in.Integer(material) || !in.Count(count, "faces"))
            return false;
        // The lowest index let through is -1. Materials must already have been read, since the
        // upper limit is their count so far.
        if (material < -1 || material >= data.GetMaterialCount())
            return in.Fail("a face group names material ", material, " of ", data.GetMaterialCount());
        for (int32_t i = 0; i < count; ++i)
        {
            // Three pairs of vertex and attribute index: 4 7 5 8 6 9 means vertices 4, 5, 6 with
            // attribute records 7, 8, 9.
            int32_t corner[6];
            for (int32_t& value : corner)
            {
                if (!in.Integer(value))
                    return false;
            }
            for (int c = 0; c < 3; ++c)
            {
                // Checked against this mesh alone and before a face is made, so a corner cannot
                // reach into a neighbouring mesh once the base is added.
                if (corner[2 * c] < 0 || corner[2 * c] >= meshVertices || corner[2 * c + 1] < 0 ||
                    corner[2 * c + 1] >= meshAttributes)
                    return in.Fail("a face names vertex ", corner[2 * c], " and attribute record ",
                                   corner[2 * c + 1], " of a mesh of ", meshVertices, " and ",
                                   meshAttributes);
            }
            Face& face = data.GetFace(data.GetFaceCount());
            face.mOwner = &data;
            const bool reverse = reader.mAxisMode == 0;
            for (int c = 0; c < 3; ++c)
            {
                // Mode 0 stores the corners as 2, 1, 0, which flips the winding. Vertex and
                // attribute are taken from the same corner, so the pairs stay together.
                const int from = reverse ? 2 - c : c;
                face.mVertex[c] = vertexBase + corner[2 * from];
                face.mAttribute[c] = attributeBase + corner[2 * from + 1];
            }
            face.mMaterial = material;
            // When the material exists, the corner colours read from the file give way to mid
            // grey. Attribute records may be shared, so this also shows on other faces that use
            // them.
            if (data.GetMaterial(material))
            {
                for (int c = 0; c < 3; ++c)
                    data.mAttributes[face.mAttribute[c]].mColor = Color(128, 128, 128, 255);
            }
        }
        return in.Expect("}");
    }

    bool Binding()
    {
        if (!in.Next() || !in.Expect("{") || !in.Next())
            return false;
        String boneName = in.Token();
        // The name carries one extra character at its end here, compared with the node list, and
        // it is cut off before the lookup.
        if (boneName.Length() > 0)
            boneName = boneName.Left(static_cast<uint32_t>(boneName.Length() - 1));
        Bone* bone = bones.Lookup(boneName);
        // Not an error: the vertex numbers are still read below, so that parsing goes on at the
        // right token.
        if (!bone)
            in.Fail("vertices bound to bone ", boneName, ", which the model does not have, are left alone");
        if (!in.Expect("VertexGroup") || !in.Expect("{"))
            return false;
        for (;;)
        {
            if (!in.Next())
                return false;
            if (in.Starts("}"))
                break;
            errno = 0;
            const long long number = std::strtoll(in.Token(), nullptr, 10);
            const long long index = number + vertexBase;
            // This mesh was the last one added, so the total vertex count is also its end. Numbers
            // outside the mesh are dropped without a log line.
            if (bone && number >= 0 && index < data.GetVertexCount())
                bone->AddVertex(static_cast<int32_t>(index), level);
        }
        return in.Expect("}");
    }

    // Materials and meshes up to the end of the file or a token that begins nothing.
    bool Body()
    {
        while (in.Starts("Material"))
        {
            if (!Material())
                return false;
            // The file may end after any material, and that is a success.
            if (!in.NextOrEnd())
                return true;
        }
        while (in.Starts("Node"))
        {
            bool ended = false;
            if (!Mesh(ended))
                return false;
            if (ended)
                return true;
            if (!Attributes() || !in.Next())
                return false;
            while (in.Starts("FaceGroup"))
            {
                if (!FaceGroup() || !in.Next())
                    return false;
            }
            // Each loop leaves the token that ended it as the current one, so this steps past the
            // end of the face groups before bindings are looked for.
            if (!in.Next())
                return false;
            while (in.Starts("LinkedXform"))
            {
                if (!Binding() || !in.Next())
                    return false;
            }
            if (!in.NextOrEnd())
                return true;
        }
        return true;
    }
};

ModelTextReader::ModelTextReader(int axisMode, ModelDataManager* manager)
    : mAxisMode(axisMode), mManager(manager)
{
}

// The tree is deleted only while the reader still owns it, that is, until TakeRoot is called.
ModelTextReader::~ModelTextReader()
{
    if (mOwnsRoot)
        delete mRoot;
}

// Ownership goes to the caller but mRoot stays set, because later levels are still bound to these
// bones. The caller must keep the tree alive while it goes on calling Read.
Bone* ModelTextReader::TakeRoot()
{
    mOwnsRoot = false;
    return mRoot;
}

// Take the model before the next successful Read, which replaces it and so destroys one that was
// left here.
std::unique_ptr<DynamicModel> ModelTextReader::TakeModel()
{
    return std::move(mModel);
}

// Null when the manager accepted the data, or when nothing has been read yet.
std::unique_ptr<ModelData> ModelTextReader::TakeUnmanagedData()
{
    return std::move(mData);
}

// Reads one detail level. The call with `first` set must come before the others and carry the full
// `levelCount`; the later ones pass the same bone table and their own `level`.
bool ModelTextReader::Read(const String& directory, const String& fileName, BoneTable* bones, int level,
                           int levelCount, bool first)
{
    if (!bones)
        return false;
    const Filename file = InDirectory(directory, fileName, "POZ");
    const std::optional<std::string> text = ReadTextFile(file, kMaxFileBytes, "ModelTextReader");
    if (!text)
        return false;
    std::istringstream stream(*text);
    Tokens in(stream, "ModelTextReader", file);
    if (!in.NextOrEnd())
        return in.Fail("the file is empty");

    auto data = std::make_unique<ModelData>();
    Parse parse{*this, in, *bones, *data, directory, level};
    if (in.Starts("MeshTransform"))
    {
        if (!parse.MeshTransform() || !in.Next())
            return false;
    }
    if (first)
    {
        // A new hierarchy replaces the old one, and the counter restarts so that track indices
        // begin at 0 again.
        if (mOwnsRoot)
            delete mRoot;
        mRoot = nullptr;
        mOwnsRoot = false;
        mBoneCounter = 0;
        if (!in.Starts("Node"))
            return in.Fail("the bone hierarchy is missing");
        // If the hierarchy fails, the partial tree stays in mRoot and is freed by the destructor
        // or by the next first read.
        bool ok = false;
        parse.Node(nullptr, ok);
        if (!ok || !mRoot)
            return false;
        // The levels have to exist before Body runs, since Binding adds vertices to them.
        if (!mRoot->SetLevelCount(levelCount))
            return in.Fail("the bones cannot take ", levelCount, " levels");
        if (!in.Next())
            return false;
    }
    else if (in.Starts("Node"))
    {
        // The bones came with the first level: pass over this file's hierarchy as the first read took it.
        if (!in.SkipBlock() || !in.Next())
            return false;
    }
    else
    {
        // Without a hierarchy, everything up to the first material is passed over; a file that has
        // no material fails here at its end.
        while (!in.Starts("Material"))
        {
            if (!in.Next())
                return false;
        }
    }
    if (mRoot && !mRoot->GetLevel(level))
        return in.Fail("the bones have no level ", level);

    data->mName = fileName;
    if (!parse.Body())
    {
        // Bindings may already have put vertices into this level, and they would refer to mesh
        // data that is now thrown away.
        if (mRoot)
            mRoot->ClearLevel(level);
        return false;
    }

    data->Optimize();
    data->CalculateBounds();
    auto model = std::make_unique<DynamicModel>();
    model->SetModelData(data.get());
    // Kept as a plain pointer because `data` may be released just below, while BindLevel still
    // needs the address.
    mDataView = data.get();
    // If the manager accepts the data it becomes the owner, and mData is then set to null.
    // Otherwise the reader keeps it for TakeUnmanagedData.
    if (mManager && mManager->AddModelData(Filename(fileName), data.get()))
        data.release();
    mData = std::move(data);
    mModel = std::move(model);
    if (mRoot)
        mRoot->BindLevel(mDataView, mModel.get(), level);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// MotionTextReader

MotionTextReader::MotionTextReader(int axisMode, int boneCount) : mAxisMode(axisMode), mBoneCount(boneCount)
{
}

// Returns null on any malformed block, and also when no bone in the file belongs to the model.
std::unique_ptr<MotionData> MotionTextReader::ReadText(const String& path, const String& name,
                                                       BoneTable& bones) const
{
    const Filename file(path);
    const std::optional<std::string> text = ReadTextFile(file, kMaxFileBytes, "MotionTextReader");
    if (!text)
        return nullptr;
    std::istringstream stream(*text);
    Tokens in(stream, "MotionTextReader", file);
    // Everything before the sequence block is passed over; reaching the end of the file without
    // one is logged by Next.
    do
    {
        if (!in.Next())
            return nullptr;
    } while (!in.Starts("AnimationSequence"));
    int32_t lastFrame = 0;
    if (!in.Next() || !in.Expect("{") || !in.Integer(lastFrame))
        return nullptr;
    // The file gives the last frame number, so 29 means 30 frames. Refusing kMaxFrames itself
    // keeps the frame count within that limit.
    if (lastFrame < 0 || lastFrame >= PositionTrack::kMaxFrames)
    {
        in.Fail("a sequence of ", lastFrame, " frames");
        return nullptr;
    }
    const int32_t frames = lastFrame + 1;
    std::unique_ptr<MotionData> motion;

    for (;;)
    {
        if (!in.Next())
            return nullptr;
        if (in.Is("}"))
            break;
        if (!in.Starts("TransformController"))
        {
            in.Fail("\"TransformController\" expected, \"", in.Token(), "\" found");
            return nullptr;
        }
        if (!in.Next())
            return nullptr;
        String boneName = in.Token();
        if (boneName.Length() > 0)
            boneName = boneName.Left(static_cast<uint32_t>(boneName.Length() - 1));
        Bone* bone = bones.Lookup(boneName);
        if (!bone)
            in.Fail("the keys of bone ", boneName, ", which the model does not have, are passed over");
        // Made only at the first bone the model knows, so a null motion at the end means that
        // nothing in the file matched.
        if (bone && !motion)
        {
            motion = std::make_unique<MotionData>();
            motion->SetFrameCount(frames);
            if (!motion->SetBoneCount(mBoneCount))
            {
                in.Fail("a skeleton of ", mBoneCount, " bones");
                return nullptr;
            }
            motion->mName = name;
        }
        const bool root = bone && !bone->parent;

        // Position keys (kept for the root only).
        int32_t count = 0;
        if (!in.Expect("PositionKeys") || !in.Expect("{") || !in.Count(count, "position keys"))
            return nullptr;
        if (root && !motion->CreatePositionTrack(count))
        {
            in.Fail(count, " position keys in a motion of ", frames, " frames");
            return nullptr;
        }
        // The keys are read for every bone, even when they are not stored, because the rotation
        // block follows them directly.
        for (int32_t k = 0; k < count; ++k)
        {
            int32_t frame = 0;
            Vector3 p;
            if (!in.Integer(frame) || !in.Point(p))
                return nullptr;
            p = ConvertAxes(mAxisMode, p);
            p = Vector3(p.x * mScale.x, p.y * mScale.y, p.z * mScale.z);
            if (root && !motion->SetPositionKey(k, frame, p))
            {
                in.Fail("a position key at frame ", frame, " of ", frames);
                return nullptr;
            }
        }
        if (!in.Expect("}"))
            return nullptr;

        // Rotation keys, each relative to the one before.
        if (!in.Expect("RotationKeys") || !in.Expect("{") || !in.Count(count, "rotation keys"))
            return nullptr;
        // Bones that are unknown or have no track index still have their keys parsed, but nothing
        // is stored for them.
        const bool tracked = bone && bone->trackIndex >= 0;
        if (tracked && !motion->CreateRotationTrack(bone->trackIndex, count))
        {
            in.Fail(count, " rotation keys of bone ", boneName, " in a motion of ", frames,
                    " frames, or a track the skeleton does not have");
            return nullptr;
        }
        Quat previous;
        for (int32_t k = 0; k < count; ++k)
        {
            int32_t frame = 0;
            float q[4];
            if (!in.Integer(frame) || !in.Numbers(q, 4))
                return nullptr;
            // Turns relative keys into absolute ones: keys a, b, c are stored as a, b * a, c * b *
            // a, on top of the starting value. The new key goes on the left; swapping the factors
            // would change the pose.
            previous = ConvertRotation(mAxisMode, Quat(q[0], q[1], q[2], q[3])) * previous;
            if (tracked && !motion->SetRotationKey(bone->trackIndex, k, frame, previous))
            {
                in.Fail("a rotation key at frame ", frame, " of ", frames);
                return nullptr;
            }
        }
        if (!in.Expect("}"))
            return nullptr;

        // Scale keys are read and not used.
        if (!in.Expect("ScaleKeys") || !in.Expect("{") || !in.Count(count, "scale keys"))
            return nullptr;
        for (int32_t k = 0; k < count; ++k)
        {
            int32_t frame = 0;
            float unused[7];
            if (!in.Integer(frame) || !in.Numbers(unused, 7))
                return nullptr;
        }
        if (!in.Expect("}"))
            return nullptr;
    }
    if (!motion)
        in.Fail("no bone of the model has keys");
    return motion;
}

bool MotionTextReader::Read(const String& directory, const String& fileName, MotionTable* motions,
                            BoneTable* bones, bool /*flag*/, const String& key)
{
    if (!motions || !bones)
        return false;
    const String name = key.IsEmpty() ? fileName : key;
    // A motion already in the table counts as success, and no file is touched.
    if (motions->Lookup(name))
        return true;
    const Filename text = InDirectory(directory, name, "MOT");
    const Filename cache = InDirectory(directory, name, "DAM");

    std::unique_ptr<MotionData> motion;
    // The cache is used only while it is at least as new as the text, so editing the text causes
    // it to be parsed again.
    if (cache.Exists() && !cache.IsOlderThan(text))
    {
        if (const std::optional<std::string> bytes = platform::ReadWholeFile(cache.CStr(), kMaxFileBytes))
        {
            std::istringstream in(*bytes, std::ios::binary);
            motion = std::make_unique<MotionData>();
            if (!motion->Read(in))
                motion.reset();
            else if (motion->GetBoneCount() != mBoneCount)
            {
                LogLine("MotionTextReader: ", cache, " holds ", motion->GetBoneCount(),
                        " bones of a skeleton of ", mBoneCount);
                motion.reset();
            }
        }
        if (!motion)
            LogLine("MotionTextReader: ", cache, " is passed over; the motion is read from its text");
    }
    const bool fromText = !motion;
    if (fromText)
    {
        motion = ReadText(text, name, *bones);
        if (!motion)
            return false;
    }
    // Keeps the address for writing the cache after the owning pointer lets go.
    MotionData* shared = motion.get();
    // Released only after the insert succeeds; if it fails, the unique_ptr frees the motion on
    // return.
    if (!motions->Insert(name, shared))
        return false;
    motion.release();
    if (fromText)
    {
        std::ostringstream out(std::ios::binary);
        shared->Write(out);
        // A failed write is only logged. The motion is already in the table, and without a usable
        // cache the next load parses the text again.
        if (!platform::WriteFileAtomically(cache.CStr(), out.str()))
            LogLine("MotionTextReader: the motion cache file ", cache, " could not be written");
    }
    return true;
}
