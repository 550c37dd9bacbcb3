// Small creatures for the animation tests: motions and bone chains built by hand, and a creature's files
// (text model, motions, the motion database) written with the tools' writers.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "models/Bone.h"
#include "models/Model.h"
#include "models/ModelData.h"
#include "models/MotionData.h"
#include "tools/writers/AnimationWriters.h"
#include "tools/writers/SampleAnimation.h"

namespace animtest
{
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTolerance = 1e-4f;

inline Quat AboutZ(float degrees)
{
    return Quat(Vector3(0, 0, 1), degrees * kPi / 180.0f);
}

inline Quat AboutX(float degrees)
{
    return Quat(Vector3(1, 0, 0), degrees * kPi / 180.0f);
}

#define EXPECT_VEC_NEAR(actual, ex, ey, ez)                       \
    do                                                            \
    {                                                             \
        const Vector3 _v = (actual);                              \
        EXPECT_NEAR(_v.x, (ex), animtest::kTolerance) << #actual; \
        EXPECT_NEAR(_v.y, (ey), animtest::kTolerance) << #actual; \
        EXPECT_NEAR(_v.z, (ez), animtest::kTolerance) << #actual; \
    } while (0)

// A motion of `frames` frames over `bones` tracks, each bone turning about z from 0 at frame 0 to
// `degrees[b]` at the last frame, the root moving from the origin to `travel`.
inline std::unique_ptr<MotionData> TurningMotion(int frames, const std::vector<float>& degrees,
                                                 const Vector3& travel = Vector3(0, 0, 0))
{
    auto motion = std::make_unique<MotionData>();
    motion->SetFrameCount(frames);
    motion->SetBoneCount(static_cast<int32_t>(degrees.size()));
    EXPECT_TRUE(motion->CreatePositionTrack(2));
    motion->SetPositionKey(0, 0, Vector3(0, 0, 0));
    motion->SetPositionKey(1, frames - 1, travel);
    for (int b = 0; b < static_cast<int>(degrees.size()); ++b)
    {
        EXPECT_TRUE(motion->CreateRotationTrack(b, 2));
        motion->SetRotationKey(b, 0, 0, Quat());
        motion->SetRotationKey(b, 1, frames - 1, AboutZ(degrees[static_cast<size_t>(b)]));
    }
    return motion;
}

// A chain of bones along +y, each `length` from its parent; bone i has track i. Vertex i of the data
// sits at the end of bone i (one unit beyond its origin along y) and follows it.
struct Chain
{
    explicit Chain(int count, float length = 1.0f)
    {
        Bone* parent = nullptr;
        for (int i = 0; i < count; ++i)
        {
            Bone* bone = new Bone;
            bone->name = ("bone" + std::to_string(i)).c_str();
            bone->trackIndex = i;
            bone->restPosition = i == 0 ? Vector3(0, 0, 0) : Vector3(0, length, 0);
            bone->parent = parent;
            if (parent)
                parent->firstChild = bone;
            else
                root.reset(bone);
            bones.push_back(bone);
            parent = bone;
        }
        root->SetLevelCount(1);
        for (int i = 0; i < count; ++i)
        {
            const float y = static_cast<float>(i) * length + 1.0f;
            data.AddVertex(Vector3(0, y, 0));
            data.GetVertexAttributes(i);
            bones[static_cast<size_t>(i)]->AddVertex(i, 0);
        }
        // One face per three vertices is enough for the model to build a lit vertex of each.
        for (int i = 0; i < count; i += 3)
        {
            Face& face = data.GetFace(data.GetFaceCount());
            face.mOwner = &data;
            const int last = count - 1;
            face.SetVertexIndices(std::min(i, last), std::min(i + 1, last), std::min(i + 2, last));
            face.SetAttributeIndices(std::min(i, last), std::min(i + 1, last), std::min(i + 2, last));
        }
        model.SetModelData(&data);
        root->BindLevel(&data, &model, 0);
    }

    // The skinned position of vertex i (its first lit vertex).
    Vector3 Lit(int i) const
    {
        const Direct3DLitVertex* v = model.mVertexUsers[i][0];
        return Vector3(v->x, v->y, v->z);
    }

    void Animate(float time, float rate = 1.0f)
    {
        AnimateArgs args;
        args.time = time;
        args.rate = rate;
        root->Animate(args, MotionState{}, false);
    }

    std::unique_ptr<Bone> root;
    std::vector<Bone*> bones;
    ModelData data;
    DynamicModel model;
};

using tools::ArmMotion;
using tools::TwoBoneModel;
}  // namespace animtest
