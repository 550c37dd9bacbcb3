// A sound folder of generated WAVE files in a temporary working folder, and helpers to pull
// frames from the null output's mixer.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/audio/AudioTypes.h"
#include "platform/sys/FileSystem.h"
#include "tests/support/TempDir.h"
#include "tools/writers/WaveWriter.h"

namespace soundtest
{
class SoundFolder : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(platform::CreateDirectory("Sounds")); }

    // A 16-bit mono file at 22050 Hz of a constant sample.
    void Constant(const std::string& name, int16_t sample, uint32_t frames)
    {
        ASSERT_TRUE(tools::WriteWave("Sounds\\" + name, platform::MakePcmFormat(1, 22050, 16),
                                     tools::Pcm16Bytes(std::vector<int16_t>(frames, sample))));
    }

    testsupport::TempDir mDir;
    testsupport::ScopedCurrentDir mCwd{mDir.Path()};
    testsupport::LogCapture mLog;
};

// The (left, right) of the next mixed frame.
inline std::pair<int, int> NextFrame(platform::Mixer& mixer)
{
    int16_t out[2];
    mixer.Mix(out, 1);
    return {out[0], out[1]};
}
}  // namespace soundtest
