// The game's one log: an output stream over a fixed line buffer. Each finished message goes to
// "Quorrin.log", to the debug output (stderr) while echo is on, and to an optional callback.
//
// The idiom everywhere: TheDebugger() << ... << '\n' << std::flush; TheDebugger().Flush();
// LogLine(parts...) does exactly that.
#pragma once

#include <fstream>
#include <ostream>
#include <streambuf>

class Debugger : public std::ostream
{
public:
    using Callback = void (*)(char* text);

    Debugger(char* buffer, std::size_t size);
    virtual ~Debugger();

    // Opens (truncates) the log file. While a file is already open it is kept, so a restart
    // keeps logging into the same file.
    bool Open(const char* fileName);
    // Closes the log file; the next Open starts a new one.
    void Close();
    // Ends a message: hands the text to the file, the debug output and the callback, then rewinds.
    void Flush();

    bool IsFileOpen() const { return mbFileOpen; }
    void SetEcho(bool echo) { mbEcho = echo; }
    bool GetEcho() const { return mbEcho; }
    void SetCallback(Callback callback) { mCallback = callback; }

private:
    // A put area over the caller's buffer that drops what does not fit, keeping one byte for the NUL. A cut
    // message that ended with a line end still does: the end takes the last place kept.
    class LineBuffer : public std::streambuf
    {
    public:
        LineBuffer(char* buffer, std::size_t size);
        void Rewind()
        {
            setp(mStart, mStart + mSize - 1);
            mbCutEndsLine = false;
        }
        const char* Terminate();

    protected:
        int_type overflow(int_type c) override;

    private:
        char* mStart;
        std::size_t mSize;
        bool mbCutEndsLine = false;  // the last character dropped was a line end
    };

    LineBuffer mLineBuffer;
    bool mbFileOpen = false;
    std::ofstream mLogFile;
    bool mbEcho = true;
    Callback mCallback = nullptr;
};

// The global log, built on first use (so static initialisers may log too).
Debugger& TheDebugger();

template <typename... Parts>
void LogLine(const Parts&... parts)
{
    Debugger& log = TheDebugger();
    (log << ... << parts) << '\n' << std::flush;
    log.Flush();
}
