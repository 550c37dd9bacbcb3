/*
 * Checks a path class that is also usable as a string: splitting a DOS path into its parts,
 * replacing single parts, and asking the disk whether a file exists or is older than another. The
 * splitting and replacing tests work on text alone, with tables that pair each input with its
 * expected result. The disk tests create files in a temporary folder and make it the current one,
 * so that relative paths in DOS spelling lead to them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/Filename.h"
#include "tests/support/TempDir.h"

TEST(Filename, PathParts)
{
    struct Case
    {
        const char* path;
        const char* drive;
        const char* directory;
        const char* fileName;
        const char* extension;
        const char* baseName;
    };
    // The drive keeps its colon and the directory its closing backslash, while the extension comes
    // without its dot. The file name is what follows the last backslash; "D:file.txt" has none, so
    // its file name and base name still contain the drive. Of several dots the last one counts,
    // which leaves "hill.dat" as the base name of "hill.dat.bak".
    const Case cases[] = {
        {"C:\\games\\maps\\hill.dat.bak", "C:", "\\games\\maps\\", "hill.dat.bak", "bak", "hill.dat"},
        {"C:\\a\\b.txt", "C:", "\\a\\", "b.txt", "txt", "b"},
        {"models\\tree.sob", "", "models\\", "tree.sob", "sob", "tree"},
        {"tree.sob", "", "", "tree.sob", "sob", "tree"},
        {"README", "", "", "README", "", "README"},
        {"D:file.txt", "D:", "", "D:file.txt", "txt", "D:file"},
        {"data\\maps\\", "", "data\\maps\\", "", "", ""},
        // The extension is taken after the last dot of the whole text, even inside a folder name.
        {"old.maps\\hill", "", "old.maps\\", "hill", "maps\\hill", "old"},
        {"", "", "", "", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        const Filename name(c.path);
        EXPECT_EQ(name.GetDrive(), c.drive);
        EXPECT_EQ(name.GetDirectory(), c.directory);
        EXPECT_EQ(name.GetFileName(), c.fileName);
        EXPECT_EQ(name.GetExtension(), c.extension);
        EXPECT_EQ(name.GetBaseName(), c.baseName);
    }
}

TEST(Filename, BufferlessHasEmptyParts)
{
    // Built without any text at all, unlike the "" row above, and every part must still come back
    // as an empty string.
    const Filename none;
    EXPECT_EQ(none.GetDrive().Length(), 0);
    EXPECT_EQ(none.GetDirectory().Length(), 0);
    EXPECT_EQ(none.GetFileName().Length(), 0);
    EXPECT_EQ(none.GetExtension().Length(), 0);
    EXPECT_EQ(none.GetBaseName().Length(), 0);
}

TEST(Filename, Setters)
{
    enum Op
    {
        FileName,
        BaseName,
        Extension,
        Prepend,
        Directory
    };
    struct Case
    {
        const char* path;
        Op op;
        const char* argument;
        const char* result;
    };
    // A new base name keeps the folder and extension but always writes the dot, so "readme"
    // becomes "g.". Prepending drops the drive and adds a backslash only where the given folder
    // lacks one. Setting the directory replaces the drive only if the argument names one along
    // with a folder: "D:data" moves the file to D:, "data\\" stays on C:, and "D:" alone or ""
    // changes nothing.
    const Case cases[] = {
        {"C:\\x\\f.txt", FileName, "g.bmp", "C:\\x\\g.bmp"},
        {"f.txt", FileName, "g.bmp", "g.bmp"},
        {"C:\\x\\f.txt", BaseName, "g", "C:\\x\\g.txt"},
        {"C:\\x\\readme", BaseName, "g", "C:\\x\\g."},
        {"C:\\x\\f.txt", Extension, "bmp", "C:\\x\\f.bmp"},
        {"maps\\hill", Extension, "bmp", "maps\\hill.bmp"},
        {"C:\\x\\f.txt", Prepend, "data", "data\\x\\f.txt"},
        {"f.txt", Prepend, "data\\", "data\\f.txt"},
        {"f.txt", Prepend, "", "f.txt"},
        {"C:\\x\\f.txt", Directory, "D:data", "D:data\\f.txt"},
        {"C:\\x\\f.txt", Directory, "data\\", "C:data\\f.txt"},
        {"C:\\x\\f.txt", Directory, "\\maps", "C:\\maps\\f.txt"},
        {"f.txt", Directory, "maps", "maps\\f.txt"},
        {"C:\\x\\f.txt", Directory, "", "C:\\x\\f.txt"},
        {"C:\\x\\f.txt", Directory, "D:", "C:\\x\\f.txt"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.path) + " with " + c.argument);
        Filename name(c.path);
        switch (c.op)
        {
        case FileName: name.SetFileName(c.argument); break;
        case BaseName: name.SetBaseName(c.argument); break;
        case Extension: name.SetExtension(c.argument); break;
        case Prepend: name.PrependDirectory(c.argument); break;
        case Directory: name.SetDirectory(c.argument); break;
        }
        EXPECT_EQ(name, c.result);
    }
}

TEST(Filename, ScenarioNameBecomesItsMapBitmapName)
{
    Filename name("Scenarios\\Valley.scn");
    // Only the extension changes; the folder stays in the path and is left out by GetFileName.
    name.SetExtension("bmp");
    EXPECT_EQ(name.GetFileName(), "Valley.bmp");
}

TEST(Filename, UsableAsAString)
{
    const Filename name("maps\\hill.dat");
    const String& asString = name;
    EXPECT_EQ(asString, "maps\\hill.dat");
    Filename copy(asString);
    EXPECT_EQ(copy.GetBaseName(), "hill");
    // Assigning plain text replaces the whole path, so the parts are then taken from the new text.
    copy = "other.txt";
    EXPECT_EQ(copy.GetExtension(), "txt");
}

TEST(Filename, ExistsThroughDosPaths)
{
    testsupport::TempDir dir;
    dir.Write("models/textures/grass.bmp", "x");
    testsupport::ScopedCurrentDir here(dir.Path());

    struct Case
    {
        const char* path;
        bool exists;
    };
    // Both kinds of slash are accepted and case is ignored, even though the file on disk is all
    // lower case.
    const Case cases[] = {
        {"models\\textures\\grass.bmp", true}, {"Models\\Textures\\Grass.BMP", true},
        {"models/textures/grass.bmp", true},   {"models\\textures\\sand.bmp", false},
        {"nowhere\\grass.bmp", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Filename(c.path).Exists(), c.exists);
    }
    // With no path there is nothing to look up, and the answer is a plain false.
    EXPECT_FALSE(Filename().Exists());
}

TEST(Filename, IsOlderThanNeedsBothFiles)
{
    testsupport::TempDir dir;
    const auto oldPath = dir.Write("cache/old.bin", "x");
    const auto newPath = dir.Write("source.txt", "y");
    const auto now = std::filesystem::file_time_type::clock::now();
    // Setting both times explicitly puts them an hour apart, so the result does not depend on how
    // fast the files were written or how finely the file system keeps time.
    std::filesystem::last_write_time(oldPath, now - std::chrono::hours(1));
    std::filesystem::last_write_time(newPath, now);
    testsupport::ScopedCurrentDir here(dir.Path());

    const Filename older("Cache\\OLD.bin");
    const Filename newer("SOURCE.TXT");
    const Filename missing("cache\\gone.bin");
    EXPECT_TRUE(older.IsOlderThan(newer));
    EXPECT_FALSE(newer.IsOlderThan(older));
    // The comparison is strict, so equal times do not count as older.
    EXPECT_FALSE(older.IsOlderThan(older));
    // A missing file on either side gives false, so false alone does not tell a caller that the
    // first file is there and up to date.
    EXPECT_FALSE(missing.IsOlderThan(newer));
    EXPECT_FALSE(older.IsOlderThan(missing));
}
