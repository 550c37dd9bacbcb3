/*
 * Walks one ByteCursor forward through a model's bytes and fills a ModelData, with each step
 * starting where the one before it stopped. ReadHeader must come first, then ReadBody, which takes
 * the material list, the mesh tag, a second tag with the mesh's name and version, and the mesh.
 * The tables of the mesh depend on each other: faces are checked against the vertices and
 * attributes already read, and their group numbers only once the groups are known. Material
 * numbers in faces index mMaterials, which ReadMaterials refills for each body. Failures travel up
 * as false, so a half-filled ModelData can remain.
 */
#include "models/ReadSOB.h"

#include <cmath>

#include "common/renderer/Color.h"
#include "common/renderer/Material.h"
#include "common/renderer/MaterialManager.h"
#include "common/renderer/Renderer.h"
#include "core/Debugger.h"
#include "models/ByteCursor.h"
#include "models/ModelData.h"

namespace
{
constexpr uint32_t kMaterialKind = 2;
constexpr uint32_t kMeshKind = 7;
constexpr uint32_t kModelKind = 8;

// Bytes of one record of each table, to hold a count to what the file can hold.
constexpr std::size_t kVertexBytes = 12;
// Three floats of texture coordinate and three 32-bit colour channels: 6 * 4 = 24.
constexpr std::size_t kAttributeBytes = 24;
// Three vertex numbers, three attribute numbers, a normal of three floats, a group and a material:
// 11 * 4 = 44.
constexpr std::size_t kFaceBytes = 44;

// The output is set only after all three floats were read, so a short read leaves it as it was.
bool ReadVector(ByteCursor& in, Vector3& out)
{
    float xyz[3];
    for (float& f : xyz)
    {
        if (!in.ReadF32(f))
            return false;
    }
    out.Set(xyz[0], xyz[1], xyz[2]);
    return true;
}

bool IsFinite(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A material with such a name is made from its diffuse colour instead of a texture.
bool IsNoTexture(const String& name)
{
    return name.IsEmpty() || name == "none" || name == "null";
}
}  // namespace

// Always false, so a caller can log and leave in one return statement. The offset is where the
// cursor stands when the check fails; for a bad index in a face that is past the whole record.
bool ReadSOB::Fail(const ByteCursor& at, const char* why) const
{
    LogLine("ReadSOB: ", mFileName, " is damaged at offset ", at.FileOffset(), ": ", why);
    return false;
}

// The signature is consumed by the test, and ReadHeader relies on that: the model tag is read
// straight after it. A second call on the same cursor would look at the bytes that follow.
bool ReadSOB::IsSOB(ByteCursor& in)
{
    String signature;
    return in.ReadStoredString(signature) && signature == "BeginModel";
}

bool ReadSOB::ReadTag(ByteCursor& in, uint32_t& value, uint32_t& kind, String& name, uint32_t& version)
{
    // Cleared first so that a tag without a version reports 0 and not what the caller's variable
    // held.
    version = 0;
    if (!in.ReadU32(value) || !in.ReadU32(kind) || !in.ReadStoredString(name))
        return false;
    // For example, the name "Version" followed by 3 and "Hull" gives version 3 and name "Hull"; a
    // plain "Hull" gives version 0 and reads nothing more.
    if (name == "Version")
        return in.ReadU32(version) && in.ReadStoredString(name);
    return true;
}

// A tag of the right kind whose value is 0 gives the same answer as a missing one, and ReadHeader
// refuses both.
int ReadSOB::ReadModelTag(ByteCursor& in)
{
    uint32_t value = 0;
    uint32_t kind = 0;
    uint32_t version = 0;
    String name;
    if (!ReadTag(in, value, kind, name, version) || kind != kModelKind)
        return 0;
    return static_cast<int>(value);
}

int ReadSOB::ReadMeshTag(ByteCursor& in)
{
    uint32_t value = 0;
    uint32_t kind = 0;
    uint32_t version = 0;
    String name;
    if (!ReadTag(in, value, kind, name, version) || kind != kMeshKind)
        return 0;
    return static_cast<int>(value);
}

bool ReadSOB::ReadHeader(ByteCursor& in)
{
    if (!IsSOB(in))
    {
        LogLine("ReadSOB: ", mFileName, " is not a model file (no \"BeginModel\")");
        return false;
    }
    if (ReadModelTag(in) == 0)
    {
        LogLine("ReadSOB: ", mFileName, " has no model tag");
        return false;
    }
    return true;
}

Material* ReadSOB::ReadMaterial(ByteCursor& in, bool& broken)
{
    // Set before the first read so that every early return on a short read already reports damage;
    // it is cleared further down, once the whole record has been taken.
    broken = true;
    String texture;
    if (!in.ReadStoredString(texture))
        return nullptr;
    Renderer& renderer = TheRenderer();
    Material* material = nullptr;
    const bool textured = !IsNoTexture(texture);
    if (textured)
    {
        material = renderer.GetMaterial(texture.CStr(), true);
        if (!material)
        {
            broken = false;
            return nullptr;
        }
        material->mName = texture;
        material->mName.ToLower();
        material->mSerial = renderer.mMaterialManager->mMaterialCount++;
    }
    float opacity = 0.0f;
    // This value and the word after it are read only to move the cursor to the colours; neither
    // reaches the material.
    float shininess = 0.0f;
    uint32_t unused = 0;
    int32_t colors[9];
    if (!in.ReadF32(opacity) || !in.ReadF32(shininess) || !in.ReadU32(unused))
        return nullptr;
    for (int32_t& c : colors)
    {
        if (!in.ReadI32(c))
            return nullptr;
        // Channels are stored as signed 32-bit numbers and are clamped here, before a Color or the
        // material receives them.
        c = Color::Clamp(c);
    }
    float power = 0.0f;
    uint8_t flag = 0;
    if (!in.ReadF32(power) || !in.ReadU8(flag))
        return nullptr;
    broken = false;
    if (!std::isfinite(opacity) || !std::isfinite(power))
    {
        LogLine("ReadSOB: ", mFileName, ": a material's opacity or power is not a number");
        return nullptr;
    }
    if (!textured)
    {
        // Entries 3 to 5 are the diffuse colour. The lookup has to wait until here because the
        // colours come after the texture name in the record.
        material = renderer.GetColorMaterial(Color(colors[3], colors[4], colors[5], 255));
        if (!material)
            return nullptr;
    }
    // Opacity is held to 0..1 before it is scaled, so the conversion to int cannot overflow. The
    // fraction is dropped: 0.5 becomes 127.5 and then 127, and 3.0 becomes 255.
    const int alpha = Color::Clamp(static_cast<int>(std::fmin(std::fmax(opacity, 0.0f), 1.0f) * 255.0f));
    material->SetAmbient(colors[0], colors[1], colors[2], alpha);
    material->SetDiffuse(colors[3], colors[4], colors[5], alpha);
    material->SetSpecular(colors[6], colors[7], colors[8], alpha);
    material->mAlpha = static_cast<uint32_t>(alpha);
    material->SetPower(power);
    material->mTwoSided = flag;
    material->Update();
    return material;
}

// The count sizes no memory and is only an upper limit for the loop, so an absurd count ends at
// the first tag that cannot be read. Materials are added in file order, which is what makes a
// face's material number an index into this list.
bool ReadSOB::ReadMaterials(ByteCursor& in)
{
    mMaterials.SetSize(0);
    uint32_t count = 0;
    if (!in.ReadU32(count))
        return Fail(in, "the material count is cut short");
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t value = 0;
        uint32_t kind = 0;
        uint32_t version = 0;
        String name;
        // A copy of the cursor from before the tag. ReadTag moves past the header while finding
        // out its kind, and this is the only way back.
        const ByteCursor tag = in;
        if (!ReadTag(in, value, kind, name, version))
            return Fail(in, "a material tag is cut short");
        if (kind != kMaterialKind)
        {
            // The list ends here, shorter than it counts; the tag is left for the mesh.
            in = tag;
            return true;
        }
        bool broken = false;
        Material* material = ReadMaterial(in, broken);
        if (broken)
            return Fail(in, "a material is cut short");
        if (!material)
            return true;
        mMaterials.Add(material);
    }
    return true;
}

// The version that selects the mesh layout comes from the second tag, not from the mesh tag. The
// name is stored before the mesh is read, so it stays in data even when ReadMesh fails; the bounds
// are computed only after success.
bool ReadSOB::ReadBody(ByteCursor& in, ModelData& data)
{
    if (!ReadMaterials(in))
        return false;
    if (ReadMeshTag(in) == 0)
    {
        LogLine("ReadSOB: ", mFileName, " has no mesh tag");
        return false;
    }
    uint32_t word = 0;
    uint32_t value = 0;
    uint32_t kind = 0;
    uint32_t version = 0;
    String name;
    if (!in.ReadU32(word) || !ReadTag(in, value, kind, name, version))
        return Fail(in, "the mesh header is cut short");
    data.mName = name;
    if (!ReadMesh(in, data, version))
        return false;
    data.CalculateBounds();
    return true;
}

bool ReadSOB::ReadMesh(ByteCursor& in, ModelData& data, uint32_t version)
{
    if (version > 0 && !in.Skip(8))
        return Fail(in, "the mesh prefix is cut short");
    // The order is fixed by the file and also by need: ReadFaces uses the vertices and both
    // counts, and ReadGroups uses the face count. The first failure stops the chain.
    return ReadVertices(in, data) && ReadAttributes(in, data) && ReadFaces(in, data) &&
           ReadGroups(in, data, version);
}

bool ReadSOB::ReadVertices(ByteCursor& in, ModelData& data)
{
    uint32_t count = 0;
    // Dividing the remaining bytes avoids the overflow that multiplying the count could cause.
    // With 100 bytes left, 100 / 12 allows at most 8 vertices. Since the space is proven here, the
    // reads in the loop are not checked one by one.
    if (!in.ReadU32(count) || count > in.Remaining() / kVertexBytes)
        return Fail(in, "the vertex count is larger than the file");
    data.mVertices.SetSize(static_cast<int>(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        Vector3& p = data.mVertices[static_cast<int>(i)];
        ReadVector(in, p);
        if (!IsFinite(p))
            return Fail(in, "a vertex is not a number");
    }
    return true;
}

bool ReadSOB::ReadAttributes(ByteCursor& in, ModelData& data)
{
    uint32_t count = 0;
    if (!in.ReadU32(count) || count > in.Remaining() / kAttributeBytes)
        return Fail(in, "the vertex attribute count is larger than the file");
    data.mAttributes.SetSize(static_cast<int>(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        Vector3 uvw(0.0f, 0.0f, 0.0f);
        int32_t rgb[3] = {};
        ReadVector(in, uvw);
        for (int32_t& c : rgb)
            in.ReadI32(c);
        // Only the first two coordinates are kept, so the third is neither checked nor stored.
        if (!std::isfinite(uvw.x) || !std::isfinite(uvw.y))
            return Fail(in, "a texture coordinate is not a number");
        VertexAttributes record;
        record.mTexCoord = Vector2(uvw.x, uvw.y);
        record.mColor.Set(rgb[0], rgb[1], rgb[2], 255);
        data.mAttributes[static_cast<int>(i)] = record;
    }
    return true;
}

bool ReadSOB::ReadFaces(ByteCursor& in, ModelData& data)
{
    uint32_t count = 0;
    if (!in.ReadU32(count) || count > in.Remaining() / kFaceBytes)
        return Fail(in, "the face count is larger than the file");
    const auto vertices = static_cast<uint32_t>(data.GetVertexCount());
    const auto attributes = static_cast<uint32_t>(data.GetAttributeCount());
    data.mFaces.SetSize(static_cast<int>(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t vertex[3] = {};
        uint32_t attribute[3] = {};
        Face face;
        // Faces point back to the ModelData they belong to, so data must stay at its address while
        // they are used.
        face.mOwner = &data;
        for (uint32_t& v : vertex)
            in.ReadU32(v);
        for (uint32_t& a : attribute)
            in.ReadU32(a);
        uint32_t group = 0;
        uint32_t material = 0;
        ReadVector(in, face.mNormal);
        in.ReadU32(group);
        in.ReadU32(material);
        for (int c = 0; c < 3; ++c)
        {
            // The comparison is unsigned, so 0xFFFFFFFF in the file counts as too large and is
            // refused before it could become -1 in the signed fields.
            if (vertex[c] >= vertices || attribute[c] >= attributes)
                return Fail(in, "a face names a vertex or attribute record the mesh does not have");
            face.mVertex[c] = static_cast<int32_t>(vertex[c]);
            face.mAttribute[c] = static_cast<int32_t>(attribute[c]);
        }
        if (!IsFinite(face.mNormal))
            return Fail(in, "a face normal is not a number");
        // The plane's constant, chosen so that a point p on the face gives p.Dot(normal) + mPlaneD
        // = 0. A corner at (0, 5, 0) with normal (0, 1, 0) gives -5. It has to follow the corner
        // checks because it indexes the vertices.
        face.mPlaneD = -(data.mVertices[face.mVertex[0]].Dot(face.mNormal));
        // Group numbers are checked once the groups are read.
        face.mGroup = static_cast<int32_t>(group);
        // A material the list does not hold (or that ended the list early) leaves the face without one.
        face.mMaterial = material < static_cast<uint32_t>(mMaterials.GetCount())
                             ? data.FindOrAddMaterial(mMaterials[static_cast<int>(material)])
                             : -1;
        data.mFaces[static_cast<int>(i)] = face;
    }
    return true;
}

bool ReadSOB::ReadGroups(ByteCursor& in, ModelData& data, uint32_t version)
{
    uint32_t count = 0;
    // A group takes at least 24 bytes.
    if (!in.ReadU32(count) || count > in.Remaining() / 24)
        return Fail(in, "the group count is larger than the file");
    const auto faces = static_cast<uint32_t>(data.GetFaceCount());
    data.mGroups.SetSize(static_cast<int>(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        Group& group = data.mGroups[static_cast<int>(i)];
        group = Group();
        uint32_t word = 0;
        String name;
        if (!in.ReadU32(word) || !in.ReadStoredString(name))
            return Fail(in, "a group is cut short");
        // Version 1 has no value list here; all other versions, 0 included, do. The list is
        // stepped over unread, and its count is held to a quarter of the remaining bytes first, so
        // the multiplication by 4 cannot wrap.
        if (version != 1)
        {
            uint32_t skipped = 0;
            if (!in.ReadU32(skipped) || skipped > in.Remaining() / 4 || !in.Skip(skipped * 4u))
                return Fail(in, "a group's value list is larger than the file");
        }
        uint32_t listed = 0;
        if (!in.ReadU32(listed) || listed > in.Remaining() / 4)
            return Fail(in, "a group's face list is larger than the file");
        group.mName = name;
        group.mIndices.SetSize(static_cast<int>(listed));
        for (uint32_t k = 0; k < listed; ++k)
        {
            uint32_t face = 0;
            in.ReadU32(face);
            // Group indices are stored in 16 bits, so a face above 65535 is refused even when the
            // mesh has that many faces.
            if (face >= faces || face > 0xFFFF)
                return Fail(in, "a group names a face the mesh does not have");
            group.mIndices[static_cast<int>(k)] = static_cast<uint16_t>(face);
        }
        int32_t value = 0;
        String tail;
        uint32_t tailWord = 0;
        // The string and the last word are read only to reach the next group; of these three, just
        // the value is kept.
        if (!in.ReadI32(value) || !in.ReadStoredString(tail) || !in.ReadU32(tailWord))
            return Fail(in, "a group is cut short");
        group.mValue = value;
        group.mOwner = &data;
        group.mActive = 1;
    }
    int outside = 0;
    for (Face& face : data.mFaces)
    {
        // A stored -1 means no group and passes without being counted. With 4 groups, 0 to 3 stay
        // as they are, while 4 or -2 become -1 and are counted for the log. Unlike a bad vertex
        // number, this does not fail the read.
        if (face.mGroup < -1 || face.mGroup >= static_cast<int32_t>(count))
        {
            face.mGroup = -1;
            ++outside;
        }
    }
    if (outside > 0)
        LogLine("ReadSOB: ", mFileName, ": ", outside, " faces name a group the mesh does not have");
    return true;
}
