/*
 * Resolves bare file names against a list of search folders, newest first. AddSearchPath
 * normalises a folder and, in index mode, lists it once; FindFile and CollectNames then answer
 * from those sets without touching the disk, while in probe mode they go to the disk at every
 * call. Files written later are therefore invisible to index mode until NoteWrittenFile adds them.
 * The free functions use the global finder when there is one and otherwise look only where the
 * request itself points.
 */
#include "core/FileFinder.h"

#include "platform/sys/FileSystem.h"

FileFinder* gFileFinder = nullptr;

namespace
{
// The C runtime's lower-casing: ASCII letters only.
std::string Lower(const char* text)
{
    std::string lower(text ? text : "");
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// A directory that bears the requested name does not count as a file.
bool IsFile(const Filename& name)
{
    return name.GetBuffer() && platform::FileExists(name.CStr()) && !platform::IsDirectory(name.CStr());
}

// A folder's absolute lower-case DOS form without its trailing backslash: the same for every spelling.
std::string FolderKey(const char* folder)
{
    std::string full = Lower(platform::FullDosPath(folder ? folder : "").c_str());
    while (full.size() > 1 && full.back() == '\\')
        full.pop_back();
    return full;
}
}  // namespace

FileFinder::~FileFinder()
{
    RemoveAllPaths();
}

void FileFinder::RemoveAllPaths()
{
    mPaths.RemoveAll();
}

void FileFinder::AddSearchPath(const String& folder)
{
    if (folder.IsEmpty())
        return;
    // Absolute and lower-case, so that a plain text comparison finds repeats. A repeat returns
    // early and does not move its folder to the front.
    const std::string full = platform::FullDosPath(Lower(folder.CStr()));
    using Iterator = SinglyLinkedList<PathNode>::Iterator;
    for (Iterator it(mPaths); it.Value(); it.Next())
        if (it.Value()->mFolder == full.c_str())
            return;

    mPaths.AddHead(PathNode{String(full.c_str()), {}});
    if (mMode != kIndexMode)
        return;
    std::set<std::string>& index = mPaths.GetHead()->mIndex;
    // Adds the separator only when it is lacking: both "c:\art" and "c:\art\" give "c:\art\*.*".
    const std::string pattern = full + (full.back() == '\\' ? "" : "\\") + "*.*";
    for (const std::string& name : platform::ListDirectory(pattern))
        index.insert(Lower(name.c_str()));
}

bool FileFinder::FindFile(Filename& result, const Filename& request) const
{
    ++mLookups;
    using Iterator = SinglyLinkedList<PathNode>::Iterator;
    if (mMode == kIndexMode)
    {
        // Only the name part is looked up; a folder given in the request plays no part in index
        // mode.
        const std::string key = Lower(request.GetFileName().CStr());
        for (Iterator it(mPaths); it.Value(); it.Next())
        {
            if (it.Value()->mIndex.count(key))
            {
                // Starting from a copy of the request keeps the name's own letter case, although
                // the key was lower-cased.
                Filename found(request);
                found.SetDirectory(it.Value()->mFolder.CStr());
                result = found;
                return true;
            }
        }
        return false;
    }

    if (IsFile(request))
    {
        result = request;
        return true;
    }
    if (request.GetFileName().IsEmpty())
        return false;
    for (Iterator it(mPaths); it.Value(); it.Next())
    {
        Filename candidate(request);
        candidate.SetDirectory(it.Value()->mFolder.CStr());
        if (IsFile(candidate))
        {
            result = candidate;
            return true;
        }
    }
    return false;
}

void FileFinder::CollectNames(const Filename& stem, std::vector<std::string>& names) const
{
    ++mLookups;
    const std::string prefix = Lower(stem.GetFileName().CStr());
    using Iterator = SinglyLinkedList<PathNode>::Iterator;
    if (mMode == kIndexMode)
    {
        for (Iterator it(mPaths); it.Value(); it.Next())
        {
            const std::set<std::string>& index = it.Value()->mIndex;
            // The set is sorted, so names sharing a prefix stand together. For "wall" among
            // tree.tga, wall1.tga, wall2.tga and water.tga, the walk starts at wall1.tga and ends
            // at water.tga.
            for (auto name = index.lower_bound(prefix); name != index.end() && name->starts_with(prefix);
                 ++name)
                names.push_back(*name);
        }
        return;
    }
    // Duplicates are not removed: a name present in several folders is added once for each.
    CollectFolderNames(stem.GetDrive() + stem.GetDirectory(), prefix, names);
    for (Iterator it(mPaths); it.Value(); it.Next())
        CollectFolderNames(it.Value()->mFolder, prefix, names);
}

bool FindProgramFile(Filename& result, const Filename& request)
{
    // The finder's answer is final; a miss does not fall back to the request itself.
    if (gFileFinder)
        return gFileFinder->FindFile(result, request);
    if (!request.Exists())
        return false;
    result = request;
    return true;
}

void CollectProgramFileNames(const Filename& stem, std::vector<std::string>& names)
{
    if (gFileFinder)
        gFileFinder->CollectNames(stem, names);
    else
        CollectFolderNames(stem.GetDrive() + stem.GetDirectory(), Lower(stem.GetFileName().CStr()), names);
}

void CollectFolderNames(const String& folder, const std::string& lowerPrefix, std::vector<std::string>& names)
{
    std::string pattern = folder.CStr();
    // An empty folder gets no backslash, which would turn the pattern into one for the root.
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/')
        pattern += '\\';
    // The listing matches wildcards in the prefix too: each name it gives is compared here.
    for (const std::string& name : platform::ListDirectory(pattern + lowerPrefix + "*"))
    {
        std::string lower = Lower(name.c_str());
        if (lower.starts_with(lowerPrefix) && lower != "." && lower != "..")
            names.push_back(std::move(lower));
    }
}

FileFinder::PathNode* FileFinder::IndexOf(const String& folder) const
{
    if (mMode != kIndexMode)
        return nullptr;
    // An empty folder stands for the current one. FolderKey drops trailing backslashes, which
    // mFolder may have kept, so both spellings meet.
    const std::string key = FolderKey(folder.IsEmpty() ? "." : folder.CStr());
    using Iterator = SinglyLinkedList<PathNode>::Iterator;
    for (Iterator it(mPaths); it.Value(); it.Next())
        if (FolderKey(it.Value()->mFolder.CStr()) == key)
            return it.Value();
    return nullptr;
}

void FileFinder::NoteWrittenFile(const Filename& file)
{
    // Lower-cased because lookups use lower-case keys. The index is a set, so noting a file twice
    // changes nothing.
    if (PathNode* node = IndexOf(file.GetDrive() + file.GetDirectory()))
        node->mIndex.insert(Lower(file.GetFileName().CStr()));
}

bool FileFinder::IndexesFolder(const String& folder) const
{
    return IndexOf(folder) != nullptr;
}
