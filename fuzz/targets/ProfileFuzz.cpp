// "Quorrin.ini": read as the settings read it, then edited and written back.
#include "fuzz/support/FuzzSupport.h"
#include "platform/sys/Profile.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WriteFile("Quorrin.ini", fuzz::Bytes(data, size));
    platform::ProfileFile profile;
    if (!profile.Load("Quorrin.ini"))
        return 0;
    char text[64];
    for (const char* key : {"PlayerName", "MouseSpeed", "DetailLevel", "", "Language"})
    {
        profile.GetInt("Quorrin", key, 3);
        profile.GetString("Quorrin", key, "default", text, sizeof text);
        // A size of 1 is passed although the buffer holds 64, which leaves room for a terminator
        // and nothing else.
        profile.GetString("", key, "", text, 1);
    }
    profile.SetString("Quorrin", "MouseSpeed", "5");
    // The value holds a line end, so saving has to deal with text that spans two lines.
    profile.SetString("New", "Key", "value\r\nwith a line end");
    // Saved under another name, which leaves the input file as it was written.
    profile.Save("Out.ini");
    return 0;
}
