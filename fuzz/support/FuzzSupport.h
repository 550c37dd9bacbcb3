// What every fuzz target shares: a scratch folder of its own as the working folder, a quiet log and
// headless back ends, and the input written as a file for readers that take file names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz
{
// Once per process (from LLVMFuzzerInitialize, with its arguments): the scratch folder (removed at
// exit) becomes the working folder, so relative paths among the arguments (corpus folders, inputs,
// artifact prefixes) are made absolute first; the log is kept off the terminal (QUORRIN_FUZZ_ECHO shows it), video and audio null.
void Prepare(int* argc, char*** argv);
// The scratch folder's path.
const std::string& ScratchFolder();
std::string_view Bytes(const uint8_t* data, std::size_t size);
// Writes the bytes to a file below the scratch folder (`relative` uses '/', folders are made).
void WriteFile(const std::string& relative, std::string_view bytes);
}  // namespace fuzz
