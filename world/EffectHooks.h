// What the world's own things ask of the effect things, which live above the world: filled in when the
// effect classes register; each answers nothing while unset.
#pragma once

#include <cstdint>

class GameThing;
class Vector3;

struct EffectHooks
{
    // Whether the thing is an effect thing at all (templates of other classes are not taken).
    bool (*mIsEffect)(const GameThing* thing) = nullptr;
    // A spray's particle spray of an anima colour, or a chimney's smoke column by kind.
    void (*mStartSpray)(GameThing* spray, int32_t colour) = nullptr;
    void (*mPrepareSpray)(GameThing* spray, int32_t kind) = nullptr;
    // A debris plume's start and stop.
    void (*mStartDebris)(GameThing* debris) = nullptr;
    void (*mStopDebris)(GameThing* debris) = nullptr;
    // Gibs thrown by colour, chunk count and scale.
    void (*mLaunchGibs)(GameThing* gibs, int32_t colour, int32_t count, float scale) = nullptr;
    // The body left by a death takes the dead thing's place.
    void (*mSpawnBodyFor)(GameThing* body, GameThing* dead) = nullptr;
};

EffectHooks& TheEffectHooks();
// The template of that name when it is an effect thing; null otherwise.
GameThing* FindEffectPrototype(const char* name);
// A local copy of that effect template at the point; null without one.
GameThing* SpawnEffect(const char* name, const Vector3& at);
