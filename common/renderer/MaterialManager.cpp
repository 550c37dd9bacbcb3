/*
 * Makes materials by name, keeps them in a table and owns them until they are released or cleared.
 * Script files are parsed first into properties stored by base name; GetMaterial later joins such
 * properties with a texture of the requested name to build a material. Names of the form
 * color<r>_<g>_<b> give plain coloured materials instead. Add keeps a second, ordered set of names
 * in step with the table for prefix searches. Before a material is deleted, Forget clears the
 * pointers that its texture and the renderer hold to it.
 */
#include "common/renderer/MaterialManager.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <sstream>
#include <string>

#include "common/renderer/Renderer.h"
#include "common/renderer/Texture.h"
#include "common/renderer/TextureManager.h"
#include "core/Debugger.h"
#include "core/FileFinder.h"
#include "core/TokenReader.h"
#include "platform/sys/FileSystem.h"

namespace
{
String Lower(const char* text)
{
    String lower(text ? text : "");
    lower.ToLower();
    return lower;
}

// The end of the script in the middle of a block.
struct ScriptEnded
{
};

// Reads the blocks of one script: keywords and their operands, with one token of look-back so that a
// bad operand (which may be "end") is read again as a word of the block.
class ScriptReader
{
public:
    ScriptReader(std::istream& in, const char* scriptName, MaterialPropertiesManager& properties)
        : mReader(in), mScriptName(scriptName ? scriptName : ""), mProperties(properties)
    {
    }

    // Words outside a block are skipped one by one until "material" appears. The script may end
    // here normally, while an end inside a block throws ScriptEnded from Next.
    void Read()
    {
        std::string token;
        while (NextOrEnd(token))
        {
            if (Lower(token.c_str()) == "material")
            {
                ReadBlock();
            }
        }
    }

private:
    bool NextOrEnd(std::string& token)
    {
        // A token put back by Refuse is delivered before anything new is read.
        if (mbHasPending)
        {
            mbHasPending = false;
            token = mPending;
            return true;
        }
        if (!mReader.NextToken())
        {
            return false;
        }
        token = mReader.GetToken();
        return true;
    }

    // For places where a token must follow. Throwing leaves the operand readers and ReadBlock in
    // one step, so none of them has to test for the end of the script.
    std::string Next()
    {
        std::string token;
        if (!NextOrEnd(token))
        {
            throw ScriptEnded{};
        }
        return token;
    }

    // Marks the whole block as bad and puts the token back. In "light 10 end" the word "end" fails
    // as a number, is read again by ReadBlock and closes the block, so the next material is not
    // swallowed. Only the first bad value of a block is logged.
    void Refuse(const std::string& token, const char* keyword)
    {
        if (!mbBad)
        {
            LogLine("Material script ", mScriptName, ": bad value \"", token, "\" for ", keyword,
                    " in material ", mKey, "; the material is skipped");
        }
        mbBad = true;
        mPending = token;
        mbHasPending = true;
    }

    std::optional<int32_t> Int(const char* keyword)
    {
        const std::string token = Next();
        // strtol sets errno on overflow but does not clear it on success, so an old error has to
        // be removed first.
        errno = 0;
        char* end = nullptr;
        const long value = std::strtol(token.c_str(), &end, 10);
        // The whole token must be a number: "12abc" leaves end at 'a' and is refused. The explicit
        // limits matter where long is wider than 32 bits.
        if (token.empty() || *end != '\0' || errno == ERANGE || value < std::numeric_limits<int32_t>::min() ||
            value > std::numeric_limits<int32_t>::max())
        {
            Refuse(token, keyword);
            return std::nullopt;
        }
        return static_cast<int32_t>(value);
    }

    std::optional<float> Float(const char* keyword)
    {
        const std::string token = Next();
        errno = 0;
        char* end = nullptr;
        const float value = std::strtof(token.c_str(), &end);
        // strtof accepts "inf" and "nan" as numbers; isfinite turns them away.
        if (token.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value))
        {
            Refuse(token, keyword);
            return std::nullopt;
        }
        return value;
    }

    // Three integers into bytes; false when one was bad.
    bool Rgb(const char* keyword, uint8_t out[3])
    {
        for (int i = 0; i < 3; ++i)
        {
            const std::optional<int32_t> value = Int(keyword);
            if (!value)
            {
                return false;
            }
            // Keeps the low eight bits, so 300 is stored as 44.
            out[i] = static_cast<uint8_t>(*value);
        }
        return true;
    }

    void ReadBlock()
    {
        // The same lowering and base name step as in GetMaterial, so that the lookup there finds
        // this key.
        mKey = Filename(Lower(Next().c_str())).GetBaseName();
        mbBad = false;
        MaterialProperties p;
        for (;;)
        {
            // Words that match no keyword are passed over. This also absorbs what is left after a
            // bad operand: in "light 10 x 30", both "x" and "30" are skipped here.
            const String word = Lower(Next().c_str());
            if (word == "end")
            {
                break;
            }
            if (word == "colorkey")
            {
                if (Rgb("colorkey", p.mColorKey))
                {
                    p.mColorKeyOn = 1;
                    p.mTransparent = 1;
                }
            }
            else if (word == "illuminate")
            {
                if (const std::optional<float> f = Float("illuminate"))
                {
                    p.mIlluminate = *f;
                }
            }
            else if (word == "light")
            {
                Rgb("light", p.mLight);
            }
            else if (word == "noflip")
            {
                p.mFlip = 0;
            }
            else if (word == "noblow")
            {
                p.mBlow = 0;
            }
            else if (word == "transparent")
            {
                if (const std::optional<int32_t> n = Int("transparent"))
                {
                    p.mTransparent = 1;
                    p.mTransparency = static_cast<uint8_t>(*n);
                }
            }
            else if (word == "textureformat")
            {
                ReadTextureFormat(p);
            }
            else if (word == "mipmap")
            {
                // The operand is read whatever the driver is, to keep the reader in step with the
                // script; the value is kept for a hardware driver alone.
                const std::optional<int32_t> n = Int("mipmap");
                const DriverInfo* driver = TheRenderer().mCurrentDriverInfo;
                if (n && driver && driver->isHardware)
                {
                    p.mMipmap = *n;
                }
            }
            else if (word == "scroll")
            {
                const std::optional<int32_t> mode = Int("scroll");
                // Each operand is read only if the one before it was good, so v has a value just
                // when all three do, and p is not changed by a partial scroll line.
                const std::optional<float> u = mode ? Float("scroll") : std::nullopt;
                const std::optional<float> v = u ? Float("scroll") : std::nullopt;
                if (v)
                {
                    p.mScrollMode = *mode;
                    p.mScrollU = *u;
                    p.mScrollV = *v;
                    p.mScrollOn = 1;
                }
            }
            else if (word == "animated")
            {
                ReadAnimation(p);
            }
        }
        // One bad value drops the whole block, including the settings that were read correctly.
        if (!mbBad)
        {
            mProperties.Insert(mKey, p);
        }
    }

    void ReadTextureFormat(MaterialProperties& p)
    {
        int32_t v[5];
        // All five operands are read before p is touched.
        for (int32_t& value : v)
        {
            const std::optional<int32_t> n = Int("textureformat");
            if (!n)
            {
                return;
            }
            value = *n;
        }
        const TextureManager* textures = TheRenderer().mTextureManager.get();
        p.mTextureFormat = textures ? textures->FindTextureFormat(
                                          v[0] != 0, static_cast<uint32_t>(v[1]), static_cast<uint32_t>(v[2]),
                                          static_cast<uint32_t>(v[3]), static_cast<uint32_t>(v[4]))
                                    : -1;
        // A non-zero fifth operand also switches transparency on and serves as its value.
        if (v[4] != 0)
        {
            p.mTransparent = 1;
            p.mTransparency = static_cast<uint8_t>(v[4]);
        }
    }

    void ReadAnimation(MaterialProperties& p)
    {
        const std::optional<int32_t> mode = Int("animated");
        const std::optional<float> interval = mode ? Float("animated") : std::nullopt;
        const std::optional<int32_t> count = interval ? Int("animated") : std::nullopt;
        if (!count)
        {
            return;
        }
        p.mAnimMode = *mode;
        p.mAnimInterval = *interval;
        // Tested before SetSize, so that a script cannot ask for an arbitrarily large frame array.
        if (*count > MaterialManager::kMaxFrames)
        {
            Refuse(std::to_string(*count), "the frame count of animated");
            // The count was a readable number and has been consumed, so the put-back that Refuse
            // arranged is cancelled; the log line and the bad mark remain.
            mbHasPending = false;
            return;
        }
        // A count of zero or less leaves the animation off, though its mode and interval are
        // already stored.
        if (*count > 0)
        {
            p.mFrames.SetSize(*count);
            p.mAnimatedOn = 1;
            for (int i = 0; i < *count; ++i)
            {
                // Any word is accepted as a frame name, even "end", so the count must match the
                // number of names in the script.
                p.mFrames[i] = Next().c_str();
            }
        }
    }

    TokenReader mReader;
    String mScriptName;
    MaterialPropertiesManager& mProperties;
    String mKey;
    // Belongs to the current block; ReadBlock clears it at the start and tests it at the end.
    bool mbBad = false;
    // Meaningful only while mbHasPending is set; there is room for a single token.
    std::string mPending;
    bool mbHasPending = false;
};

// Splits "color<r>_<g>_<b>" into its numbers; false when the name lacks the two separators.
bool ParseColorName(const char* name, Color& out)
{
    // Skips the five letters of "color", which the caller must have checked. For example,
    // color10_20_300 gives 10, 20 and, after clamping, 255.
    const char* rest = name + 5;
    const char* first = std::strchr(rest, '_');
    const char* second = first ? std::strchr(first + 1, '_') : nullptr;
    if (!first || !second)
    {
        return false;
    }
    const auto number = [](const char* from, const char* to)
    {
        const std::string digits(from, to);
        // Text without leading digits yields 0, so a part that is not a number does not make the
        // name fail.
        const long value = std::strtol(digits.c_str(), nullptr, 10);
        return static_cast<int>(value < 0 ? 0 : (value > 255 ? 255 : value));
    };
    // Further underscores are allowed: in color1_2_3_x the blue part ends at the third one.
    const char* third = std::strchr(second + 1, '_');
    out = Color(number(rest, first), number(first + 1, second),
                number(second + 1, third ? third : second + 1 + std::strlen(second + 1)), 255);
    return true;
}
}  // namespace

MaterialManager::MaterialManager() = default;

MaterialManager::~MaterialManager()
{
    Clear();
    mProperties.RemoveAll();
}

// Must run before the material is deleted, since it reads the material's texture pointer. The back
// pointer is cleared only if it still names this material, because a later material on the same
// texture may have taken it over.
void MaterialManager::Forget(Material* material)
{
    if (material->mTexture && material->mTexture->mMaterial == material)
    {
        material->mTexture->mMaterial = nullptr;
    }
    Renderer& renderer = TheRenderer();
    if (renderer.mCurrentMaterial == material)
    {
        renderer.mCurrentMaterial = nullptr;
    }
}

void MaterialManager::Clear()
{
    while (const Pair* pair = GetHead())
    {
        // Taken out first, because the pair leaves the table with RemoveHead.
        Material* material = pair->mValue;
        RemoveHead();
        Forget(material);
        delete material;
    }
    mNames.clear();
    mMaterialCount = 0;
}

// New materials enter through here so that the table and mNames hold the same names.
void MaterialManager::Add(const String& name, Material* material)
{
    Insert(name, material);
    mNames.emplace(name.CStr());
}

void MaterialManager::CollectNames(std::string_view prefix, std::vector<std::string>& names) const
{
    // In sorted order the names sharing a prefix lie side by side, so the walk starts at the first
    // candidate and stops at the first mismatch. An empty prefix collects every name.
    for (auto name = mNames.lower_bound(prefix); name != mNames.end() && name->starts_with(prefix); ++name)
        names.push_back(*name);
}

Material* MaterialManager::GetColorMaterial(const Color& color)
{
    char name[48];
    // The longest result, three integers of 11 characters each, needs 41 bytes with its terminator
    // and fits.
    std::snprintf(name, sizeof name, "Color%d_%d_%d", color.GetRed(), color.GetGreen(), color.GetBlue());
    if (const Pair* pair = Find(name))
    {
        return pair->mValue;
    }
    Material* material = new Material;
    material->Create();
    // The colour follows Create, which resets the description, and precedes Update, which sends it
    // to the device.
    material->SetDiffuse(color.GetRed(), color.GetGreen(), color.GetBlue(), 255);
    material->mName = Lower(name);
    material->Update();
    Add(name, material);
    return material;
}

Material* MaterialManager::GetMaterial(const char* name, bool loadTexture)
{
    if (!name)
    {
        return nullptr;
    }
    // A cleared mLoadTextures overrides the caller's request.
    if (mLoadTextures == 0)
    {
        loadTexture = false;
    }
    const String key = Lower(name);
    // A material already in the table is returned unchanged, even if it was made without a texture
    // and one is asked for now.
    if (const Pair* pair = Find(key))
    {
        return pair->mValue;
    }
    Color color;
    // A name that starts with "color" but lacks the separators falls through and is treated like
    // any other material name.
    if (std::strncmp(name, "color", 5) == 0 && ParseColorName(name, color))
    {
        Material* material = GetColorMaterial(color);
        if (mLoadTextures == 0)
        {
            material->mName = key;
        }
        return material;
    }

    Material* material = new Material;
    material->Create();
    uint32_t textureHandle = 0;
    if (loadTexture)
    {
        TextureManager* textures = TheRenderer().mTextureManager.get();
        if (Texture* texture = textures ? textures->GetTexture(key.CStr(), false) : nullptr)
        {
            // Material and texture point at each other from here on; Forget undoes the texture's
            // side. If no texture is found, the material is still made and stored with handle 0,
            // so later calls return it without another search.
            material->mTexture = texture;
            texture->mMaterial = material;
            material->mTextureValue = texture->mTransparentShare;
            material->mMipmapped = texture->mDescription.mipMapCount > 0 ? 1 : 0;
            textureHandle = texture->mHandle;
        }
    }
    MaterialProperties properties;
    // Properties are copied when the material is made, so a script read afterwards does not alter
    // existing materials.
    if (mProperties.Find(Filename(key).GetBaseName(), properties))
    {
        material->mLightColor = Color(properties.mLight[0], properties.mLight[1], properties.mLight[2], 255);
        material->mIlluminate = properties.mIlluminate;
    }
    material->mName = key;
    material->SetDiffuse(255, 255, 255, 255);
    material->SetPower(40.0f);
    material->SetRampSize(8);
    material->SetTextureHandle(textureHandle);
    material->Update();
    Add(key, material);
    return material;
}

bool MaterialManager::ReleaseMaterial(Material* material)
{
    // Searches by address, so a pointer that is not in the table is neither followed nor deleted
    // and gives false.
    for (Iterator it(*this); it.Value(); it.Next())
    {
        if (it.Value()->mValue == material)
        {
            // The name is erased while the iterator still gives access to the key.
            mNames.erase(std::string(it.Value()->mKey.CStr()));
            Remove(it);
            Forget(material);
            delete material;
            return true;
        }
    }
    return false;
}

void MaterialManager::ReadMaterialFile(const Filename& file)
{
    Filename found;
    // A script that is not found is passed over without a log line, unlike one that is found but
    // cannot be read.
    if (!FindProgramFile(found, file))
    {
        return;
    }
    const std::optional<std::string> text = platform::ReadWholeFile(found.CStr(), kMaxScriptBytes);
    if (!text)
    {
        LogLine("Material script ", found, " cannot be read or is larger than ", kMaxScriptBytes, " bytes");
        return;
    }
    std::istringstream in(*text);
    ReadMaterialScript(in, found.CStr());
}

void MaterialManager::ReadMaterialScript(std::istream& in, const char* scriptName)
{
    ScriptReader reader(in, scriptName, mProperties);
    try
    {
        reader.Read();
    }
    catch (const ScriptEnded&)
    {
        // A block not closed before the end is lost; the blocks before it stay.
    }
}

// Drops the device side of each material while table, names and descriptions stay, ready for
// RestoreDeviceMaterials.
void MaterialManager::ReleaseDeviceMaterials()
{
    for (Iterator it(*this); it.Value(); it.Next())
    {
        it.Value()->mValue->ReleaseDeviceMaterial();
    }
}

void MaterialManager::RestoreDeviceMaterials()
{
    for (Iterator it(*this); it.Value(); it.Next())
    {
        // The result is not checked: a material that the device refuses stays in the table with
        // handle 0, and the others are still restored.
        it.Value()->mValue->RestoreDeviceMaterial();
    }
}
