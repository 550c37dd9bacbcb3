// A VObject's looks: its resources (sprite frames or static models per level of detail), the bounds
// and collision size they give, the ground overlay, and drawing them.
#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "common/renderer/Light.h"
#include "common/renderer/Material.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/WorldSprite.h"
#include "core/Debugger.h"
#include "core/FileFinder.h"
#include "core/LimitedLog.h"
#include "core/Settings.h"
#include "models/AnimatedModel.h"
#include "models/Model.h"
#include "models/ModelDataManager.h"
#include "world/ClassFactory.h"
#include "world/EffectTextures.h"
#include "world/GroundOverlays.h"
#include "world/GroundQuery.h"
#include "world/InterfaceNotes.h"
#include "world/SpriteFrames.h"
#include "world/VObject.h"
#include "world/World.h"
#include "world/WorldContext.h"
#include "world/WorldDraw.h"

namespace
{
// UpdateBounds shrinks the whole box when its sphere would pass this radius, while SetScale caps
// only the radius at the same number.
constexpr float kMaxCollisionRadius = 127.99f;
constexpr int kSpriteFrameType = 1;  // one texture a frame
constexpr int kSpriteType = 2;
constexpr int kStaticModelType = 3;
constexpr int kAnimatedModelType = 4;

bool IsSpriteType(int32_t type)
{
    return type == kSpriteFrameType || type == kSpriteType;
}

// A vector's components multiplied.
Vector3 Times(const Vector3& a, const Vector3& b)
{
    return Vector3(a.x * b.x, a.y * b.y, a.z * b.z);
}

// Callers put a file name straight after the result, so a configured path needs its own trailing
// separator, as the fallback has.
const char* ModelFolder()
{
    const Settings* settings = TheWorldContext().mSettings;
    return settings ? settings->ModelPath : ".\\Models\\";
}
}  // namespace

// Runs once per thing. The steps build on each other: a provisional box from the collision radius,
// the resources, the box of a loaded model, the scales, then the collision sphere, and last the
// overlay, which is sized from the finished box.
void VObject::LoadResources()
{
    if (mbResourcesLoaded)
        return;
    // Set before anything is read, so a thing whose files fail to load does not try again on a
    // later call.
    mbResourcesLoaded = 1;
    // Half the side of a flat square whose corners lie on the collision circle: a radius of 10
    // gives about 7.07, and UpdateBounds gets 10 back from it at scale 1. Sprites keep this
    // square, and so does a thing without a usable model.
    const float half = GetCollisionRadius() / 1.4142135f;
    mModelBounds.Set(Vector3(-half, -half, 0.0f), Vector3(half, half, 0.0f));

    const int32_t type = GameThing::s.mRsrcType;
    if (!mRsrcName.IsEmpty())
    {
        if (type == kStaticModelType)
        {
            // The clamp keeps every index inside mModels, whatever count the state holds.
            const int count = std::clamp<int32_t>(s.mNumRsrc, 0, kMaxModels);
            int loaded = 0;
            for (int i = 0; i < count; ++i)
                loaded += LoadModel(i) ? 1 : 0;
            // One level that loads is enough to stay silent; the slots of the others stay as they
            // were.
            if (loaded == 0)
                LogLine("No model of ", mName.CStr(), " could be read (", mRsrcName.CStr(), ")");
        }
        else if (IsSpriteType(type) && !mSpriteFrames)
        {
            LoadSpriteFrames(type == kSpriteFrameType);
        }
        else if (type == kAnimatedModelType)
        {
            LoadAnimatedModel();
        }
        if (type == kStaticModelType || type == kAnimatedModelType)
            if (const Model* model = GetCurrentModel())
                mModelBounds.Set(model->mBounds.GetMin(), model->mBounds.GetMax());
    }
    // Up to here the box is unscaled. Both scales are multiplied in per axis before UpdateBounds
    // derives the collision centre and radius, which therefore already include them.
    const Vector3 scale = Times(s.mScale, s.mBBoxScale);
    mModelBounds.Set(Times(mModelBounds.GetMin(), scale), Times(mModelBounds.GetMax(), scale));
    UpdateBounds();
    if (mOverlayMode != 0)
        MakeOverlay();
}

namespace
{
// The shared static model of a file of the model folder, null when it does not load.
StaticModel* StaticModelOf(const std::string& name)
{
    ModelDataManager* models = TheModelDataManager();
    if (!models)
        return nullptr;
    // Model files are found through the search folders; the model folder is one of them from the first
    // model on (a folder met twice is kept once).
    if (gFileFinder)
        gFileFinder->AddSearchPath(String(ModelFolder()));
    return models->GetStaticModel(Filename((std::string(ModelFolder()) + name).c_str()), false);
}
}  // namespace

Model* VObject::LoadNamedModel(const String& name)
{
    return name.IsEmpty() ? nullptr : StaticModelOf(std::string(name.CStr()) + ".sob");
}

// Fills one level's slot and tells whether it did; on failure the slot is left untouched.
bool VObject::LoadModel(int index)
{
    if (index < 0 || index >= kMaxModels)
        return false;
    std::string file = mRsrcName.CStr();
    // A name that gives its own file type (a 3D Studio ".3ds" model) is the one file of the thing.
    const bool typed = Filename(mRsrcName.CStr()).GetExtension().Length() > 0;
    // With the name "tree" and three resources, the indices give tree0.sob, tree1.sob and
    // tree2.sob; with a single resource the file is plain tree.sob. A typed name gets neither
    // number nor ending, so each index asks for the same file.
    if (!typed && s.mNumRsrc > 1)
        file += std::to_string(index);
    if (!typed)
        file += ".sob";
    StaticModel* model = StaticModelOf(file);
    if (!model)
        return false;
    // The flag sits on the shared model, so it also holds for other things that draw the same
    // file.
    if (mTextureMode == 1)
        model->mTextured = 0;
    mModels[index] = model;
    return true;
}

namespace
{
// The frames a thing's sprite resource asks for: its own count, at most its template's when the template
// names the same resource (a state from another machine or a save cannot ask for more).
int SpriteFramesAsked(const VObject& thing)
{
    // If the state asks for 500 frames and the template of the same sprite resource has 8, the
    // result is 8. With another resource, or no template, only kMaxFrames limits it. A negative
    // count becomes 0.
    int32_t count = thing.s.mNumRsrc;
    const World* world = CurrentWorld();
    if (world && !thing.mName.IsEmpty())
        if (const auto* prototype = dynamic_cast<const VObject*>(world->FindPrototype(thing.mName.CStr())))
            if (IsSpriteType(prototype->GameThing::s.mRsrcType) &&
                NamesEqualIgnoringCase(prototype->mRsrcName.CStr(), thing.mRsrcName.CStr()))
                count = std::min(count, prototype->s.mNumRsrc);
    return std::clamp<int32_t>(count, 0, SpriteFrames::kMaxFrames);
}
}  // namespace

// Leaves mSpriteFrames either null or holding at least one frame. Draw depends on that, because it
// clamps the frame number to the count less one.
void VObject::LoadSpriteFrames(bool singleTexture)
{
    mSpriteFrames.reset();
    const int count = SpriteFramesAsked(*this);
    // The limited count is written back, so that later readers of the state do not work with the
    // larger number that was asked for.
    s.mNumRsrc = count;
    if (count == 0)
        return;
    mSpriteFrames.reset(new (std::nothrow) SpriteFrames());
    if (!mSpriteFrames)
        return;
    // Each frame is a square as wide as the collision sphere: a radius of 10 makes it 20 by 20.
    // The radius is read before UpdateBounds replaces it.
    const float width = 2.0f * GetCollisionRadius();
    const SpriteFrames::Missing missing = mSpriteFrames->Load(mRsrcName.CStr(), AlphaEffectsEnabled(), count,
                                                              Vector2(width, width), !singleTexture);
    if (missing.count > 0)
        MissingSpriteFramesLog().Line("Sprite frames of ", mName.CStr(), ": ", missing.count, " of ", count,
                                      " are missing (", missing.first, " the first)");
    if (mSpriteFrames->GetCount() == 0)
        mSpriteFrames.reset();
}

int VObject::GetSpriteFrameCount() const
{
    return mSpriteFrames ? mSpriteFrames->GetCount() : 0;
}

// Turns the box into the collision centre and radius. It must run again after a change to
// mModelBounds that should reach the collision data or the ground decal.
void VObject::UpdateBounds()
{
    Vector3 low = mModelBounds.GetMin();
    Vector3 high = mModelBounds.GetMax();
    // The part of the box under the thing's origin is cut off: heights from -2 to 5 become 0 to 5.
    // A box wholly below it collapses to zero height instead of turning inside out.
    low.z = std::max(low.z, 0.0f);
    high.z = std::max(high.z, low.z);
    const Vector3 halfExtent = (high - low) * 0.5f;
    // One-texture sprites count only their width and depth; the other types use the full half
    // diagonal. Half extents of 3, 4 and 12 give a radius of 5 in the first case and 13 in the
    // second.
    float radius = GameThing::s.mRsrcType == kSpriteFrameType
                       ? std::sqrt(halfExtent.x * halfExtent.x + halfExtent.y * halfExtent.y)
                       : halfExtent.Length();
    if (radius > kMaxCollisionRadius)
    {
        // Both corners shrink by the same ratio, so box and sphere still agree: a radius of 255.98
        // halves every coordinate.
        const float ratio = kMaxCollisionRadius / radius;
        low = low * ratio;
        high = high * ratio;
        radius = kMaxCollisionRadius;
    }
    mModelBounds.Set(low, high);
    GameThing::s.mCollisionCenter = (low + high) * 0.5f;
    GameThing::s.mCollisionRadius = radius;
    UpdateCollisionCenter();
    // The decal is built from world corners, so it has to be laid again when the box changes.
    if (mOverlayDecal)
        mOverlayDecal->Build(GameThing::s.mPosition + low, GameThing::s.mPosition + high);
}

// Mode 1 makes a ground sprite, any other mode a terrain decal. On failure the mode drops to 0 and
// both pointers are null, so the draw and tick methods find nothing to do.
void VObject::MakeOverlay()
{
    mOverlaySprite.reset();
    mOverlayDecal.reset();
    if (mOverlayName.IsEmpty())
    {
        mOverlayMode = 0;
        return;
    }
    const std::string material = std::string(mOverlayName.CStr()) + (AlphaEffectsEnabled() ? ".tga" : ".bmp");
    const Vector3 extent = mModelBounds.GetMax() - mModelBounds.GetMin();
    if (mOverlayMode == 1)
    {
        mOverlaySprite.reset(new (std::nothrow) ThingGroundSprite());
        // The sprite takes half sizes: a box 40 by 20 with an overlay scale of 1.5 gives 30 and
        // 15.
        if (mOverlaySprite && mOverlaySprite->Init(material.c_str(), 0.5f * extent.x * mOverlayScale,
                                                   0.5f * extent.y * mOverlayScale, false))
            return;
        mOverlaySprite.reset();
    }
    else
    {
        mOverlayDecal.reset(new (std::nothrow) TerrainDecal());
        if (mOverlayDecal && mOverlayDecal->SetMaterial(material.c_str()))
        {
            mOverlayDecal->Build(GameThing::s.mPosition + mModelBounds.GetMin(),
                                 GameThing::s.mPosition + mModelBounds.GetMax());
            return;
        }
        mOverlayDecal.reset();
    }
    LogLine("The overlay ", material.c_str(), " of ", mName.CStr(), " could not be made");
    mOverlayMode = 0;
}

// Level 0 is the one for close range and higher levels are for farther away. The answer never
// exceeds the last resource, and without a camera it is 0.
int VObject::GetDetailLevel() const
{
    if (!TheWorldContext().mCamera)
        return 0;
    const int last = std::max(s.mNumRsrc - 1, 0);
    const Settings* settings = TheWorldContext().mSettings;
    const int setting = settings ? settings->ModelLOD : 2;
    const float distance = GetDrawEye().Distance(GameThing::s.mPosition);
    int level = 0;
    // Setting 0 takes the last level at every distance, setting 1 skips level 0 where there are
    // more models, and other values go by distance. The tests run from the farthest limit inward,
    // so the limits must rise. With limits 50, 100 and 200, a distance of 120 gives level 2, which
    // the final minimum lowers to 1 for a thing with two models.
    if (setting == 0)
        level = last;
    else if (setting == 1)
        level = distance < s.mLodDistances[0] ? 1 : 2;
    else if (distance >= s.mLodDistances[2])
        level = 3;
    else if (distance >= s.mLodDistances[1])
        level = 2;
    else if (distance >= s.mLodDistances[0])
        level = 1;
    return std::min(level, last);
}

// May return null, for instance when the file of the chosen level did not load, so callers test
// the result. An animated model keeps its own current level, which is not worked out here.
Model* VObject::GetCurrentModel() const
{
    if (mAnimatedModel)
        return mAnimatedModel->GetCurrentModel();
    if (s.mNumRsrc <= 1)
        return mModels[0];
    return mModels[std::clamp(GetDetailLevel(), 0, kMaxModels - 1)];
}

void VObject::Draw()
{
    if (!mbVisible)
        return;
    // Drawing also moves the thing: its height is taken anew from the ground under it, so the
    // collision centre has to follow.
    if (s.mPlacementFlags & kPlaceOnGround)
    {
        if (const GroundQuery* ground = GetGroundQuery())
        {
            Vector3& position = GameThing::s.mPosition;
            float height = ground->GetHeight(position.x, position.y);
            // Over a bed at height 3 with water at 5, such a thing stands at 5 plus its offset.
            if (s.mPlacementFlags & kPlaceAboveWater)
                height = std::max(height, ground->GetWaterLevel());
            position.z = s.mHeightOffset + height;
            UpdateCollisionCenter();
        }
    }
    const int32_t type = GameThing::s.mRsrcType;
    if (type == kSpriteFrameType || type == kSpriteType)
    {
        if (!mSpriteFrames || !TheWorldContext().mCamera)
            return;
        const int frame = std::clamp(s.mCurrentFrame, 0, mSpriteFrames->GetCount() - 1);
        // The first argument points from the thing to the eye. A frame that is missing draws
        // nothing.
        if (WorldSprite* sprite = mSpriteFrames->GetFrame(frame))
            sprite->Draw(GetDrawEye() - GameThing::s.mPosition, GameThing::s.mPosition);
        return;
    }
    if (type == kAnimatedModelType && mAnimatedModel)
    {
        if (mTextureMode == 2)
        {
            // Only the level about to be drawn is relit. Since mAppliedTints remembers a tint per
            // part, another level catches up when it comes into use.
            mTint = ChooseTint();
            ApplyTint(mAnimatedModel->currentLevel);
        }
        mAnimatedModel->DrawAt(GameThing::s.mPosition, s.mOrientation, s.mScale, ModelDrawAll);
    }
    else if (type == kStaticModelType)
        if (Model* model = GetCurrentModel())
            model->DrawAt(GameThing::s.mPosition, s.mOrientation, s.mScale, ModelDrawAll);
}

// The order of the tests is the priority: a shield hides every other state, a creature's own state
// comes before selection, and selection before being hidden.
int32_t VObject::ChooseTint() const
{
    if (mStatusTimers[3] > 0.0f)
        return kTintShielded;
    if (IsKind(ThingKind::Creature))
        if (const int32_t tint = GetStateTint(); tint != kTintNone)
            return tint;
    if (thingui::IsSelected(GameThing::s.mId))
        return kTintSelected;
    if (mStatusTimers[0] >= 0.0f)
        return kTintHidden;
    return kTintPlain;
}

void VObject::ApplyTint(int part)
{
    // Relighting happens only when the tint differs from the part's last one. kTintNone is the
    // size of the light table and no valid tint, so storing it in mAppliedTints forces a relight
    // the next time. The range test also guards the table index below.
    if (part < 0 || part >= kMaxModels || !mModels[part] || mAppliedTints[part] == mTint || mTint < 0 ||
        mTint >= kTintNone)
        return;
    // One light a tint, made once and shared by every thing.
    static AmbientLight* const lights[kTintNone] = {
        new AmbientLight(Color(255, 255, 255, 255)), new AmbientLight(Color(255, 255, 255, 255)),
        new AmbientLight(Color(128, 128, 255, 255)), new AmbientLight(Color(50, 50, 50, 255)),
        new AmbientLight(Color(255, 128, 128, 255)), new AmbientLight(Color(255, 255, 0, 255)),
        new AmbientLight(Color(255, 128, 0, 255))};
    mModels[part]->ClearLighting();
    mModels[part]->LightWith(lights[mTint], false);
    mAppliedTints[part] = mTint;
}

void VObject::DrawOverlay()
{
    if (mOverlayMode == 1)
    {
        if (!mOverlaySprite)
            return;
        Vector3 position = GameThing::s.mPosition;
        // Works on a copy, so the thing itself stays put. Unlike Draw, this ignores the water
        // level, so the overlay lies on the ground even when the thing floats above it.
        if ((s.mPlacementFlags & kPlaceOnGround) && GetGroundQuery())
            position.z = s.mHeightOffset + GetGroundQuery()->GetHeight(position.x, position.y);
        mOverlaySprite->Draw(position, s.mOrientation, 1.0f);
        return;
    }
    // A building shows its footprint only once it stands.
    if (mOverlayDecal && !(IsKind(ThingKind::Building) && GetBuildProgress() < 0.999f))
        mOverlayDecal->Draw();
}

void VObject::TickOverlay()
{
    const Settings* settings = TheWorldContext().mSettings;
    if (mOverlayMode != 2 || !mOverlayDecal || !settings || settings->TerrainShadowsOn != 1)
        return;
    if (!mOverlayDecal->NeedsRefresh())
        mOverlayDecal->CheckResident();
    // The need is asked for again, so one that the residency check brings up is met in the same
    // tick. A thing out of view keeps the need until it is visible.
    if (mbVisible && mOverlayDecal->NeedsRefresh())
        mOverlayDecal->Refresh();
}
