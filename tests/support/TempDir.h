// A fresh folder for one test, removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport
{
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return mPath; }
    // Writes a file (creating its folders) below the folder; `relative` uses '/'.
    std::filesystem::path Write(const std::string& relative, const std::string& bytes) const;

private:
    std::filesystem::path mPath;
};

// Changes the working folder for a scope.
class ScopedCurrentDir
{
public:
    explicit ScopedCurrentDir(const std::filesystem::path& path);
    ~ScopedCurrentDir();

private:
    std::filesystem::path mPrevious;
};

// Collects every log message while alive.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    const std::string& Text() const;
    bool Contains(const std::string& piece) const { return Text().find(piece) != std::string::npos; }
    void Reset();
};
}  // namespace testsupport
