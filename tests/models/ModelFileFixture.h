// A started renderer working in a fresh folder (materials need one), with a small demo texture written
// there, and helpers for the model readers' tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/Debugger.h"
#include "models/ModelData.h"
#include "tests/renderer/TextureFixture.h"

namespace modeltest
{
class ModelFileFixture : public rendertest::TextureFixture
{
protected:
    void SetUp() override
    {
        TextureFixture::SetUp();
        StartWindowed();
        WriteBmp("bricks.bmp", rendertest::Plain(8, 8, rendertest::kRed));
    }

    void TearDown() override
    {
        TheDebugger().SetEcho(true);
        TextureFixture::TearDown();
    }

    // For sweeps over thousands of damaged files: the log still records them, stderr stays readable.
    static void QuietLog() { TheDebugger().SetEcho(false); }

    static Vector3 Position(ModelData& data, int face, int corner)
    {
        return data.GetVertex(data.GetFace(face).mVertex[corner]);
    }
};

inline bool SamePoint(const Vector3& a, const Vector3& b)
{
    return std::abs(a.x - b.x) < 1e-5f && std::abs(a.y - b.y) < 1e-5f && std::abs(a.z - b.z) < 1e-5f;
}
}  // namespace modeltest
