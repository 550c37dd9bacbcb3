// A thing that is seen and can be hurt: orientation and heading, scale, hit points, damage factors,
// the four status timers, placement on the ground and the names of its icon, motions, death spawn
// and overlay. Mover, Scenery and every unit, building and effect derive from it.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "common/math/Boundbox.h"
#include "common/math/Quat.h"
#include "common/math/Vector3.h"
#include "core/String.h"
#include "world/GameThing.h"

class AnimatedModel;
class Buffer;
class Debugger;
class Model;
class SpriteFrames;
class Surface;
class TerrainDecal;
class ThingGroundSprite;

class VObject : public GameThing
{
public:
    static constexpr uint32_t kKindBit = 0x40000000;

    // Placement flags.
    static constexpr uint32_t kPlaceOnGround = 0x1;
    static constexpr uint32_t kPlaceOrientToGround = 0x2;
    static constexpr uint32_t kPlaceAboveWater = 0x4;
    static constexpr uint32_t kPlaceRecordFlag = 0x8;

    static constexpr int kDamageTypes = 11;
    static constexpr int kStatusTimers = 4;
    static constexpr int kMaxModels = 5;
    // Bytes of this class's part of a class record and of its copied block.
    static constexpr int kRecordBytes = 296;
    static constexpr int kStateBytes = 104;

    // The copied block (messages 1, 2, 86, 87), in its stored order.
    struct State
    {
        float mHeading = 0.0f;
        Vector3 mScale{1.0f, 1.0f, 1.0f};
        Vector3 mBBoxScale{1.0f, 1.0f, 1.0f};
        int32_t mTotalHitPoints = 0;
        int32_t mNumRsrc = 0;
        Quat mOrientation;
        int32_t mCurHitPoints = -57;  // negative: immune to damage
        int32_t mCurrentFrame = 0;    // sprite frame shown
        float mHeightOffset = 0.0f;   // height of the origin above the ground it stands on
        int32_t mSavedRsrcCount = 0;  // the resource count before the low-memory cut
        uint32_t mPlacementFlags = 0;
        int32_t mKillKind = 0;
        uint8_t mDamageFactors[kDamageTypes] = {};  // 255 = 1.0
        uint8_t mSpare = 0;
        uint32_t mRecordValue = 0;  // the class record's value before the distances
        float mLodDistances[3] = {};
    };

    VObject();
    VObject(const VObject& other);
    VObject& operator=(const VObject&) = delete;
    ~VObject() override;

    GameThing* Clone() const override;

    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    void UpdateCollisionCenter() override;
    bool IsCollidable() const override;

    // Orientation from an up vector and the heading.
    virtual void OrientToNormal(const Vector3& up);
    // Orientation from the ground normal under the thing and the heading.
    virtual void OrientToGround();
    virtual void AdvanceMotionClock(float seconds);
    // Stores the angle wrapped into [0, 2π).
    virtual void SetHeading(float heading);
    // True when the point is (nearly) at the thing or within tolerance + 0.01 radians of the heading.
    virtual bool IsFacing(const Vector3& point, float tolerance) const;
    virtual int32_t GetLevel() const { return 0; }
    virtual float GetRequiredAnima(int32_t /*colour*/) const { return 0.0f; }
    virtual float GetFactor() const { return 1.0f; }
    // Slot 20: the thing at its place (sprite frame facing the camera or model), when visible.
    virtual void Draw();
    // Tints of an animated model drawn with texture mode 2, each a light the part is lit with.
    enum Tint : int32_t
    {
        kTintPlain,      // lit as loaded
        kTintSelected,   // white
        kTintShielded,   // blue, while timer 3 runs
        kTintDark,       // a creature's state timer
        kTintHidden,     // red, while timer 0 runs
        kTintTerrified,  // yellow
        kTintTraitor,    // orange
        kTintNone,       // no tint applied yet
    };
    int32_t ChooseTint() const;
    // Lights model `part` with the current tint unless that tint was the last it was lit with.
    void ApplyTint(int part);
    // A creature's own tint (traitor, terrified, its state timer), or kTintNone.
    virtual int32_t GetStateTint() const { return kTintNone; }
    // Slot 21: the ground sprite or terrain decal under the thing.
    virtual void DrawOverlay();

    // Loads the thing's sprite frames or models (once), takes the bounds and the collision size from
    // them and makes the overlay.
    void LoadResources();
    // The level of detail by the viewer's distance and the ModelLOD setting, at most the last resource.
    int GetDetailLevel() const;
    // Model 0 with one resource, else the model of the detail level (null when it did not load).
    Model* GetCurrentModel() const;
    // Collision radius and centre from the model bounds (a radius above 127.99 is cut, the bounds
    // with it); the overlay decal follows the bounds.
    void UpdateBounds();
    bool AreResourcesLoaded() const { return mbResourcesLoaded != 0; }
    // The ground overlay's per-tick upkeep: a decal's terrain detail while the thing is seen.
    void TickOverlay();
    // The sprite frames shown (s.mNumRsrc is the count the thing asks for), and the frames themselves.
    int GetSpriteFrameCount() const;
    const SpriteFrames* GetSpriteFrames() const { return mSpriteFrames.get(); }
    const ThingGroundSprite* GetOverlaySprite() const { return mOverlaySprite.get(); }
    const TerrainDecal* GetOverlayDecal() const { return mOverlayDecal.get(); }

    void SetEffectTime0(float seconds) { mStatusTimers[0] = seconds; }
    void SetEffectTime1(float seconds) { mStatusTimers[1] = seconds; }
    void SetEffectTime2(float seconds) { mStatusTimers[2] = seconds; }
    void SetEffectTime3(float seconds) { mStatusTimers[3] = seconds; }
    float GetStatusTimer(int index) const { return mStatusTimers[index]; }
    // A new scale; the model bounds and the collision size follow by the ratio to the old one.
    void SetScale(const Vector3& scale);
    void SetDisplayName(const char* name) { mDisplayName = name; }
    // The display name, else the localised text of the template name.
    const char* GetDisplayName() const;
    // The icon bitmap named by the record (the bitmap manager's), or null without one.
    Surface* GetIconBitmap() const;

    // Damage word (amount << 8) | type from the attacker; a negative amount heals.
    void TakeDamage(int32_t payload, int32_t attackerId);
    // On the deciding machine of a network game: the other machines are told the current hit points.
    void SendHitPoints() const;
    // Each factor (capped at 0.9) times `factor`, kept within [0.1, 1.0].
    void ScaleDamageFactors(float factor);
    // Never with placement bit 2; else when the water reaches the top of the model bounds.
    bool IsUnderWater() const;
    // While timer 0 runs only the owner and its allies see the thing.
    bool IsVisibleToLocalPlayer() const;
    // What a thing's death leaves as an anima crystal's worth (creatures and buildings).
    virtual float GetAnimaYield() const { return 0.0f; }
    // A crystal takes the anima its dead source was worth.
    virtual void SetAnimaValue(int32_t /*amount*/) {}
    // A store of the player's anima (finished buildings in play): its three amounts and their bounds;
    // null for things that keep none.
    virtual float* GetAnimaStore() { return nullptr; }
    virtual const float* GetAnimaStoreCapacity() const { return nullptr; }
    // True for a creature turned traitor: its hits count in full even on friends.
    virtual bool IsTraitor() const { return false; }
    // True for a creature that takes work orders: a player's start place may be made beside it.
    virtual bool CanWork() const { return false; }

    // The point a camera follows: the position raised to the middle of the model bounds.
    Vector3 GetFollowPoint() const;

    // Models and motions (VObjectMotion.cpp). LoadAnimatedModel makes the animated model of a resource of
    // type 4 ("directory\\name": parts "name", "name1", ... in "models\\directory") from the motion database.
    bool LoadAnimatedModel();
    // Starts a motion of the model by its id; false while the current motion may not be interrupted,
    // without a model, or when the model has no such motion.
    bool PlayMotion(int32_t index, bool interruptible, bool movable);
    // Motion 5 now and then, else motion 4, as the model has them.
    void PlayIdleMotion();
    // The last frame of a motion of the model: 0 when it has no such motion, -1 when it is not loaded.
    int32_t GetMotionFrames(int32_t index) const;
    // The motion step of a tick: the clock, the pose, the trigger frames and the end of the motion.
    void StepMotion(float seconds);
    // The animated model's part follows the detail level; true when it changed.
    bool FollowDetailLevel();
    AnimatedModel* GetAnimatedModel() const { return mAnimatedModel.get(); }
    // The shared static model of the model folder's "<name>.sob" (a part drawn beside the thing's own
    // models); null when it does not load.
    static Model* LoadNamedModel(const String& name);

    State s;
    // What every tick reads and writes follows the state, in as few cache lines as it fits.
    float mStatusTimers[kStatusTimers] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float mUnderWaterTime = 0.0f;
    float mMotionClock = 0.0f;
    uint8_t mbInterruptible = 1;
    uint8_t mbMotionMovable = 1;  // while a motion plays that is not movable, a mover stands still
    uint8_t mbMotionPlaying = 0;
    uint8_t mbVisible = 0;
    int32_t mCurrentMotion = -1;
    std::unique_ptr<AnimatedModel> mAnimatedModel;
    int32_t mLastFrame = 0;
    int32_t mMotionFrame = 0;
    uint8_t mbNewMotion = 0;
    uint8_t mbTrigger1Armed = 0;
    uint8_t mbTrigger2Armed = 0;
    int32_t mTrigger1Frame = -1;
    int32_t mTrigger2Frame = -1;
    int32_t mOverlayMode = 0;  // 0 none, 1 ground sprite, 2 terrain decal
    std::unique_ptr<TerrainDecal> mOverlayDecal;
    // The bits of the heading and up that OrientToNormal last turned to, and of the orientation it made
    // (at first bits no orientation has).
    uint32_t mOrientedKey[4] = {};
    uint32_t mOriented[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    // The bits of the orientation and collision offset UpdateCollisionCenter last turned, and the turned
    // offset (a zero quaternion leaves the zero offset as it is).
    uint32_t mTurnedCenterKey[7] = {};
    Vector3 mTurnedCenter{0.0f, 0.0f, 0.0f};
    Boundbox mModelBounds;

    // Set when a motion starts.
    float mMotionDuration = 0.0f;
    float mMotionStartClock = 0.0f;
    // Whether the model has motions 7, 5, 4 and 8.
    uint8_t mbHasMotion7 = 0;
    uint8_t mbHasMotion5 = 0;
    uint8_t mbHasMotion4 = 0;
    uint8_t mbHasMotion8 = 0;
    float mOverlayScale = 1.0f;
    String mIconName;
    // The player's numbered group (1..9), 0 for none.
    uint8_t mGroup = 0;
    String mMotionModelName;
    String mDeathSpawnName;
    String mDisplayName;
    uint8_t mSavedByte = 0;
    // The resource's models, not owned: shared static models (one per level of detail) or the parts of
    // the animated model.
    Model* mModels[kMaxModels] = {};
    String mMotionName;
    String mOverlayName;
    int32_t mTextureMode = 0;
    int32_t mTint = kTintPlain;
    int32_t mAppliedTints[kMaxModels] = {kTintNone, kTintNone, kTintNone, kTintNone, kTintNone};
    // Sprite frames of a sprite resource, owned; null while none loaded.
    std::unique_ptr<SpriteFrames> mSpriteFrames;
    std::unique_ptr<ThingGroundSprite> mOverlaySprite;
    uint8_t mbResourcesLoaded = 0;

protected:
    // This class's part of each stored form; false on a short read or a bad value.
    bool ReadRecord(std::istream& in);
    void WriteState(Buffer& out, bool savedGame) const;
    bool ReadState(Buffer& in, bool savedGame);
    void Dump(Debugger& log) const;
    // Stands the thing on the ground (placement bit 0) and turns it to it (bit 1).
    void PlaceOnGround();
    void TickTimers(float seconds);
    // Drowning on the deciding machine: 80 points a second under water.
    void CheckUnderWater(float seconds);
    // Message 64: the death spawn on the deciding machine.
    void SpawnOnDeath();
    void PlayHurtSound(int32_t damage, const GameThing* attacker) const;
    // How far a thing under construction stands (1 for everything else); its footprint shows from 0.999.
    virtual float GetBuildProgress() const { return 1.0f; }

private:
    // Model file of resource i: the model folder + name (+ i with more than one) + ".sob"; a name with its
    // own file type (".3ds") is the thing's one model file.
    bool LoadModel(int index);
    void LoadSpriteFrames(bool singleTexture);
    void MakeOverlay();
};
