/*
 * Sets up a process for fuzzing and gives targets a place to write files. Prepare must come first:
 * it fills gScratch, which WriteFile builds its paths on and RemoveScratch deletes at exit. A
 * non-empty gScratch also marks the setup as done, so a second Prepare changes nothing.
 */
#include "fuzz/support/FuzzSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "core/Debugger.h"

namespace fuzz
{
namespace
{
std::string gScratch;

void RemoveScratch()
{
    // With an error code, a failed removal is ignored instead of throwing while the process exits.
    std::error_code ignored;
    if (!gScratch.empty())
        std::filesystem::remove_all(gScratch, ignored);
}
}  // namespace

void Prepare(int* argc, char*** argv)
{
    if (!gScratch.empty())
        return;
    // Static because argv points into these strings after Prepare has returned.
    static std::vector<std::string> sArguments;
    static std::vector<char*> sPointers;
    if (argc && argv)
    {
        // Taken before the working folder changes below. Started in /work, "corpus" becomes
        // "/work/corpus" and "-dict=a.dict" becomes "-dict=/work/a.dict"; other options and
        // absolute paths stay as they are.
        const std::string here = std::filesystem::current_path().string() + "/";
        for (int i = 0; i < *argc; ++i)
        {
            std::string argument = (*argv)[i];
            const std::size_t equals = argument.find('=');
            const bool path = i > 0 && argument[0] != '-';
            const bool pathOption = argument.rfind("-artifact_prefix=", 0) == 0 ||
                                    argument.rfind("-exact_artifact_path=", 0) == 0 ||
                                    argument.rfind("-dict=", 0) == 0;
            if (path && !argument.empty() && argument[0] != '/')
                argument = here + argument;
            else if (pathOption && equals + 1 < argument.size() && argument[equals + 1] != '/')
                argument.insert(equals + 1, here);
            sArguments.push_back(argument);
        }
        // Pointers are taken only once the list is complete, since a growing vector may move its
        // strings and leave earlier pointers dangling.
        for (std::string& argument : sArguments)
            sPointers.push_back(argument.data());
        sPointers.push_back(nullptr);
        *argv = sPointers.data();
    }
    // The final 0 keeps a value already set in the environment, so a replay can choose another
    // back end.
    setenv("QUORRIN_VIDEO", "null", 0);
    setenv("QUORRIN_AUDIO", "null", 0);
    // QUORRIN_FUZZ_ECHO=1 shows the game's log while replaying an input.
    TheDebugger().SetEcho(std::getenv("QUORRIN_FUZZ_ECHO") != nullptr);
    // Memory-backed when there is such a folder: targets write files on every run.
    std::error_code error;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", error) ? std::filesystem::path("/dev/shm")
                                                         : std::filesystem::temp_directory_path();
    // mkdtemp replaces the X's in place, so afterwards the pattern holds the real folder name.
    std::string pattern = (base / "quorrin-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    gScratch = pattern;
    std::filesystem::current_path(gScratch);
    std::atexit(RemoveScratch);
}

const std::string& ScratchFolder()
{
    return gScratch;
}

std::string_view Bytes(const uint8_t* data, std::size_t size)
{
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

void WriteFile(const std::string& relative, std::string_view bytes)
{
    const std::filesystem::path path = std::filesystem::path(gScratch) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
}  // namespace fuzz
