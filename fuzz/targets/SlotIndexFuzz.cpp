// The save slots' index "QR.svs".
#include <string>

#include "app/SaveSlots.h"
#include "fuzz/support/FuzzSupport.h"

// Save00.sav is written once, so that an index entry may point at a save file that is there.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    fuzz::WriteFile("Save00.sav", "a save");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WriteFile(SaveSlots::kIndexFile, fuzz::Bytes(data, size));
    SaveSlots slots("", nullptr);
    slots.Load();
    bool used = false;
    std::string name;
    uint32_t time = 0;
    // Each slot is asked for whatever the input was, one query overwriting the out values of the
    // last.
    for (int row = 0; row < SaveSlots::kRows; ++row)
        for (int column = 0; column < SaveSlots::kColumns; ++column)
            slots.GetSlotInfo(row, column, used, name, time);
    return 0;
}
