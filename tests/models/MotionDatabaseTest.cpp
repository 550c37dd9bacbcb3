/*
 * Checks a motion database that is built from a text file of comma-separated lines and makes
 * animated models from it. The fixture writes two level files and two motion files below a
 * temporary directory and makes that the current one, as the database works with relative paths.
 * Each test writes Models/motions.dat first and then constructs the database, which picks the file
 * up without a call to Read. Models point at the database's own motion table, so they have to be
 * released before the database is reloaded.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "models/AnimatedModel.h"
#include "models/ModelDataManager.h"
#include "models/MotionData.h"
#include "models/MotionDatabase.h"
#include "tests/models/AnimationFixture.h"
#include "tests/support/TempDir.h"

using namespace animtest;
namespace fs = std::filesystem;

namespace
{
class MotionDatabaseTest : public testing::Test
{
protected:
    void SetUp() override
    {
        mCwd.emplace(mDir.Path());
        mDir.Write("Models/Crawler/crawler.poz", tools::PozText(TwoBoneModel()));
        // The second level is a copy of the first, so the skeletons of a two-level model match.
        mDir.Write("Models/Crawler/crawler1.poz", tools::PozText(TwoBoneModel()));
        mDir.Write("Models/Crawler/wave.mot", tools::MotText(ArmMotion("wave")));
        mDir.Write("Models/Crawler/walk.mot", tools::MotText(ArmMotion("walk")));
    }

    void WriteDatabase(const std::vector<tools::MotionLine>& lines, bool finalBreak = true)
    {
        // With finalBreak false the text ends right after the last field.
        mDir.Write("Models/motions.dat", tools::MotionDatabaseText(lines, finalBreak));
    }

    static std::vector<tools::MotionLine> CrawlerLines()
    {
        // The fields are model name, directory, motion id, motion file without its extension, and
        // two trigger frames. Looking up crawler with id 2 therefore gives wave with 4 and 8,
        // while walk has -1 in both places.
        return {{"crawler", "Models\\Crawler", 1, "walk", -1, -1},
                {"crawler", "Models\\Crawler", 2, "wave", 4, 8}};
    }

    std::unique_ptr<AnimatedModel> Create(MotionDatabase& database, const char* name = "crawler",
                                          int levels = 1)
    {
        // Two names are passed whatever levels says, so a call with levels 3 asks for one level
        // more than there are names.
        const String names[2] = {"crawler", "crawler1"};
        // The raw pointer goes straight into a unique_ptr: the test owns the model, and a null
        // result compares equal to nullptr.
        return std::unique_ptr<AnimatedModel>(
            database.CreateAnimatedModel("Models\\Crawler", names, 2, name, levels));
    }

    // Must stay declared before mCwd: members are destroyed in reverse order, so the current
    // directory is given back before the temporary one goes away.
    testsupport::TempDir mDir;
    std::optional<testsupport::ScopedCurrentDir> mCwd;
};

TEST_F(MotionDatabaseTest, LinesGiveEachModelItsMotionsAndTriggerFrames)
{
    std::vector<tools::MotionLine> lines = CrawlerLines();
    lines.push_back(
        {"crawler", "Models\\Crawler", 2, "second", 1, 1});  // an id listed twice: the first counts
    lines.push_back({"Strider", "Models\\Strider", 3, "stomp", 0, -1});    // capitals in the name
    lines.push_back({"strider", std::string(300, 'x'), 5, "long", 0, 0});  // a field of 300 characters
    lines.push_back({"floater", "Models\\Floater", 4, "drift", -1, -1});   // the last line, without a break
    WriteDatabase(lines, false);
    mDir.Write("Models/extra.dat", "crawler,dir,7\n\n\r\n");

    // Starts before the database is constructed, so that messages written while motions.dat is
    // read are caught.
    testsupport::LogCapture log;
    MotionDatabase database;
    String file;
    int t1 = 0;
    int t2 = 0;
    // The duplicate line names second with frames 1 and 1, so wave with 4 and 8 shows that the
    // earlier line wins.
    ASSERT_TRUE(database.GetMotionInfo("crawler", 2, file, t1, t2));
    EXPECT_EQ(file, "wave");
    EXPECT_EQ(t1, 4);
    EXPECT_EQ(t2, 8);
    ASSERT_TRUE(database.GetMotionFile("CRAWLER", 1, file));
    EXPECT_EQ(file, "walk");
    EXPECT_FALSE(database.GetMotionFile("crawler", 9, file));
    EXPECT_TRUE(database.GetMotionFile("strider", 3, file)) << "a name written with capitals is found";
    EXPECT_FALSE(database.GetMotionFile("strider", 5, file)) << "the line with the long field is passed over";
    EXPECT_TRUE(log.Contains("longer than 255 characters")) << log.Text();
    ASSERT_TRUE(database.GetMotionFile("floater", 4, file)) << "the last line counts without its break";
    EXPECT_EQ(file, "drift");
    EXPECT_FALSE(database.GetMotionFile("nobody", 1, file));

    // A line of fewer than six fields is passed over with a log line; blank lines silently.
    log.Reset();
    // Read succeeds although the file has no usable line. The line numbers in the log count from
    // 1.
    ASSERT_TRUE(database.Read(".\\Models\\extra.dat"));
    EXPECT_FALSE(database.GetMotionFile("crawler", 7, file));
    EXPECT_TRUE(log.Contains("line 1 has fewer than six fields")) << log.Text();
    EXPECT_FALSE(log.Contains("line 2")) << log.Text();
    EXPECT_FALSE(log.Contains("line 3")) << log.Text();
}

TEST_F(MotionDatabaseTest, ModelsShareTheirMotionsWhichLoadOncePerModel)
{
    WriteDatabase(CrawlerLines());
    MotionDatabase database;
    auto first = Create(database, "Crawler", 2);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetLevelCount(), 2);
    EXPECT_EQ(first->currentLevel, 0);
    // Creating the model has loaded both of its motions before either is played. A motion that is
    // not loaded gives -1, not 0.
    EXPECT_EQ(database.GetMotionFrameCount("wave"), 11);
    EXPECT_EQ(database.GetMotionFrameCount("walk"), 11);
    EXPECT_EQ(database.GetMotionFrameCount("run"), -1);
    EXPECT_EQ(first->motions, database.GetMotionTable());

    // The second model of the name reads no motion file: they may all be gone.
    for (const char* name : {"wave.mot", "walk.mot", "wave.DAM", "walk.DAM"})
        fs::remove(mDir.Path() / "Models" / "Crawler" / name);
    auto second = Create(database, "crawler", 2);
    ASSERT_NE(second, nullptr);
    // With the motion files gone, the length of 11 has to come from the motions that the first
    // model loaded.
    second->PlayMotion("wave", false, 0, "", 0.0f);
    second->Animate(0.0f);
    EXPECT_EQ(second->GetMotionLength(""), 11);
    EXPECT_EQ(second->GetLevelModel(1)->mModelData, first->GetLevelModel(1)->mModelData);

    // Reloading frees every motion and reads the file again.
    first->PlayMotion("wave", false, 0, "", 0.0f);
    // Both models go before Reload, since they point at the table whose motions it frees. A model
    // kept longer would go on playing a motion that no longer exists.
    first.reset();
    second.reset();
    EXPECT_TRUE(database.Reload());
    // The motion is gone until a model loads it again, but the records are back, so the file name
    // can still be looked up.
    EXPECT_EQ(database.GetMotionFrameCount("wave"), -1);
    String file;
    EXPECT_TRUE(database.GetMotionFile("crawler", 2, file));
}

TEST_F(MotionDatabaseTest, ModelsThatCannotBeMadeGiveNothing)
{
    // The added line is well formed but its motion has no .mot file, so the failure comes when the
    // model is made, not when the database is read.
    std::vector<tools::MotionLine> lines = CrawlerLines();
    lines.push_back({"broken", "Models\\Crawler", 1, "missing", -1, -1});
    WriteDatabase(lines);
    MotionDatabase database;
    testsupport::LogCapture log;
    EXPECT_EQ(Create(database, "nobody"), nullptr) << "a model without lines";
    EXPECT_TRUE(log.Contains("model nobody has no motions")) << log.Text();
    EXPECT_EQ(Create(database, "broken"), nullptr) << "a motion that cannot be read";
    EXPECT_TRUE(log.Contains("motion missing of model broken")) << log.Text();
    EXPECT_EQ(Create(database, "crawler", 3), nullptr) << "more levels than names";

    const String names[1] = {"nothing"};
    EXPECT_EQ(database.CreateAnimatedModel("Models\\Crawler", names, 1, "crawler", 1), nullptr)
        << "a level file that does not exist";

    // Without its file the database has no records but still a motion table.
    fs::remove(mDir.Path() / "Models" / "motions.dat");
    // A second database is needed here, because the first already holds the records from the file.
    MotionDatabase empty;
    EXPECT_NE(empty.GetMotionTable(), nullptr);
    EXPECT_EQ(Create(empty), nullptr);
}

TEST_F(MotionDatabaseTest, InLowMemoryTheSkeletonMayComeFromTheSecondName)
{
    WriteDatabase(CrawlerLines());
    MotionDatabase database;
    database.SetLowMemory(true);
    // One name only: the second is not looked for.
    const String one[1] = {"crawler"};
    // The array has a single entry, so looking at names[1] without checking the count would read
    // past its end.
    const std::unique_ptr<AnimatedModel> model(
        database.CreateAnimatedModel("Models\\Crawler", one, 1, "crawler", 1));
    ASSERT_NE(model, nullptr);
    // Both bones of TwoBoneModel are present, so the first name has supplied the skeleton.
    EXPECT_EQ(model->GetRoot()->CountBones(), 2);
}
}  // namespace
