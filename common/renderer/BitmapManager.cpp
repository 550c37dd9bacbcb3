#include "common/renderer/BitmapManager.h"

#include "common/renderer/Renderer.h"
#include "core/Filename.h"

namespace gfx = platform::gfx;

namespace
{
// The back buffer's description: the format every bitmap is converted to. False without a back buffer.
bool BackBufferFormat(gfx::SurfaceDesc& out)
{
    const Renderer& renderer = TheRenderer();
    if (!renderer.mBackBuffer)
    {
        return false;
    }
    out = renderer.mBackBuffer->GetDesc();
    return true;
}

bool LoadBitmap(Surface& surface, const Filename& fileName, uint32_t caps, const gfx::SurfaceDesc& format)
{
    return surface.LoadFromFile(fileName, caps, &format, false, 1, 0, 0, 0, 0, false, false, 0, true);
}
}  // namespace

BitmapManager::~BitmapManager()
{
    Clear();
}

Surface* BitmapManager::GetBitmap(const char* fileName, bool videoMemory)
{
    const Filename name(fileName ? fileName : "");
    const String key = name.GetBaseName();
    if (Pair* pair = Find(key))
    {
        return pair->mValue;
    }
    gfx::SurfaceDesc format;
    if (!BackBufferFormat(format))
    {
        return nullptr;
    }
    Surface* surface = new Surface;
    // A bitmap that cannot be loaded is still entered: callers get a surface that draws nothing.
    LoadBitmap(*surface, name, videoMemory ? gfx::kCapsVideoMemory : gfx::kCapsSystemMemory, format);
    Insert(key, surface);
    return surface;
}

void BitmapManager::ReleaseBitmap(Surface* surface)
{
    // Only a surface of this manager is looked at: a pointer kept past a renderer shutdown must not be
    // read.
    bool ours = false;
    for (Iterator it(*this); it.Value(); it.Next())
    {
        if (it.Value()->mValue == surface)
        {
            ours = true;
            break;
        }
    }
    if (!ours || !surface)
    {
        return;
    }
    const Filename stored = surface->mFileName;
    for (Iterator it(*this); it.Value(); it.Next())
    {
        if (it.Value()->mKey == stored)
        {
            Surface* doomed = it.Value()->mValue;
            Remove(it);
            delete doomed;
            return;
        }
    }
}

void BitmapManager::ReleaseSurfaces()
{
    for (Iterator it(*this); it.Value(); it.Next())
    {
        Surface* surface = it.Value()->mValue;
        // The key goes with the display surface; it is put back when the bitmap is loaded again.
        gfx::ColorKey key;
        if (surface->mbHasColorKey && surface->mSurface &&
            gfx::Succeeded(surface->mSurface->GetColorKey(key)))
        {
            bool saved = false;
            for (SavedKey& entry : mSavedKeys)
            {
                if (entry.surface == surface)
                {
                    entry.value = key.low;
                    saved = true;
                }
            }
            if (!saved)
            {
                mSavedKeys.push_back(SavedKey{surface, key.low});
            }
        }
        surface->Free();
    }
}

bool BitmapManager::ReloadBitmaps()
{
    gfx::SurfaceDesc format;
    const bool haveFormat = BackBufferFormat(format);
    for (Iterator it(*this); it.Value(); it.Next())
    {
        Surface* surface = it.Value()->mValue;
        if (haveFormat && !surface->mFileName.IsEmpty())
        {
            LoadBitmap(*surface, surface->mFileName, gfx::kCapsSystemMemory, format);
        }
    }
    for (const SavedKey& entry : mSavedKeys)
    {
        if (entry.surface->mSurface)
        {
            entry.surface->SetTransparentValue(entry.value);
        }
    }
    mSavedKeys.clear();
    return true;
}

void BitmapManager::Clear()
{
    while (Pair* pair = GetHead())
    {
        Surface* surface = pair->mValue;
        RemoveHead();
        delete surface;
    }
    mSavedKeys.clear();
}
