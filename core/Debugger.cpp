/*
 * Collects streamed text in a fixed line buffer and hands it out as one message when Flush is
 * called. Flush terminates the text, passes it to each output in use, then rewinds the buffer for
 * the next message; std::flush alone delivers nothing.
 */
#include "core/Debugger.h"

#include <cstdio>

#include "platform/sys/FileSystem.h"

Debugger::LineBuffer::LineBuffer(char* buffer, std::size_t size) : mStart(buffer), mSize(size)
{
    Rewind();
}

const char* Debugger::LineBuffer::Terminate()
{
    char* end = pptr();
    // With room for 7 characters, "abcdefgh" and a line end is cut to "abcdefg" and goes out as
    // "abcdef" and a line end.
    if (mbCutEndsLine && end > mStart)
        end[-1] = '\n';
    *end = '\0';  // the put area always keeps this last byte free
    return mStart;
}

Debugger::LineBuffer::int_type Debugger::LineBuffer::overflow(int_type c)
{
    // The line is full: the rest of the message is cut, all but a line end at its end.
    if (!traits_type::eq_int_type(c, traits_type::eof()))
        mbCutEndsLine = traits_type::eq_int_type(c, traits_type::to_int_type('\n'));
    // Reporting success keeps the stream from going bad, so later characters still arrive here and
    // the last one decides the flag.
    return traits_type::not_eof(c);
}

Debugger::Debugger(char* buffer, std::size_t size) : std::ostream(nullptr), mLineBuffer(buffer, size)
{
    // The base class is built before mLineBuffer, so the buffer can only be attached here.
    rdbuf(&mLineBuffer);
}

Debugger::~Debugger()
{
    mLogFile.close();
}

bool Debugger::Open(const char* fileName)
{
    if (mbFileOpen)
        return true;
    mLogFile.open(platform::NativePathForWriting(fileName),
                  std::ios::out | std::ios::trunc | std::ios::binary);
    if (!mLogFile.is_open())
    {
        *this << "Unable to open the file [" << fileName << "]" << '\n' << std::flush;
        Flush();
        return false;
    }
    mbFileOpen = true;
    return true;
}

void Debugger::Close()
{
    mLogFile.close();
    mbFileOpen = false;
}

void Debugger::Flush()
{
    const char* text = mLineBuffer.Terminate();
    if (mbFileOpen)
    {
        mLogFile << text;
        mLogFile.flush();
    }
    if (mbEcho)
    {
        std::fputs(text, stderr);
        std::fflush(stderr);
    }
    if (mCallback)
        mCallback(const_cast<char*>(text));
    mLineBuffer.Rewind();
    // An error state left by one message would silence the following ones.
    clear();
}

Debugger& TheDebugger()
{
    static char sLine[4096];
    static Debugger sDebugger(sLine, sizeof(sLine));
    return sDebugger;
}
