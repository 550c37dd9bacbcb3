#include <gtest/gtest.h>

#include "sound/SoundManager.h"
#include "tests/world/WorldTestContext.h"
#include "world/ThingSounds.h"

namespace
{
// A thing's own cues are held once however often it is put in play, and let go once however often it
// leaves; no cue (0) is passed over.
TEST(ThingSoundsTest, OwnCuesAreHeldOnceAndLetGoOnce)
{
    SoundSettings settings;
    SoundManager sounds(settings);
    ASSERT_TRUE(sounds.Init(nullptr));
    worldtest::TestWorld().mSoundManager = &sounds;
    const SoundCueId hit = thingsound::Register("hit.wav");
    const SoundCueId death = thingsound::Register("death.wav");
    ASSERT_NE(hit, 0);
    ASSERT_NE(death, 0);
    auto uses = [&] {
        return std::vector<uint32_t>{sounds.GetCue(hit)->refCount, sounds.GetCue(death)->refCount};
    };

    bool held = false;
    thingsound::ReleaseOnce(held, {hit, death});
    EXPECT_EQ(uses(), (std::vector<uint32_t>{0, 0})) << "nothing held yet";
    for (int i = 0; i < 2; ++i)
        thingsound::AcquireOnce(held, {hit, 0, death});
    EXPECT_TRUE(held);
    EXPECT_EQ(uses(), (std::vector<uint32_t>{1, 1}));
    for (int i = 0; i < 2; ++i)
        thingsound::ReleaseOnce(held, {hit, 0, death});
    EXPECT_FALSE(held);
    EXPECT_EQ(uses(), (std::vector<uint32_t>{0, 0}));
    worldtest::TestWorld().mSoundManager = nullptr;
}
}  // namespace
