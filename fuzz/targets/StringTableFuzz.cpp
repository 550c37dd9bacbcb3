// The string table file, and each of its first texts formatted with the arguments callers pass.
#include <string>

#include "core/StringTable.h"
#include "fuzz/support/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes = fuzz::Bytes(data, size);
    fuzz::WriteFile("Quorrin.0", bytes);
    if (!LoadStringTable("Quorrin.0"))
        return 0;
    // The keys of the first lines, with the argument sets the game passes.
    std::size_t start = 0;
    for (int line = 0; line < 8 && start < bytes.size(); ++line)
    {
        const std::size_t end = bytes.find('\n', start);
        const std::string text(bytes.substr(start, end == std::string_view::npos ? end : end - start));
        start = end == std::string_view::npos ? bytes.size() : end + 1;
        const std::string key = text.substr(0, text.find_first_of("\t "));
        GetLocalizedString(key.c_str());
        GetLocalizedString(key.c_str(), 7);
        GetLocalizedString(key.c_str(), "name");
        GetLocalizedString(key.c_str(), -2, "name", 1.5, 3u);
        GetLocalizedString(key.c_str(), &start);
    }
    return 0;
}
