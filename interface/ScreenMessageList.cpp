/*
 * Keeps a bounded history of coloured text lines and a window of recent ones that are still on
 * show. Once the history is full, Append reuses records as a ring, and At turns a position counted
 * from the oldest line into a slot. mFirstVisible is such a position: Add and GetVisibleCount move
 * it forward, and GetVisible reads from it without checking expiry, so GetVisibleCount should be
 * called first.
 */
#include "interface/ScreenMessageList.h"

#include <istream>
#include <ostream>

#include "core/BinaryStream.h"
#include "core/Debugger.h"
#include "platform/sys/Clock.h"

namespace
{
// More lines than any game writes; a count above it is a damaged file.
constexpr uint32_t kMaxStoredRecords = 1u << 20;

// An expiry of 5 against a tick count of 0xFFFFFFFB differs by 10, so the line still shows;
// comparing the two directly would end it.
bool HasExpired(uint32_t expiry, uint32_t now)
{
    // Signed difference, so the tick count may wrap.
    return static_cast<int32_t>(expiry - now) < 0;
}
}  // namespace

void ScreenMessageList::Add(const char* text, uint32_t colour)
{
    Append(text ? text : "", platform::GetTickCount() + kShowMs, colour);
    // One step is enough, since each call adds a single line to the window.
    if (GetCount() - mFirstVisible > kMaxVisible)
        ++mFirstVisible;
}

void ScreenMessageList::Append(std::string_view text, uint32_t expiry, uint32_t colour)
{
    if (mRecords.size() < static_cast<size_t>(kMaxHistory))
    {
        mRecords.push_back(Record{std::string(text), expiry, colour});
        return;
    }
    // The oldest line's record takes the new one.
    Record& record = mRecords[mOldest];
    record.mText.assign(text);
    record.mExpiry = expiry;
    record.mColour = colour;
    mOldest = (mOldest + 1) % mRecords.size();
    ++mForgotten;
    // Overwriting the oldest line moves the others down one position. With room for three, D
    // replaces A in A, B, C, and B goes from position 1 to 0.
    if (mFirstVisible > 0)
        --mFirstVisible;
}

const ScreenMessageList::Record& ScreenMessageList::At(int i) const
{
    return mRecords[(mOldest + static_cast<size_t>(i)) % mRecords.size()];
}

int ScreenMessageList::GetVisibleCount()
{
    const uint32_t now = platform::GetTickCount();
    const int count = GetCount();
    while (mFirstVisible < count && HasExpired(At(mFirstVisible).mExpiry, now))
        ++mFirstVisible;
    return mFirstVisible < count ? count - mFirstVisible : 0;
}

const char* ScreenMessageList::GetVisible(int i, uint32_t& colour) const
{
    // Get alone would not catch this: a negative i added to mFirstVisible could reach a line
    // already hidden.
    if (i < 0)
        return nullptr;
    return Get(mFirstVisible + i, colour);
}

const char* ScreenMessageList::Get(int i, uint32_t& colour) const
{
    if (i < 0 || i >= GetCount())
        return nullptr;
    // The text pointer handed out lasts only until the list next changes.
    const Record& record = At(i);
    colour = record.mColour;
    return record.mText.c_str();
}

bool ScreenMessageList::Save(std::ostream& file) const
{
    binio::WriteU32(file, static_cast<uint32_t>(mRecords.size()));
    for (int i = 0; i < GetCount(); ++i)
    {
        const Record& record = At(i);
        binio::WriteU32(file, static_cast<uint32_t>(record.mText.size()));
        file.write(record.mText.data(), static_cast<std::streamsize>(record.mText.size()));
        binio::WriteU32(file, record.mColour);
    }
    if (!file)
    {
        LogLine("ScreenMessageList: could not write the messages");
        return false;
    }
    return true;
}

bool ScreenMessageList::Load(std::istream& file)
{
    uint32_t count = 0;
    // 8 bytes is the smallest record: a length and a colour around an empty text.
    if (!binio::ReadU32(file, count) || !binio::CountFits(file, count, 8, kMaxStoredRecords))
    {
        LogLine("ScreenMessageList: bad message count");
        return false;
    }
    bool ok = true;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t length = 0;
        // Widened to 64 bits so that a huge length plus the colour's 4 bytes cannot wrap to a
        // small number.
        if (!binio::ReadU32(file, length) || !binio::HasBytes(file, static_cast<uint64_t>(length) + 4))
        {
            ok = false;
            break;
        }
        // A longer text keeps its first bytes; the rest is skipped.
        const uint32_t kept = length < kMaxLoadedText ? length : kMaxLoadedText;
        std::string text(kept, '\0');
        if (!binio::ReadBytes(file, text.data(), kept))
        {
            ok = false;
            break;
        }
        if (length > kept)
        {
            file.ignore(static_cast<std::streamsize>(length - kept));
            if (file.gcount() != static_cast<std::streamsize>(length - kept))
            {
                ok = false;
                break;
            }
        }
        // Texts end at their first zero, as when they were shown.
        text.resize(std::char_traits<char>::length(text.c_str()));
        uint32_t colour = 0;
        if (!binio::ReadU32(file, colour))
        {
            ok = false;
            break;
        }
        // Adds to the lines already held; after a later read error, those loaded so far stay.
        Append(text, platform::GetTickCount() + kShowMs, colour);
    }
    // Nothing loaded shows on screen; the history keeps it all.
    mFirstVisible = GetCount();
    if (!ok)
        LogLine("ScreenMessageList: saved messages cut short");
    return ok;
}
