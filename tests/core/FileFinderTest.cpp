/*
 * Checks how a requested file name is turned into the path of a real file by way of a list of
 * search folders. In index mode the finder answers from listings taken as folders are added; in
 * its default probe mode it looks at the disk at the time of the request. The fixture builds a
 * folder tree in a temporary directory and makes that the current one, so the relative DOS paths
 * lead into it. Each file's contents say where it lies, and the tests compare contents to learn
 * which of several files with one name was chosen. The mode is set before any folder is added.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/FileFinder.h"
#include "platform/sys/FileSystem.h"
#include "tests/support/TempDir.h"

namespace
{
// The standard folders of a 640x480 run, with some files in them (names on disk in mixed case).
class FileFinderTest : public testing::Test
{
protected:
    // The members are built in the order they are declared, so the temporary folder exists before
    // its path is used here, and the current-folder object is destroyed before the folder object.
    FileFinderTest() : mCurrent(mDir.Path())
    {
        mDir.Write("bitmaps/Grass.bmp", "bitmaps");
        mDir.Write("bitmaps/640x480/GRASS.BMP", "640x480");
        mDir.Write("bitmaps/only.bmp", "only");
        mDir.Write("bitmaps/sub/deep.bmp", "deep");
        mDir.Write("bitmaps/sfx/alphafx.cxp", "sfx");
        mDir.Write("models/textures/rock.tga", "rock");
        mDir.Write("elsewhere/there.bmp", "there");
        std::filesystem::create_directories(mDir.Path() / "VKB640x480");
    }

    void AddStandardFolders()
    {
        // The order decides which file wins: the 640x480 folder comes after the plain bitmaps
        // folder, so its grass.bmp is preferred.
        for (const char* folder : {".\\models\\textures\\", ".\\bitmaps\\", ".\\bitmaps\\sfx\\",
                                   ".\\bitmaps\\640x480\\", ".\\VKB640x480\\"})
            mFinder.AddSearchPath(folder);
    }

    // The found file's contents, "" when the finder fails.
    std::string Find(const char* request)
    {
        // The marker text shows that a failed search leaves the caller's result alone.
        Filename result("untouched");
        if (!mFinder.FindFile(result, request))
        {
            EXPECT_STREQ(result.CStr(), "untouched");
            return "";
        }
        const auto bytes = platform::ReadWholeFile(result.CStr(), 1024);
        // A path that was found but can't be read gives a message instead of "", so it can't pass
        // for a file that was not found.
        return bytes ? *bytes : "<result does not open: " + std::string(result.CStr()) + ">";
    }

    testsupport::TempDir mDir;
    testsupport::ScopedCurrentDir mCurrent;
    FileFinder mFinder;
};

TEST_F(FileFinderTest, IndexModeSearchesTheFoldersLastAddedFirst)
{
    mFinder.SetMode(FileFinder::kIndexMode);
    AddStandardFolders();
    // Only the name part of a request counts in this mode. "Terrain\\Grass.BMP" is found though
    // there is no Terrain folder, and a request ending in a backslash has no name to look for.
    const std::pair<const char*, const char*> cases[] = {
        {"Terrain\\Grass.BMP", "640x480"},
        {"grass.bmp", "640x480"},
        {"Only.BMP", "only"},
        {"alphafx.cxp", "sfx"},
        {"Models\\ROCK.tga", "rock"},
        {"deep.bmp", ""},              // only in a sub-folder
        {"elsewhere\\there.bmp", ""},  // only where the request points
        {"missing.bmp", ""},
        {"Terrain\\", ""},
    };
    for (const auto& [request, contents] : cases)
        EXPECT_EQ(Find(request), contents) << request;
}

TEST_F(FileFinderTest, ResultIsTheFolderWithTheRequestsOwnName)
{
    mFinder.SetMode(FileFinder::kIndexMode);
    AddStandardFolders();
    Filename result;
    ASSERT_TRUE(mFinder.FindFile(result, "Terrain\\Grass.BMP"));
    // The path joins the full DOS form of the search folder to the name as the request spells it,
    // not as the disk does; resolving it then leads to the real GRASS.BMP.
    EXPECT_EQ(std::string(result.CStr()), platform::FullDosPath(".\\bitmaps\\640x480\\") + "Grass.BMP");
    const auto native = platform::ResolveExistingPath(result.CStr());
    ASSERT_TRUE(native);
    EXPECT_EQ(std::filesystem::path(*native), mDir.Path() / "bitmaps/640x480/GRASS.BMP");
}

TEST_F(FileFinderTest, FoldersAlreadyListedOrEmptyChangeNothing)
{
    mFinder.SetMode(FileFinder::kIndexMode);
    // The listed folder is recognised through a change of case, a detour by way of "..", and a
    // missing ".\\" at the front.
    AddStandardFolders();
    // Were any of these added again, it would go in front and its grass.bmp would win.
    for (const char* folder : {".\\BITMAPS\\", ".\\models\\..\\bitmaps\\", "", "bitmaps\\sfx\\..\\"})
        mFinder.AddSearchPath(folder);
    EXPECT_EQ(Find("grass.bmp"), "640x480");
}

TEST_F(FileFinderTest, FolderAddedLaterIsSearchedFirst)
{
    mFinder.SetMode(FileFinder::kIndexMode);
    AddStandardFolders();
    // Written before its folder is added, because the listing is taken at that moment.
    mDir.Write("models/grass.bmp", "model folder");
    mFinder.AddSearchPath(".\\models\\");
    EXPECT_EQ(Find("Grass.bmp"), "model folder");
}

TEST_F(FileFinderTest, IndexIsTakenWhenTheFolderIsAdded)
{
    mFinder.SetMode(FileFinder::kIndexMode);
    AddStandardFolders();
    // The folder was listed while empty, so the file is on disk but not in the index.
    mDir.Write("VKB640x480/cache.srf", "written later");
    EXPECT_EQ(Find("cache.srf"), "");
}

// A file the program writes after the listing is known once noted, in the folder however it is spelt; a
// folder not searched, or a finder that probes, takes no note.
TEST_F(FileFinderTest, AWrittenFileIsFoundOnceNotedInAnIndexedFolder)
{
    mFinder.SetMode(FileFinder::kIndexMode);
    AddStandardFolders();
    mDir.Write("VKB640x480/grass.vkb", "written later");
    mDir.Write("elsewhere/late.bmp", "late");
    // The noted path differs in case and passes through a "bitmaps" folder that does not exist
    // inside VKB640x480, so the ".." has to be worked out on the text and not by walking the disk.
    mFinder.NoteWrittenFile(".\\vkb640x480\\bitmaps\\..\\Grass.VKB");
    mFinder.NoteWrittenFile("elsewhere\\late.bmp");
    EXPECT_EQ(Find("GRASS.vkb"), "written later");
    EXPECT_EQ(Find("late.bmp"), "");
    EXPECT_TRUE(mFinder.IndexesFolder(".\\VKB640x480\\"));
    // Neither the case, the leading ".\\" nor the closing backslash matters when a folder is
    // compared.
    EXPECT_TRUE(mFinder.IndexesFolder("vkb640x480"));
    EXPECT_FALSE(mFinder.IndexesFolder(".\\elsewhere\\"));

    // No mode is set, so this finder probes; it has the folder in its search list but keeps no
    // index of it.
    FileFinder probing;
    probing.AddSearchPath(".\\VKB640x480\\");
    EXPECT_FALSE(probing.IndexesFolder(".\\VKB640x480\\"));
}

// The names beginning with a stem are those FindFile could find for a request in the stem's folder: in index
// mode from the indexes (a file noted as written among them), else from a listing of the stem's folder and of
// each search folder; lower-cased, without folder.
TEST_F(FileFinderTest, TheNamesBeginningWithAStemAreThoseALookUpCouldFind)
{
    mDir.Write("bitmaps/Grassland.BMP", "land");
    mDir.Write("elsewhere/grass2.bmp", "two");
    struct Case
    {
        const char* name;
        uint8_t mode;
        const char* stem;
        // A set, because grass.bmp lies in two of the search folders and the test makes no demand
        // on the order or on repeated names.
        std::set<std::string> names;
    };
    // The second and third rows differ in mode: only probing lists the stem's own folder, so
    // grass2.bmp from "elsewhere" appears there and not in the indexed result.
    const Case cases[] = {
        {"indexed", FileFinder::kIndexMode, "Terrain\\GRASS", {"grass.bmp", "grassland.bmp", "grass.vkb"}},
        {"indexed, the stem's folder not searched",
         FileFinder::kIndexMode,
         "elsewhere\\grass",
         {"grass.bmp", "grassland.bmp", "grass.vkb"}},
        {"probing: the stem's folder and the search folders",
         FileFinder::kProbeMode,
         "elsewhere\\GRASS",
         {"grass2.bmp", "grass.bmp", "grassland.bmp", "grass.vkb"}},
        {"probing, none", FileFinder::kProbeMode, "grasses", {}},
        {"indexed, none", FileFinder::kIndexMode, "grasses", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FileFinder finder;
        finder.SetMode(c.mode);
        for (const char* folder :
             {".\\models\\textures\\", ".\\bitmaps\\", ".\\bitmaps\\640x480\\", ".\\VKB640x480\\"})
            finder.AddSearchPath(folder);
        // Written after the folders are added, so index mode can know the file only from the note,
        // while probing sees it on disk.
        mDir.Write("VKB640x480/grass.vkb", "written later");
        finder.NoteWrittenFile(".\\VKB640x480\\grass.vkb");
        std::vector<std::string> names;
        finder.CollectNames(c.stem, names);
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), c.names);
        // Left in place, the file would be in the next finder's listing from the start, and the
        // note would no longer be put to the test.
        std::filesystem::remove(mDir.Path() / "VKB640x480" / "grass.vkb");
    }
}

TEST_F(FileFinderTest, MissingFolderIsAddedEmpty)
{
    mFinder.SetMode(FileFinder::kIndexMode);
    mFinder.AddSearchPath(".\\bitmaps\\");
    mFinder.AddSearchPath(".\\nowhere\\");
    EXPECT_EQ(Find("only.bmp"), "only");
    mDir.Write("nowhere/only.bmp", "too late");
    // The folder counts as already listed even though it was missing, so adding it again takes no
    // new listing; otherwise "too late" would win as the latest folder.
    mFinder.AddSearchPath(".\\nowhere\\");
    EXPECT_EQ(Find("only.bmp"), "only") << "the folder was listed once, when it was missing";
}

TEST_F(FileFinderTest, ProbeModeTakesAnExistingRequestThenTriesTheFolders)
{
    AddStandardFolders();
    mDir.Write("VKB640x480/cache.srf", "written later");
    // A request that exists as given wins at once, so "elsewhere\\there.bmp" needs no search
    // folder. Files written after the folders were added are found too, and "bitmaps" fails
    // because it names a folder, not a file.
    const std::pair<const char*, const char*> cases[] = {
        {"elsewhere\\there.bmp", "there"},
        {"Terrain\\Grass.BMP", "640x480"},
        {"deep.bmp", ""},
        {"cache.srf", "written later"},
        {"bitmaps", ""},
    };
    for (const auto& [request, contents] : cases)
        EXPECT_EQ(Find(request), contents) << request;
}

TEST_F(FileFinderTest, WithoutFoldersOnlyAnExistingRequestIsFound)
{
    EXPECT_EQ(Find("elsewhere\\there.bmp"), "there");
    EXPECT_EQ(Find("grass.bmp"), "");
    mFinder.SetMode(FileFinder::kIndexMode);
    // The file exists at the very path requested, but index mode consults only its listings, and
    // there are none.
    EXPECT_EQ(Find("elsewhere\\there.bmp"), "");
}

TEST_F(FileFinderTest, RemoveAllPathsEmptiesTheSearch)
{
    mFinder.SetMode(FileFinder::kIndexMode);
    AddStandardFolders();
    mFinder.RemoveAllPaths();
    EXPECT_EQ(Find("grass.bmp"), "");
    mFinder.AddSearchPath(".\\bitmaps\\");
    // The 640x480 folder would win if it were still listed; the plain bitmaps file shows that the
    // earlier list is gone and that a removed folder can be added again.
    EXPECT_EQ(Find("grass.bmp"), "bitmaps");
}
}  // namespace
