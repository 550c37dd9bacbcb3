// Linked into every program of a sanitizer build.
// The system's D-Bus library, which SDL's video and audio start, keeps a buffer to the end of the process.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

// System libraries that SDL loads at run time (X11 and its extensions, GL drivers) keep allocations in their
// globals until the end of the process. Unloading them would turn those into leaks that the leak check can
// neither attribute nor suppress, so in a sanitizer build nothing is unloaded.
extern "C" int dlclose(void*)
{
    return 0;
}
