// Runs the built quorrin program headless in a folder and collects what it left there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace gametest
{
struct ProgramResult
{
    int mExitCode = -1;   // -1 when it could not be run or was killed
    std::string mLog;     // Quorrin.log
    std::string mErrors;  // what it wrote to stderr
};

// The headless environment: null video and audio, the fixed clock at 33 ms and a guard of this
// test's own, named after its folder; `frames` sets QUORRIN_FRAMES (0 leaves it unset).
void UseHeadlessEnvironment(unsigned frames, const std::filesystem::path& folder);

ProgramResult RunProgram(const std::filesystem::path& folder, const std::vector<std::string>& arguments = {});

// RunProgram headless for `frames` frames, replaying the journal file `journal` of the folder and dumping
// the frames `dumps` lists (as QUORRIN_DUMP_FRAMES takes them; empty for none).
ProgramResult RunWithJournal(const std::filesystem::path& folder, const std::string& journal, unsigned frames,
                             const std::string& dumps = "", const std::vector<std::string>& arguments = {});

std::string ReadText(const std::filesystem::path& path);

// The demo's data (texts, bitmaps and their 320 x 240 versions, sounds, models, scenarios, terrain; no
// movies or music) copied into the folder: what the main menu needs to start its game.
void CopyDemoData(const std::filesystem::path& folder);

// A movie of 8 x 6 pixels at 15 frames a second, every frame one colour, with a tone.
void WriteSolidMovie(const std::filesystem::path& path, uint32_t rgb, int frames);

// A save slot index ("QR.svs") that lists the load page's entry `entry` as used, under `name`.
std::string SlotIndexNaming(int entry, const std::string& name);

// The journal lines of a key pressed at the frame and let go at the next.
std::string KeyPressLines(uint32_t frame, uint32_t scanCode);
// The journal lines of a key pressed at the frame with a modifier held (down first, up last), both let go
// at the next.
std::string ModifiedPressLines(uint32_t frame, uint32_t modifier, uint32_t scanCode);

// True in the long form of the whole-program runs (QUORRIN_LONG_RUNS=1, scripts/long-runs.sh): runs that
// need many minutes of game time then play them all; the test command plays a shorter stretch.
bool IsLongForm();

// The screen pixel "x,y" of a world point (x, y) on the big map of the 640 x 480 screen, opened at its
// full extent over a map of 4 x 4 quadrants: it shows the world from 1024 to 3072 on each axis, 6.4 units a
// pixel, north up.
std::string BigMapPixel(float x, float y);

// True when the pieces appear in the text in this order.
bool ContainsInOrder(const std::string& text, const std::vector<std::string>& pieces);
}  // namespace gametest
