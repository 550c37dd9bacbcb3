/*
 * Writes window messages to a text file, one line each, or reads such a file back and hands the
 * messages out again by frame number. Configure picks the mode from a setting, and both start
 * calls close whatever was open before. Recording appends through FormatLine; replay parses the
 * whole file with ParseLine before the mode changes, so a bad journal is never partly replayed.
 * The Next calls share one position and take entries strictly in file order, each call refusing
 * when the entry at the front is not of its kind.
 */
#include "platform/window/EventJournal.h"

#include <utility>

#include <cerrno>
#include <cstdlib>

#include "platform/sys/FileSystem.h"

namespace platform
{
namespace
{
constexpr std::string_view kHeader = "QuorrinJournal 1";
constexpr std::size_t kMaxJournalBytes = std::size_t(256) << 20;

// Indexed by the numeric value of WindowMessageType, both when writing and when parsing: "char" is
// index 12. The assert below checks only the count, so a changed order would compile and give
// messages the wrong type. The names are also the file format, so renaming one makes existing
// journals unreadable.
constexpr const char* kTypeNames[] = {
    "none", "mouse",   "ldown", "lup",  "ldbl",     "rdown", "rup",  "rdbl",  "mdown",
    "mup",  "keydown", "keyup", "char", "activate", "size",  "move", "close", "track",
};
static_assert(std::size(kTypeNames) == static_cast<std::size_t>(WindowMessageType::Count));

// Splits off the next blank-separated field.
std::string_view NextField(std::string_view& text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    const std::size_t end = text.find(' ');
    const std::string_view field = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    return field;
}

bool ParseNumber(std::string_view field, long long low, long long high, long long& out)
{
    // strtoll would read an empty field as 0 and still pass the end check, so it is refused here.
    // Twenty characters hold the longest 64-bit value with its sign and leave room for the NUL in
    // `buffer`.
    if (field.empty() || field.size() > 20)
        return false;
    char buffer[24];
    field.copy(buffer, field.size());
    buffer[field.size()] = '\0';
    char* end = nullptr;
    // strtoll sets errno only on overflow and never clears it, so an old error would otherwise
    // fail a good number.
    errno = 0;
    out = std::strtoll(buffer, &end, 10);
    // The end check refuses trailing characters, as in "12x".
    return errno == 0 && end == buffer + field.size() && out >= low && out <= high;
}
}  // namespace

EventJournal::~EventJournal()
{
    Close();
}

// Exchanges every part of the state, so the open file keeps exactly one owner and is closed once.
void EventJournal::Swap(EventJournal& other) noexcept
{
    std::swap(mMode, other.mMode);
    std::swap(mFile, other.mFile);
    mEntries.swap(other.mEntries);
    std::swap(mNext, other.mNext);
    mError.swap(other.mError);
}

void EventJournal::Close()
{
    if (mFile)
        std::fclose(mFile);
    mFile = nullptr;
    mEntries.clear();
    mNext = 0;
    mMode = Mode::Off;
    mError.clear();
}

bool EventJournal::Configure(std::string_view setting)
{
    Close();
    if (setting.empty())
        return true;
    // The prefix is seven characters long; "record:" with no file name after it falls through to
    // the error.
    if (setting.starts_with("record:") && setting.size() > 7)
        return StartRecording(setting.substr(7));
    if (setting.starts_with("replay:") && setting.size() > 7)
        return StartReplay(setting.substr(7));
    mError = "QUORRIN_JOURNAL must be record:<file> or replay:<file>, not " + std::string(setting);
    return false;
}

bool EventJournal::StartRecording(std::string_view dosPath)
{
    Close();
    mFile = std::fopen(NativePathForWriting(dosPath).c_str(), "wb");
    if (!mFile)
    {
        mError = "Cannot write the event journal " + std::string(dosPath);
        return false;
    }
    std::fprintf(mFile, "%.*s\n", static_cast<int>(kHeader.size()), kHeader.data());
    std::fflush(mFile);
    // Set only once the file is open, so Record can use mFile after checking the mode alone.
    mMode = Mode::Record;
    return true;
}

bool EventJournal::StartReplay(std::string_view dosPath)
{
    Close();
    const std::optional<std::string> bytes = ReadWholeFile(dosPath, kMaxJournalBytes);
    if (!bytes)
    {
        mError = "Cannot read the event journal " + std::string(dosPath);
        return false;
    }
    std::string_view text = *bytes;
    std::size_t lineNumber = 0;
    while (!text.empty())
    {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Blank lines are counted as well, so the number in an error message matches the line in
        // the file.
        ++lineNumber;
        if (lineNumber == 1)
        {
            if (line != kHeader)
            {
                mError = "The event journal " + std::string(dosPath) + " is not a journal of this version";
                return false;
            }
            continue;
        }
        if (line.empty())
            continue;
        Entry entry{};
        if (!ParseLine(line, entry.mFrame, entry.mMessage, entry.mbFlushed))
        {
            mError = "Bad event journal line " + std::to_string(lineNumber) + " in " + std::string(dosPath);
            mEntries.clear();
            return false;
        }
        mEntries.push_back(entry);
    }
    if (lineNumber == 0)
    {
        mError = "The event journal " + std::string(dosPath) + " is empty";
        return false;
    }
    mMode = Mode::Replay;
    return true;
}

void EventJournal::Record(uint32_t frame, const WindowMessage& message, bool flushed)
{
    if (mMode != Mode::Record)
        return;
    const std::string line = FormatLine(frame, message, flushed);
    std::fwrite(line.data(), 1, line.size(), mFile);
    // Flushed after each message, so the lines written so far survive if the program crashes.
    std::fflush(mFile);
}

bool EventJournal::NextDelivered(uint32_t frame, WindowMessage& out)
{
    if (mMode != Mode::Replay || mNext >= mEntries.size())
        return false;
    const Entry& entry = mEntries[mNext];
    // Entries of earlier frames are still due, but a flushed entry at the front holds back
    // everything behind it until NextFlushed or NextStaleFlushed takes it. With d5, f5, d6 in the
    // file, d6 cannot come out at frame 6 before f5 has been taken.
    if (entry.mFrame > frame || entry.mbFlushed)
        return false;
    out = entry.mMessage;
    ++mNext;
    return true;
}

// Takes no frame number: a flushed entry at the front is given whatever frame it was recorded in.
bool EventJournal::NextFlushed(WindowMessage& out)
{
    if (mMode != Mode::Replay || mNext >= mEntries.size() || !mEntries[mNext].mbFlushed)
        return false;
    out = mEntries[mNext++].mMessage;
    return true;
}

bool EventJournal::NextStaleFlushed(uint32_t frame, WindowMessage& out)
{
    // Strictly earlier frames only: a flushed entry of frame 5 is given at frame 6 but not at
    // frame 5. This clears entries that would otherwise block NextDelivered.
    if (mMode != Mode::Replay || mNext >= mEntries.size() || mEntries[mNext].mFrame >= frame)
        return false;
    return NextFlushed(out);
}

std::string EventJournal::FormatLine(uint32_t frame, const WindowMessage& message, bool flushed)
{
    char line[128];
    // A keydown with code 13 delivered in frame 120 becomes "120 d keydown 0 0 13 0". Even the
    // longest numbers and type name stay well under 128 characters, so `n` is the full length.
    // ParseLine reads the fields in this same order.
    const int n = std::snprintf(line, sizeof(line), "%u %c %s %d %d %u %u\n", frame, flushed ? 'f' : 'd',
                                kTypeNames[static_cast<std::size_t>(message.mType)], message.mX, message.mY,
                                message.mCode, static_cast<unsigned>(message.mbRepeat));
    return std::string(line, static_cast<std::size_t>(n));
}

// Writes to the output arguments only after every field has passed, so they keep their values when
// it returns false.
bool EventJournal::ParseLine(std::string_view line, uint32_t& frame, WindowMessage& message, bool& flushed)
{
    long long number[6] = {};
    const std::string_view frameField = NextField(line);
    const std::string_view kind = NextField(line);
    const std::string_view type = NextField(line);
    if (!ParseNumber(frameField, 0, UINT32_MAX, number[0]) || (kind != "d" && kind != "f"))
        return false;
    std::size_t typeIndex = 0;
    while (typeIndex < std::size(kTypeNames) && type != kTypeNames[typeIndex])
        ++typeIndex;
    // Index 0 is "none", which is not accepted as an entry; an index equal to the table size means
    // the name was not found.
    if (typeIndex == 0 || typeIndex >= std::size(kTypeNames))
        return false;
    // The `||` chain runs left to right, so each NextField call takes the next column. The last
    // one must find nothing, which refuses extra fields but allows trailing blanks.
    if (!ParseNumber(NextField(line), INT32_MIN, INT32_MAX, number[1]) ||
        !ParseNumber(NextField(line), INT32_MIN, INT32_MAX, number[2]) ||
        !ParseNumber(NextField(line), 0, UINT32_MAX, number[3]) ||
        !ParseNumber(NextField(line), 0, 1, number[4]) || !NextField(line).empty())
        return false;
    frame = static_cast<uint32_t>(number[0]);
    flushed = kind == "f";
    message.mType = static_cast<WindowMessageType>(typeIndex);
    message.mX = static_cast<int32_t>(number[1]);
    message.mY = static_cast<int32_t>(number[2]);
    message.mCode = static_cast<uint32_t>(number[3]);
    message.mbRepeat = static_cast<uint8_t>(number[4]);
    return true;
}
}  // namespace platform
