// Finds a file known only by its name in the program's search folders (textures, bitmaps,
// material scripts, models). In indexed mode each folder is listed once, when it is added, and
// lookups are answered from those lists; the folder added last is searched first.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/Filename.h"
#include "core/SinglyLinkedList.h"
#include "core/String.h"

class FileFinder
{
public:
    static constexpr uint8_t kProbeMode = 0;
    static constexpr uint8_t kIndexMode = 1;

    struct PathNode
    {
        // Absolute DOS form, with a trailing backslash when the caller gave one.
        String mFolder;
        // Lower-cased names of the folder's entries when it was added (indexed mode only).
        std::set<std::string> mIndex;
    };

    FileFinder() = default;
    ~FileFinder();
    FileFinder(const FileFinder&) = delete;
    FileFinder& operator=(const FileFinder&) = delete;

    // Set once, before folders are added: an index is taken only for folders added in index mode.
    void SetMode(uint8_t mode) { mMode = mode; }
    uint8_t GetMode() const { return mMode; }

    // Adds a folder in front of the others. Empty names and folders already listed (in any
    // letter case or relative form) are ignored; a folder that cannot be listed is still added.
    void AddSearchPath(const String& folder);
    void RemoveAllPaths();

    // A file the program wrote after its folder was listed: from now on the index of that folder has it
    // (index mode; a folder not searched is left alone).
    void NoteWrittenFile(const Filename& file);
    // True when lookups in `folder` are answered from its index (index mode, the folder searched), which
    // knows the files the program notes as written.
    bool IndexesFolder(const String& folder) const;

    // True with `result` set to the request's file name (in its own letter case) in the first
    // folder that holds it; in probe mode a request naming an existing file is taken as it is.
    // False leaves `result` untouched.
    bool FindFile(Filename& result, const Filename& request) const;
    // Adds to `names` the lower-cased names, without folder, of the files beginning with `stem`'s name that
    // FindFile could find for a request in stem's folder: in index mode from the indexes, else from one
    // listing of stem's folder and one of each search folder. No look per name.
    void CollectNames(const Filename& stem, std::vector<std::string>& names) const;
    // The FindFile and CollectNames calls answered so far.
    uint64_t GetLookups() const { return mLookups; }

private:
    // The listed folder's entry, null when the folder is not searched or not indexed.
    PathNode* IndexOf(const String& folder) const;

    uint8_t mMode = kProbeMode;
    SinglyLinkedList<PathNode> mPaths;
    mutable uint64_t mLookups = 0;
};

// The program's one finder, made and filled by the application's set-up; null before.
extern FileFinder* gFileFinder;

// The program's finder's answer; without a finder, the request itself when it names a file.
bool FindProgramFile(Filename& result, const Filename& request);
// The program's finder's names beginning with `stem`'s name (FileFinder::CollectNames); without a finder,
// those in stem's own folder.
void CollectProgramFileNames(const Filename& stem, std::vector<std::string>& names);
// Adds to `names` the lower-cased names of the files in `folder` on disk that begin with `lowerPrefix`: one
// listing of the folder.
void CollectFolderNames(const String& folder, const std::string& lowerPrefix,
                        std::vector<std::string>& names);
