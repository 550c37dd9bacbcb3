/*
 * Keeps the list of textures by name and owns them, loads their pictures in the selected pixel
 * format and gives them handles and materials. A picture is first loaded into a system memory
 * surface, then copied into a new texture surface, in video memory on a hardware driver. When the
 * textures do not all fit, every one is loaded again at half the size until they do. The format
 * table is filled first, because without a current format textures are registered but get no
 * picture. Renderer errors travel as exceptions, and their result code decides whether a smaller
 * size is worth trying.
 */
#include "common/renderer/TextureManager.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "common/renderer/Material.h"
#include "common/renderer/MaterialManager.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/SurfaceCache.h"
#include "core/Debugger.h"

namespace gfx = platform::gfx;

namespace
{
constexpr const char* kSourceFile = "common/renderer/texturemanager";
// Past this divisor every texture is a single pixel: halving again cannot help.
constexpr int kMaxDivisor = 1 << 14;

[[noreturn]] void Fail(int line, const char* call, gfx::Result result)
{
    ThrowRendererError(line, kSourceFile, call, static_cast<HRESULT>(result));
}

// These are the two results that make LoadAllTexturesWithDivisor() give up on a size; other errors
// are passed on to its caller.
bool IsOutOfMemory(HRESULT result)
{
    return result == static_cast<HRESULT>(gfx::Result::OutOfVideoMemory) ||
           result == static_cast<HRESULT>(gfx::Result::OutOfMemory);
}

// "Color_r_g_b" or "Colorr_g_b": three decimal numbers (held to 0..255), anything after the third ignored.
bool ParseColorName(const char* name, int& red, int& green, int& blue)
{
    // The name has to start with "Color", which LoadSurface() checks before it comes here.
    // "Color_300_-5_7" gives 255, 0 and 7.
    const char* at = name + (std::strncmp(name, "Color_", 6) == 0 ? 6 : 5);
    int* values[3] = {&red, &green, &blue};
    for (int i = 0; i < 3; ++i)
    {
        if (i > 0 && *at++ != '_')
        {
            return false;
        }
        char* end = nullptr;
        const long value = std::strtol(at, &end, 10);
        // strtol leaves `end` at the start when it finds no number, as in "Color_red".
        if (end == at)
        {
            return false;
        }
        *values[i] = static_cast<int>(value < 0 ? 0 : (value > 255 ? 255 : value));
        at = end;
    }
    return true;
}

uint32_t FreeTextureMemory()
{
    uint32_t total = 0;
    uint32_t free = 0;
    TheRenderer().GetAvailableVideoMemory(gfx::kCapsVideoMemory, total, free);
    return free;
}

bool HardwareDriver()
{
    const DriverInfo* driver = TheRenderer().mCurrentDriverInfo;
    return driver && driver->isHardware;
}
}  // namespace

TextureManager::TextureManager() = default;

TextureManager::~TextureManager()
{
    // The textures go before the formats. ClearTextureFormats() then takes back the static pointer
    // in Surface, which points into this object's mFormats.
    DeleteAllTextures();
    ClearTextureFormats();
}

bool TextureManager::CanTexture() const
{
    const Renderer& renderer = TheRenderer();
    return renderer.mDevice && renderer.mCurrentDriverInfo && renderer.mCurrentDriverInfo->doesTextures &&
           mCurrentFormat != nullptr;
}

bool TextureManager::FindProperties(const Filename& name, MaterialProperties& out) const
{
    const MaterialManager* materials = TheRenderer().mMaterialManager.get();
    if (!materials)
    {
        return false;
    }
    // Properties are looked up by the lower-case base name, so the case of the file name makes no
    // difference here.
    String key = name.GetBaseName();
    key.ToLower();
    return materials->mProperties.Find(key, out);
}

// The manager keeps ownership of the returned texture. Null means no name was given or the load
// failed with a renderer error, and then nothing is registered. With alwaysNew the list is not
// searched, and the new texture is inserted under the same key.
Texture* TextureManager::GetTexture(const char* fileName, bool alwaysNew)
{
    if (!fileName)
    {
        return nullptr;
    }
    const Filename name(fileName);
    const String key = name.GetBaseName();
    if (!alwaysNew)
    {
        if (const Pair* pair = Find(key))
        {
            return pair->mValue;
        }
    }
    MaterialProperties properties;
    const bool animated = FindProperties(name, properties) && properties.mAnimatedOn;
    Texture* texture = animated ? new AnimatedTexture : new Texture;
    texture->mFileName = name;
    try
    {
        // When texturing is not possible yet, the texture is still registered, without a picture.
        // LoadAllTextures() can fill it later.
        if (CanTexture())
        {
            bool inVideoMemory = false;
            LoadTextureSurface(*texture, inVideoMemory, static_cast<int>(mSubsampleFactor));
            // On a hardware driver a picture outside video memory is given up. The texture stays
            // registered with handle 0 and no surface.
            if (!inVideoMemory && HardwareDriver())
            {
                texture->Free();
            }
            else
            {
                texture->DetermineHandle();
            }
        }
    }
    catch (const RendererError& error)
    {
        LogRendererError("TextureManager::GetTexture() failed during ", error);
        // The texture is not in the list or in mAnimatedTextures at this point, so deleting it
        // leaves no pointer behind in either.
        delete texture;
        return nullptr;
    }
    if (animated)
    {
        mAnimatedTextures.Add(texture);
    }
    Insert(key, texture);
    return texture;
}

// Replaces the texture's picture. It returns true or throws: a false result from the creating
// methods is turned into an error here.
bool TextureManager::LoadTextureSurface(Texture& texture, bool& inVideoMemory, int divisor)
{
    inVideoMemory = false;
    // Measured once the old picture is gone, so that a reload reports what the new one takes.
    texture.Free();
    const uint32_t freeBefore = FreeTextureMemory();
    MaterialProperties properties;
    AnimatedTexture* animated = dynamic_cast<AnimatedTexture*>(&texture);
    // The object's type was fixed when GetTexture() made it, while the properties may have changed
    // since. It is loaded as animated only if both say so.
    if (!(FindProperties(texture.mFileName, properties) && properties.mAnimatedOn))
    {
        animated = nullptr;
    }
    auto loaded = std::make_unique<Surface>();
    LoadSurface(*loaded, texture.mFileName, divisor);
    if (!loaded->mSurface)
    {
        Fail(107, "LoadSurface()", gfx::Result::Generic);
    }
    // LoadSurface() changes the name when it falls back to the missing texture. Taking it over
    // makes later reloads and property lookups use that name, while the key in the list stays as
    // it was.
    texture.mFileName = loaded->mFileName;
    texture.mLoadDivisor = divisor;
    const bool created = animated ? CreateAnimatedTextureFromSurface(*animated, std::move(loaded), divisor)
                                  : CreateTextureFromSurface(texture, *loaded);
    // This frees the system memory copy of a plain texture. For an animated one the pointer has
    // already been moved away and this does nothing.
    loaded.reset();
    if (!created)
    {
        Fail(127, "CreateTextureFromSurface()", gfx::Result::Generic);
    }
    if (!texture.GetSurfaceDesc())
    {
        Fail(134, "GetSurfaceDesc()", gfx::Result::Generic);
    }
    inVideoMemory = (texture.mDescription.caps & gfx::kCapsVideoMemory) != 0;
    const uint32_t freeAfter = FreeTextureMemory();
    // The values are unsigned, so a free amount that grew in the meantime, say from 1000 to 1200,
    // would wrap to a huge number without the test.
    texture.mTextureMemory = freeBefore > freeAfter ? freeBefore - freeAfter : 0;
    return true;
}

bool TextureManager::LoadColorSurface(Surface& surface, const char* name)
{
    int red = 0;
    int green = 0;
    int blue = 0;
    if (!mCurrentFormat || !ParseColorName(name, red, green, blue))
    {
        return false;
    }
    // The pixel is laid out as blue, green, red, the order in which the surface loaders take
    // three-byte pixels.
    const uint8_t pixel[3] = {static_cast<uint8_t>(Color::Clamp(blue)),
                              static_cast<uint8_t>(Color::Clamp(green)),
                              static_cast<uint8_t>(Color::Clamp(red))};
    if (mCurrentFormat->format && gfx::IsPalettised(*mCurrentFormat->format))
    {
        return surface.CreateFromPixels(pixel, 3, 1, 1, *mCurrentFormat, gfx::kCapsSystemMemory, 1, 0, 0, 0,
                                        0, false, false);
    }
    // The pixel loader fills palettised surfaces only: an RGB format takes the colour as an image.
    SurfaceCache image;
    image.FromRGB(pixel, 3, 1, 1);
    return surface.CreateFromImage(image, *mCurrentFormat, gfx::kCapsSystemMemory, 1, 0, 0, 0, 0, false,
                                   false, 0, true);
}

// Tries the named picture first and then the missing texture's colour. The result is true for the
// fallback as well, so only surface.mFileName tells which of the two was loaded.
bool TextureManager::LoadSurface(Surface& surface, const Filename& name, int divisor)
{
    surface.mFileName = name;
    // A name that starts with "Color" is not looked for on disk. If its numbers cannot be read, it
    // goes straight to the fallback.
    if (std::strncmp(name.CStr(), "Color", 5) == 0)
    {
        if (LoadColorSurface(surface, name.CStr()))
        {
            return true;
        }
    }
    else
    {
        MaterialProperties properties;
        const bool hasProperties = FindProperties(name, properties);
        const gfx::SurfaceDesc* format = mCurrentFormat;
        // mTextureFormat is a row number in mFormats. A negative number, or one past the rows in
        // use, leaves the current format in place.
        if (hasProperties && properties.mTextureFormat >= 0 && properties.mTextureFormat < mFormatCount)
        {
            format = &mFormats[properties.mTextureFormat].desc;
        }
        const int levels = hasProperties && properties.mMipmap > 0 ? properties.mMipmap : 0;
        gfx::DeviceDesc limits;
        if (const DriverInfo* driver = TheRenderer().mCurrentDriverInfo)
        {
            limits = driver->desc;
        }
        const uint32_t caps = limits.triCaps.textureCaps;
        if (format &&
            surface.LoadFromFile(name, gfx::kCapsSystemMemory, format, true, divisor, limits.minTextureWidth,
                                 limits.maxTextureWidth, limits.minTextureHeight, limits.maxTextureHeight,
                                 (caps & gfx::kTextureCapsPow2) != 0,
                                 (caps & gfx::kTextureCapsSquareOnly) != 0, levels, true))
        {
            if (hasProperties)
            {
                // An explicit key colour wins over mTransparent, which stands for a black key.
                if (properties.mColorKeyOn)
                {
                    surface.SetColorKeyColor(properties.mColorKey[0], properties.mColorKey[1],
                                             properties.mColorKey[2], 255);
                }
                else if (properties.mTransparent)
                {
                    surface.SetColorKeyColor(0, 0, 0, 255);
                }
                if (levels > 0)
                {
                    surface.mbMipMapped = true;
                }
            }
            return true;
        }
    }
    LogLine("Texture ", name, " cannot be loaded; it shows as ", kMissingTexture);
    surface.mFileName = kMissingTexture;
    return LoadColorSurface(surface, kMissingTexture);
}

// Makes a new surface for the texture with the size and format of `source`, then copies the
// picture over through the device textures of both. False means only that the copy did not fit;
// other failures throw.
bool TextureManager::CreateTextureFromSurface(Texture& texture, Surface& source)
{
    try
    {
        Renderer& renderer = TheRenderer();
        if (!source.mSurface)
        {
            Fail(183, "QueryInterface()", gfx::Result::NoColorKey);
        }
        gfx::Texture3D sourceTexture(source.mSurface);
        if (!source.GetSurfaceDesc())
        {
            Fail(195, "renderer.GetSurfaceDesc()", gfx::Result::Generic);
        }
        gfx::SurfaceDesc desc;
        // Video memory is asked for only on a hardware driver with mSoftware off.
        // LoadTextureSurface() reads the same flag back from the finished surface to report where
        // the picture went.
        desc.caps =
            gfx::kCapsTexture | gfx::kCapsAllocOnLoad |
            (HardwareDriver() && !renderer.mSoftware ? gfx::kCapsVideoMemory : gfx::kCapsSystemMemory);
        desc.width = source.mDescription.width;
        desc.height = source.mDescription.height;
        desc.format = source.mSurface->Format();
        MaterialProperties properties;
        if (FindProperties(texture.mFileName, properties) && properties.mMipmap > 0)
        {
            // Mip levels are asked for only when the properties want them, and their count is the
            // one the source really has.
            desc.caps |= gfx::kCapsMipMap | gfx::kCapsComplex;
            desc.mipMapCount = source.mDescription.mipMapCount;
        }
        if (!renderer.mDisplay)
        {
            Fail(242, "renderer.CreateSurface()", gfx::Result::Generic);
        }
        // GetD3DTexture() makes a device texture only when there is none, so the old one has to go
        // before mSurface changes. Otherwise the picture would be loaded into the previous
        // surface.
        texture.ReleaseDeviceTexture();
        gfx::Result result = renderer.mDisplay->CreateSurface(desc, texture.mSurface);
        if (!gfx::Succeeded(result))
        {
            texture.mSurface.reset();
            Fail(242, "renderer.CreateSurface()", result);
        }
        if (source.mbHasColorKey)
        {
            gfx::ColorKey key;
            result = source.mSurface->GetColorKey(key);
            if (gfx::Succeeded(result))
            {
                result = texture.mSurface->SetColorKey(&key);
            }
            if (!gfx::Succeeded(result))
            {
                Fail(255, "renderer.CreateSurface()", result);
            }
            texture.mbHasColorKey = true;
        }
        const gfx::PixelFormat format = texture.mSurface->Format();
        if (gfx::IsPalettised(format))
        {
            const bool eightBit = format == gfx::PixelFormat::Palette8;
            // A palettised surface gets a palette of its own, with 256 or 16 entries that start at
            // zero, attached before the picture is loaded.
            gfx::PaletteEntry entries[256] = {};
            std::shared_ptr<gfx::Palette> palette;
            result = renderer.mDisplay->CreatePalette(
                eightBit ? gfx::kPalette8Bit | gfx::kPaletteAllow256 : gfx::kPalette4Bit,
                std::span<const gfx::PaletteEntry>(entries, eightBit ? 256 : 16), palette);
            if (!gfx::Succeeded(result))
            {
                Fail(282, "mDirectDraw->CreatePalette()", result);
            }
            if (result = texture.mSurface->SetPalette(palette); !gfx::Succeeded(result))
            {
                Fail(288, "Surface->SetPalette()", result);
            }
        }
        if (!texture.GetD3DTexture())
        {
            Fail(298, "QueryInterface()", gfx::Result::Generic);
        }
        if (!texture.Load(sourceTexture))
        {
            return false;
        }
        texture.mTransparentShare = source.mTransparentShare;
        texture.mbHasColorKey = source.mbHasColorKey;
        texture.mbHasAlpha = source.mbHasAlpha;
        texture.mbMipMapped = source.mbMipMapped;
        texture.mColorKeyColor = source.mColorKeyColor;
        // The surface is new, so its description is read again; LoadTextureSurface() takes the
        // caps from it.
        texture.GetSurfaceDesc();
        return true;
    }
    catch (const RendererError& error)
    {
        LogRendererError("TextureManager::CreateTextureFromSurface() failed during ", error);
        // The error is passed on with its result code, which LoadAllTexturesWithDivisor() needs to
        // tell a lack of memory from other failures.
        throw;
    }
}

bool TextureManager::CreateAnimatedTextureFromSurface(AnimatedTexture& texture,
                                                      std::unique_ptr<Surface> source, int divisor)
{
    // A reload comes through here again, so the frames of the previous load are dropped before new
    // ones are gathered.
    texture.ReleaseFrames();
    if (!CreateTextureFromSurface(texture, *source))
    {
        return false;
    }
    MaterialProperties properties;
    FindProperties(texture.mFileName, properties);
    texture.mInterval = properties.mAnimInterval;
    texture.mMode =
        properties.mAnimMode == 1 ? AnimatedTexture::kModeBackAndForth : AnimatedTexture::kModeLoop;
    // The main picture becomes frame 0. It is handed over only after it has been copied into the
    // texture above, since `source` is empty from here on.
    texture.AddFrame(std::move(source));
    for (int i = 0; i < properties.mFrames.GetCount(); ++i)
    {
        // Starting from a copy of the texture's own name means that only the file name part is
        // replaced for each frame.
        Filename frameName(texture.mFileName);
        frameName.SetFileName(properties.mFrames[i].CStr());
        auto frame = std::make_unique<Surface>();
        LoadSurface(*frame, frameName, divisor);
        const int before = texture.GetFrameCount();
        texture.AddFrame(std::move(frame));
        // AddFrame() ignores a surface without a picture, so the count shows whether there is a
        // new frame. Loading it at once makes a renderer error stop the loading here, whereas
        // Update() would only log it.
        if (texture.GetFrameCount() > before)
        {
            texture.Load(*texture.mFrames[texture.GetFrameCount() - 1]);
        }
    }
    return true;
}

bool TextureManager::LoadAllTextures()
{
    // Every texture is loaded at least as small as the subsample factor asks.
    const int first =
        mSubsampleFactor > 1 && mSubsampleFactor <= kMaxDivisor ? static_cast<int>(mSubsampleFactor) : 1;
    // Each round loads every texture again at half the size of the round before. A subsample
    // factor of 4 tries 4, 8, 16 and so on up to 16384; a factor of 0 or one past kMaxDivisor
    // starts at 1.
    for (int divisor = first; divisor <= kMaxDivisor; divisor *= 2)
    {
        if (LoadAllTexturesWithDivisor(divisor))
        {
            return true;
        }
    }
    LogLine("TextureManager::LoadAllTextures() found no texture size that fits the texture memory");
    return false;
}

// Loads every texture at one divisor and gives each a handle and a material. False means that this
// size does not fit and a larger divisor may be tried; errors other than a lack of memory are
// logged and thrown.
bool TextureManager::LoadAllTexturesWithDivisor(int divisor)
{
    if (!CanTexture())
    {
        // The textures stay registered (without pictures), so that they are still found and deleted here.
        FreeAllTextures();
        return true;
    }
    const bool hardware = HardwareDriver();
    try
    {
        for (Iterator it(*this); it.Value(); it.Next())
        {
            Texture& texture = *it.Value()->mValue;
            bool inVideoMemory = false;
            bool loaded = false;
            try
            {
                loaded = LoadTextureSurface(texture, inVideoMemory, divisor);
            }
            catch (const RendererError& error)
            {
                // Out of texture memory: a smaller size may fit.
                if (!IsOutOfMemory(error.result))
                {
                    throw;
                }
            }
            // One texture that does not fit frees them all, so that the next divisor starts with
            // their memory given back and applies to every texture alike.
            if (!loaded || (!inVideoMemory && hardware))
            {
                FreeAllTextures();
                return false;
            }
            // The handle has to exist before the material is set up, because SetTextureHandle()
            // below is given its value.
            texture.DetermineHandle();
            auto material = std::make_unique<Material>();
            material->Create();
            material->SetDiffuse(25, 25, 25, 255);
            material->SetPower(40.0f);
            material->SetTextureHandle(texture.mHandle);
            material->SetRampSize(256);
            material->Update();
            material->mTexture = &texture;
            // Replacing mOwnMaterial destroys the old material, so a pointer to it is moved to the
            // new one first. The test also holds when both are null, on a first load. A material
            // set by the material manager is left alone.
            if (texture.mMaterial == texture.mOwnMaterial.get())
            {
                texture.mMaterial = material.get();
            }
            texture.mOwnMaterial = std::move(material);
            if (!texture.mMaterial)
            {
                texture.mMaterial = texture.mOwnMaterial.get();
            }
        }
    }
    catch (const RendererError& error)
    {
        LogRendererError("TextureManager::LoadAllTextures() failed during ", error);
        throw;
    }
    return true;
}

// Only the pictures go; the textures stay in the list and can be loaded again.
void TextureManager::FreeAllTextures()
{
    for (Iterator it(*this); it.Value(); it.Next())
    {
        it.Value()->mValue->Free();
    }
}

// First half of a device change: device textures and materials are released while the surfaces
// keep their pictures. DetermineAllHandles() is the other half.
void TextureManager::ReleaseDeviceTextures()
{
    for (Iterator it(*this); it.Value(); it.Next())
    {
        Texture* texture = it.Value()->mValue;
        texture->ReleaseDeviceTexture();
        if (texture->mOwnMaterial)
        {
            texture->mOwnMaterial->ReleaseDeviceMaterial();
        }
    }
}

void TextureManager::DetermineAllHandles()
{
    for (Iterator it(*this); it.Value(); it.Next())
    {
        Texture* texture = it.Value()->mValue;
        // DetermineHandle() throws for a texture without a surface, so textures that were only
        // registered are passed over. For the others it makes the device texture again.
        if (texture->mSurface)
        {
            texture->DetermineHandle();
        }
        if (texture->mOwnMaterial)
        {
            texture->mOwnMaterial->RestoreDeviceMaterial();
        }
    }
}

void TextureManager::DeleteAllTextures()
{
    Renderer& renderer = TheRenderer();
    // Materials forget every texture that goes, in one walk of each list.
    if (renderer.mMaterialManager)
    {
        std::unordered_set<const Texture*> going;
        for (Iterator it(*this); it.Value(); it.Next())
        {
            going.insert(it.Value()->mValue);
        }
        for (MaterialManager::Iterator it(*renderer.mMaterialManager); it.Value(); it.Next())
        {
            if (going.count(it.Value()->mValue->mTexture) != 0)
            {
                it.Value()->mValue->mTexture = nullptr;
            }
        }
    }
    while (const Pair* pair = GetHead())
    {
        Texture* texture = pair->mValue;
        RemoveHead();
        // The renderer's pointer is cleared before the delete, so it does not keep the address of
        // a texture that is gone.
        if (renderer.mCurrentTexture == texture)
        {
            renderer.mCurrentTexture = nullptr;
        }
        delete texture;
    }
    // This array does not own its textures. They were deleted by the loop above, so its pointers
    // are dropped too.
    mAnimatedTextures.SetSize(0);
}

// Puts the picture back into the existing surface, which keeps its handle. The divisor of the last
// load is used so that the size matches the surface. Every renderer error becomes a false result,
// without a log line.
bool TextureManager::ReloadTextureSurface(Texture& texture)
{
    try
    {
        Surface picture;
        LoadSurface(picture, texture.mFileName, texture.mLoadDivisor);
        if (!picture.mSurface)
        {
            return false;
        }
        gfx::Texture3D source(picture.mSurface);
        return texture.Load(source);
    }
    catch (const RendererError&)
    {
        return false;
    }
}

void TextureManager::AddTextureFormat(gfx::PixelFormat format, int& defaultRow)
{
    // Formats beyond the size of the table are left out without an error.
    if (mFormatCount >= kMaxFormats)
    {
        return;
    }
    TextureFormat& row = mFormats[mFormatCount];
    // ClearTextureFormats() resets only the count, so an old row may still hold values from an
    // earlier enumeration.
    row = TextureFormat{};
    row.desc.caps = gfx::kCapsTexture;
    row.desc.format = format;
    row.desc.pixelFormat = gfx::DescribeFormat(format);
    const gfx::PixelFormatInfo& info = row.desc.pixelFormat;
    if (info.flags & gfx::kPixelPalette8)
    {
        row.palettised = true;
        row.paletteBits = 8;
    }
    else if (info.flags & gfx::kPixelPalette4)
    {
        row.palettised = true;
        row.paletteBits = 4;
    }
    else
    {
        // The bits of a channel are the ones set in its mask: a green mask of 0x07E0 gives 6.
        row.redBits = static_cast<uint32_t>(std::popcount(info.masks.red));
        row.greenBits = static_cast<uint32_t>(std::popcount(info.masks.green));
        row.blueBits = static_cast<uint32_t>(std::popcount(info.masks.blue));
        row.alphaBits =
            (info.flags & gfx::kPixelAlpha) ? static_cast<uint32_t>(std::popcount(info.masks.alpha)) : 0;
    }
    // The first row is the default until a palettised one comes, and each later palettised row
    // takes over. With 5-6-5, 4-bit palette and 8-bit palette in that order, the default moves
    // from 0 to 1 to 2.
    if (defaultRow < 0 || row.palettised)
    {
        defaultRow = mFormatCount;
    }
    ++mFormatCount;
}

// The current format is a pointer into mFormats, shared with Surface through its static member. A
// row out of range makes both null, and CanTexture() is then false.
void TextureManager::SelectFormat(int row)
{
    mSelectedFormat = row;
    mCurrentFormat = row >= 0 && row < mFormatCount ? &mFormats[row].desc : nullptr;
    Surface::sCurrentTextureFormat = mCurrentFormat;
}

void TextureManager::ClearTextureFormats()
{
    // The shared pointer is cleared only if it is this manager's own. This has to come before
    // mCurrentFormat is reset, or the comparison would no longer find it.
    if (Surface::sCurrentTextureFormat == mCurrentFormat)
    {
        Surface::sCurrentTextureFormat = nullptr;
    }
    mFormatCount = 0;
    mSelectedFormat = -1;
    mCurrentFormat = nullptr;
}

bool TextureManager::EnumerateTextureFormats()
{
    ClearTextureFormats();
    int defaultRow = -1;
    for (const gfx::PixelFormat format : gfx::EnumerateTextureFormats())
    {
        AddTextureFormat(format, defaultRow);
    }
    // With no formats at all the manager stays without a current one, so textures can be
    // registered but not loaded.
    if (defaultRow < 0)
    {
        return false;
    }
    SelectFormat(defaultRow);
    return true;
}

// Palettised rows keep their colour bits at 0, so a search for one has to pass zeros. It finds the
// first palettised row, whether that has 4 or 8 bits; ChooseTextureFormat() tells these apart.
int TextureManager::FindTextureFormat(bool palettised, uint32_t redBits, uint32_t greenBits,
                                      uint32_t blueBits, uint32_t alphaBits) const
{
    for (int i = 0; i < mFormatCount; ++i)
    {
        const TextureFormat& row = mFormats[i];
        if (row.palettised == palettised && row.redBits == redBits && row.greenBits == greenBits &&
            row.blueBits == blueBits && row.alphaBits == alphaBits)
        {
            return i;
        }
    }
    return -1;
}

// The first matching row in the order of enumeration is taken, and the textures are reloaded in
// it. An unknown kind, or one without a row, changes nothing.
bool TextureManager::ChooseTextureFormat(int kind)
{
    for (int i = 0; i < mFormatCount; ++i)
    {
        const TextureFormat& row = mFormats[i];
        bool match = false;
        switch (kind)
        {
        case TextureFormatPalette4: match = row.palettised && row.paletteBits == 4; break;
        case TextureFormatPalette8: match = row.palettised && row.paletteBits == 8; break;
        case TextureFormatRgb565:
            match = !row.palettised && row.redBits == 5 && row.greenBits == 6 && row.blueBits == 5;
            break;
        case TextureFormatRgb555:
            match = !row.palettised && row.redBits == 5 && row.greenBits == 5 && row.blueBits == 5;
            break;
        case TextureFormatArgb4444:
            match = !row.palettised && row.redBits == 4 && row.greenBits == 4 && row.blueBits == 4 &&
                    row.alphaBits == 4;
            break;
        case TextureFormatArgb1555:
            match = !row.palettised && row.redBits == 5 && row.greenBits == 5 && row.blueBits == 5 &&
                    row.alphaBits == 1;
            break;
        default: return false;
        }
        if (match)
        {
            return ChangeTextureFormats(i);
        }
    }
    return false;
}

bool TextureManager::ChangeTextureFormats(int row)
{
    if (row < 0 || row >= mFormatCount)
    {
        return false;
    }
    Renderer& renderer = TheRenderer();
    // The flag is off while textures have no pictures, and it stays off if loading throws.
    renderer.mTexturesReady = false;
    try
    {
        // The old pictures are freed before the format changes, so that their memory is available
        // to the new ones.
        FreeAllTextures();
        SelectFormat(row);
        LoadAllTextures();
        renderer.mTexturesReady = true;
        return true;
    }
    catch (const RendererError& error)
    {
        LogRendererError("TextureManager::ChangeTextureFormats() failed during ", error);
        return false;
    }
}

// The time is what has passed since the last call, as each texture adds it to its own clock.
void TextureManager::UpdateAnimatedTextures(float elapsedSeconds)
{
    for (int i = 0; i < mAnimatedTextures.GetCount(); ++i)
    {
        mAnimatedTextures[i]->Update(elapsedSeconds);
    }
}
