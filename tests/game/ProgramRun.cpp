/*
 * Prepares a test folder, runs the built program in it through a shell, waits for it to end and
 * hands back its exit code, log and stderr. Settings travel by environment variables that the
 * child inherits, so the environment must be set before the run, and what is not unset stays for
 * later runs in this process. The remaining helpers make input (data, movies, a slot index,
 * journal lines, map pixels) or check the text that comes back.
 */
#include "tests/game/ProgramRun.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "app/SaveSlots.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Process.h"
#include "platform/window/EventJournal.h"
#include "tools/writers/AviWriter.h"

namespace gametest
{
// Existing values are overwritten, and a frame limit left by an earlier call is removed when
// `frames` is 0. The guard's name comes from the folder's last part, so runs in folders of
// different names do not keep each other out.
void UseHeadlessEnvironment(unsigned frames, const std::filesystem::path& folder)
{
    setenv("QUORRIN_VIDEO", "null", 1);
    setenv("QUORRIN_AUDIO", "null", 1);
    setenv("QUORRIN_CLOCK", "fixed:33", 1);
    // A program run inside this process takes the clock as set now, whatever read it before.
    platform::ConfigureClockFromEnvironment();
    setenv("QUORRIN_INSTANCE", ("quorrin-test-" + folder.filename().string()).c_str(), 1);
    if (frames)
        setenv("QUORRIN_FRAMES", std::to_string(frames).c_str(), 1);
    else
        unsetenv("QUORRIN_FRAMES");
}

// Blocks until the program ends. `exec` puts the program in the shell's place, so the exit code
// waited for is the program's own.
ProgramResult RunProgram(const std::filesystem::path& folder, const std::vector<std::string>& arguments)
{
    // Through the shell, to run it in the folder and keep its stderr.
    std::string command = "cd '" + folder.string() + "' && exec '" QUORRIN_PROGRAM_PATH "'";
    for (const std::string& argument : arguments)
        command += " '" + argument + "'";
    // Relative, so the file lands in the folder the shell has changed to.
    command += " 2> stderr.txt";
    ProgramResult result;
    std::optional<platform::Process> process = platform::StartProgram("/bin/sh", {"-c", command});
    if (process)
    {
        const std::optional<int> code = process->Wait();
        result.mExitCode = code ? *code : -1;
    }
    // Read after the wait, when the program has finished writing.
    result.mLog = ReadText(folder / "Quorrin.log");
    result.mErrors = ReadText(folder / "stderr.txt");
    return result;
}

ProgramResult RunWithJournal(const std::filesystem::path& folder, const std::string& journal, unsigned frames,
                             const std::string& dumps, const std::vector<std::string>& arguments)
{
    UseHeadlessEnvironment(frames, folder);
    setenv("QUORRIN_JOURNAL", ("replay:" + (folder / journal).string()).c_str(), 1);
    setenv("QUORRIN_DUMP_FRAMES", dumps.c_str(), 1);
    ProgramResult result = RunProgram(folder, arguments);
    // Taken back so that a later run in this process does not replay this journal; the headless
    // settings stay.
    unsetenv("QUORRIN_JOURNAL");
    unsetenv("QUORRIN_DUMP_FRAMES");
    return result;
}

void CopyDemoData(const std::filesystem::path& folder)
{
    const std::filesystem::path data = QUORRIN_DATA_DIR;
    std::filesystem::copy(data / "Quorrin.0", folder / "Quorrin.0",
                          std::filesystem::copy_options::overwrite_existing);
    for (const char* part : {"bitmaps", "vkb320x240", "sounds", "models", "scenarios", "terrain"})
        std::filesystem::copy(
            data / part, folder / part,
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

std::string ReadText(const std::filesystem::path& path)
{
    // A file that cannot be opened gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteSolidMovie(const std::filesystem::path& path, uint32_t rgb, int frames)
{
    tools::AviFormat format;
    format.width = 8;
    format.height = 6;
    format.audioChannels = 2;
    tools::AviWriter writer(format);
    // 1470 samples for each of two channels: at 15 frames a second, 22,050 a second.
    for (int f = 0; f < frames; ++f)
        writer.AddFrame(std::vector<uint32_t>(8 * 6, rgb), std::vector<int16_t>(2 * 1470, 2000));
    std::filesystem::create_directories(path.parent_path());
    writer.Write(path.string());
}

std::string SlotIndexNaming(int entry, const std::string& name)
{
    // The pages show the second column of slots.
    std::array<SaveSlots::Record, SaveSlots::kSlotCount> slots{};
    // Slots lie row by row, so entry 2 is at 2 * kColumns + 1.
    SaveSlots::Record& slot = slots[entry * SaveSlots::kColumns + 1];
    slot.mbUsed = true;
    // A name longer than kNameSize is cut.
    std::memcpy(slot.mName, name.data(), std::min(name.size(), SaveSlots::kNameSize));
    slot.mTime = 1700000000;
    return SaveSlots::SerializeIndex(slots);
}

std::string KeyPressLines(uint32_t frame, uint32_t scanCode)
{
    platform::WindowMessage message;
    message.mCode = scanCode;
    message.mType = platform::WindowMessageType::KeyDown;
    std::string lines = platform::EventJournal::FormatLine(frame, message, false);
    message.mType = platform::WindowMessageType::KeyUp;
    return lines + platform::EventJournal::FormatLine(frame + 1, message, false);
}

std::string ModifiedPressLines(uint32_t frame, uint32_t modifier, uint32_t scanCode)
{
    using platform::WindowMessageType;
    std::string lines;
    for (const auto& [type, code] :
         {std::pair{WindowMessageType::KeyDown, modifier}, std::pair{WindowMessageType::KeyDown, scanCode},
          std::pair{WindowMessageType::KeyUp, scanCode}, std::pair{WindowMessageType::KeyUp, modifier}})
    {
        platform::WindowMessage message;
        message.mType = type;
        message.mCode = code;
        // For frame 10, both downs fall in frame 10 and both ups in 11.
        lines += platform::EventJournal::FormatLine(type == WindowMessageType::KeyDown ? frame : frame + 1,
                                                    message, false);
    }
    return lines;
}

bool ContainsInOrder(const std::string& text, const std::vector<std::string>& pieces)
{
    std::size_t at = 0;
    for (const std::string& piece : pieces)
    {
        // Each search starts past the previous match, so pieces cannot overlap: "aba" does not
        // hold "ab" then "ba". Other text may stand between them, and an empty list passes.
        at = text.find(piece, at);
        if (at == std::string::npos)
            return false;
        at += piece.size();
    }
    return true;
}

bool IsLongForm()
{
    const char* text = std::getenv("QUORRIN_LONG_RUNS");
    // Unset, or anything but exactly "1", means the short form.
    return text && std::string(text) == "1";
}

std::string BigMapPixel(float x, float y)
{
    // World (2048, 2048) gives 312 + 160 and 6 + 160: "472,166". y is subtracted from 3072 because
    // pixel rows grow downward. Fractions are dropped, and points off the map are not clamped.
    const int px = 312 + static_cast<int>((x - 1024.0f) / 6.4f);
    const int py = 6 + static_cast<int>((3072.0f - y) / 6.4f);
    return std::to_string(px) + "," + std::to_string(py);
}
}  // namespace gametest
