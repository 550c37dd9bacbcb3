#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/FrameDumps.h"
#include "app/Game.h"
#include "app/GameServices.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/TextureManager.h"
#include "core/Console.h"
#include "core/Debugger.h"
#include "platform/sys/Clock.h"
#include "platform/sys/FileSystem.h"
#include "platform/sys/Memory.h"
#include "server/NetGlue.h"
#include "server/ServerFacade.h"
#include "sound/SoundManager.h"
#include "terrain/DayNightCycle.h"
#include "terrain/Terrain.h"
#include "world/GameThing.h"
#include "world/Spectre.h"
#include "world/VObject.h"
#include "world/World.h"

namespace
{
// Counts the runs of the program in this process (a restart goes on with its run). The test switches
// below are read again for each run, so that one run's do not carry over to the next.
uint32_t gProgramRun = 0;

// True, once, when a new run of the program has started since `seen` was last given.
bool IsNewRun(uint32_t& seen)
{
    if (seen == gProgramRun)
        return false;
    seen = gProgramRun;
    return true;
}

// QUORRIN_FRAMES=<n>: the program quits cleanly after n frames; 0 when unset.
uint32_t FrameLimit()
{
    const char* text = std::getenv("QUORRIN_FRAMES");
    if (!text || !*text)
        return 0;
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || value == 0 || value > 0xFFFFFFFFul)
    {
        LogLine("QUORRIN_FRAMES ignored: ", text);
        return 0;
    }
    return static_cast<uint32_t>(value);
}

// QUORRIN_THING_DIGEST=<file>: once a second of game time, a line "second things hash" of the world's
// things goes to the file, so that two runs of the same game can be compared.
void RecordThingDigest(const Game& game)
{
    static uint32_t run = UINT32_MAX;
    static const char* path = nullptr;
    static std::unique_ptr<std::ofstream> file;
    static uint32_t lastSecond = 0;
    if (IsNewRun(run))
    {
        path = std::getenv("QUORRIN_THING_DIGEST");
        file.reset();
        lastSecond = 0;
    }
    if (!path || !*path || !game.mWorld)
        return;
    if (!file)
        file = std::make_unique<std::ofstream>(path, std::ios::trunc);
    const uint32_t second = game.GetElapsedMs() / 1000;
    if (second == lastSecond || !*file)
        return;
    lastSecond = second;
    *file << second << ' ' << game.mWorld->GetThingTable().GetCount() << ' ' << std::hex
          << game.mWorld->StateDigest() << std::dec << '\n' << std::flush;
}

// QUORRIN_HEAP_TRACE=<n>: n times a second of game time in play (1 to 10), a line "At <ms> ms of play the heap
// holds <bytes> bytes and the world <count> things" goes to the log, so that a run can show what it costs
// the program to keep.
void RecordHeapUse(const Game& game)
{
    static uint32_t run = UINT32_MAX;
    static uint32_t perSecond = 0;
    static uint32_t lastTrace = 0;
    if (IsNewRun(run))
    {
        const char* text = std::getenv("QUORRIN_HEAP_TRACE");
        const unsigned long value = text ? std::strtoul(text, nullptr, 10) : 0;
        perSecond = value <= 10 ? static_cast<uint32_t>(value) : 0;
        if (text && perSecond == 0)
            LogLine("QUORRIN_HEAP_TRACE ignored: ", text);
        lastTrace = 0;
    }
    const int state = game.mStateMachine ? game.mStateMachine->GetState() : 0;
    if (perSecond == 0 || !game.mWorld ||
        (state != PlayMultiplayer && state != PlaySingle && state != ResumeSingle))
        return;
    const uint32_t elapsedMs = game.GetElapsedMs();
    const uint32_t trace = static_cast<uint32_t>(uint64_t{elapsedMs} * perSecond / 1000);
    if (trace == lastTrace)
        return;
    lastTrace = trace;
    LogLine("At ", elapsedMs, " ms of play the heap holds ", platform::HeapBytesInUse(), " bytes and the world ",
            game.mWorld->GetThingTable().GetCount(), " things");
}

// QUORRIN_THING_CENSUS=<file>: when the frame limit ends the run, a line "name count" for each template
// name of the world's things, so that a long run can show which kinds were still in play.
void WriteThingCensus(const Game& game)
{
    const char* path = std::getenv("QUORRIN_THING_CENSUS");
    if (!path || !*path || !game.mWorld)
        return;
    std::map<std::string, uint32_t> counts;
    for (const GameThing* thing : game.mWorld->GetThingTable())
        ++counts[thing->mName.CStr()];
    std::ofstream file(path, std::ios::trunc);
    for (const auto& [name, count] : counts)
        file << (name.empty() ? "-" : name) << ' ' << count << '\n';
}

// QUORRIN_DRAW_EVERY=<n>: while a game runs only one frame in n is drawn (none for 0), and the frames whose
// picture is to be saved; the world and the server still run every frame. For long headless runs; unset,
// every frame is drawn.
bool IsGameFrameDrawn()
{
    static uint32_t run = UINT32_MAX;
    static uint32_t interval = 1;
    if (IsNewRun(run))
        interval = []
        {
            const char* text = std::getenv("QUORRIN_DRAW_EVERY");
            if (!text || !*text)
                return 1u;
            char* end = nullptr;
            errno = 0;
            const unsigned long value = std::strtoul(text, &end, 10);
            if (errno != 0 || *end != '\0' || value > 0xFFFFFFFFul)
            {
                LogLine("QUORRIN_DRAW_EVERY ignored: ", text);
                return 1u;
            }
            return static_cast<uint32_t>(value);
        }();
    return (interval != 0 && gFrameCount % interval == 0) || IsFrameDumpAsked(gFrameCount);
}

// The picture's name of a "dump=<name>" action (no folder, no extension), or "".
std::string DumpName(const std::string& action)
{
    if (action.rfind("dump=", 0) != 0 || action.size() <= 5 ||
        action.find_first_of("/\\.") != std::string::npos)
        return "";
    return action.substr(5);
}

// Test machinery of network play. QUORRIN_NET_TRACE=1: once a second of game time in a network game,
// the place of every player's avatar goes to the log, and every fifth second the place and hit points of
// every creature and building of the players and the bytes sent and taken on each connection. QUORRIN_PLAY_CONSOLE="<s>:<line>;...": each
// console line runs once play has lasted s seconds of game time; the line "quit" ends the program and
// "dump=<name>" saves the next finished picture as "<name>.bmp".
struct PlayLine
{
    uint32_t mMs = 0;
    std::string mLine;
    bool mbDone = false;
};

std::vector<PlayLine> ReadPlayLines()
{
    std::vector<PlayLine> lines;
    const char* text = std::getenv("QUORRIN_PLAY_CONSOLE");
    std::string rest = text ? text : "";
    while (!rest.empty())
    {
        const size_t end = rest.find(';');
        const std::string entry = rest.substr(0, end);
        rest = end == std::string::npos ? "" : rest.substr(end + 1);
        const size_t colon = entry.find(':');
        char* after = nullptr;
        const unsigned long seconds = std::strtoul(entry.c_str(), &after, 10);
        if (colon == std::string::npos || after != entry.c_str() + colon || seconds > 100000)
        {
            LogLine("QUORRIN_PLAY_CONSOLE entry ignored: ", entry);
            continue;
        }
        lines.push_back({static_cast<uint32_t>(seconds * 1000), entry.substr(colon + 1)});
    }
    return lines;
}

// QUORRIN_QUIT_FILE=<name>: in play, the program quits cleanly once a file of that name stands in its
// folder (looked for five times a second of game time), so that a test ends a run when it has seen what
// it waited for.
void QuitOnFile(Game& game)
{
    static uint32_t run = UINT32_MAX;
    static std::string name;
    static uint32_t lastLook = 0;
    if (IsNewRun(run))
    {
        const char* text = std::getenv("QUORRIN_QUIT_FILE");
        name = text ? text : "";
        lastLook = 0;
    }
    const int state = game.mStateMachine ? game.mStateMachine->GetState() : 0;
    if (name.empty() || (state != PlayMultiplayer && state != PlaySingle && state != ResumeSingle))
        return;
    const uint32_t look = game.GetElapsedMs() / 200;
    if (look == lastLook)
        return;
    lastLook = look;
    if (!platform::FileExists(name))
        return;
    LogLine("Quit file ", name, " found after ", game.GetElapsedMs() / 1000, " s of play");
    name.clear();
    game.mStateMachine->SetState(Quit, true);
}

void RecordNetworkPlay(Game& game)
{
    static uint32_t run = UINT32_MAX;
    static bool trace = false;
    static std::vector<PlayLine> lines;
    static uint32_t lastSecond = 0;
    if (IsNewRun(run))
    {
        const char* text = std::getenv("QUORRIN_NET_TRACE");
        trace = text && std::string(text) == "1";
        lines = ReadPlayLines();
        lastSecond = 0;
    }
    const int state = game.mStateMachine ? game.mStateMachine->GetState() : 0;
    if (state != PlayMultiplayer && state != PlaySingle && state != ResumeSingle)
        return;
    const uint32_t elapsedMs = game.GetElapsedMs();
    for (PlayLine& line : lines)
    {
        if (line.mbDone || elapsedMs < line.mMs)
            continue;
        line.mbDone = true;
        LogLine("Console line after ", line.mMs / 1000, " s of play: ", line.mLine);
        if (line.mLine == "quit")
            game.mStateMachine->SetState(Quit, true);
        else if (const std::string name = DumpName(line.mLine); !name.empty())
            DumpNextFrameAs(name + ".bmp");
        else if (!ExecuteConsoleCommand(line.mLine.c_str(), false))
            LogLine("The console line did nothing");
    }
    const uint32_t second = elapsedMs / 1000;
    if (!trace || !IsNetworkGame() || second == lastSecond)
        return;
    lastSecond = second;
    for (int32_t player = 1; player <= 4; ++player)
        if (const Spectre* avatar = GetPlayerSpectre(player))
        {
            const Vector3 at = avatar->GetPosition();
            LogLine("Avatar of player ", player, " at ", static_cast<int>(at.x), " ", static_cast<int>(at.y), " ",
                    static_cast<int>(at.z));
        }
    if (second % 5 != 0 || !game.mWorld)
        return;
    for (int32_t connection : {-1, 1, 2, 3, 4, 5, 6, 7})
    {
        uint64_t out = 0, in = 0;
        if (gnet::traffic(connection, out, in))
            LogLine("At ", second, " s traffic with connection ", connection, ": ", out, " bytes out, ", in,
                    " bytes in");
    }
    for (const GameThing* thing : game.mWorld->GetThingTable())
    {
        if (!thing->IsKind(ThingKind::Creature | ThingKind::Building) || !thing->IsKind(ThingKind::VObject) ||
            thing->GetPlayerId() < 1)
            continue;
        const VObject& unit = *static_cast<const VObject*>(thing);
        const Vector3 at = unit.GetPosition();
        LogLine("At ", second, " s thing ", thing->GetId(), " (", thing->mName, ") of player ",
                thing->GetPlayerId(), " at ", static_cast<int>(at.x), " ", static_cast<int>(at.y), " ",
                static_cast<int>(at.z), " hp ", unit.s.mCurHitPoints);
    }
}

// Test machinery that walks the screens by state instead of by frame (for runs whose timing is not
// fixed, such as network play). QUORRIN_STATE_STEPS="<state>+<n>:<what>;...": the steps run in turn,
// each once the game has been in its state for n frames; <what> is a key's code (pressed that frame,
// released the next; plus 256 with Control held, 512 with Shift, as key bindings write them),
// "dump=<name>" (that frame's finished picture saved as "<name>.bmp"), "move=x,y"
// (the mouse goes there), or "left=x,y" / "right=x,y" (the mouse goes there and that button is pressed
// that frame, released the next). "<state>@<s>:<what>" waits instead until play has lasted s seconds of
// game time, for steps whose order across machines must not hang on their frame rates.
struct StateStep
{
    int mState = 0;
    uint32_t mFrames = 0;
    uint32_t mPlayMs = 0;  // with '@': the game time to wait for instead of frames
    uint32_t mKey = 0;
    std::string mDump;
    platform::WindowMessageType mButton = platform::WindowMessageType::None;
    int mX = -1;
    int mY = -1;
};

// "move=x,y", "left=x,y" or "right=x,y" into the step; false for anything else.
bool ReadMouseStep(const std::string& action, StateStep& step)
{
    static const std::pair<const char*, platform::WindowMessageType> kKinds[] = {
        {"move=", platform::WindowMessageType::None},
        {"left=", platform::WindowMessageType::LeftDown},
        {"right=", platform::WindowMessageType::RightDown}};
    for (const auto& [prefix, button] : kKinds)
    {
        if (action.rfind(prefix, 0) != 0)
            continue;
        int x = 0, y = 0;
        char extra = 0;
        if (std::sscanf(action.c_str() + std::strlen(prefix), "%d,%d%c", &x, &y, &extra) != 2 || x < 0 ||
            y < 0 || x > 4096 || y > 4096)
            return false;
        step.mButton = button;
        step.mX = x;
        step.mY = y;
        return true;
    }
    return false;
}

std::vector<StateStep> ReadStateSteps()
{
    std::vector<StateStep> steps;
    const char* text = std::getenv("QUORRIN_STATE_STEPS");
    std::string rest = text ? text : "";
    while (!rest.empty())
    {
        const size_t end = rest.find(';');
        const std::string entry = rest.substr(0, end);
        rest = end == std::string::npos ? "" : rest.substr(end + 1);
        StateStep step;
        char what[64] = {};
        int state = 0;
        unsigned frames = 0;
        unsigned key = 0;
        char extra = 0;
        char mark = 0;
        if (std::sscanf(entry.c_str(), "%d%c%u:%63s%c", &state, &mark, &frames, what, &extra) != 4 ||
            (mark != '+' && mark != '@') || state < 1 || state > 44 || frames > 100000)
        {
            LogLine("QUORRIN_STATE_STEPS entry ignored: ", entry);
            continue;
        }
        step.mState = state;
        if (mark == '@')
            step.mPlayMs = frames * 1000;
        else
            step.mFrames = frames;
        const std::string action = what;
        if (const std::string name = DumpName(action); !name.empty())
            step.mDump = name;
        else if (std::sscanf(what, "%u%c", &key, &extra) == 1 && key > 0 && key < 0x400)
            step.mKey = key;
        else if (ReadMouseStep(action, step))
        {
        }
        else
        {
            LogLine("QUORRIN_STATE_STEPS entry ignored: ", entry);
            continue;
        }
        steps.push_back(step);
    }
    return steps;
}

// A step's key code holds its modifiers as the key map does: 0x100 Control, 0x200 Shift. They go down
// before the key and up after it.
constexpr std::pair<uint32_t, uint32_t> kStepModifiers[] = {{0x100, platform::scan::kLeftControl},
                                                            {0x200, platform::scan::kLeftShift}};

void RunStateSteps(Game& game)
{
    static uint32_t run = UINT32_MAX;
    static std::vector<StateStep> steps;
    static size_t next = 0;
    static uint32_t framesInState = 0;
    static uint32_t keyToRelease = 0;
    static platform::WindowMessage buttonToRelease;
    if (IsNewRun(run))
    {
        steps = ReadStateSteps();
        next = 0;
        framesInState = 0;
        keyToRelease = 0;
        buttonToRelease = platform::WindowMessage();
    }
    if (!game.mWindow || !game.mStateMachine)
        return;
    platform::WindowMessage message;
    if (keyToRelease != 0)
    {
        message.mType = platform::WindowMessageType::KeyUp;
        message.mCode = keyToRelease & 0xFF;
        game.mWindow->PostMessage(message);
        for (const auto& [bit, modifier] : kStepModifiers)
            if (keyToRelease & bit)
            {
                message.mCode = modifier;
                game.mWindow->PostMessage(message);
            }
        keyToRelease = 0;
    }
    if (buttonToRelease.mType != platform::WindowMessageType::None)
    {
        game.mWindow->PostMessage(buttonToRelease);
        buttonToRelease.mType = platform::WindowMessageType::None;
    }
    if (next >= steps.size())
        return;
    const StateStep& step = steps[next];
    if (game.mStateMachine->GetState() != step.mState)
    {
        framesInState = 0;
        return;
    }
    if (framesInState++ < step.mFrames || game.GetElapsedMs() < step.mPlayMs)
        return;
    framesInState = 0;
    ++next;
    if (!step.mDump.empty())
    {
        LogLine("State step: the picture of state ", step.mState, " as ", step.mDump);
        DumpNextFrameAs(step.mDump + ".bmp");
        return;
    }
    if (step.mX >= 0)
    {
        LogLine("State step: mouse at ", step.mX, " ", step.mY, " in state ", step.mState);
        message.mType = platform::WindowMessageType::MouseMove;
        message.mX = step.mX;
        message.mY = step.mY;
        game.mWindow->PostMessage(message);
        if (step.mButton == platform::WindowMessageType::None)
            return;
        message.mType = step.mButton;
        game.mWindow->PostMessage(message);
        buttonToRelease = message;
        buttonToRelease.mType = step.mButton == platform::WindowMessageType::LeftDown
                                    ? platform::WindowMessageType::LeftUp
                                    : platform::WindowMessageType::RightUp;
        return;
    }
    LogLine("State step: key ", step.mKey, " in state ", step.mState);
    message.mType = platform::WindowMessageType::KeyDown;
    for (const auto& [bit, modifier] : kStepModifiers)
        if (step.mKey & bit)
        {
            message.mCode = modifier;
            game.mWindow->PostMessage(message);
        }
    message.mCode = step.mKey & 0xFF;
    game.mWindow->PostMessage(message);
    keyToRelease = step.mKey;
}

// A frame that presented nothing (or presented faster than this) waits out the rest of it, so the
// loop never spins a core. The fixed clock of a test run is not paced.
constexpr uint32_t kFrameMs = 16;

void PaceFrame(uint32_t frameStart)
{
    if (platform::IsClockFixed())
        return;
    const uint32_t spent = platform::ClockMs() - frameStart;
    if (spent < kFrameMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(kFrameMs - spent));
}
}  // namespace

void StartProgramRun()
{
    ++gProgramRun;
}

void Game::RunMainLoop()
{
    mWindow->Show();
    LoadFrameDumpRequests();
    const uint32_t limit = FrameLimit();
    uint32_t frames = 0;
    while (mStateMachine->GetState() != Quit)
    {
        const uint32_t frameStart = platform::ClockMs();
        platform::AdvanceFrame();
        PostMusicNotices();
        RunStateSteps(*this);
        PumpMessages(*this, *mWindow);
        Tick();
        PaceFrame(frameStart);
        if (limit != 0 && ++frames >= limit && mStateMachine->GetState() != Quit)
        {
            LogLine("Frame limit of ", limit, " reached");
            WriteThingCensus(*this);
            mStateMachine->SetState(Quit, true);
        }
    }
}

void Game::Tick()
{
    ++gFrameCount;
    mStateMachine->Update();
    if (mMoviePlayer)
        UpdateMovie();
    else
        UpdateSoundListener();

    switch (mStateMachine->GetState())
    {
    case LogoMovie:
        if (!IsMoviePlaying())
            mStateMachine->SetState(IntroMovie, true);
        return;
    case IntroMovie:
        if (!IsMoviePlaying())
            mStateMachine->SetState(MainMenu, true);
        return;
    case Credits: RenderFrame(); return;
    case NetFindGame:
        if (gGameServices.mUpdateNetFindGame)
            gGameServices.mUpdateNetFindGame();
        CommonWork();
        return;
    case Lobby: LobbyStep(); return;
    case ClientLoading:
    case ServerScenarioLoad:
    case ErrorScreen:
    case Loading:
        RenderFrame();
        gnet::update();
        return;
    case WonCampaignMovie:
        if (!IsMoviePlaying())
        {
            mStateMachine->ClearHistory();
            EndGame();
            mStateMachine->SetState(Credits, true);
        }
        return;
    case NetShutdownWait:
        if (AreAllPlayersReady(nullptr, nullptr))
        {
            if (mStateAfterLoading == MainMenu)
            {
                EndGame();
                mStateMachine->SetState(MainMenu, true);
            }
            else
            {
                mStateMachine->SetState(Quit, true);
            }
            return;
        }
        RenderFrame();
        gnet::update();
        CommonWork();
        return;
    default: CommonWork(); return;
    }
}

void Game::UpdateSoundListener()
{
    if (!mSoundManager || !mSpectre || !mTerrain)
        return;
    mSoundManager->SetListener(mSpectre->GetPosition(), mSpectre->VObject::s.mOrientation, 0.0f);
    mSoundManager->Update();
}

void Game::LobbyStep()
{
    if (!mSpectre)
        BeginPlay();
    if (!mSpectre || !mTerrain)
        return;
    // The lobby does not step the clock: it follows the game time that the rest of the game makes.
    const uint32_t elapsedMs = mClock.GetElapsedMs();
    float step = 0.02f;
    if (mbLobbyStepped)
        step = elapsedMs > mLobbyElapsedMs ? static_cast<float>(elapsedMs - mLobbyElapsedMs) * 0.001f : 0.0f;
    mbLobbyStepped = true;
    mLobbyElapsedMs = elapsedMs;

    mSpectre->UpdateFlight();
    Matrix4 viewFrame;
    Vector3 eye;
    mSpectre->GetViewFrame(viewFrame, eye);
    mTerrain->UpdateResidentQuadrants(eye, viewFrame);
    if (DayNightCycle* cycle = mTerrain->GetDayNightCycle())
        cycle->Advance(step);
    mTerrain->UpdateBackground(step);
    if (TextureManager* textures = TheRenderer().mTextureManager.get())
        textures->UpdateAnimatedTextures(step);
    RenderFrame();
    gnet::update();
    if (gGameServices.mUpdateLobby && mStateMachine->GetState() == Lobby)
        gGameServices.mUpdateLobby();
}

void Game::CommonWork()
{
    if (!mSpectre)
        BeginPlay();
    if (!mSpectre)
    {
        // Screens without a game behind them are drawn all the same.
        if (IsMenuShowing() && !mMoviePlayer && mActive)
            RenderFrame();
        return;
    }
    const float step = StepClock();
    UpdateServer(step);
    // The step may have removed the avatar (a host can): let go of it before the frame uses it.
    if (mSpectre != GetLocalSpectre())
        mSpectre = nullptr;
    RecordThingDigest(*this);
    RecordHeapUse(*this);
    RecordNetworkPlay(*this);
    QuitOnFile(*this);
    if (TextureManager* textures = TheRenderer().mTextureManager.get())
        textures->UpdateAnimatedTextures(step);
    if (!mMoviePlayer && mActive && IsGameFrameDrawn())
        RenderFrame();
}
