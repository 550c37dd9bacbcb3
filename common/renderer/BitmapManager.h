// The 2D pictures of the interface, menus, cursors and fonts, loaded once and shared by base name
// (no folder, no extension). Their display surfaces are released and loaded again around a change of
// display mode; the Surface objects themselves stay, so pointers held by callers stay valid.
#pragma once

#include <cstdint>
#include <vector>

#include "common/renderer/Surface.h"
#include "core/Mapping.h"
#include "core/String.h"

class BitmapManager : public Mapping<String, Surface*>
{
public:
    BitmapManager() = default;
    ~BitmapManager() override;
    BitmapManager(const BitmapManager&) = delete;
    BitmapManager& operator=(const BitmapManager&) = delete;

    // The surface of the bitmap with the base name of `fileName`, loaded on the first request into video
    // or system memory in the back buffer's format. A file that cannot be loaded still gets an entry (a
    // surface that draws nothing). Null only while the renderer has no back buffer to load for.
    Surface* GetBitmap(const char* fileName, bool videoMemory);
    // Deletes the entry whose key equals the surface's stored file name. Keys are base names, so this
    // finds only bitmaps loaded from a bare base name; any other surface stays valid in the manager.
    void ReleaseBitmap(Surface* surface);
    // Frees every entry's display surface (before a change of display mode).
    void ReleaseSurfaces();
    // Loads every entry again from its stored file name, into system memory and the back buffer's format,
    // with the colour key it had before ReleaseSurfaces.
    bool ReloadBitmaps();
    // Deletes every surface and entry.
    void Clear();

private:
    struct SavedKey
    {
        Surface* surface;
        uint32_t value;
    };
    std::vector<SavedKey> mSavedKeys;
};
