// The lines shown on screen for five seconds each, at most three at a time; the most recent lines stay
// in the history that the message log lists.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

class ScreenMessageList
{
public:
    static constexpr uint32_t kShowMs = 5000;
    static constexpr int kMaxVisible = 3;
    // Texts read back from a saved game are held to this many bytes.
    static constexpr uint32_t kMaxLoadedText = 999;
    // The history keeps this many of the latest lines; a new line beyond it forgets the oldest.
    static constexpr int kMaxHistory = 500;

    // Appends a line shown until now + 5000 ms; a fourth visible line pushes the oldest off screen.
    void Add(const char* text, uint32_t colour);
    // Moves past the lines that have expired (in order, up to the first that has not) and counts the
    // lines from the first visible one to the end.
    int GetVisibleCount();
    // The i-th visible line and its colour; null outside the visible lines.
    const char* GetVisible(int i, uint32_t& colour) const;
    // The i-th line of the history kept (0 the oldest) and its colour; null outside it.
    const char* Get(int i, uint32_t& colour) const;
    int GetCount() const { return static_cast<int>(mRecords.size()); }
    int GetFirstVisible() const { return mFirstVisible; }
    // Lines are numbered from 0 in the order added: Get(0) is line GetForgottenCount(), the lines before it
    // are forgotten, and the next line added will be line GetAddedCount().
    uint64_t GetForgottenCount() const { return mForgotten; }
    uint64_t GetAddedCount() const { return mForgotten + mRecords.size(); }

    bool Save(std::ostream& file) const;
    // Appends the stored lines to the history without showing them (a file of more lines than the
    // history holds leaves its latest). False on a short or bad read, keeping the lines read so far.
    bool Load(std::istream& file);

private:
    struct Record
    {
        std::string mText;
        uint32_t mExpiry = 0;
        uint32_t mColour = 0;
    };

    void Append(std::string_view text, uint32_t expiry, uint32_t colour);
    const Record& At(int i) const;

    // A ring once full: mOldest is where the history starts.
    std::vector<Record> mRecords;
    size_t mOldest = 0;
    uint64_t mForgotten = 0;
    int32_t mFirstVisible = 0;
};
