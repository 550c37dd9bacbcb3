// Shared materials by lower-case name (textured materials and one-colour materials), and the material
// scripts (".cxp") read into MaterialProperties that both this manager and the texture manager consult.
#pragma once

#include <cstdint>
#include <istream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/renderer/Color.h"
#include "common/renderer/Material.h"
#include "common/renderer/MaterialProperties.h"
#include "core/Filename.h"
#include "core/Mapping.h"
#include "core/String.h"

class MaterialManager : public Mapping<String, Material*>
{
public:
    // Bounds of what a script may ask for.
    static constexpr int kMaxFrames = 256;
    static constexpr size_t kMaxScriptBytes = 4u << 20;

    MaterialManager();
    ~MaterialManager() override;
    MaterialManager(const MaterialManager&) = delete;
    MaterialManager& operator=(const MaterialManager&) = delete;

    // Deletes every material; the properties stay.
    void Clear();
    // The material of a name: found, a colour ("color255_0_0"), or made now (with its texture when
    // `loadTexture`). Never null for a name that is no colour name.
    Material* GetMaterial(const char* name, bool loadTexture);
    // The untextured material of a colour (alpha not used), made on first use.
    Material* GetColorMaterial(const Color& color);
    // Ends a material for every user; false when it is not one of ours.
    bool ReleaseMaterial(Material* material);
    // Adds to `names` the names of the materials that begin with `prefix` (a name is the lower-cased name
    // it was asked by): one query, no look per name.
    void CollectNames(std::string_view prefix, std::vector<std::string>& names) const;

    // Reads a material script found through the file finder; a missing script is skipped silently.
    void ReadMaterialFile(const Filename& file);
    // Reads script text; blocks cut short by the end are lost, bad blocks skipped with a log line.
    void ReadMaterialScript(std::istream& in, const char* scriptName);

    // The device is going / a new device is there: every material drops / makes its device material.
    void ReleaseDeviceMaterials();
    void RestoreDeviceMaterials();

    MaterialPropertiesManager mProperties;
    uint32_t mMaterialCount = 0;
    uint32_t mLoadTextures = 1;

private:
    void Forget(Material* material);
    // Keeps a new material under its name; materials come only through GetMaterial and GetColorMaterial.
    void Add(const String& name, Material* material);

    // The materials' names in order, for the queries by beginning.
    std::set<std::string, std::less<>> mNames;
};
