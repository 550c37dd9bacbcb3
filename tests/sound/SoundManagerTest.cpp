/*
 * Runs a SoundManager on the null output, over WAVE files generated in a temporary folder. The
 * tests register cues from text specs, play them flat or at a point, and then look at the result
 * through the cue's sound object, the channel table and frames pulled from the mixer. Loops take
 * their positions from a fake emitter finder that tests edit between updates. Music is driven by
 * device updates, with the test passing each end-of-track notice on to the manager. The last test
 * uses a manager that was never initialised.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/audio/Mixer.h"
#include "platform/audio/MusicPlayer.h"
#include "platform/sys/Clock.h"
#include "sound/CdAudio.h"
#include "sound/Sound3D.h"
#include "sound/SoundDevice.h"
#include "sound/SoundManager.h"
#include "tests/sound/SoundFixture.h"
#include "tools/writers/SoundSynth.h"

namespace
{
// Things of the world by id, for loops.
class FakeEmitters : public EmitterFinder
{
public:
    // An unknown id returns false and leaves `position` as it was. Tests make a thing vanish by
    // erasing its id from the map.
    bool FindEmitter(uint32_t thingId, Vector3& position) const override
    {
        auto it = mPositions.find(thingId);
        if (it == mPositions.end())
            return false;
        position = it->second;
        return true;
    }
    std::map<uint32_t, Vector3> mPositions;
};

// Runs the table's specs through the manager's own parser, so the demo files get the names the
// cues will look for: "quake$250$3000" asks for quake.wav. The distances are parsed because the
// call needs them, then dropped.
std::vector<std::string> StandardCueFiles()
{
    std::vector<std::string> files;
    for (int i = 0; i < kStandardCueCount; ++i)
    {
        char name[SoundCue::kNameSize];
        float minDistance, maxDistance;
        SoundManager::ParseCueSpec(kStandardCues[i].spec, name, minDistance, maxDistance);
        files.push_back(name);
    }
    return files;
}

// A manager over the demo sounds, listener at the origin.
class SoundManagerTest : public soundtest::SoundFolder
{
protected:
    void SetUp() override
    {
        // The order matters: the base class makes the Sounds folder, the files go into it, and the
        // sound path is set before Init, because interface cues are loaded at once.
        SoundFolder::SetUp();
        std::string error;
        ASSERT_TRUE(tools::WriteDemoSounds("Sounds", StandardCueFiles(), "Music", 2, error)) << error;
        // 22050 frames at 22050 Hz make one second of sound, for the cue that
        // ReleasingTheLastReferenceUnloads registers itself.
        Constant("hum.wav", 1000, 22050);
        mSettings.soundPath = "Sounds\\";
        platform::UseFixedClock(20);
        ASSERT_TRUE(mManager.Init(nullptr));
        mManager.SetEmitterFinder(&mEmitters);
    }
    // The clock setting is global to the process, so it is put back for the tests that run after
    // this one.
    void TearDown() override { platform::UseRealClock(); }

    // The cast is unchecked: use it for positional cues. Tests of interface cues such as gCueClick
    // call GetCueSound directly.
    Sound3D* Sound3DOf(SoundCueId id) { return static_cast<Sound3D*>(mManager.GetCueSound(id)); }
    platform::Mixer& Mixer() { return mManager.GetDevice()->GetAudioDevice()->GetMixer(); }

    // Shared with the manager, not copied: tests change soundVolume here and read musicOn back
    // after SetMusicOn. It is declared before mManager so that it is built first and destroyed
    // last.
    SoundSettings mSettings;
    SoundManager mManager{mSettings};
    FakeEmitters mEmitters;
};
}  // namespace

TEST(CueSpecTest, SpecsGiveFileNamesAndDistances)
{
    struct Case
    {
        const char* spec;
        bool ok;
        const char* file;
        float min;
        float max;
    };
    // A spec is a name, a minimum and a maximum split by '$'; fields after the third are ignored.
    // The four-character "boom" gains ".wav" and distances of 0, while the three-character "abc"
    // is kept whole with 100 and 1500, as a spec with a '.' is. The long names probe the size
    // limit: 27 letters and digits plus ".wav" make 31 characters and pass, 28 make 32 and are
    // refused.
    const Case cases[] = {
        {"quake$250$3000", true, "quake.wav", 250, 3000},
        {"boom", true, "boom.wav", 0, 0},
        {"boom.wav", true, "boom.wav", 100, 1500},
        {"abc", true, "abc", 100, 1500},
        {"scary$50", true, "scary.wav", 50, 0},
        {"hum$1.5$2", true, "hum$1.5$2", 100, 1500},  // a '.' anywhere: the whole spec is the name
        {"name$10$20$30", true, "name.wav", 10, 20},
        {"abcdefghijklmnopqrstuvwxyz0$1$2", true, "abcdefghijklmnopqrstuvwxyz0.wav", 1, 2},
        {"abcdefghijklmnopqrstuvwxyz01$1$2", false, "", 0, 0},
        {"abcdefghijklmnopqrstuvwxyz012345.wav", false, "", 0, 0},
    };
    for (const Case& c : cases)
    {
        char file[SoundCue::kNameSize] = {};
        // Starting at -1, which no row expects, shows up a distance the parser did not write.
        float min = -1, max = -1;
        ASSERT_EQ(SoundManager::ParseCueSpec(c.spec, file, min, max), c.ok) << c.spec;
        if (!c.ok)
            continue;
        EXPECT_STREQ(file, c.file) << c.spec;
        EXPECT_EQ(min, c.min) << c.spec;
        EXPECT_EQ(max, c.max) << c.spec;
    }
}

TEST_F(SoundManagerTest, StandardCuesAreRegisteredInOrder)
{
    // Ids run from 1 to the cue count without a gap. 0 is left free, and RegisterCue returns it
    // for a refused spec.
    EXPECT_EQ(kStandardCueCount, 75);
    EXPECT_EQ(gCueCancel, 1);
    EXPECT_EQ(gCueAaaeat, 75);
    EXPECT_STREQ(mManager.GetCueName(gCueQuake), "quake.wav");
    EXPECT_EQ(mManager.GetCue(gCueQuake)->maxDistance, 3000);
    EXPECT_FALSE(mManager.GetCue(gCueClick)->positional);
    EXPECT_TRUE(mManager.GetCue(gCueTeleport)->positional);
    // Interface cues are loaded at once, positional ones lazily.
    EXPECT_FALSE(mManager.GetCueSound(gCueClick)->IsSuspended());
    EXPECT_TRUE(mManager.GetCueSound(gCueTeleport)->IsSuspended());
    EXPECT_STREQ(mManager.GetCueName(999), "");
}

TEST_F(SoundManagerTest, RegisteringAKnownNameUpdatesItsDistances)
{
    // The lookup ignores case: "Quake" finds quake.wav, keeps its id and replaces 250 and 3000
    // with 1 and 2.
    const SoundCueId id = mManager.RegisterCue("Quake$1$2");
    EXPECT_EQ(id, gCueQuake);
    EXPECT_EQ(mManager.GetCue(id)->minDistance, 1);
    EXPECT_EQ(mManager.GetCue(id)->maxDistance, 2);
    // The first new name follows the 75 standard cues. Its minimum of 1e30 must stay a huge
    // positive number and not wrap round to a small or negative one.
    EXPECT_EQ(mManager.RegisterCue("brand$1e30$-5"), 76);
    EXPECT_GT(mManager.GetCue(76)->minDistance, 2000000000);
    EXPECT_EQ(mManager.RegisterCue(""), 0);
    EXPECT_EQ(mManager.RegisterCue(nullptr), 0);
    mLog.Reset();
    EXPECT_EQ(mManager.RegisterCue("averyveryverylongcuenamethatdoesnotfit$1$2"), 0);
    EXPECT_TRUE(mLog.Contains("too long"));
    // The refused names above used up no ids, so this one comes straight after 76.
    EXPECT_EQ(mManager.RegisterCue("another"), 77);
}

TEST_F(SoundManagerTest, PlayCueSoundsOnTheNullOutput)
{
    mManager.PlayCue(gCueClick);
    EXPECT_TRUE(mManager.GetCueSound(gCueClick)->IsPlaying());
    // One frame may be zero even while the cue sounds, so any non-zero sample among 200 counts.
    bool heard = false;
    for (int i = 0; i < 200; ++i)
        heard |= soundtest::NextFrame(Mixer()).first != 0;
    EXPECT_TRUE(heard);
    // Stopped first, or the last check could see the earlier play. The volume is then set in the
    // settings, not through SetSoundVolume, so PlayCue itself has to notice the 0.
    mManager.GetCueSound(gCueClick)->Stop();
    mSettings.soundVolume = 0;
    mManager.PlayCue(gCueClick);
    EXPECT_FALSE(mManager.GetCueSound(gCueClick)->IsPlaying());
}

TEST_F(SoundManagerTest, PlayCueAtRestartsOnlyWhenNotFarther)
{
    // With the listener at the origin these lie 100, 100 and 300 away. A cue has one sound object,
    // so its position tells which call won: `far` is ignored, while `same`, at an equal distance,
    // restarts it.
    const Vector3 near(100, 0, 0), same(0, 100, 0), far(300, 0, 0);
    mManager.PlayCueAt(gCueLaserlnch, near);
    Sound3D* sound = Sound3DOf(gCueLaserlnch);
    ASSERT_TRUE(sound->IsPlaying());
    EXPECT_EQ(sound->GetPosition().x, 100.0f);
    EXPECT_EQ(sound->GetMaxDistance(), 1500.0f);
    mManager.PlayCueAt(gCueLaserlnch, far);
    EXPECT_EQ(sound->GetPosition().x, 100.0f);
    mManager.PlayCueAt(gCueLaserlnch, same);
    EXPECT_EQ(sound->GetPosition().y, 100.0f);
    // Interface cues are not positional.
    mManager.PlayCueAt(gCueClick, near);
    EXPECT_FALSE(mManager.GetCueSound(gCueClick)->IsPlaying());
}

TEST_F(SoundManagerTest, TenChannelsAndTheEleventhCue)
{
    // Consecutive cue ids fill channels 0 to 9 in order, at distances 0 to 90 from the listener.
    for (int i = 0; i < 10; ++i)
    {
        const SoundCueId id = static_cast<SoundCueId>(gCueRunebattle1 + i);  // 100 / 1500
        mManager.PlayCueAt(id, Vector3(10.0f * i, 0, 0));
        ASSERT_TRUE(mManager.IsChannelInUse(i));
        EXPECT_EQ(mManager.GetChannelCue(i), id);
    }
    // All ten busy and within reach: the eleventh is dropped.
    mManager.PlayCueAt(gCueRunebattle1 + 10, Vector3(5, 0, 0));
    EXPECT_FALSE(Sound3DOf(gCueRunebattle1 + 10)->IsPlaying());
    // A stopped channel frees a place.
    Sound3DOf(gCueRunebattle1 + 3)->Stop();
    mManager.PlayCueAt(gCueRunebattle1 + 10, Vector3(5, 0, 0));
    EXPECT_TRUE(Sound3DOf(gCueRunebattle1 + 10)->IsPlaying());
    EXPECT_EQ(mManager.GetChannelCue(3), gCueRunebattle1 + 10);
    // A channel sounding farther from the listener than the new cue's maximum (500) is taken over.
    mManager.PlayCueAt(gCueScary, Vector3(0, 0, 0));
    EXPECT_FALSE(Sound3DOf(gCueScary)->IsPlaying());
    // From here channel 0, at the origin, is 501 away, just over the 500 of gCueScary. The other
    // channels are farther still, so the check on channel 0 shows that the first match is taken.
    // Before the move none was beyond 90, and the cue was dropped.
    mManager.GetDevice()->SetListenerPosition(Vector3(0, 0, 501));
    mManager.GetDevice()->Update(0.0f, false);
    mManager.PlayCueAt(gCueScary, Vector3(0, 0, 400));
    EXPECT_TRUE(Sound3DOf(gCueScary)->IsPlaying());
    EXPECT_EQ(mManager.GetChannelCue(0), gCueScary);
    EXPECT_FALSE(Sound3DOf(gCueRunebattle1)->IsPlaying());
}

TEST_F(SoundManagerTest, LoopsFollowTheNearestEmitter)
{
    mEmitters.mPositions = {{7, Vector3(400, 0, 0)}, {8, Vector3(200, 0, 0)}};
    mManager.StartLoop(gCueHealingloop, 99);  // no such thing
    EXPECT_TRUE(mManager.GetActiveLoops().empty());
    mManager.StartLoop(gCueHealingloop, 7);
    mManager.StartLoop(gCueHealingloop, 8);
    Sound3D* sound = Sound3DOf(gCueHealingloop);
    ASSERT_TRUE(sound->IsPlaying());
    EXPECT_TRUE(sound->IsLooping());
    // Starting the loop for thing 8 does not move the sound, though 8 is nearer. Changing emitter
    // is left to Update.
    EXPECT_EQ(sound->GetPosition().x, 400.0f);
    mManager.Update();
    mManager.Update();
    EXPECT_EQ(sound->GetPosition().x, 200.0f);
    // A vanished emitter is dropped; with none left the loop goes quiet.
    mEmitters.mPositions.erase(8);
    mManager.Update();
    mManager.Update();
    EXPECT_EQ(sound->GetPosition().x, 400.0f);
    EXPECT_EQ(mManager.GetCue(gCueHealingloop)->emitters, std::vector<uint32_t>{7});
    mManager.StopLoop(gCueHealingloop, 7);
    EXPECT_FALSE(sound->IsPlaying());
    EXPECT_TRUE(mManager.GetActiveLoops().empty());
}

TEST_F(SoundManagerTest, StopLoopKeepsPlayingWhileEmittersRemain)
{
    mEmitters.mPositions = {{1, Vector3(10, 0, 0)}, {2, Vector3(20, 0, 0)}};
    mManager.StartLoop(gCueQuake, 1);
    mManager.StartLoop(gCueQuake, 2);
    mManager.StopLoop(gCueQuake, 1);
    EXPECT_TRUE(Sound3DOf(gCueQuake)->IsPlaying());
    // Unlike a volume of 0, StopAll also empties the list of active loops, so nothing is left to
    // resume.
    mManager.StopAll();
    EXPECT_FALSE(Sound3DOf(gCueQuake)->IsPlaying());
    EXPECT_TRUE(mManager.GetActiveLoops().empty());
}

TEST_F(SoundManagerTest, VolumeZeroStopsAllAndLoopsComeBack)
{
    mEmitters.mPositions = {{1, Vector3(10, 0, 0)}};
    mManager.StartLoop(gCueHealingloop, 1);
    mManager.PlayCue(gCueClick);
    mManager.SetSoundVolume(0);
    EXPECT_FALSE(Sound3DOf(gCueHealingloop)->IsPlaying());
    EXPECT_FALSE(mManager.GetCueSound(gCueClick)->IsPlaying());
    mManager.SetSoundVolume(5);
    ASSERT_TRUE(Sound3DOf(gCueHealingloop)->IsPlaying());
    // A setting of 5 becomes a sound volume of 50, which the buffer holds as -1505 on a scale
    // where full volume is 0. The click stays silent: a one-shot cue is not resumed, a loop is.
    EXPECT_EQ(Sound3DOf(gCueHealingloop)->GetVolume(), 50.0f);
    EXPECT_EQ(Sound3DOf(gCueHealingloop)->GetBuffer()->GetVolume(), -1505);
    EXPECT_FALSE(mManager.GetCueSound(gCueClick)->IsPlaying());

    mManager.SetAmbientSound(false);
    EXPECT_FALSE(Sound3DOf(gCueHealingloop)->IsPlaying());
    EXPECT_EQ(mManager.GetActiveLoops().size(), 1u);
    mManager.SetAmbientSound(true);
    EXPECT_TRUE(Sound3DOf(gCueHealingloop)->IsPlaying());
}

TEST_F(SoundManagerTest, ReleasingTheLastReferenceUnloads)
{
    const SoundCueId id = mManager.RegisterCue("hum$10$20");
    // Registering takes no reference: after two acquires, the second release unloads the cue. It
    // is still playing then, so its channel has to be cleared too.
    mManager.AcquireCue(id);
    mManager.AcquireCue(id);
    mManager.PlayCueAt(id, Vector3(1, 0, 0));
    mManager.ReleaseCue(id);
    EXPECT_NE(mManager.GetCueSound(id), nullptr);
    mManager.ReleaseCue(id);
    EXPECT_EQ(mManager.GetCueSound(id), nullptr);
    for (int i = 0; i < SoundManager::kChannels; ++i)
        EXPECT_NE(mManager.GetChannelCue(i), id);
    mManager.ReleaseCue(id);  // no count left: nothing
    mManager.PlayCueAt(id, Vector3(1, 0, 0));
}

TEST_F(SoundManagerTest, PlaylistAdvancesOnTheEndOfEachTrack)
{
    uint32_t notice;
    // Drains notices left by earlier tests, which would otherwise be taken for the end of a track
    // here.
    while (platform::TakeMusicNotice(notice))
    {
    }
    CdAudio* cd = mManager.GetDevice()->GetCdAudio();
    // The tracks present fill the playlist from the start.
    mManager.PlayMusicTrack();
    EXPECT_TRUE(cd->IsPlaying());
    EXPECT_EQ(cd->GetCurrentTrack(), 1);
    for (int i = 0; i < SoundManager::kPlaylistSize; ++i)
        mManager.SetPlaylistEntry(i, -1);
    cd->Stop();
    mManager.PlayMusicTrack();
    EXPECT_FALSE(cd->IsPlaying()) << "an empty playlist plays nothing";
    // Entries 0 and 5 are set and the rest stay at -1, which is skipped. After track 2 the order
    // is therefore 1, 2, 1, wrapping from entry 5 to entry 0.
    mManager.SetPlaylistEntry(0, 2);
    mManager.SetPlaylistEntry(5, 1);
    mManager.PlayMusicTrack();
    EXPECT_EQ(cd->GetCurrentTrack(), 2);
    for (int expected : {1, 2, 1})
    {
        // Thirteen one-second updates carry the track past its end. The test then does the message
        // loop's part, taking the notice and calling OnCdNotify, which starts the next entry.
        for (int second = 0; second < 13; ++second)
            mManager.GetDevice()->Update(1.0f, false);
        ASSERT_TRUE(platform::TakeMusicNotice(notice));
        ASSERT_EQ(notice, mManager.GetCdDeviceId());
        mManager.OnCdNotify();
        EXPECT_EQ(cd->GetCurrentTrack(), expected);
        EXPECT_TRUE(cd->IsPlaying());
    }
    mManager.SetMusicOn(false);
    EXPECT_FALSE(cd->IsPlaying());
    EXPECT_FALSE(mSettings.musicOn);
    mManager.SetMusicOn(true);
    EXPECT_EQ(cd->GetCurrentTrack(), 2);
    EXPECT_EQ(mManager.GetPlaylistPosition(), 0);
}

TEST(SoundManagerWithoutDeviceTest, EverythingIsSilent)
{
    SoundSettings settings;
    // Init is not called, so registering gives 0 and the calls on id 1 must simply return.
    SoundManager manager(settings);
    EXPECT_EQ(manager.RegisterCue("quake$250$3000"), 0);
    manager.AcquireCue(1);
    manager.PlayCue(1);
    manager.PlayCueAt(1, Vector3(0, 0, 0));
    manager.StartLoop(1, 1);
    manager.StopAll();
    manager.Update();
    // Starts away from zero, so the check proves that the origin was written.
    Vector3 position(1, 1, 1);
    manager.GetListenerPosition(position);
    EXPECT_EQ(position.x, 0.0f);
    EXPECT_EQ(manager.GetCdDeviceId(), 0u);
}
