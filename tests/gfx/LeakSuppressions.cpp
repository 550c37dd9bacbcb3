// The desktop bus library that SDL's video start-up loads keeps a buffer (and two blocks hanging off it)
// for the life of the process; the leak checker is told they are not ours. The two blocks are reported
// with frames that symbolise into the sanitizer runtime, hence its name below.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:libubsan.so\n";
}
