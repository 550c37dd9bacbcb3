// Reads the game's binary static model files (".sob"): a signature, a model tag, the materials, a mesh
// tag and one mesh (vertices, vertex attributes, faces and groups) into a ModelData. Every count and
// index is checked against the file and the tables it names; a damaged file gives a log line and false.
#pragma once

#include <cstdint>

#include "core/DynamicArray.h"
#include "core/Filename.h"
#include "core/String.h"

class ByteCursor;
class Material;
class ModelData;

class ReadSOB
{
public:
    // Files larger than this are not read.
    static constexpr std::size_t kMaxFileBytes = 64u << 20;

    ReadSOB() = default;
    virtual ~ReadSOB() = default;
    ReadSOB(const ReadSOB&) = delete;
    ReadSOB& operator=(const ReadSOB&) = delete;

    // True when the first string is exactly "BeginModel".
    virtual bool IsSOB(ByteCursor& in);
    // A tag header: value, kind and name; a name "Version" is followed by the version and the real name.
    // The version is 0 without one. False when the header is cut short.
    bool ReadTag(ByteCursor& in, uint32_t& value, uint32_t& kind, String& name, uint32_t& version);
    // The tag's value when it is of kind 8 (7), else 0.
    int ReadModelTag(ByteCursor& in);
    int ReadMeshTag(ByteCursor& in);
    // The material list; it ends early, without failing, at a tag of another kind (left unread, so that
    // a list shorter than its count still reaches the mesh) or a material that cannot be made. False only
    // when the file is cut short.
    bool ReadMaterials(ByteCursor& in);
    // One material record after its tag; null when it cannot be made or is cut short (`broken` then says
    // the file is damaged).
    Material* ReadMaterial(ByteCursor& in, bool& broken);
    // The mesh of a layout version into data.
    bool ReadMesh(ByteCursor& in, ModelData& data, uint32_t version);

    // The signature and the model tag; false (with a log line) when they are not right.
    bool ReadHeader(ByteCursor& in);
    // After the header: the materials, the mesh tag and the mesh; data gets the mesh's name and its
    // bounds. False (with a log line) for a damaged file; data may then hold part of the mesh.
    bool ReadBody(ByteCursor& in, ModelData& data);

    // Names the file in log lines.
    void SetFileName(const Filename& name) { mFileName = name; }
    const DynamicArray<Material*>& GetMaterials() const { return mMaterials; }

private:
    bool ReadVertices(ByteCursor& in, ModelData& data);
    bool ReadAttributes(ByteCursor& in, ModelData& data);
    bool ReadFaces(ByteCursor& in, ModelData& data);
    bool ReadGroups(ByteCursor& in, ModelData& data, uint32_t version);
    bool Fail(const ByteCursor& at, const char* why) const;

    DynamicArray<Material*> mMaterials{1};
    Filename mFileName;
};
