// Linked into every program of a sanitizer build.
// The system's D-Bus library, which SDL's video and audio start, keeps a buffer to the end of the process.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}
