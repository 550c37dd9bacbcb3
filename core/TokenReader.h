// Splits a text stream into blank-separated tokens, skipping // and /* */ comments; a token in
// double quotes keeps its blanks. Used by the material scripts, text models and motion files.
#pragma once

#include <istream>

class TokenReader
{
public:
    static constexpr int kTokenSize = 1024;

    TokenReader();
    explicit TokenReader(std::istream& stream);

    // Starts reading a new stream (not owned) from its current position.
    void Attach(std::istream& stream);

    // True with the next token in GetToken(); false at the end of the input, and from then on.
    // A token longer than 1023 characters is cut there (the rest of it is skipped).
    bool NextToken();
    const char* GetToken() const { return mToken; }
    bool IsAtEnd() const { return mbAtEnd; }

private:
    int Get();
    int Peek();
    bool End();
    void Append(int c);

    std::streambuf* mInput = nullptr;
    bool mbAtEnd = false;
    int mLength = 0;
    bool mbCut = false;
    char mToken[kTokenSize];
};
