// RIFF WAVE files of PCM sound: reading the format and the "data" chunk in pieces, and writing a
// file (written whole when closed). CopyWaveFile copies one file's sound into a new file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/audio/AudioTypes.h"

class WaveFile
{
public:
    WaveFile() = default;
    ~WaveFile();
    WaveFile(const WaveFile&) = delete;
    WaveFile& operator=(const WaveFile&) = delete;

    // Opens a file and finds "fmt " and then "data" inside its RIFF "WAVE" form. Gives the data size
    // in bytes, or -1 (with a log line for a file that is not playable PCM or lies about its size).
    int32_t OpenRead(const char* path, platform::WaveFormat& format);
    // Starts a new file with the format; nothing reaches the disk before Close. 0 or -1.
    int32_t OpenWrite(const char* path, const platform::WaveFormat& format);
    // Up to n bytes of the data chunk (never past its end); -1 when not open for reading.
    int32_t Read(void* buffer, int32_t n);
    // Appends n bytes of sound; -1 when not open for writing.
    int32_t Write(const void* buffer, int32_t n);
    // Back to the first byte of the data chunk.
    bool Rewind();
    // Ends reading, or writes the whole file with its sizes; true when that worked.
    bool Close();
    // Drops the file without writing anything.
    void CloseHandle();

    bool IsOpenForReading() const { return mbReading; }
    bool IsOpenForWriting() const { return mbWriting; }

private:
    std::FILE* mFile = nullptr;
    std::string mPath;
    uint32_t mDataStart = 0;
    uint32_t mDataSize = 0;
    uint32_t mDataRead = 0;
    platform::WaveFormat mFormat;
    std::string mWritten;
    bool mbReading = false;
    bool mbWriting = false;
};

// Copies the sound of `source` into a new file `destination`, 256 bytes at a time. False for an
// empty data chunk or any failure.
bool CopyWaveFile(const char* destination, const char* source);
