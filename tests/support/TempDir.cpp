/*
 * Gives tests a scratch folder, a temporary change of working folder and a copy of the log text,
 * each undone by a destructor. The log text lives in one static string shared by all captures, so
 * use one LogCapture at a time.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include "core/Debugger.h"

namespace testsupport
{
TempDir::TempDir()
{
    // mkdtemp replaces the six X in place, hence the writable data() of a named string.
    std::string pattern = (std::filesystem::temp_directory_path() / "quorrin-test-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    mPath = made ? std::filesystem::path(made) : std::filesystem::temp_directory_path();
}

TempDir::~TempDir()
{
    // The error_code overload reports a failed removal without throwing, which would end the
    // program from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
}

std::filesystem::path TempDir::Write(const std::string& relative, const std::string& bytes) const
{
    const std::filesystem::path path = mPath / relative;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

ScopedCurrentDir::ScopedCurrentDir(const std::filesystem::path& path) : mPrevious(std::filesystem::current_path())
{
    std::filesystem::current_path(path);
}

ScopedCurrentDir::~ScopedCurrentDir()
{
    std::filesystem::current_path(mPrevious);
}

namespace
{
std::string& Captured()
{
    static std::string sText;
    return sText;
}

void Collect(char* text)
{
    // Messages are joined without a separator, so a search can match across two of them.
    Captured() += text;
}
}  // namespace

LogCapture::LogCapture()
{
    Captured().clear();
    TheDebugger().SetCallback(&Collect);
}

LogCapture::~LogCapture()
{
    TheDebugger().SetCallback(nullptr);
}

const std::string& LogCapture::Text() const
{
    return Captured();
}

void LogCapture::Reset()
{
    Captured().clear();
}
}  // namespace testsupport
