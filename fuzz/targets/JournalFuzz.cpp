// The event journal replayed: its lines handed out frame by frame.
#include "fuzz/support/FuzzSupport.h"
#include "platform/window/EventJournal.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WriteFile("journal.txt", fuzz::Bytes(data, size));
    platform::EventJournal journal;
    if (!journal.Configure("replay:journal.txt"))
        return 0;
    platform::WindowMessage message;
    // The cap of 64 frames ends the run even when the journal never reports its replay finished.
    for (uint32_t frame = 0; frame < 64 && !journal.IsReplayFinished(); ++frame)
    {
        // Each of the three loops drains one kind of message until the journal has none left for
        // it; the contents are dropped, since only the reading matters. The first two depend on
        // the frame number.
        while (journal.NextDelivered(frame, message))
        {
        }
        while (journal.NextStaleFlushed(frame, message))
        {
        }
        while (journal.NextFlushed(message))
        {
        }
    }
    return 0;
}
