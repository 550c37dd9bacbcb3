/*
 * Checks the material script language from text to stored properties: keywords, defaults, recovery
 * after bad values, and the finding and size limit of script files. Most tests feed text to the
 * manager's reader and look the block up by name in its property table, where a block appears only
 * once it has been read to its end. The first block stored for a name wins, so loops empty the
 * table between rounds. Mip levels and texture formats also depend on the device, so those tests
 * start one before reading.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/FileFinder.h"
#include "tests/renderer/TextureFixture.h"

using namespace rendertest;

namespace
{
// Adds short ways to feed script text to the manager and look at the blocks it stored.
class MaterialScriptTest : public TextureFixture
{
protected:
    // The name given here is the one the reader puts in its log lines; the test of bad values
    // looks for it.
    void Read(const std::string& text)
    {
        std::istringstream in(text);
        Materials().ReadMaterialScript(in, "test.cxp");
    }

    // A missing block fails the test but still returns default properties, so use Has where
    // absence is the expected result.
    MaterialProperties Props(const char* name)
    {
        MaterialProperties p;
        EXPECT_TRUE(Materials().mProperties.Find(name, p)) << name;
        return p;
    }

    bool Has(const char* name)
    {
        MaterialProperties p;
        return Materials().mProperties.Find(name, p);
    }
};
}  // namespace

TEST_F(MaterialScriptTest, EveryKeywordFillsItsFieldAndTheWriterSpeaksTheSameLanguage)
{
    StartWindowed();  // the hardware device: mip levels are kept
    tools::MaterialBlock block;
    // The block is looked up below as plain wall: folder, extension and case are all dropped from
    // the name.
    block.name = "Models\\Textures\\Wall.BMP";
    block.colorKey = {{10, 20, 30}};
    block.illuminate = 0.75f;
    block.light = {{1, 2, 3}};
    block.noFlip = true;
    block.noBlow = true;
    block.transparent = 40;
    block.textureFormat = {{0, 4, 4, 4, 4}};
    block.mipmap = 3;
    block.scroll = tools::MaterialScroll{2, 0.5f, -0.25f};
    block.animated = tools::MaterialAnimation{1, 0.125f, {"Wall1.bmp", "WALL2.bmp"}};
    Read(tools::MaterialScriptText({block}, "a comment"));

    const MaterialProperties p = Props("wall");
    EXPECT_EQ(p.mColorKeyOn, 1);
    EXPECT_EQ(p.mColorKey[0], 10);
    EXPECT_EQ(p.mColorKey[2], 30);
    EXPECT_FLOAT_EQ(p.mIlluminate, 0.75f);
    EXPECT_EQ(p.mLight[0], 1);
    EXPECT_EQ(p.mLight[1], 2);
    EXPECT_EQ(p.mLight[2], 3);
    EXPECT_EQ(p.mFlip, 0);
    EXPECT_EQ(p.mBlow, 0);
    EXPECT_EQ(p.mTransparent, 1);
    // textureformat comes after transparent and sets the transparency from its alpha bits.
    EXPECT_EQ(p.mTransparency, 4);
    EXPECT_EQ(p.mTextureFormat, Textures().FindTextureFormat(false, 4, 4, 4, 4));
    // If the format were not found, both sides of the comparison above could agree on a negative
    // number, so the index itself is checked too.
    EXPECT_GE(p.mTextureFormat, 0);
    EXPECT_EQ(p.mMipmap, 3);
    EXPECT_EQ(p.mScrollOn, 1);
    EXPECT_EQ(p.mScrollMode, 2);
    EXPECT_FLOAT_EQ(p.mScrollU, 0.5f);
    EXPECT_FLOAT_EQ(p.mScrollV, -0.25f);
    EXPECT_EQ(p.mAnimatedOn, 1);
    EXPECT_EQ(p.mAnimMode, 1);
    EXPECT_FLOAT_EQ(p.mAnimInterval, 0.125f);
    ASSERT_EQ(p.mFrames.GetCount(), 2);
    EXPECT_EQ(p.mFrames[1], "WALL2.bmp");  // frame names keep their case
}

TEST_F(MaterialScriptTest, DefaultsAndTheSmallRulesOfTheLanguage)
{
    Start();
    // Words outside a block are skipped until the next material, and keywords are taken in either
    // case. The two wall blocks differ only in their light values, which shows which one was kept.
    Read(
        "/* block comment */ junk 12 material a end\n"
        "material Plain end\n"
        "material anim animated 0 0.25 0 end\n"
        "material f565 textureformat 0 5 6 5 0 end\n"
        "material words frobnicate 7 light 9 8 7 end\n"
        "material wall light 1 1 1 end\n"
        "material wall light 2 2 2 end\n"
        "MATERIAL Upper NOFLIP End\n");
    const MaterialProperties plain = Props("plain");
    EXPECT_EQ(plain.mLight[0], 255);
    EXPECT_EQ(plain.mColorKey[1], 255);
    EXPECT_EQ(plain.mFlip, 1);
    EXPECT_EQ(plain.mBlow, 1);
    EXPECT_EQ(plain.mTransparent, 0);
    EXPECT_EQ(plain.mTransparency, 55);
    EXPECT_EQ(plain.mTextureFormat, -1);
    EXPECT_EQ(plain.mMipmap, 0);
    EXPECT_FLOAT_EQ(plain.mAnimInterval, 0.5f);
    EXPECT_EQ(plain.mFrames.GetCount(), 0);

    const MaterialProperties anim = Props("anim");
    // A frame count of 0 leaves the animation off, though the interval given with it is still
    // stored.
    EXPECT_EQ(anim.mAnimatedOn, 0);
    EXPECT_FLOAT_EQ(anim.mAnimInterval, 0.25f);
    EXPECT_EQ(anim.mFrames.GetCount(), 0);

    // No device yet: no format table to find the row in; transparency untouched with 0 alpha bits.
    const MaterialProperties f565 = Props("f565");
    EXPECT_EQ(f565.mTransparent, 0);
    EXPECT_EQ(f565.mTransparency, 55);

    // An unknown word and the number after it are both skipped, each as a word of its own.
    EXPECT_EQ(Props("words").mLight[0], 9);
    // The first block read for a name is the one used.
    EXPECT_EQ(Props("wall").mLight[0], 1);
    EXPECT_EQ(Props("upper").mFlip, 0);
}

TEST_F(MaterialScriptTest, MipLevelsNeedAHardwareDeviceAndFormatsTheDevicesTable)
{
    StartWindowed(7);
    Read("material soft mipmap 4 textureformat 0 5 6 5 0 end material after light 5 5 5 end");
    // The 4 after mipmap is read and then dropped, so the reader stays in step and textureformat
    // after it is still understood.
    EXPECT_EQ(Props("soft").mMipmap, 0);
    EXPECT_EQ(Props("soft").mTextureFormat, Textures().FindTextureFormat(false, 5, 6, 5, 0));
    EXPECT_GE(Props("soft").mTextureFormat, 0);
    EXPECT_EQ(Props("after").mLight[0], 5);  // the dropped operand did not eat the next block
}

TEST_F(MaterialScriptTest, AScriptCutShortKeepsTheBlocksBeforeIt)
{
    Start();
    // The ends fall inside a keyword's values, after the name, after the word material alone, and
    // in a frame list that promises three names and gives two. None of them reaches the closing
    // end, so no part of the block is stored.
    for (const char* tail :
         {"material cut light 1 2", "material cut", "material", "material cut animated 0 1 3 a b"})
    {
        // Without this, the block stored in the first round would satisfy the check in every later
        // one.
        Materials().mProperties.RemoveAll();
        Read(std::string("material whole end ") + tail);
        EXPECT_TRUE(Has("whole")) << tail;
        EXPECT_FALSE(Has("cut")) << tail;
    }
}

TEST_F(MaterialScriptTest, HostileScriptsSkipTheBadBlockWithALogLineAndReadOn)
{
    Start();
    const std::string longWord(5000, 'x');
    struct Case
    {
        std::string block;
        const char* why;
    };
    const Case cases[] = {
        {"colorkey 1 2 end", "a missing value ends the block early"},
        {"light red green blue", "words where numbers belong"},
        {"transparent 99999999999999999999", "a number beyond 32 bits"},
        {"illuminate 1e999", "a float beyond range"},
        {"illuminate nan", "not a number"},
        {"scroll 1 0.5", "scroll without its last value"},
        {"animated 0 0.5 1000000000 a b c", "a frame count no script needs"},
        {"animated 0 0.5 -3", "a negative frame count is only no animation"},
        {"light " + longWord + " 1 1", "an over-long token"},
        {"textureformat 0 5 six 5 0", "a word inside textureformat"},
    };
    for (const Case& c : cases)
    {
        Materials().mProperties.RemoveAll();
        testsupport::LogCapture log;
        // The good block follows the bad one directly, so its value of 7 shows that the reader
        // found its place again. In the first case the block's own end stands where the third
        // value belongs, and the end added here is then a stray word to skip.
        Read("material bad " + c.block + " end\nmaterial good light 7 7 7 end\n");
        ASSERT_TRUE(Has("good")) << c.why;
        EXPECT_EQ(Props("good").mLight[0], 7) << c.why;
        // True when the text begins with this prefix. A negative frame count is the one case that
        // is no error: the block is kept with its animation off.
        if (c.block.rfind("animated 0 0.5 -3", 0) == 0)
        {
            EXPECT_TRUE(Has("bad")) << c.why;
            EXPECT_EQ(Props("bad").mAnimatedOn, 0);
            continue;
        }
        EXPECT_FALSE(Has("bad")) << c.why;
        EXPECT_TRUE(log.Contains("Material script test.cxp: bad value")) << c.why;
    }
    // Numbers wider than a byte are stored in the field's width, as the language has always done.
    Materials().mProperties.RemoveAll();
    Read("material wide colorkey 256 -1 300 end");
    // The low byte is kept: 256 becomes 0, -1 becomes 255 and 300 becomes 300 - 256 = 44.
    EXPECT_EQ(Props("wide").mColorKey[0], 0);
    EXPECT_EQ(Props("wide").mColorKey[1], 255);
    EXPECT_EQ(Props("wide").mColorKey[2], 44);
}

TEST_F(MaterialScriptTest, FilesAreFoundThroughTheFileFinderAndAMissingOneIsSkippedSilently)
{
    Start();
    tools::MaterialBlock rock;
    rock.name = "rock";
    rock.light = {{3, 3, 3}};
    mDir.Write("scripts/found.cxp", tools::MaterialScriptText({rock}));
    FileFinder finder;
    finder.AddSearchPath(".\\scripts\\");
    FileFinder* previous = gFileFinder;
    // The finder is a local object, so the global pointer has to be put back before this function
    // ends; it is done before the checks.
    gFileFinder = &finder;
    testsupport::LogCapture log;
    Materials().ReadMaterialFile("missing.cxp");
    Materials().ReadMaterialFile("found.cxp");
    gFileFinder = previous;
    // The missing file comes first and must leave no line in the log. That also means the line
    // looked for further down can only come from the oversized script.
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(Props("rock").mLight[0], 3);

    // A script larger than any the game has is not read at all.
    std::string huge = tools::MaterialScriptText({rock});
    // One byte over the limit, filled with spaces. The replacement below swaps 14 characters for
    // 14, so the size stays the same and only the length can be the reason for refusing it.
    huge.resize(MaterialManager::kMaxScriptBytes + 1, ' ');
    huge.replace(0, 14, "material huge ");
    mDir.Write("huge.cxp", huge);
    Materials().ReadMaterialFile("huge.cxp");
    EXPECT_TRUE(log.Contains("huge.cxp cannot be read or is larger than"));
    EXPECT_FALSE(Has("huge"));
}
