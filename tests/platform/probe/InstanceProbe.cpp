// Takes the single-instance guard named by QUORRIN_INSTANCE, or with a folder as its argument that
// folder's guard, and answers by its exit code: 0 acquired, 1 another copy runs, 2 the guard could not
// be made.
//
// Or it plays out copies that come and go under the instance guard, each copy a child process of its own
// that ends normally, and answers 0 when no two copies held the guard at once, 3 when two did, 2 when a copy
// could not make the guard and 4 when a copy went astray:
//   race <folder> <copies>: the copies one after another. One that takes the guard marks the folder for a
//     moment with a file that only one copy at a time can make, and adds a line to <folder>/taken. Each copy
//     waits a moment between opening the guard's file and locking it, so that another's going falls in
//     between as often as it can. Several probes race at once.
//   hand-over: a first copy takes the guard; a second opens the guard's file, and waits to lock it until the
//     first has ended; then a third starts, while the second runs on.
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sys/SingleInstance.h"

namespace
{
bool gRacing = false;
// In a copy of a hand-over, the pipes to the probe: the copy says when it has opened the guard's file ('o')
// and what it got ('0' + Take()), and waits for the probe's word before it locks the file and before it ends.
int gTell = -1;
int gWait = -1;

void Tell(char event)
{
    [[maybe_unused]] const ssize_t written = ::write(gTell, &event, 1);
}

void Await()
{
    char word;
    [[maybe_unused]] const ssize_t read = ::read(gWait, &word, 1);
}
}  // namespace

// Stands in for the C library's, which the guards call: the copies of a race or hand-over wait here, between
// opening the guard's file and locking it.
extern "C" int flock(int fd, int operation)
{
    if (gRacing)
        ::usleep(5000);
    if (gTell >= 0)
    {
        Tell('o');
        Await();
    }
    return static_cast<int>(::syscall(SYS_flock, fd, operation));
}

namespace
{
int Take()
{
    switch (platform::AcquireInstanceGuard(platform::InstanceGuardName("probe")))
    {
    case platform::InstanceGuard::Acquired: return 0;
    case platform::InstanceGuard::AnotherRunning: return 1;
    case platform::InstanceGuard::Failed: break;
    }
    return 2;
}

// The answer of copies that ended one after another: the worst.
int Worst(int answer, int status)
{
    if (!WIFEXITED(status))
        return 4;
    return WEXITSTATUS(status) >= 2 && WEXITSTATUS(status) > answer ? WEXITSTATUS(status) : answer;
}

// A copy of a race. It exits normally, so that the guard's file goes as it does with the game.
[[noreturn]] void TakeAndMark(const std::string& folder)
{
    const int taken = Take();
    if (taken != 0)
        std::exit(taken);
    const std::string mark = folder + "/held";
    const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        std::exit(3);
    ::close(fd);
    ::usleep(5000);
    ::unlink(mark.c_str());
    const int log = ::open((folder + "/taken").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (log >= 0)
    {
        [[maybe_unused]] const ssize_t written = ::write(log, "\n", 1);
        ::close(log);
    }
    std::exit(0);
}

int Race(const std::string& folder, int copies)
{
    gRacing = true;
    int answer = 0;
    for (int c = 0; c < copies; ++c)
    {
        const pid_t child = ::fork();
        if (child == 0)
            TakeAndMark(folder);
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child)
            return 4;
        answer = Worst(answer, status);
    }
    return answer;
}

// A copy of a hand-over, seen from the probe.
struct Copy
{
    pid_t pid = -1;
    int events = -1;  // what it says
    int go = -1;      // the probe's word to it
};

Copy StartCopy()
{
    int events[2], go[2];
    if (::pipe(events) != 0 || ::pipe(go) != 0)
        std::exit(4);
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::close(events[0]);
        ::close(go[1]);
        gTell = events[1];
        gWait = go[0];
        Tell(static_cast<char>('0' + Take()));
        Await();
        std::exit(0);
    }
    ::close(events[1]);
    ::close(go[0]);
    return {pid, events[0], go[1]};
}

void Go(const Copy& copy)
{
    [[maybe_unused]] const ssize_t written = ::write(copy.go, "g", 1);
}

// What the copy says next: 'o' or what it got.
char Next(const Copy& copy)
{
    char event = 0;
    return ::read(copy.events, &event, 1) == 1 ? event : '4';
}

// Lets the copy lock whatever it opens, and answers what it got: 0 the guard, 1 another copy holds it.
int Got(const Copy& copy)
{
    for (char event = Next(copy);; event = Next(copy))
    {
        if (event != 'o')
            return event - '0';
        Go(copy);
    }
}

// Ends the copy and waits for it: its status.
int End(const Copy& copy)
{
    Go(copy);
    int status = 0;
    ::waitpid(copy.pid, &status, 0);
    ::close(copy.events);
    ::close(copy.go);
    return status;
}

int HandOver()
{
    const Copy first = StartCopy();
    if (Got(first) != 0)
        return 4;
    const Copy second = StartCopy();
    if (Next(second) != 'o')
        return 4;
    // The first ends normally, removing the guard's file, before the second locks the file it opened.
    if (Worst(0, End(first)) != 0)
        return 4;
    Go(second);
    const int secondGot = Got(second);
    const Copy third = StartCopy();
    const int thirdGot = Got(third);
    const int answer = Worst(Worst(0, End(second)), End(third));
    if (secondGot == 0 && thirdGot == 0)
        return 3;
    return answer == 0 && secondGot == 0 && thirdGot == 1 ? 0 : 4;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "race") == 0)
        return Race(argv[2], std::atoi(argv[3]));
    if (argc == 2 && std::strcmp(argv[1], "hand-over") == 0)
        return HandOver();
    if (argc > 1)
    {
        switch (platform::AcquireFolderGuard(argv[1]))
        {
        case platform::InstanceGuard::Acquired: return 0;
        case platform::InstanceGuard::AnotherRunning: return 1;
        case platform::InstanceGuard::Failed: break;
        }
        return 2;
    }
    return Take();
}
