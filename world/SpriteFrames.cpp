#include "world/SpriteFrames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "common/renderer/Material.h"
#include "common/renderer/MaterialManager.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Surface.h"
#include "common/renderer/Texture.h"
#include "common/renderer/TextureManager.h"
#include "common/renderer/WorldSprite.h"
#include "core/LimitedLog.h"

namespace
{
constexpr int kDigits = 4;

Filename FrameFile(const std::string& stem, bool targa, int count, int frame)
{
    char number[16] = "";
    if (count > 1)
        std::snprintf(number, sizeof number, "%0*d", kDigits, frame);
    return Filename((stem + number + (targa ? "t.tga" : ".bmp")).c_str());
}

// A material made for a missing picture.
bool IsStandIn(const Material& material)
{
    return material.mTexture &&
           std::strcmp(material.mTexture->mFileName.CStr(), TextureManager::kMissingTexture) == 0;
}

// A frame's picture is there when its material is made already from a picture, or its image or the image's
// cache file is found. A material made under its name as a stand-in is a missing frame's.
bool IsFramePictureThere(const Filename& file)
{
    if (const MaterialManager* materials = TheRenderer().mMaterialManager.get())
    {
        String key(file.CStr());
        key.ToLower();
        if (const auto* made = materials->Find(key))
            return !made->mValue || !IsStandIn(*made->mValue);
    }
    return Surface::IsImageThere(file);
}

// The frames below `count` that the names' endings number (four digits first), whose pictures are there,
// ascending: only these are looked at one by one.
std::vector<int> FramesNamed(const std::vector<std::string>& endings, const std::string& stem, bool targa,
                             int count)
{
    std::vector<int> frames;
    for (const std::string& ending : endings)
    {
        if (ending.size() < kDigits || !std::all_of(ending.begin(), ending.begin() + kDigits,
                                                    [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const int frame = std::stoi(ending.substr(0, kDigits));
        if (frame < count)
            frames.push_back(frame);
    }
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    std::erase_if(frames,
                  [&](int frame) { return !IsFramePictureThere(FrameFile(stem, targa, count, frame)); });
    return frames;
}

// The frames below `count` (above 1) whose pictures are there, ascending. The names beginning with the stem
// are asked for, of the materials and, unless every frame has its material, of the files.
std::vector<int> FramesThere(const std::string& stem, bool targa, int count)
{
    std::vector<std::string> endings;
    if (const MaterialManager* materials = TheRenderer().mMaterialManager.get())
    {
        String key(stem.c_str());
        key.ToLower();
        std::vector<std::string> names;
        materials->CollectNames(key.CStr(), names);
        for (const std::string& name : names)
            endings.push_back(name.substr(static_cast<std::size_t>(key.Length())));
    }
    std::vector<int> there = FramesNamed(endings, stem, targa, count);
    if (static_cast<int>(there.size()) == count)
        return there;
    endings.clear();
    Surface::CollectImageNameEndings(Filename(stem.c_str()), targa ? "tga" : "bmp", endings);
    const std::vector<int> files = FramesNamed(endings, stem, targa, count);
    std::vector<int> all;
    std::set_union(there.begin(), there.end(), files.begin(), files.end(), std::back_inserter(all));
    return all;
}
}  // namespace

SpriteFrames::SpriteFrames() = default;
SpriteFrames::~SpriteFrames() = default;

SpriteFrames::Missing SpriteFrames::Load(const std::string& stem, bool targa, int count, const Vector2& size,
                                         bool readScript)
{
    mRecords.reset();
    mShownAs.reset();
    mPictures = 0;
    mbStandIn = false;
    mCount = 0;
    count = std::clamp(count, 0, kMaxFrames);
    if (count == 0)
        return {};
    std::vector<int> there;
    if (count > 1)
        there = FramesThere(stem, targa, count);
    else if (IsFramePictureThere(FrameFile(stem, targa, count, 0)))
        there.push_back(0);
    const int pictures = static_cast<int>(there.size());
    Missing missing;
    missing.count = count - pictures;
    mRecords.reset(new (std::nothrow) WorldSprite[static_cast<std::size_t>(pictures + 1)]);
    mShownAs.reset(new (std::nothrow) int32_t[static_cast<std::size_t>(pictures + 1)]);
    if (!mRecords || !mShownAs)
    {
        mRecords.reset();
        mShownAs.reset();
        return missing;
    }
    if (missing.count > 0)
    {
        int first = 0;
        while (first < pictures && there[static_cast<std::size_t>(first)] == first)
            ++first;
        missing.first = FrameFile(stem, targa, count, first);
        mbStandIn =
            mRecords[static_cast<std::size_t>(pictures)].Load(missing.first, size, readScript, 0, false);
    }
    for (int i = 0; i < pictures; ++i)
    {
        const int frame = there[static_cast<std::size_t>(i)];
        if (!mRecords[static_cast<std::size_t>(mPictures)].Load(FrameFile(stem, targa, count, frame), size,
                                                                readScript, 0, false))
            continue;
        // The missing frames before it show the stand-in, or are left out without one.
        mShownAs[static_cast<std::size_t>(mPictures)] = mPictures + (mbStandIn ? frame - i : 0);
        ++mPictures;
    }
    if (mbStandIn && mPictures < pictures)
        mRecords[static_cast<std::size_t>(mPictures)] = mRecords[static_cast<std::size_t>(pictures)];
    mCount = mPictures + (mbStandIn ? missing.count : 0);
    return missing;
}

WorldSprite* SpriteFrames::GetFrame(int frame) const
{
    if (frame < 0 || frame >= mCount)
        return nullptr;
    const int32_t* shown = mShownAs.get();
    const int32_t* found = std::lower_bound(shown, shown + mPictures, frame);
    if (found != shown + mPictures && *found == frame)
        return &mRecords[static_cast<std::size_t>(found - shown)];
    return mbStandIn ? &mRecords[static_cast<std::size_t>(mPictures)] : nullptr;
}

LimitedLog& MissingSpriteFramesLog()
{
    static LimitedLog log("VObject", "sprite frames missing");
    return log;
}
