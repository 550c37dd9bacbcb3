/*
 * Keeps a model's triangles as indices into shared lists of positions, attribute records and
 * materials, then cleans, smooths, compacts and caches them. A face or group reaches those lists
 * through its mOwner pointer, so copying a ModelData has to point the owners at the copy. Face
 * normals come first, because vertex normals are summed from them. Smoothing and Optimize both
 * compare pairs of faces, and use 32-slab bit masks per axis to skip pairs that lie apart. The
 * cache is written field by field in a fixed order, and ReadCache must follow the same order.
 */
#include "models/ModelData.h"

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "common/renderer/Material.h"
#include "common/renderer/Renderer.h"
#include "core/BinaryStream.h"
#include "core/Debugger.h"
#include "core/Stopwatch.h"

using namespace binio;

namespace
{
constexpr double kTolerance = 0.0001;
// No list of a model cache file holds more records than this.
constexpr uint32_t kMaxCacheRecords = 1u << 24;
// One slab per bit of the uint32_t masks, so this cannot exceed 32.
constexpr int kSlabs = 32;

// The smallest stored size of each record, to check counts against what is left of the file.
constexpr uint32_t kMaterialBytes = 4 + 8 + 4 + 4 + 1;
// Six corner indices, the material and the group, at four bytes each.
constexpr uint32_t kFaceBytes = 32;
constexpr uint32_t kVertexBytes = 12;
// Five floats take 20 bytes, which leaves 16 for the colour.
constexpr uint32_t kAttributeBytes = 36;
constexpr uint32_t kGroupBytes = 4 + 1 + 4 + 12 + 24 + 4;

// Turns a 0 to 1 colour component into a byte, truncating and clamping: 0.5 gives 127.5 and so
// 127, while 1.2 gives 255. The negated test also sends NaN to 0, since converting NaN to an
// integer is undefined.
uint8_t ColorByte(float value)
{
    const float scaled = value * 255.0f;
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}

// The slab of a co-ordinate along one axis of the box (0 when the box has no extent there).
int Slab(float value, float boxMin, float boxMax)
{
    const float extent = boxMax - boxMin;
    if (!(extent > 0.0f))
        return 0;
    // For a box from 0 to 1, the value 0.5 gives 16. A value on the upper edge gives 32, which the
    // test below brings back to slab 31.
    const float position = (value - boxMin) / extent * static_cast<float>(kSlabs);
    if (!(position > 0.0f))
        return 0;
    if (position >= static_cast<float>(kSlabs - 1))
        return kSlabs - 1;
    return static_cast<int>(position);
}

// Sets the bits lo to hi inclusive, so slabs 2 to 4 give 4 + 8 + 16 = 28. Both ends must lie in 0
// to 31, as Slab ensures, to keep the shift defined.
uint32_t SlabBits(int lo, int hi)
{
    uint32_t bits = 0;
    for (int k = lo; k <= hi; ++k)
        bits |= 1u << k;
    return bits;
}

// A material record as stored in the cache, held aside so that the shared Material objects stay
// untouched until the whole file has been checked.
struct CacheMaterial
{
    String name;
    uint8_t diffuse[4] = {};
    uint8_t ambient[4] = {};
    float illuminate = 0.0f;
    uint32_t alpha = 255;
    uint8_t twoSided = 0;
};

bool ReadCacheMaterial(std::istream& in, CacheMaterial& m)
{
    if (!ReadString(in, m.name))
        return false;
    for (uint8_t& byte : m.diffuse)
    {
        if (!ReadU8(in, byte))
            return false;
    }
    for (uint8_t& byte : m.ambient)
    {
        if (!ReadU8(in, byte))
            return false;
    }
    return ReadF32(in, m.illuminate) && ReadU32(in, m.alpha) && ReadU8(in, m.twoSided);
}

// Reads a list's count and checks it before the caller sizes an array with it, so a damaged count
// cannot cause a huge allocation. The limit also lets the count fit an int.
bool ReadCount(std::istream& in, uint32_t& count, uint32_t recordBytes, const char* what)
{
    if (!ReadU32(in, count))
    {
        LogLine("ModelData::ReadCache: the file ends before the ", what, " count");
        return false;
    }
    if (!CountFits(in, count, recordBytes, kMaxCacheRecords))
    {
        LogLine("ModelData::ReadCache: ", count, " ", what, " do not fit in the file");
        return false;
    }
    return true;
}
}  // namespace

// ---------------------------------------------------------------------------------------------------
// VertexAttributes

bool VertexAttributes::ApproxEqual(const VertexAttributes& a, const VertexAttributes& b)
{
    // The colour is not compared, so records that differ only in colour count as equal. Each
    // component is tested alone against the tolerance, and a NaN fails the test, so it matches
    // nothing.
    const float av[5] = {a.mTexCoord.x, a.mTexCoord.y, a.mNormal.x, a.mNormal.y, a.mNormal.z};
    const float bv[5] = {b.mTexCoord.x, b.mTexCoord.y, b.mNormal.x, b.mNormal.y, b.mNormal.z};
    for (int i = 0; i < 5; ++i)
    {
        if (!(std::fabs(static_cast<double>(bv[i]) - static_cast<double>(av[i])) <= kTolerance))
            return false;
    }
    return true;
}

void VertexAttributes::Write(std::ostream& out) const
{
    WriteF32(out, mTexCoord.x);
    WriteF32(out, mTexCoord.y);
    WriteF32(out, mNormal.x);
    WriteF32(out, mNormal.y);
    WriteF32(out, mNormal.z);
    Color::Write(out, mColor);
}

bool VertexAttributes::Read(std::istream& in)
{
    float values[5];
    for (float& value : values)
    {
        if (!ReadF32(in, value))
            return false;
    }
    // The values go into locals first, so a stream that ends early leaves the record as it was.
    Color color = mColor;
    if (!Color::Read(in, color))
        return false;
    mTexCoord = Vector2(values[0], values[1]);
    mNormal = Vector3(values[2], values[3], values[4]);
    mColor = color;
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Face

void Face::SetVertexIndices(int i0, int i1, int i2)
{
    mVertex[0] = i0;
    mVertex[1] = i1;
    mVertex[2] = i2;
}

void Face::SetAttributeIndices(int a0, int a1, int a2)
{
    mAttribute[0] = a0;
    mAttribute[1] = a1;
    mAttribute[2] = a2;
}

void Face::SetAttributeIndex(int corner, int a)
{
    mAttribute[corner] = a;
}

bool Face::GetVertex(int corner, Vector3& out) const
{
    // A face without an owner or with an index outside the list yields the origin and false.
    // Callers that ignore the result, such as CalculateNormal, still work with defined values.
    const int i = mVertex[corner];
    if (!mOwner || i < 0 || i >= mOwner->mVertices.GetCount())
    {
        out = Vector3(0.0f, 0.0f, 0.0f);
        return false;
    }
    out = mOwner->mVertices[i];
    return true;
}

VertexAttributes* Face::GetVertexAttributes(int corner) const
{
    const int a = mAttribute[corner];
    if (!mOwner || a < 0 || a >= mOwner->mAttributes.GetCount())
        return nullptr;
    return &mOwner->mAttributes[a];
}

void Face::GetCornerNormal(int corner, Vector3& out) const
{
    const VertexAttributes* record = GetVertexAttributes(corner);
    out = record ? record->mNormal : Vector3(0.0f, 0.0f, 0.0f);
}

void Face::SetCornerNormal(int corner, const Vector3& normal)
{
    if (VertexAttributes* record = GetVertexAttributes(corner))
        record->mNormal = normal;
}

Material* Face::GetMaterial() const
{
    // Index -1 means the face has no material of its own, and the renderer supplies one for the
    // colour of corner 0. Any other index outside the material list gives null.
    if (mMaterial != -1)
        return mOwner ? mOwner->GetMaterial(mMaterial) : nullptr;
    const VertexAttributes* corner0 = GetVertexAttributes(0);
    return TheRenderer().GetColorMaterial(corner0 ? corner0->mColor : VertexAttributes().mColor);
}

// Stores the material's index in the owner's list, appending the material if it is absent. A face
// without an owner has no list to search, so it keeps its index.
int Face::SetMaterial(Material* material)
{
    if (!mOwner)
        return mMaterial;
    mMaterial = mOwner->FindOrAddMaterial(material);
    return mMaterial;
}

// Takes the cross product of two edges from corner 0, so the corner order decides the side the
// normal points to. Corners (0,0,2), (1,0,2) and (0,1,2) give the normal (0,0,1) and mPlaneD -2,
// so a point p on the plane satisfies p.Dot(n) + mPlaneD = 0. A face without area keeps a zero
// normal, as dividing by its length would give NaN.
void Face::CalculateNormal(Vector3& out)
{
    Vector3 p0, p1, p2;
    GetVertex(0, p0);
    GetVertex(1, p1);
    GetVertex(2, p2);
    Vector3 n = (p1 - p0).Cross(p2 - p0);
    const float length = n.Length();
    if (length != 0.0f)
        n = n / length;
    mNormal = n;
    mPlaneD = -p0.Dot(n);
    out = n;
}

// Covers the positions and attribute records only. The material index is left out because
// GetMaterial answers a bad one with null.
bool Face::HasValidCorners() const
{
    if (!mOwner)
        return false;
    for (int c = 0; c < 3; ++c)
    {
        if (mVertex[c] < 0 || mVertex[c] >= mOwner->mVertices.GetCount() || mAttribute[c] < 0 ||
            mAttribute[c] >= mOwner->mAttributes.GetCount())
            return false;
    }
    return true;
}

void Face::Write(std::ostream& out) const
{
    for (int32_t v : mVertex)
        WriteI32(out, v);
    for (int32_t a : mAttribute)
        WriteI32(out, a);
    WriteI32(out, mMaterial);
    WriteI32(out, mGroup);
}

bool Face::Read(std::istream& in)
{
    int32_t words[8];
    for (int32_t& word : words)
    {
        if (!ReadI32(in, word))
            return false;
    }
    SetVertexIndices(words[0], words[1], words[2]);
    SetAttributeIndices(words[3], words[4], words[5]);
    mMaterial = words[6];
    mGroup = words[7];
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Group

Group::Group() = default;

Group::~Group()
{
    mActive = 0;
}

Group::Group(const Group& other)
{
    *this = other;
}

Group& Group::operator=(const Group& other)
{
    if (this == &other)
        return *this;
    mIndices = other.mIndices;
    mActive = other.mActive;
    mName = other.mName;
    mCenter = other.mCenter;
    mBounds = other.mBounds;
    for (int i = 0; i < 4; ++i)
        mReaderWords[i] = other.mReaderWords[i];
    // The owner is copied as it stands, so a group still refers to the source's ModelData until
    // ModelData's assignment changes it.
    mOwner = other.mOwner;
    mValue = other.mValue;
    return *this;
}

// Sizes the index list without filling it, and leaves the centre, box and owner as they were. The
// caller has to set the indices.
void Group::Reset(const char* name, int count)
{
    mName = name;
    mIndices.SetSize(count);
    mValue = 0;
    mActive = 1;
}

void Group::Write(std::ostream& out) const
{
    WriteU32(out, static_cast<uint32_t>(mIndices.GetCount()));
    for (uint16_t index : mIndices)
        WriteU16(out, index);
    WriteU8(out, mActive);
    WriteString(out, mName);
    WriteVector3(out, mCenter);
    WriteBoundbox(out, mBounds);
    WriteI32(out, mValue);
}

bool Group::Read(std::istream& in)
{
    uint32_t count;
    if (!ReadU32(in, count) || !CountFits(in, count, 2, kMaxCacheRecords))
        return false;
    // All fields are read into locals and assigned together at the end, so a failed read leaves
    // the group unchanged. The owner and mReaderWords are not stored and keep their values.
    DynamicArray<uint16_t> indices(1);
    indices.SetSize(static_cast<int>(count));
    for (uint16_t& index : indices)
    {
        if (!ReadU16(in, index))
            return false;
    }
    uint8_t active;
    String name;
    Vector3 center(0.0f, 0.0f, 0.0f);
    Boundbox bounds;
    int32_t value;
    if (!ReadU8(in, active) || !ReadString(in, name) || !ReadVector3(in, center) ||
        !ReadBoundbox(in, bounds) || !ReadI32(in, value))
        return false;
    mIndices = indices;
    mActive = active;
    mName = name;
    mCenter = center;
    mBounds = bounds;
    mValue = value;
    return true;
}

// ---------------------------------------------------------------------------------------------------
// ModelData

ModelData::ModelData() = default;

ModelData::~ModelData() = default;

ModelData::ModelData(const ModelData& other)
{
    *this = other;
}

// The material list holds pointers, so both objects refer to the same Material objects afterwards,
// while faces, positions and records become separate.
ModelData& ModelData::operator=(const ModelData& other)
{
    if (this == &other)
        return *this;
    mFaces = other.mFaces;
    mVertices = other.mVertices;
    mAttributes = other.mAttributes;
    mGroups = other.mGroups;
    mMaterials = other.mMaterials;
    mName = other.mName;
    mBounds = other.mBounds;
    // The copied faces still name the other object as owner. Without this they would look up their
    // indices in its arrays, even after it was destroyed.
    for (Face& face : mFaces)
        face.mOwner = this;
    for (Group& group : mGroups)
        group.mOwner = this;
    return *this;
}

Vector3& ModelData::SetVertex(int i, const Vector3& p)
{
    Vector3& slot = mVertices.ElementAt(i);
    slot = p;
    return slot;
}

Vector3& ModelData::SetVertex(int i, float x, float y, float z)
{
    return SetVertex(i, Vector3(x, y, z));
}

Vector3& ModelData::GetVertex(int i)
{
    return mVertices.ElementAt(i);
}

void ModelData::GetVertexPosition(int i, Vector3& out)
{
    out = mVertices.ElementAt(i);
}

int ModelData::AddVertex(const Vector3& p)
{
    return mVertices.Add(p);
}

VertexAttributes& ModelData::GetVertexAttributes(int i)
{
    return mAttributes.ElementAt(i);
}

Face& ModelData::GetFace(int i)
{
    return mFaces.ElementAt(i);
}

Material* ModelData::GetMaterial(int i) const
{
    if (i < 0 || i >= mMaterials.GetCount())
        return nullptr;
    return mMaterials[i];
}

// Compares pointers, not names or colours. A null material is also entered in the list and gets an
// index like any other.
int ModelData::FindOrAddMaterial(Material* material)
{
    const int found = mMaterials.Find(material);
    return found >= 0 ? found : AddMaterial(material);
}

int ModelData::AddMaterial(Material* material)
{
    return mMaterials.Add(material);
}

// The box is rebuilt from every position, including those that no face uses.
void ModelData::CalculateBounds()
{
    mBounds.Reset();
    for (const Vector3& p : mVertices)
        mBounds.Extend(p);
}

void ModelData::CalculateFaceNormals()
{
    Vector3 normal;
    for (Face& face : mFaces)
        face.CalculateNormal(normal);
}

// Gives each face one mask per axis, with a bit for each slab of mBounds that its extent touches.
// Two faces with a common vertex share at least that vertex's slab on each axis, so a zero AND on
// one axis proves that they do not meet. Points outside the box fall into the end slabs, so an
// outdated box makes the filter weaker but not wrong.
void ModelData::CalculateFaceMasks(DynamicArray<uint32_t>& x, DynamicArray<uint32_t>& y,
                                   DynamicArray<uint32_t>& z) const
{
    const int count = mFaces.GetCount();
    x.SetSize(count);
    y.SetSize(count);
    z.SetSize(count);
    const Vector3& boxMin = mBounds.GetMin();
    const Vector3& boxMax = mBounds.GetMax();
    for (int i = 0; i < count; ++i)
    {
        const Face& face = mFaces[i];
        Vector3 p[3];
        for (int c = 0; c < 3; ++c)
            face.GetVertex(c, p[c]);
        const float minX = std::fmin(p[0].x, std::fmin(p[1].x, p[2].x));
        const float maxX = std::fmax(p[0].x, std::fmax(p[1].x, p[2].x));
        const float minY = std::fmin(p[0].y, std::fmin(p[1].y, p[2].y));
        const float maxY = std::fmax(p[0].y, std::fmax(p[1].y, p[2].y));
        const float minZ = std::fmin(p[0].z, std::fmin(p[1].z, p[2].z));
        const float maxZ = std::fmax(p[0].z, std::fmax(p[1].z, p[2].z));
        x[i] = SlabBits(Slab(minX, boxMin.x, boxMax.x), Slab(maxX, boxMin.x, boxMax.x));
        y[i] = SlabBits(Slab(minY, boxMin.y, boxMax.y), Slab(maxY, boxMin.y, boxMax.y));
        z[i] = SlabBits(Slab(minZ, boxMin.z, boxMax.z), Slab(maxZ, boxMin.z, boxMax.z));
    }
}

// Smooths across faces that share a position index and whose normals differ by at most 60 degrees;
// sharper edges stay hard. It reads each face's mNormal, so CalculateFaceNormals has to run first.
// With normals 40 degrees apart and separate records, both corners end with the same direction
// halfway between. At 90 degrees each keeps its own face's normal.
void ModelData::CalculateVertexNormals()
{
    Stopwatch stopwatch;
    // Clears the records that no face uses too, so they end with a zero normal and not an old one.
    for (VertexAttributes& record : mAttributes)
        record.mNormal = Vector3(0.0f, 0.0f, 0.0f);
    for (Face& face : mFaces)
    {
        // Every corner starts from its own face's normal, since the pair loop adds only the other
        // face's. If several faces share a record, the last one sets the start value.
        for (int c = 0; c < 3; ++c)
            face.SetCornerNormal(c, face.mNormal);
    }

    const float limit = std::numbers::pi_v<float> * 0.33333334f;
    DynamicArray<uint32_t> maskX(1), maskY(1), maskZ(1);
    CalculateFaceMasks(maskX, maskY, maskZ);
    stopwatch.Start();
    const int count = mFaces.GetCount();
    for (int i = 0; i < count; ++i)
    {
        const Face& fi = mFaces[i];
        for (int j = i + 1; j < count; ++j)
        {
            // A cheap rejection before the nine corner comparisons. Each pair of faces is visited
            // once, with j above i, and both sides are updated in that visit.
            if (!(maskX[i] & maskX[j]) || !(maskY[i] & maskY[j]) || !(maskZ[i] & maskZ[j]))
                continue;
            const Face& fj = mFaces[j];
            for (int a = 0; a < 3; ++a)
            {
                for (int b = 0; b < 3; ++b)
                {
                    if (fi.mVertex[a] != fj.mVertex[b])
                        continue;
                    // Rounding can lift the dot product of two equal unit normals just above 1,
                    // where acos returns NaN. The comparison below is then false, so the pair is
                    // still smoothed. A face without area has a zero normal, which gives 90
                    // degrees, and is skipped.
                    const float angle = std::acos(fi.mNormal.Dot(fj.mNormal));
                    if (angle > limit)
                        continue;
                    // The sums go into the records while the angle test reads the face normals, so
                    // the order of the pairs does not affect which faces are joined.
                    VertexAttributes* ra = fi.GetVertexAttributes(a);
                    if (ra)
                        ra->mNormal += fj.mNormal;
                    VertexAttributes* rb = fj.GetVertexAttributes(b);
                    if (rb)
                        rb->mNormal += fi.mNormal;
                }
            }
        }
    }
    stopwatch.Stop();
    stopwatch.Report("\t\tCalculateVertexNormals(): setting vertex normals");

    for (VertexAttributes& record : mAttributes)
    {
        // Opposing sums can cancel to zero; such a record keeps the zero normal.
        const float length = record.mNormal.Length();
        if (length != 0.0f)
            record.mNormal = record.mNormal / length;
    }
}

// Merges nearly equal attribute records used at the same position by faces of the same material,
// then closes the gaps in the list and renumbers the faces. Positions and faces keep their
// indices, but an attribute index or pointer held elsewhere is no longer valid afterwards.
void ModelData::Optimize()
{
    Stopwatch stopwatch;
    stopwatch.Start();
    DynamicArray<uint32_t> maskX(1), maskY(1), maskZ(1);
    CalculateFaceMasks(maskX, maskY, maskZ);
    const int attributeCount = mAttributes.GetCount();
    // For each record, the index of the one that replaces it. An entry equal to its own index
    // marks a record that stays.
    std::vector<int> remap(static_cast<size_t>(attributeCount));
    for (int k = 0; k < attributeCount; ++k)
        remap[k] = k;

    const int count = mFaces.GetCount();
    // Looked up once per face, because the pair loop would otherwise repeat the search, and a
    // renderer call for faces with index -1, for every pair.
    std::vector<Material*> materials(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        materials[i] = mFaces[i].GetMaterial();
    const auto valid = [attributeCount](int a) { return a >= 0 && a < attributeCount; };

    for (int i = 0; i < count; ++i)
    {
        const Face& fi = mFaces[i];
        for (int j = i + 1; j < count; ++j)
        {
            if (!(maskX[i] & maskX[j]) || !(maskY[i] & maskY[j]) || !(maskZ[i] & maskZ[j]) ||
                materials[i] != materials[j])
                continue;
            const Face& fj = mFaces[j];
            for (int a = 0; a < 3; ++a)
            {
                for (int b = 0; b < 3; ++b)
                {
                    const int ra = fi.mAttribute[a];
                    const int rb = fj.mAttribute[b];
                    if (fi.mVertex[a] != fj.mVertex[b] || ra == rb || !valid(ra) || !valid(rb) ||
                        !VertexAttributes::ApproxEqual(mAttributes[ra], mAttributes[rb]))
                        continue;
                    // The higher index always points to the lower one. This rules out cycles, and
                    // the record with the lower index is the one whose values survive.
                    if (ra <= rb)
                        remap[rb] = ra;
                    else
                        remap[ra] = rb;
                }
            }
        }
    }

    // Every entry maps to a smaller index, so each chain ends.
    for (int k = 0; k < attributeCount; ++k)
    {
        // Follows the chain to the record that stays. With remap 0, 0, 2, 1, 2, entry 3 leads
        // through 1 to 0, and the table becomes 0, 0, 2, 0, 2.
        int end = remap[k];
        while (remap[end] != end)
            end = remap[end];
        remap[k] = end;
    }
    // Numbers the surviving records without gaps. The table 0, 0, 2, 0, 2 becomes 0, 0, 1, 0, 1
    // and n ends at 2, with old record 2 moved to place 1.
    int n = 0;
    for (int k = 0; k < attributeCount; ++k)
    {
        if (remap[k] != k)
        {
            // The replacement has a smaller index, so this loop has already changed its entry to
            // the new position.
            remap[k] = remap[remap[k]];
            continue;
        }
        // Since n never passes k, the move overwrites only places that have already been dealt
        // with.
        if (n != k)
            mAttributes[n] = mAttributes[k];
        remap[k] = n++;
    }
    mAttributes.SetSize(n);
    for (Face& face : mFaces)
    {
        for (int c = 0; c < 3; ++c)
        {
            // An index outside the old list has no entry in the table and stays as it is.
            if (valid(face.mAttribute[c]))
                face.mAttribute[c] = remap[face.mAttribute[c]];
        }
    }
    stopwatch.Stop();
    stopwatch.Report("\t\tModelData::Optimize()");
}

// Drops faces that name the same position index twice. Distinct indices with equal positions do
// not count, so a face without area can remain. The order of the remaining faces is kept, but
// faces after a removed one move down, so face indices held elsewhere shift.
void ModelData::RemoveDegenerateFaces()
{
    int i = 0;
    while (i < mFaces.GetCount())
    {
        const Face& face = mFaces[i];
        if (face.mVertex[0] != face.mVertex[1] && face.mVertex[1] != face.mVertex[2] &&
            face.mVertex[0] != face.mVertex[2])
        {
            ++i;
            continue;
        }
        // After the shift, place i holds the next face, so i is not advanced and that face is
        // tested too.
        const int count = mFaces.GetCount();
        for (int k = i; k + 1 < count; ++k)
            mFaces[k] = mFaces[k + 1];
        mFaces.SetSize(count - 1);
    }
}

// The order matters: degenerate faces go before any normals are computed, and the vertex normals
// need the fresh face normals. The box is not recalculated here.
void ModelData::Clean()
{
    RemoveDegenerateFaces();
    CalculateFaceNormals();
    CalculateVertexNormals();
}

// ---------------------------------------------------------------------------------------------------
// The model cache file

bool ModelData::WriteCache(std::ostream& out) const
{
    // The version comes first so that ReadCache can reject another format before it interprets
    // anything else.
    WriteF32(out, kCacheVersion);
    WriteString(out, mName);
    WriteBoundbox(out, mBounds);

    WriteU32(out, static_cast<uint32_t>(mMaterials.GetCount()));
    // A null entry still writes a full record, because faces refer to materials by position in
    // this list. Its empty name becomes null again when read.
    for (const Material* material : mMaterials)
    {
        float diffuse[4] = {}, ambient[4] = {};
        if (material)
        {
            material->GetDiffuse(diffuse[0], diffuse[1], diffuse[2], diffuse[3]);
            material->GetAmbient(ambient[0], ambient[1], ambient[2], ambient[3]);
        }
        WriteString(out, material ? static_cast<const String&>(material->mName) : String());
        // The colours are stored as bytes, so they lose precision on the way through the cache:
        // 0.5 comes back as 127 of 255.
        for (float value : diffuse)
            WriteU8(out, ColorByte(value));
        for (float value : ambient)
            WriteU8(out, ColorByte(value));
        WriteF32(out, material ? material->mIlluminate : 0.0f);
        WriteU32(out, material ? material->mAlpha : 255u);
        WriteU8(out, material ? material->mTwoSided : 0);
    }

    WriteU32(out, static_cast<uint32_t>(mFaces.GetCount()));
    for (const Face& face : mFaces)
        face.Write(out);
    WriteU32(out, static_cast<uint32_t>(mVertices.GetCount()));
    for (const Vector3& p : mVertices)
        WriteVector3(out, p);
    WriteU32(out, static_cast<uint32_t>(mAttributes.GetCount()));
    for (const VertexAttributes& record : mAttributes)
        record.Write(out);
    WriteU32(out, static_cast<uint32_t>(mGroups.GetCount()));
    for (const Group& group : mGroups)
        group.Write(out);
    // A stream that fails stays failed, so one test at the end covers all the writes above.
    return static_cast<bool>(out);
}

// Replaces the whole object with the cached model, or returns false and leaves it unchanged. The
// stages run from reading to checking, then to updating the shared materials, and only then to the
// assignment.
bool ModelData::ReadCache(std::istream& in)
{
    float version = 0.0f;
    if (!ReadF32(in, version))
    {
        LogLine("ModelData::ReadCache: the file is too short for its version");
        return false;
    }
    // An exact comparison of floats works here because the same constant was written bit for bit.
    if (version != kCacheVersion)
    {
        LogLine("ModelData::ReadCache: version ", version, " is not ", kCacheVersion);
        return false;
    }

    // Everything is read aside first, so that a damaged file changes neither this object nor the
    // shared materials.
    auto fresh = std::make_unique<ModelData>();
    if (!ReadString(in, fresh->mName) || !ReadBoundbox(in, fresh->mBounds))
    {
        LogLine("ModelData::ReadCache: the file ends inside its header");
        return false;
    }

    uint32_t count;
    if (!ReadCount(in, count, kMaterialBytes, "materials"))
        return false;
    std::vector<CacheMaterial> materials(count);
    for (CacheMaterial& m : materials)
    {
        if (!ReadCacheMaterial(in, m))
        {
            LogLine("ModelData::ReadCache: the file ends inside a material");
            return false;
        }
    }

    if (!ReadCount(in, count, kFaceBytes, "faces"))
        return false;
    fresh->mFaces.SetSize(static_cast<int>(count));
    for (Face& face : fresh->mFaces)
    {
        // Fields that are not in the file, such as the normal, start from their defaults.
        face = Face();
        if (!face.Read(in))
        {
            LogLine("ModelData::ReadCache: the file ends inside a face");
            return false;
        }
        // HasValidCorners below looks up the list sizes through the owner, so it must be the
        // object being filled.
        face.mOwner = fresh.get();
    }

    if (!ReadCount(in, count, kVertexBytes, "vertices"))
        return false;
    fresh->mVertices.SetSize(static_cast<int>(count));
    for (Vector3& p : fresh->mVertices)
    {
        p = Vector3(0.0f, 0.0f, 0.0f);
        if (!ReadVector3(in, p))
        {
            LogLine("ModelData::ReadCache: the file ends inside a vertex");
            return false;
        }
    }

    if (!ReadCount(in, count, kAttributeBytes, "vertex attributes"))
        return false;
    fresh->mAttributes.SetSize(static_cast<int>(count));
    for (VertexAttributes& record : fresh->mAttributes)
    {
        record = VertexAttributes();
        if (!record.Read(in))
        {
            LogLine("ModelData::ReadCache: the file ends inside a vertex attribute record");
            return false;
        }
    }

    if (!ReadCount(in, count, kGroupBytes, "groups"))
        return false;
    fresh->mGroups.SetSize(static_cast<int>(count));
    for (Group& group : fresh->mGroups)
    {
        group = Group();
        if (!group.Read(in))
        {
            LogLine("ModelData::ReadCache: the file ends inside a group");
            return false;
        }
        group.mOwner = this;
    }

    // The faces precede the positions and attribute records in the file, so their indices can be
    // checked only once all lists are read.
    for (int i = 0; i < fresh->mFaces.GetCount(); ++i)
    {
        if (!fresh->mFaces[i].HasValidCorners())
        {
            LogLine("ModelData::ReadCache: face ", i,
                    " names a vertex or attribute record that is not in the file");
            return false;
        }
    }

    // The file is whole: the materials are the shared ones of the material manager, and take the
    // stored values for every user.
    fresh->mMaterials.SetSize(static_cast<int>(materials.size()));
    for (size_t i = 0; i < materials.size(); ++i)
    {
        const CacheMaterial& m = materials[i];
        // A material that is not obtained leaves a null at its place, so the indices stored in the
        // faces still match the list.
        Material* material = m.name.IsEmpty() ? nullptr : TheRenderer().GetMaterial(m.name.CStr(), true);
        fresh->mMaterials[static_cast<int>(i)] = material;
        if (!material)
            continue;
        material->SetDiffuse(m.diffuse[0], m.diffuse[1], m.diffuse[2], m.diffuse[3]);
        material->SetAmbient(m.ambient[0], m.ambient[1], m.ambient[2], m.ambient[3]);
        material->mIlluminate = m.illuminate;
        material->mAlpha = m.alpha;
        material->mTwoSided = m.twoSided;
    }

    *this = *fresh;
    // Face normals and plane distances are not stored, so they are derived again from the
    // positions. The vertex normals were read with the attribute records and need no new
    // smoothing.
    CalculateFaceNormals();
    return true;
}
