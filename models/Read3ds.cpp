/*
 * Loads a 3DS model file into a ModelData in two stages. The chunk readers first walk the nested
 * chunks and fill two lists owned by the reader, objects and materials; Convert then checks the
 * indices and appends groups, vertices, faces and attributes to the caller's data. Chunks may come
 * in varying order because material names are matched to materials only in Convert. A reader that
 * meets damage logs it and returns false up to ReadBytes, which drops the lists before the
 * caller's data has been touched. The lists otherwise stay until the next ReadBytes or the
 * destructor.
 */
#include "models/Read3ds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "common/renderer/Color.h"
#include "common/renderer/Renderer.h"
#include "core/Debugger.h"
#include "core/FileFinder.h"
#include "core/Stopwatch.h"
#include "models/ByteCursor.h"
#include "models/ModelData.h"
#include "platform/sys/FileSystem.h"

namespace
{
// Chunk ids, roughly in order of nesting: the main chunk holds the editor chunk, which holds
// objects and materials, and the ids from 0x0010 to 0x0031 are the value chunks inside a
// material's colours and percentages. An id that a reader does not handle is passed over.
constexpr uint16_t kMain = 0x4D4D;
constexpr uint16_t kVersion = 0x0002;
constexpr uint16_t kEditor = 0x3D3D;
constexpr uint16_t kMeshVersion = 0x3D3E;
constexpr uint16_t kMasterScale = 0x0100;
constexpr uint16_t kObject = 0x4000;
constexpr uint16_t kTriangleMesh = 0x4100;
constexpr uint16_t kPoints = 0x4110;
constexpr uint16_t kFaces = 0x4120;
constexpr uint16_t kMaterialGroup = 0x4130;
constexpr uint16_t kTexCoords = 0x4140;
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
constexpr uint16_t kPercentInt = 0x0030;
constexpr uint16_t kPercentFloat = 0x0031;
constexpr uint16_t kColorFloat = 0x0010;
constexpr uint16_t kColor24 = 0x0011;
constexpr uint16_t kLinearColor24 = 0x0012;
constexpr uint16_t kLinearColorFloat = 0x0013;

std::string Hex(uint16_t id)
{
    // Holds "0x", four digits and the terminating zero, 7 bytes in all; a 16-bit id cannot need
    // more digits.
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", id);
    return text;
}

// One chunk inside its parent: its id and a cursor over its payload.
struct Chunk
{
    uint16_t id = 0;
    ByteCursor body{std::string_view()};
};

// End means the parent was used up exactly at a chunk boundary. Broken comes with a reason in the
// why argument, which is not written in the other cases.
enum class Next
{
    Chunk,
    End,
    Broken,
};

// The next chunk of a parent; Broken when a header is cut short or its length runs past the parent.
Next NextChunk(ByteCursor& parent, Chunk& out, std::string& why)
{
    // No bytes left is the normal end. One to five stray bytes are too few for a header of 2 + 4
    // bytes and make the parent Broken.
    if (parent.AtEnd())
        return Next::End;
    const std::size_t at = parent.FileOffset();
    uint16_t id = 0;
    uint32_t length = 0;
    if (!parent.ReadU16(id) || !parent.ReadU32(length))
    {
        why = "a chunk header at offset " + std::to_string(at) + " is cut short";
        return Next::Broken;
    }
    // The length counts its own 6-byte header, so a length of 14 means 8 bytes of payload. The
    // test for less than 6 must come first: the subtraction is unsigned and would wrap to a huge
    // value.
    if (length < 6 || length - 6 > parent.Remaining())
    {
        // The header has already been read from the parent, so its 6 bytes are added back to
        // compare like with like.
        why = "chunk " + Hex(id) + " at offset " + std::to_string(at) + " claims " + std::to_string(length) +
              " bytes where its parent holds " + std::to_string(parent.Remaining() + 6);
        return Next::Broken;
    }
    out.id = id;
    // Taking the payload also moves the parent past it. A caller may therefore ignore the body or
    // read just part of it, and the next call still starts at the following sibling.
    out.body = parent.Take(length - 6);
    return Next::Chunk;
}

bool ReadFinite(ByteCursor& in, float* out, int count)
{
    for (int i = 0; i < count; ++i)
    {
        // Infinities and NaNs are refused as well as missing bytes, since one such coordinate
        // would spoil the bounds that Convert builds. On failure the earlier elements of out have
        // already been written.
        if (!in.ReadF32(out[i]) || !std::isfinite(out[i]))
            return false;
    }
    return true;
}

// A colour chunk's sub-chunks: three bytes (0x0011) or three floats of 0 to 1 (0x0010), each with a
// gamma-corrected twin (0x0012, 0x0013) used only when the plain kind is missing. False when no colour
// can be read.
bool ReadColor(ByteCursor& chunk, uint8_t rgb[3])
{
    bool found = false;
    bool foundPlain = false;
    Chunk color;
    std::string why;
    // A broken sub-chunk ends the loop like a normal end, so a colour read before it still counts.
    // A recognised colour that is itself too short fails the whole call.
    while (NextChunk(chunk, color, why) == Next::Chunk)
    {
        const bool bytes = color.id == kColor24 || color.id == kLinearColor24;
        const bool floats = color.id == kColorFloat || color.id == kLinearColorFloat;
        // Once a plain colour is found the rest is passed over. A twin that comes first is taken
        // for the time being and overwritten if a plain one follows.
        if ((!bytes && !floats) || foundPlain)
            continue;
        uint8_t read[3];
        if (bytes && !color.body.ReadBytes(read, 3))
            return false;
        if (floats)
        {
            float channels[3];
            if (!ReadFinite(color.body, channels, 3))
                return false;
            // Clamped before scaling so that the result fits a byte: 0.5 gives 127.5, rounded to
            // 128, and 1.7 gives 255.
            for (int i = 0; i < 3; ++i)
                read[i] = static_cast<uint8_t>(std::lround(std::clamp(channels[i], 0.0f, 1.0f) * 255.0f));
        }
        // Copied once all three channels are in, so a sub-chunk that is cut short never leaves a
        // mix of old and new channels.
        std::memcpy(rgb, read, 3);
        found = true;
        foundPlain = color.id == kColor24 || color.id == kColorFloat;
    }
    return found;
}

// A percentage sub-chunk: a u16 (0x0030) or a float fraction (0x0031); any other kind is reported
// as nullopt after its 4 bytes.
bool ReadPercent(ByteCursor& chunk, std::optional<uint16_t>& out)
{
    Chunk percent;
    std::string why;
    // Just the first sub-chunk is looked at; an empty or broken parent gives false, which the
    // caller reports as damage.
    if (NextChunk(chunk, percent, why) != Next::Chunk)
        return false;
    if (percent.id == kPercentInt)
    {
        uint16_t value = 0;
        if (!percent.body.ReadU16(value))
            return false;
        out = value;
        return true;
    }
    if (percent.id == kPercentFloat)
    {
        float fraction = 0.0f;
        if (!ReadFinite(percent.body, &fraction, 1))
            return false;
        // Brought to the same scale as the integer kind: a fraction of 0.25 becomes 25. The
        // integer kind is passed on without a range check.
        out = static_cast<uint16_t>(std::lround(std::clamp(fraction, 0.0f, 1.0f) * 100.0f));
        return true;
    }
    // An empty result with a true return lets the caller choose its default instead of rejecting
    // the file.
    out.reset();
    return percent.body.Skip(4);
}
}  // namespace

Object3ds::~Object3ds()
{
    // The list stores pointers and GetHead returns the address of the stored pointer, or null when
    // the list is empty. The group must be deleted before RemoveHead, which takes away the element
    // that group points at.
    while (MatGroup3ds** group = mGroups.GetHead())
    {
        delete *group;
        mGroups.RemoveHead();
    }
}

Read3ds::~Read3ds()
{
    Release();
}

// Returns the reader to its empty state so that one reader can load several files. Deleting an
// object also deletes its material groups through ~Object3ds.
void Read3ds::Release()
{
    while (Mat3ds** material = mMaterials.GetHead())
    {
        delete *material;
        mMaterials.RemoveHead();
    }
    while (Object3ds** object = mObjects.GetHead())
    {
        delete *object;
        mObjects.RemoveHead();
    }
    mFileVersion = 0;
    mMeshVersion = 0;
    for (uint8_t& b : mMasterScale)
        b = 0;
}

// Gives false in every case, so a reader can log and leave with one return statement. The offset
// logged is that of the cursor passed in, so callers pass the chunk's body for a bad payload and
// the parent for a bad header.
bool Read3ds::Fail(const ByteCursor& at, const std::string& why) const
{
    LogLine("READ3DS: ", mFilename, " is damaged at offset ", at.FileOffset(), ": ", why);
    return false;
}

// The path that was found, not the name asked for, is used from here on: in the log lines and as
// the name given to the model. The bytes stay alive in this function while ReadBytes works on
// them.
bool Read3ds::Read(const Filename& name, ModelData& data)
{
    Filename found;
    if (!FindProgramFile(found, name))
    {
        LogLine("READ3DS: Cannot find file ", name);
        return false;
    }
    const std::optional<std::string> bytes = platform::ReadWholeFile(found.CStr(), kMaxFileBytes);
    if (!bytes)
    {
        LogLine("READ3DS: ", found, " cannot be read or is larger than ", kMaxFileBytes, " bytes");
        return false;
    }
    return ReadBytes(*bytes, found, data);
}

bool Read3ds::ReadBytes(std::string_view bytes, const Filename& name, ModelData& data)
{
    // Clears what an earlier load left behind; otherwise its objects would be converted again into
    // the new model.
    Release();
    mFilename = name;
    Stopwatch reading;
    reading.Start();
    ByteCursor file(bytes);
    Chunk main;
    std::string why;
    // The first chunk must be the main one, and bytes after it are not looked at. An empty file
    // gives End and is reported as having no main chunk.
    const Next first = NextChunk(file, main, why);
    if (first != Next::Chunk || main.id != kMain)
    {
        LogLine("READ3DS: ", name, " is not a 3DS file",
                first == Next::Broken ? ": " + why : std::string(" (no main chunk)"));
        Release();
        return false;
    }
    // Objects and materials read before the damage are dropped here, and Convert is not reached,
    // so the caller's data is unchanged.
    if (!ReadMain(main.body))
    {
        Release();
        return false;
    }
    reading.Stop();
    reading.Report("\t\tRead3ds::Read(): reading chunks");

    Stopwatch converting;
    converting.Start();
    const bool converted = Convert(data);
    converting.Stop();
    converting.Report("\t\tRead3ds::Read(): converting objects");
    // The name is set last, so a failed conversion leaves the data with the name it had.
    if (converted)
        data.mName = name;
    return converted;
}

bool Read3ds::ReadMain(ByteCursor& main)
{
    Chunk chunk;
    std::string why;
    for (;;)
    {
        switch (NextChunk(main, chunk, why))
        {
        case Next::End: return true;
        case Next::Broken: return Fail(main, why);
        case Next::Chunk: break;
        }
        if (chunk.id == kVersion)
        {
            if (!chunk.body.ReadU32(mFileVersion))
                return Fail(chunk.body, "the file version is cut short");
        }
        else if (chunk.id == kEditor)
        {
            if (!ReadEditor(chunk.body))
                return false;
        }
        // The keyframer data and anything else is skipped by its length.
    }
}

// Objects and materials are siblings here. An object may name a material that comes later in the
// file, because the name is kept as text until Convert.
bool Read3ds::ReadEditor(ByteCursor& editor)
{
    Chunk chunk;
    std::string why;
    for (;;)
    {
        switch (NextChunk(editor, chunk, why))
        {
        case Next::End: return true;
        case Next::Broken: return Fail(editor, why);
        case Next::Chunk: break;
        }
        switch (chunk.id)
        {
        case kMeshVersion:
            if (!chunk.body.ReadU32(mMeshVersion))
                return Fail(chunk.body, "the mesh version is cut short");
            break;
        case kMasterScale:
            if (!chunk.body.ReadBytes(mMasterScale, 4))
                return Fail(chunk.body, "the master scale is cut short");
            break;
        case kObject:
            if (!ReadObject(chunk.body))
                return false;
            break;
        case kMaterial:
            if (!ReadMaterial(chunk.body))
                return false;
            break;
        default: break;
        }
    }
}

// The name stands in front of the sub-chunks and has to be read first, or its letters would be
// taken for a chunk header. Until the object is put on mObjects nothing else owns it, so each
// failure path deletes it.
bool Read3ds::ReadObject(ByteCursor& in)
{
    auto* object = new Object3ds;
    std::string name;
    if (!in.ReadZString(name))
    {
        delete object;
        return Fail(in, "an object name has no terminating zero");
    }
    object->mName = name.c_str();
    Chunk chunk;
    std::string why;
    for (;;)
    {
        const Next next = NextChunk(in, chunk, why);
        if (next == Next::End)
            break;
        if (next == Next::Broken)
        {
            delete object;
            return Fail(in, why);
        }
        if (chunk.id == kTriangleMesh)
        {
            // Set as soon as the chunk is seen, so an object with an empty mesh is still kept;
            // Convert then passes over it with a warning because it has no groups.
            object->mbHasMesh = true;
            if (!ReadMesh(chunk.body, *object))
            {
                delete object;
                return false;
            }
        }
    }
    // Lights, cameras and other objects without a triangle mesh are not kept.
    if (object->mbHasMesh)
        mObjects.AddHead(object);
    else
        delete object;
    return true;
}

bool Read3ds::ReadMesh(ByteCursor& mesh, Object3ds& object)
{
    Chunk chunk;
    std::string why;
    for (;;)
    {
        switch (NextChunk(mesh, chunk, why))
        {
        case Next::End: return true;
        case Next::Broken: return Fail(mesh, why);
        case Next::Chunk: break;
        }
        ByteCursor& body = chunk.body;
        switch (chunk.id)
        {
        case kPoints:
        {
            uint16_t count = 0;
            // A point is three 4-byte floats, 12 bytes. Comparing the count with the bytes present
            // before the list is sized keeps a false count from causing an allocation the file
            // cannot fill. The largest product, 65535 * 12 = 786420, fits easily.
            if (!body.ReadU16(count) || body.Remaining() < count * 12u)
                return Fail(body, "the point list of " + std::string(object.mName.CStr()) +
                                      " holds fewer points than it counts");
            // Replaces the list, so if a mesh holds two point chunks the later one stands.
            object.mPoints.assign(count, Vector3(0.0f, 0.0f, 0.0f));
            for (Vector3& p : object.mPoints)
            {
                float xyz[3];
                if (!ReadFinite(body, xyz, 3))
                    return Fail(body, "a point of " + std::string(object.mName.CStr()) + " is not a number");
                p.Set(xyz[0], xyz[1], xyz[2]);
            }
            break;
        }
        case kFaces:
            if (!ReadFaces(body, object))
                return false;
            break;
        case kTexCoords:
        {
            uint16_t count = 0;
            if (!body.ReadU16(count) || body.Remaining() < count * 8u)
                return Fail(body, "the texture coordinates of " + std::string(object.mName.CStr()) +
                                      " are fewer than they count");
            object.mTexCoords.assign(count, Vector2(0.0f, 0.0f));
            for (Vector2& t : object.mTexCoords)
            {
                float uv[2];
                if (!ReadFinite(body, uv, 2))
                    return Fail(body, "a texture coordinate of " + std::string(object.mName.CStr()) +
                                          " is not a number");
                // V changes sign on the way in: (0.5, 0.25) in the file is kept as (0.5, -0.25),
                // and Convert copies it as it is.
                t = Vector2(uv[0], -uv[1]);
            }
            break;
        }
        case kMeshMatrix:
        {
            float m[12];
            if (!ReadFinite(body, m, 12))
                return Fail(body, "the matrix of " + std::string(object.mName.CStr()) +
                                      " is cut short or not a number");
            for (int i = 0; i < 12; ++i)
                object.mMatrix.m[i] = m[i];
            // The twelve numbers are three axis vectors followed by the origin, so index 10 is the
            // origin's second coordinate. Convert does not move the points by this matrix; it uses
            // the determinant's sign to choose the order of the corners.
            object.mMatrix.m[10] = -m[10];
            break;
        }
        case kMapping:
            if (!body.ReadBytes(object.mMapping, sizeof object.mMapping))
                return Fail(body,
                            "the mapping record of " + std::string(object.mName.CStr()) + " is cut short");
            break;
        default: break;
        }
    }
}

// The payload starts with a counted list of faces, four 16-bit words each, and sub-chunks follow
// it in the same payload. The cursor must therefore stand exactly behind the list before NextChunk
// is called.
bool Read3ds::ReadFaces(ByteCursor& faces, Object3ds& object)
{
    uint16_t count = 0;
    if (!faces.ReadU16(count) || faces.Remaining() < count * 8u)
        return Fail(faces, "the face list of " + std::string(object.mName.CStr()) +
                               " holds fewer faces than it counts");
    object.mFaces.assign(count, Face3ds{});
    for (Face3ds& face : object.mFaces)
    {
        uint16_t a = 0;
        uint16_t b = 0;
        // The results need no test, because the check above has shown that count * 8 bytes are
        // there.
        faces.ReadU16(a);
        faces.ReadU16(b);
        faces.ReadU16(face.mCorner[2]);
        faces.ReadU16(face.mFlags);
        // The first two corners trade places, which reverses the winding: a face (1, 2, 3) in the
        // file is kept as (2, 1, 3). Convert may swap them back.
        face.mCorner[0] = b;
        face.mCorner[1] = a;
    }
    Chunk chunk;
    std::string why;
    for (;;)
    {
        switch (NextChunk(faces, chunk, why))
        {
        case Next::End: return true;
        case Next::Broken: return Fail(faces, why);
        case Next::Chunk: break;
        }
        if (chunk.id != kMaterialGroup)
            continue;  // smoothing groups and the rest are skipped
        ByteCursor& body = chunk.body;
        std::string name;
        uint16_t listed = 0;
        // The group's size is checked here, but the face numbers in it are not; Convert compares
        // them with the face list before using them.
        if (!body.ReadZString(name) || !body.ReadU16(listed) || body.Remaining() < listed * 2u)
            return Fail(body, "a material group of " + std::string(object.mName.CStr()) + " is cut short");
        auto* group = new MatGroup3ds;
        group->mName = name.c_str();
        group->mFaces.resize(listed);
        for (uint16_t& face : group->mFaces)
            body.ReadU16(face);
        // The group goes to the object after its last read, and ~Object3ds frees it from then on.
        object.mGroups.AddHead(group);
    }
}

// The sub-chunks are accepted in varying order. The name in an error text is the one read so far,
// and is still the default when the name chunk comes later.
bool Read3ds::ReadMaterial(ByteCursor& in)
{
    auto* material = new Mat3ds;
    // Listed at once, so that a failure part-way frees it with the others.
    mMaterials.AddHead(material);
    Chunk chunk;
    std::string why;
    for (;;)
    {
        switch (NextChunk(in, chunk, why))
        {
        case Next::End: return true;
        case Next::Broken: return Fail(in, why);
        case Next::Chunk: break;
        }
        ByteCursor& body = chunk.body;
        switch (chunk.id)
        {
        case kMaterialName:
        {
            std::string name;
            if (!body.ReadZString(name))
                return Fail(body, "a material name has no terminating zero");
            material->mName = name.c_str();
            break;
        }
        case kAmbient:
        case kDiffuse:
        case kSpecular:
        {
            // The three colours share one layout, so the id merely picks the array that ReadColor
            // fills.
            uint8_t* rgb = chunk.id == kAmbient   ? material->mAmbient
                           : chunk.id == kDiffuse ? material->mDiffuse
                                                  : material->mSpecular;
            if (!ReadColor(body, rgb))
                return Fail(body,
                            "a colour of material " + std::string(material->mName.CStr()) + " is cut short");
            break;
        }
        case kShininess:
        case kTransparency:
        {
            std::optional<uint16_t> percent;
            if (!ReadPercent(body, percent))
                return Fail(body, "a percentage of material " + std::string(material->mName.CStr()) +
                                      " is cut short");
            // A percentage of an unknown kind falls back to 50 for shininess and to 0 for
            // transparency.
            if (chunk.id == kShininess)
                material->mShininess = percent.value_or(50);
            else
                material->mTransparency = percent.value_or(0);
            break;
        }
        case kShading:
            if (!body.ReadU16(material->mShading))
                return Fail(
                    body, "the shading of material " + std::string(material->mName.CStr()) + " is cut short");
            break;
        case kTextureMap:
            if (!ReadTextureMap(body, *material))
                return false;
            break;
        default: break;
        }
    }
}

// Takes nothing but the texture's file name; if there are several, the last one stands. A map
// without a name leaves mTexture as it was, and FindMaterial uses the diffuse colour when that is
// empty.
bool Read3ds::ReadTextureMap(ByteCursor& map, Mat3ds& material)
{
    Chunk chunk;
    std::string why;
    for (;;)
    {
        switch (NextChunk(map, chunk, why))
        {
        case Next::End: return true;
        case Next::Broken: return Fail(map, why);
        case Next::Chunk: break;
        }
        // The strength, tiling, scales, offsets and angle are not used.
        if (chunk.id == kMapName)
        {
            std::string name;
            if (!chunk.body.ReadZString(name))
                return Fail(chunk.body, "a texture name has no terminating zero");
            material.mTexture = name.c_str();
        }
    }
}

// Turns a material name from the file into a renderer material, or null when no material has that
// name. A texture takes precedence over the diffuse colour, which is passed on with alpha 255 for
// untextured materials. The ambient and specular colours, shininess, transparency and shading have
// no part in the result.
Material* Read3ds::FindMaterial(const String& name) const
{
    for (SinglyLinkedList<Mat3ds*>::Iterator it(mMaterials); it.Value(); it.Next())
    {
        const Mat3ds& m = **it.Value();
        if (m.mName != name)
            continue;
        Renderer& renderer = TheRenderer();
        if (m.mTexture.IsEmpty())
            return renderer.GetColorMaterial(Color(m.mDiffuse[0], m.mDiffuse[1], m.mDiffuse[2], 255));
        return renderer.GetMaterial(m.mTexture.CStr(), true);
    }
    return nullptr;
}

bool Read3ds::Convert(ModelData& data)
{
    // Every index is checked before anything is added, so a damaged object leaves the data as it was.
    int64_t faceTotal = data.GetFaceCount();
    // The first pass only checks. Objects without material groups are left out here and in the
    // second pass, so their faces are neither checked nor counted.
    for (SinglyLinkedList<Object3ds*>::Iterator it(mObjects); it.Value(); it.Next())
    {
        const Object3ds& object = **it.Value();
        if (object.mGroups.IsEmpty())
            continue;
        for (const Face3ds& face : object.mFaces)
        {
            for (uint16_t corner : face.mCorner)
            {
                // Corners count from 0 within the object: with 8 points, 7 is the last valid one.
                // The second pass indexes by corner without another test.
                if (corner >= object.mPoints.size())
                {
                    LogLine("READ3DS: ", mFilename, ": a face of ", object.mName, " names point ", corner,
                            " of ", object.mPoints.size());
                    return false;
                }
            }
        }
        // Texture coordinates are looked up by point number, so there must be at least one for
        // each point. None at all is allowed, and the attributes then keep their default.
        if (!object.mTexCoords.empty() && object.mTexCoords.size() < object.mPoints.size())
        {
            LogLine("READ3DS: ", mFilename, ": ", object.mName, " has ", object.mTexCoords.size(),
                    " texture coordinates for ", object.mPoints.size(), " points");
            return false;
        }
        for (SinglyLinkedList<MatGroup3ds*>::Iterator g(object.mGroups); g.Value(); g.Next())
        {
            for (uint16_t face : (*g.Value())->mFaces)
            {
                if (face >= object.mFaces.size())
                {
                    LogLine("READ3DS: ", mFilename, ": material group ", (*g.Value())->mName, " of ",
                            object.mName, " names face ", face, " of ", object.mFaces.size());
                    return false;
                }
            }
        }
        // The total starts from the faces already in the data, because new faces are numbered
        // after them.
        faceTotal += static_cast<int64_t>(object.mFaces.size());
    }
    // Groups keep their face numbers in 16 bits.
    if (faceTotal > 0x10000)
    {
        LogLine("READ3DS: ", mFilename, " has ", faceTotal, " faces; a model holds at most 65536");
        return false;
    }

    // The second pass appends and has no failure exit. A file whose objects all lack groups adds
    // nothing and still counts as converted.
    for (SinglyLinkedList<Object3ds*>::Iterator it(mObjects); it.Value(); it.Next())
    {
        const Object3ds& object = **it.Value();
        if (object.mGroups.IsEmpty())
        {
            LogLine("**** WARNING!  Object ", object.mName, " has no materials!");
            continue;
        }
        // The new group takes the next free index, which its faces store in mGroup. The reference
        // must not outlive a change in the size of mGroups; the loop body below changes the other
        // arrays but not that one.
        const int groupIndex = data.mGroups.GetCount();
        Group& group = data.mGroups.ElementAt(groupIndex);
        group = Group();
        group.Reset(object.mName.CStr(), 0);
        group.mOwner = &data;

        // Corner numbers are local to the object and this is their offset in the model: with 100
        // vertices already present, corner 5 becomes vertex 105.
        const int firstVertex = data.mVertices.GetCount();
        data.mVertices.SetSize(firstVertex + static_cast<int>(object.mPoints.size()));
        for (std::size_t i = 0; i < object.mPoints.size(); ++i)
        {
            const Vector3& p = object.mPoints[i];
            data.mVertices[firstVertex + static_cast<int>(i)] = p;
            data.mBounds.Extend(p);
            group.mBounds.Extend(p);
        }
        group.mReaderWords[0] = static_cast<uint32_t>(object.mPoints.size());
        group.mReaderWords[1] = static_cast<uint32_t>(object.mFaces.size());
        // An object without points has never extended its bounds, so there is no centre to take.
        if (!object.mPoints.empty())
            group.mCenter = group.mBounds.GetCenter();

        const int firstFace = data.mFaces.GetCount();
        const int firstAttribute = data.mAttributes.GetCount();
        const int faceCount = static_cast<int>(object.mFaces.size());
        data.mFaces.SetSize(firstFace + faceCount);
        // Each face gets three attribute records of its own while vertices are shared, so faces
        // meeting at a point can differ there.
        data.mAttributes.SetSize(firstAttribute + 3 * faceCount);
        group.mIndices.SetSize(faceCount);
        // Mirrored objects keep their facing.
        const bool swap = !(object.mMatrix.Determinant() > 0.0f);
        for (int f = 0; f < faceCount; ++f)
        {
            const Face3ds& source = object.mFaces[f];
            int corners[3] = {source.mCorner[0], source.mCorner[1], source.mCorner[2]};
            if (swap)
                std::swap(corners[0], corners[1]);
            Face face;
            face.mOwner = &data;
            face.mGroup = groupIndex;
            for (int c = 0; c < 3; ++c)
            {
                // Records lie in face order: with firstAttribute 30, corner 1 of face 2 uses
                // record 30 + 6 + 1 = 37.
                const int attribute = firstAttribute + 3 * f + c;
                VertexAttributes record;
                if (!object.mTexCoords.empty())
                    record.mTexCoord = object.mTexCoords[corners[c]];
                data.mAttributes[attribute] = record;
                face.mVertex[c] = firstVertex + corners[c];
                face.mAttribute[c] = attribute;
            }
            data.mFaces[firstFace + f] = face;
            // The cast loses nothing, because the first pass limited the total to 65536 faces.
            group.mIndices[f] = static_cast<uint16_t>(firstFace + f);
        }

        // Materials are set once the object's faces are in place, since a group may name them in
        // varying order. Group numbers are local too: with firstFace 200, face 3 is face 203 of
        // the model. A face named by two groups keeps the material set last.
        for (SinglyLinkedList<MatGroup3ds*>::Iterator g(object.mGroups); g.Value(); g.Next())
        {
            Material* material = FindMaterial((*g.Value())->mName);
            // A group naming no material of the file keeps the corner colour's material.
            if (!material)
                continue;
            for (uint16_t face : (*g.Value())->mFaces)
                data.mFaces[firstFace + face].SetMaterial(material);
        }
    }
    return true;
}
