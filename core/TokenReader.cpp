/*
 * Pulls bytes straight from a stream's buffer and cuts them into tokens, one per NextToken call,
 * held in a single fixed buffer that the next call overwrites. Attach resets the state; NextToken
 * skips blanks and comments, then collects a quoted or a plain token. Once End has run, further
 * calls return false until another Attach.
 */
#include "core/TokenReader.h"

#include <string_view>

#include "core/Debugger.h"

namespace
{
constexpr int kEnd = std::char_traits<char>::eof();

bool IsBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
}  // namespace

TokenReader::TokenReader()
{
    // With no stream yet, the end flag stops NextToken before it would use the null buffer.
    mToken[0] = '\0';
    mbAtEnd = true;
}

TokenReader::TokenReader(std::istream& stream)
{
    Attach(stream);
}

void TokenReader::Attach(std::istream& stream)
{
    mInput = stream.rdbuf();
    mbAtEnd = mInput == nullptr;
    mLength = 0;
    mToken[0] = '\0';
}

int TokenReader::Get()
{
    return mInput->sbumpc();
}

int TokenReader::Peek()
{
    return mInput->sgetc();
}

bool TokenReader::End()
{
    mbAtEnd = true;
    mLength = 0;
    mToken[0] = '\0';
    return false;
}

void TokenReader::Append(int c)
{
    if (mLength < kTokenSize - 1)
        mToken[mLength++] = static_cast<char>(c);
    else
        mbCut = true;
}

bool TokenReader::NextToken()
{
    if (mbAtEnd)
        return false;
    mLength = 0;
    mbCut = false;
    int c;
    for (;;)
    {
        c = Get();
        if (c == kEnd)
            return End();
        if (IsBlank(c))
            continue;
        if (c == '/' && Peek() == '/')
        {
            while ((c = Get()) != kEnd && c != '\n')
            {
            }
            if (c == kEnd)
                return End();
            continue;
        }
        if (c == '/' && Peek() == '*')
        {
            // Takes the star, so that it cannot also close the comment: a slash right after it
            // leaves the comment open.
            Get();
            int previous = 0;
            while ((c = Get()) != kEnd && !(previous == '*' && c == '/'))
                previous = c;
            if (c == kEnd)
                return End();
            continue;
        }
        break;
    }

    // An empty pair of quotes gives an empty token, and the call still returns true.
    if (c == '"')
    {
        while ((c = Get()) != kEnd && c != '"' && c != '\n')
            Append(c);
        // An unterminated quoted token ends with its line; a CR of a CRLF line end is not part of it.
        if (c == '\n' && mLength > 0 && mToken[mLength - 1] == '\r')
            --mLength;
    }
    else
    {
        Append(c);
        // Only a blank ends a plain token; slashes and quotes inside it belong to it.
        while ((c = Peek()) != kEnd && !IsBlank(c))
            Append(Get());
    }
    mToken[mLength] = '\0';
    if (mbCut)
        LogLine("TokenReader: token longer than ", kTokenSize - 1,
                " characters cut: ", std::string_view(mToken, 32), "...");
    return true;
}
