/*
 * Places one constant source around a listener, renders single stereo frames and compares both
 * samples with gains worked out by hand. Source builds a filled buffer with a minimum distance of
 * 100 and a maximum of 1000, the test positions and starts it, and Frame mixes one frame.
 * Immediate settings show in the next frame, while deferred ones wait for the listener's commit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/audio/Mixer.h"

using namespace platform;

namespace
{
// A 3D source of a constant 10000 and a listener at the origin facing +z with +y up.
class Mixer3DTest : public ::testing::Test
{
protected:
    std::unique_ptr<SoundBuffer> Source(uint32_t extraCaps)
    {
        auto buffer = mMixer.CreateBuffer(MakePcmFormat(1, kMixRate, 16), 64,
                                          kBufferCtrl3D | kBufferCtrlVolume | extraCaps);
        LockedRegion region;
        buffer->Lock(0, 64, region);
        // Each mono sample takes two bytes, so the 64 bytes hold 32 samples. Locking from offset 0
        // gives the whole buffer as one region, so the second region needs no filling.
        for (uint32_t i = 0; i < 64; i += 2)
        {
            const int16_t s = 10000;
            std::memcpy(region.first + i, &s, 2);
        }
        buffer->Unlock(region);
        buffer->SetMinDistance(100.0f, Apply3D::Immediate);
        buffer->SetMaxDistance(1000.0f, Apply3D::Immediate);
        return buffer;
    }

    std::pair<int, int> Frame()
    {
        int16_t out[2];
        mMixer.Mix(out, 1);
        return {out[0], out[1]};
    }

    Mixer mMixer;
};
}  // namespace

TEST_F(Mixer3DTest, DistanceAndDirectionSetTheGains)
{
    struct Case
    {
        AudioVector position;
        uint32_t caps;
        int left;
        int right;
    };
    // Both ears get 10000 * 100 / distance, with distance held between 100 and 1000; then the ear
    // away from the source is scaled by 1 - |x| / distance. At (30, 0, 40) the distance is 50, so
    // there is no falloff, and the left ear gets 10000 * (1 - 30 / 50) = 4000.
    const Case cases[] = {
        {{0, 0, 0}, kBufferMute3DAtMaxDistance, 10000, 10000},    // at the listener
        {{0, 0, 50}, kBufferMute3DAtMaxDistance, 10000, 10000},   // inside min
        {{0, 0, 100}, kBufferMute3DAtMaxDistance, 10000, 10000},  // at min
        {{0, 0, 400}, kBufferMute3DAtMaxDistance, 2500, 2500},    // inverse distance
        {{0, 0, 1000}, kBufferMute3DAtMaxDistance, 1000, 1000},   // at max
        {{0, 0, 1001}, kBufferMute3DAtMaxDistance, 0, 0},         // beyond max, muted
        {{0, 0, 5000}, 0, 1000, 1000},                            // beyond max, held
        {{200, 0, 0}, kBufferMute3DAtMaxDistance, 0, 5000},       // hard right
        {{-100, 0, 0}, kBufferMute3DAtMaxDistance, 10000, 0},     // hard left
        {{0, 0, -200}, kBufferMute3DAtMaxDistance, 5000, 5000},   // behind
        {{30, 0, 40}, kBufferMute3DAtMaxDistance, 4000, 10000},   // 0.6 to the right
    };
    for (const Case& c : cases)
    {
        // The source dies at the end of each pass, so the next case hears only its own.
        auto source = Source(c.caps);
        source->SetPosition(c.position, Apply3D::Immediate);
        source->Play(true);
        const auto [left, right] = Frame();
        EXPECT_EQ(left, c.left) << c.position.x << "," << c.position.y << "," << c.position.z;
        EXPECT_EQ(right, c.right) << c.position.x << "," << c.position.y << "," << c.position.z;
    }
}

TEST_F(Mixer3DTest, ListenerPositionAndOrientationCount)
{
    auto source = Source(kBufferMute3DAtMaxDistance);
    source->SetPosition({1000, 0, 0}, Apply3D::Immediate);
    source->Play(true);
    // Facing +x with +y up puts +z on the left... and the source straight ahead.
    mMixer.Listener().SetOrientation({1, 0, 0}, {0, 1, 0}, Apply3D::Immediate);
    mMixer.Listener().SetPosition({800, 0, 0}, Apply3D::Immediate);
    // The source is 1000 - 800 = 200 ahead, giving 100 / 200 of 10000 in both ears.
    EXPECT_EQ(Frame(), std::make_pair(5000, 5000));
    // Now 100 away towards -z, which is hard right for a listener facing +x: full level on the
    // right, nothing on the left.
    source->SetPosition({800, 0, -100}, Apply3D::Immediate);
    EXPECT_EQ(Frame(), std::make_pair(0, 10000));
}

TEST_F(Mixer3DTest, DeferredSettingsWaitForCommit)
{
    auto source = Source(kBufferMute3DAtMaxDistance);
    source->SetPosition({0, 0, 200}, Apply3D::Immediate);
    source->Play(true);
    EXPECT_EQ(Frame().first, 5000);
    source->SetPosition({0, 0, 400}, Apply3D::Deferred);
    source->SetMinDistance(200.0f, Apply3D::Deferred);
    mMixer.Listener().SetPosition({0, 0, -400}, Apply3D::Deferred);
    EXPECT_EQ(Frame().first, 5000);
    AudioVector position;
    source->GetPosition(position);
    // The getter reports the position in force, not the one still waiting.
    EXPECT_EQ(position.z, 200.0f);
    // One commit on the listener also applies the source's pending position and minimum distance.
    mMixer.Listener().CommitDeferredSettings();
    EXPECT_EQ(Frame().first, 2500);  // 200 / 800
    EXPECT_EQ(mMixer.Listener().GetPosition().z, -400.0f);
    source->GetPosition(position);
    EXPECT_EQ(position.z, 400.0f);
}

TEST_F(Mixer3DTest, RefusesBadDistancesAndPositions)
{
    auto source = Source(0);
    EXPECT_EQ(source->SetMinDistance(-1.0f, Apply3D::Immediate), AudioResult::InvalidParam);
    EXPECT_EQ(source->SetMaxDistance(std::numeric_limits<float>::quiet_NaN(), Apply3D::Immediate),
              AudioResult::InvalidParam);
    EXPECT_EQ(source->SetPosition({std::numeric_limits<float>::infinity(), 0, 0}, Apply3D::Immediate),
              AudioResult::InvalidParam);
    // A refused value must leave the 100 set by Source in place.
    float distance = 0;
    source->GetMinDistance(distance);
    EXPECT_EQ(distance, 100.0f);
}
