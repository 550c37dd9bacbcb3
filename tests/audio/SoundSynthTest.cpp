/*
 * Checks the generated demo sounds: each cue has a bounded length, differs from the others and
 * comes out the same every time, and the writer puts cues and numbered tracks into their folders.
 * The second test works in a temporary current directory, so its relative paths leave nothing
 * behind elsewhere.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/sys/FileSystem.h"
#include "tests/support/TempDir.h"
#include "tools/writers/SoundSynth.h"

TEST(SoundSynthTest, CuesAreShortDistinctAndRepeatable)
{
    const std::vector<std::string> names = {"click.wav", "cancel.wav", "quake.wav", "runewill1.wav",
                                            "runewill2.wav"};
    std::set<std::vector<uint8_t>> seen;
    for (const std::string& name : names)
    {
        const tools::SynthSound sound = tools::SynthesiseCue(name);
        const double seconds = static_cast<double>(sound.data.size()) / sound.format.avgBytesPerSec;
        EXPECT_GE(seconds, 0.1) << name;
        EXPECT_LE(seconds, 0.65) << name;
        // The insert fails when an earlier cue has identical bytes.
        EXPECT_TRUE(seen.insert(sound.data).second) << name << " sounds like another cue";
        EXPECT_EQ(tools::SynthesiseCue(name).data, sound.data);
    }
}

TEST(SoundSynthTest, WritesCuesAndNumberedTracks)
{
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDir cwd(dir.Path());
    std::string error;
    ASSERT_TRUE(tools::WriteDemoSounds("Sounds", {"click.wav", "quake.wav"}, "Music", 2, error)) << error;
    for (const char* file :
         {"Sounds\\click.wav", "Sounds\\quake.wav", "Music\\track01.wav", "Music\\track02.wav"})
        EXPECT_TRUE(platform::FileExists(file)) << file;
    // Two tracks were asked for, so numbering must stop at 02.
    EXPECT_FALSE(platform::FileExists("Music\\track03.wav"));
    // A plain file holding the folder's name makes the write fail, which must also fill in the
    // error text.
    dir.Write("blocked", "a file where a folder should be");
    EXPECT_FALSE(tools::WriteDemoSounds("blocked", {"x.wav"}, "", 0, error));
    EXPECT_FALSE(error.empty());
}
