// TERM and INT as a request to quit, for a program without a system window to close: while caught, each only
// marks the request, and the program's own loop takes it and quits as from its menu. The handler is the
// default again once it has run, so a second signal ends a program whose quit hangs.
#pragma once

namespace platform
{
enum class QuitSignal
{
    Terminate,  // TERM, as a service manager or kill sends it
    Interrupt,  // INT, as Ctrl+C on a terminal sends it
};

// Catches TERM and INT for its life; as it ends it puts back the handlers it found. Catches may nest: the
// outermost one installs and puts back.
class QuitSignalCatch
{
public:
    QuitSignalCatch();
    ~QuitSignalCatch();
    QuitSignalCatch(const QuitSignalCatch&) = delete;
    QuitSignalCatch& operator=(const QuitSignalCatch&) = delete;
};

// True once for a quit asked for by a caught signal, and false until another one is caught.
bool TakeQuitRequest();
}  // namespace platform
