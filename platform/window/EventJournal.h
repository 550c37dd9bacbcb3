// The event journal: every window message the pump takes from the system, written with its frame
// number, or read back and handed out at the same frames in place of the real ones.
//
// The file is text: the line "QuorrinJournal 1", then one message a line:
//   <frame> <d|f> <type> <x> <y> <code> <repeat>
// where 'd' marks a delivered message and 'f' a key message removed by a flush (it still changes
// the key state).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/window/WindowMessage.h"

namespace platform
{
class EventJournal
{
public:
    enum class Mode
    {
        Off,
        Record,
        Replay
    };

    EventJournal() = default;
    ~EventJournal();
    EventJournal(const EventJournal&) = delete;
    EventJournal& operator=(const EventJournal&) = delete;

    // "record:<file>" or "replay:<file>" (the QUORRIN_JOURNAL form); empty turns it off. False
    // when the text or the file is bad: the journal is then off and Error() says why.
    bool Configure(std::string_view setting);
    bool StartRecording(std::string_view dosPath);
    bool StartReplay(std::string_view dosPath);

    Mode GetMode() const { return mMode; }
    const std::string& Error() const { return mError; }

    void Record(uint32_t frame, const WindowMessage& message, bool flushed);

    // The next delivered message of a frame up to `frame`; false when the next one belongs to a
    // later frame or is a flushed one.
    bool NextDelivered(uint32_t frame, WindowMessage& out);
    // The next message when it is a flushed one.
    bool NextFlushed(WindowMessage& out);
    // Flushed messages of frames before `frame` that no flush took (the run went another way).
    bool NextStaleFlushed(uint32_t frame, WindowMessage& out);
    bool IsReplayFinished() const { return mNext >= mEntries.size(); }

    // Trades places with another journal (its file, its lines and how far its replay has gone).
    void Swap(EventJournal& other) noexcept;

    static std::string FormatLine(uint32_t frame, const WindowMessage& message, bool flushed);
    static bool ParseLine(std::string_view line, uint32_t& frame, WindowMessage& message, bool& flushed);

private:
    struct Entry
    {
        uint32_t mFrame;
        bool mbFlushed;
        WindowMessage mMessage;
    };

    void Close();

    Mode mMode = Mode::Off;
    std::FILE* mFile = nullptr;
    std::vector<Entry> mEntries;
    std::size_t mNext = 0;
    std::string mError;
};
}  // namespace platform
