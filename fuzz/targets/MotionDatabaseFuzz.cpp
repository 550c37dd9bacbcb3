// The motion database file read, then looked up by model and motion.
#include "fuzz/support/FuzzSupport.h"
#include "models/MotionDatabase.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::Prepare(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WriteFile("motions.dat", fuzz::Bytes(data, size));
    // The database takes its records from the file just written, so the write has to come first.
    MotionDatabase database("motions.dat");
    String file;
    int first = 0;
    int second = 0;
    // Two names differ only in case and one is empty; with six motion numbers each, that makes 24
    // pairs. The output variables carry over from one pair to the next.
    for (const char* model : {"crawler", "CRAWLER", "", "x"})
        for (int motion : {0, 1, 7, -1, 499, 500})
        {
            database.GetMotionFile(model, motion, file);
            database.GetMotionInfo(model, motion, file, first, second);
        }
    database.FindRecords("crawler");
    return 0;
}
