// Hands out shared textures by base name, loading each on first use; knows the texture formats the 3D
// device offers and which one is current; makes one-colour textures ("Color_255_0_0"); advances the
// animated textures once a frame; frees and reloads every texture around a change of display or format.
#pragma once

#include <cstdint>
#include <memory>

#include "common/renderer/Texture.h"
#include "core/DynamicArray.h"
#include "core/Filename.h"
#include "core/Mapping.h"
#include "core/String.h"
#include "platform/gfx/SurfaceDesc.h"

struct MaterialProperties;

// One texture format the device offers.
struct TextureFormat
{
    platform::gfx::SurfaceDesc desc;
    bool palettised = false;
    uint32_t redBits = 0;
    uint32_t blueBits = 0;
    uint32_t greenBits = 0;
    uint32_t alphaBits = 0;
    uint32_t paletteBits = 0;  // 8 or 4 for palettised formats
};

// The kinds of TextureManager::ChooseTextureFormat.
enum TextureFormatKind : int
{
    TextureFormatPalette4 = 0,
    TextureFormatPalette8 = 1,
    TextureFormatRgb565 = 2,
    TextureFormatRgb555 = 3,
    TextureFormatArgb4444 = 4,
    TextureFormatArgb1555 = 5,
};

class TextureManager : public Mapping<String, Texture*>
{
public:
    static constexpr int kMaxFormats = 50;
    // What a missing or unreadable picture becomes.
    static constexpr const char* kMissingTexture = "Color_255_0_0";

    TextureManager();
    ~TextureManager() override;
    TextureManager(const TextureManager&) = delete;
    TextureManager& operator=(const TextureManager&) = delete;

    // The texture of a file, by its base name; loaded now when the device can texture. Null when the
    // device failed to take it (logged).
    Texture* GetTexture(const char* fileName, bool alwaysNew);
    // Loads a registered texture's picture and makes its device texture; throws renderer errors.
    bool LoadTextureSurface(Texture& texture, bool& inVideoMemory, int divisor);
    // A texture surface like the loaded `source`, with its picture, colour key and palette.
    bool CreateTextureFromSurface(Texture& texture, Surface& source);
    // As above, then the frames the texture's material script names, each loaded beside the texture.
    bool CreateAnimatedTextureFromSurface(AnimatedTexture& texture, std::unique_ptr<Surface> source,
                                          int divisor);
    // Fills a surface from a colour name or an image file (red when it cannot be read).
    bool LoadSurface(Surface& surface, const Filename& name, int divisor);

    // Every texture loaded again, at the first divisor (1, 2, 4, ...) at which all of them fit.
    bool LoadAllTextures();
    bool LoadAllTexturesWithDivisor(int divisor);
    // Every texture without its picture (they stay registered).
    void FreeAllTextures();
    void DeleteAllTextures();
    // The picture of a texture whose surface was lost, loaded again from its file.
    bool ReloadTextureSurface(Texture& texture);
    // The device is going: the textures drop their device textures and keep their pictures.
    void ReleaseDeviceTextures();
    // On a new device: every texture with a picture gets its handle again (throws renderer errors).
    void DetermineAllHandles();

    // Texture formats of the renderer's device.
    bool EnumerateTextureFormats();
    bool ChooseTextureFormat(int kind);
    bool ChangeTextureFormats(int row);
    int FindTextureFormat(bool palettised, uint32_t redBits, uint32_t greenBits, uint32_t blueBits,
                          uint32_t alphaBits) const;
    // Forgets the formats (a new device lists its own).
    void ClearTextureFormats();
    // The format textures are made in; null before the device listed its formats.
    const platform::gfx::SurfaceDesc* GetCurrentFormat() const { return mCurrentFormat; }

    void UpdateAnimatedTextures(float elapsedSeconds);

    int mFormatCount = 0;
    TextureFormat mFormats[kMaxFormats];
    int mSelectedFormat = -1;
    const platform::gfx::SurfaceDesc* mCurrentFormat = nullptr;
    uint32_t mSubsampleFactor = 1;
    DynamicArray<Texture*> mAnimatedTextures{5};

private:
    // One row of the format table; the default row is the first one, then the last palettised one.
    void AddTextureFormat(platform::gfx::PixelFormat format, int& defaultRow);
    void SelectFormat(int row);
    bool CanTexture() const;
    bool FindProperties(const Filename& name, MaterialProperties& out) const;
    bool LoadColorSurface(Surface& surface, const char* name);
};
