// A sprite thing's frames: a record for each frame whose picture is there, and one stand-in that every
// missing frame shows. Which frames are there is asked once by the resource's name, of the material manager,
// the file finder and the cache folder, so that a thing asking thousands of frames of a resource with few
// files holds few records and looks at few names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/math/Vector2.h"
#include "core/Filename.h"

class LimitedLog;
class WorldSprite;

class SpriteFrames
{
public:
    // Frames are numbered in four digits.
    static constexpr int kMaxFrames = 9999;

    // What a load found missing: how many frames, and the file of the first.
    struct Missing
    {
        int count = 0;
        Filename first;
    };

    SpriteFrames();
    ~SpriteFrames();
    SpriteFrames(const SpriteFrames&) = delete;
    SpriteFrames& operator=(const SpriteFrames&) = delete;

    // Frame i of `count` (at most kMaxFrames) is the file `stem` + i in four digits (none when count is 1) +
    // "t.tga" (`targa`) or ".bmp". A frame whose picture is there (its material made, or its image or the
    // image's cache file found) loads it; the first missing frame loads the stand-in through the managers
    // (the material of a missing picture), and the other missing frames show that.
    Missing Load(const std::string& stem, bool targa, int count, const Vector2& size, bool readScript);

    // The frames shown, numbered from 0: those that loaded, the missing ones among them when the stand-in
    // loaded (a frame that does not load leaves no gap).
    int GetCount() const { return mCount; }
    // The record that frame `frame` shows, its picture's or the stand-in; null outside 0..GetCount() - 1.
    WorldSprite* GetFrame(int frame) const;
    // The records held: one for each picture that loaded and the stand-in.
    int GetRecordCount() const { return mPictures + (mbStandIn ? 1 : 0); }

private:
    // The pictures' records in frame order, then the stand-in.
    std::unique_ptr<WorldSprite[]> mRecords;
    // The frame each picture's record shows, ascending.
    std::unique_ptr<int32_t[]> mShownAs;
    int mPictures = 0;
    bool mbStandIn = false;
    int mCount = 0;
};

// Things whose frames are missing: a line each, limited, since another machine's state can name them.
LimitedLog& MissingSpriteFramesLog();
