// Reads 3D Studio mesh files (".3ds") into a ModelData in two phases: the chunks it knows become lists of
// intermediate materials and objects, then every object is converted. Chunks are walked inside their
// parent's bounds; a chunk, count or index that does not fit ends the read with a log line and false.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/math/Transform.h"
#include "common/math/Vector2.h"
#include "common/math/Vector3.h"
#include "core/Filename.h"
#include "core/SinglyLinkedList.h"
#include "core/String.h"

class ByteCursor;
class Material;
class ModelData;

// One material chunk of the file.
struct Mat3ds
{
    String mName;
    uint8_t mAmbient[3] = {0, 0, 0};
    uint8_t mDiffuse[3] = {0, 0, 0};
    uint8_t mSpecular[3] = {0, 0, 0};
    uint16_t mShininess = 0;
    uint16_t mTransparency = 0;
    uint16_t mShading = 0;
    String mTexture;  // texture file name; empty when the material has no texture map
};

// The faces of one object drawn with one material.
struct MatGroup3ds
{
    String mName;
    std::vector<uint16_t> mFaces;
};

struct Face3ds
{
    uint16_t mCorner[3] = {0, 0, 0};  // as stored: the file's b, a, c
    uint16_t mFlags = 0;
};

// One named object with a triangle mesh.
struct Object3ds
{
    Object3ds() = default;
    ~Object3ds();
    Object3ds(const Object3ds&) = delete;
    Object3ds& operator=(const Object3ds&) = delete;

    String mName;
    bool mbHasMesh = false;
    std::vector<Vector3> mPoints;
    std::vector<Vector2> mTexCoords;  // per point; v negated
    std::vector<Face3ds> mFaces;
    Transform mMatrix;  // identity until a matrix chunk; translation y negated
    uint8_t mMapping[86] = {};
    SinglyLinkedList<MatGroup3ds*> mGroups;  // newest first
};

class Read3ds
{
public:
    // Files larger than this are not read.
    static constexpr std::size_t kMaxFileBytes = 64u << 20;

    Read3ds() = default;
    // Virtual: a reader with its own conversion is deleted through this class.
    virtual ~Read3ds();
    Read3ds(const Read3ds&) = delete;
    Read3ds& operator=(const Read3ds&) = delete;

    // Finds the file through the file finder, reads it and converts it into data (named after the file).
    // False, with a log line, when the file is missing or damaged; data is then left as it was.
    bool Read(const Filename& name, ModelData& data);
    // The same from bytes already in memory (name only for the log and the model's name).
    bool ReadBytes(std::string_view bytes, const Filename& name, ModelData& data);
    // Converts every object, in list order, into data; false (data unchanged) when a face or material
    // group names a point or face its object lacks.
    virtual bool Convert(ModelData& data);
    // The renderer's material for a material of the file: its texture's, else the plain one of its
    // diffuse colour; null when the file has no material of that name.
    Material* FindMaterial(const String& name) const;

    // Empties both lists.
    void Release();

    const SinglyLinkedList<Mat3ds*>& GetMaterials() const { return mMaterials; }
    const SinglyLinkedList<Object3ds*>& GetObjects() const { return mObjects; }
    uint32_t GetFileVersion() const { return mFileVersion; }
    uint32_t GetMeshVersion() const { return mMeshVersion; }

private:
    bool ReadMain(ByteCursor& main);
    bool ReadEditor(ByteCursor& editor);
    bool ReadObject(ByteCursor& object);
    bool ReadMesh(ByteCursor& mesh, Object3ds& object);
    bool ReadFaces(ByteCursor& faces, Object3ds& object);
    bool ReadMaterial(ByteCursor& material);
    bool ReadTextureMap(ByteCursor& map, Mat3ds& material);
    // Logs why the read stops and answers false.
    bool Fail(const ByteCursor& at, const std::string& why) const;

    Filename mFilename;
    uint32_t mFileVersion = 0;
    uint32_t mMeshVersion = 0;
    uint8_t mMasterScale[4] = {};
    SinglyLinkedList<Mat3ds*> mMaterials;   // newest first
    SinglyLinkedList<Object3ds*> mObjects;  // newest first
};
