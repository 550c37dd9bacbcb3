// The handlers of the application's own console commands.
#include <algorithm>
#include <cmath>
#include <string>

#include "app/ConsoleCommands.h"
#include "app/Game.h"
#include "common/renderer/Camera.h"
#include "common/renderer/Renderer.h"
#include "core/Console.h"
#include "core/Debugger.h"
#include "core/Settings.h"
#include "sound/SoundManager.h"

namespace
{
constexpr float kPi = 3.14159265358979f;
constexpr float kRadiansToDegrees = 180.0f / kPi;

// May be null; the handlers below check for that before they touch a setting.
Settings* GetSettings()
{
    return TheGame().mSettings;
}

// Flips the bit in the game's flag word, so giving the same command twice restores the earlier
// state.
bool ToggleFlag(uint32_t bit)
{
    TheGame().mFlags ^= bit;
    return true;
}

// Toggles a detail switch; a change leaves the preset detail levels (custom level -1).
bool ToggleDetail(uint8_t Settings::*field, bool custom)
{
    Settings* settings = GetSettings();
    if (!settings)
        return false;
    // Any value other than 0 counts as on and goes to 0, so the field holds just 0 or 1
    // afterwards.
    settings->*field = settings->*field ? 0 : 1;
    if (custom)
        settings->DetailLevel = -1;
    return true;
}

// The setting can hold any integer, while the result indexes the tolerance tables, so it is
// brought into range here. The setting itself is left alone.
int DeadReckonLevel(const Settings& settings)
{
    return std::clamp(settings.DeadReckon, 0, kDeadReckonLevels - 1);
}

// Passes true for `custom`: after this the stored detail level is -1, not the preset that was
// chosen.
bool Fog(ConsoleArguments&)
{
    return ToggleDetail(&Settings::FogOn, true);
}

bool HorCul(ConsoleArguments&)
{
    if (!ToggleDetail(&Settings::HorizonCullOn, true))
        return false;
    // The settings need no second null check, since the toggle above fails without them. The field
    // already holds the new state.
    LogLine(GetSettings()->HorizonCullOn ? "horizon culling set to on" : "horizon culling set to off");
    return true;
}

bool NoObj(ConsoleArguments&)
{
    return ToggleFlag(kFlagWorldHidden);
}

bool Fow(ConsoleArguments&)
{
    return ToggleFlag(kFlagMapViews);
}

bool GI(ConsoleArguments&)
{
    return ToggleFlag(kFlagInterfaceShown);
}

bool ThereYaGo(ConsoleArguments&)
{
    return ToggleFlag(kFlagMapView);
}

// Reads a number and drops it, changing nothing. Several command names share this handler, and it
// fails only when the number is missing.
bool ReadOnly(ConsoleArguments& arguments)
{
    float value = 0;
    return arguments.NextFloat(value);
}

bool CameraPitchMin(ConsoleArguments& arguments)
{
    float value = 0;
    // The number is still required although it is not used; without it the command fails and the
    // message is not logged.
    if (!arguments.NextFloat(value))
        return false;
    LogLine("not allowing change of pitchmin anymore");
    return true;
}

bool CameraMode(ConsoleArguments&)
{
    Settings* settings = GetSettings();
    if (!settings)
        return false;
    // Steps through the modes in a circle: 0, 1, 2, then 0 again.
    settings->CameraMode = (settings->CameraMode + 1) % 3;
    return true;
}

// Passes false for `custom`, so unlike Fog and HorCul this leaves the stored detail level as it
// is.
bool Water(ConsoleArguments&)
{
    return ToggleDetail(&Settings::WaterOn, false);
}

bool Pause(ConsoleArguments&)
{
    Game& game = TheGame();
    // One command serves both ways. It goes by the game's own paused state, so it also resumes a
    // game that was paused by other means.
    if (game.mPaused)
        game.Resume();
    else
        game.Pause();
    return true;
}

// Both numbers are constants written here; nothing is measured when the command runs.
bool Fatboy(ConsoleArguments&)
{
    LogLine("Creature: ", 968);
    LogLine("DynamicModel: ", 116);
    return true;
}

bool Clouds(ConsoleArguments&)
{
    return ToggleDetail(&Settings::CloudsOn, false);
}

bool Detail(ConsoleArguments& arguments)
{
    int level = 0;
    // The settings are tested first, so without them the argument is not even read. The level is
    // passed on unchecked, and any limit on it is up to SetDetailLevel.
    if (!GetSettings() || !arguments.NextInt(level))
        return false;
    GetSettings()->SetDetailLevel(level);
    return true;
}

bool ResetDetail(ConsoleArguments&)
{
    if (!GetSettings())
        return false;
    // Has the same effect as giving Detail the argument 7.
    GetSettings()->SetDetailLevel(7);
    return true;
}

bool TerrainLOD(ConsoleArguments& arguments)
{
    int index = 0;
    if (!GetSettings() || !arguments.NextInt(index))
        return false;
    // The index goes on as typed; this handler sets no range for it. ModelLOD and SFXLOD work the
    // same way.
    GetSettings()->SetTerrainLOD(index);
    return true;
}

bool ModelLOD(ConsoleArguments& arguments)
{
    int value = 0;
    if (!GetSettings() || !arguments.NextInt(value))
        return false;
    GetSettings()->SetModelLOD(value);
    return true;
}

bool SFXLOD(ConsoleArguments& arguments)
{
    int index = 0;
    if (!GetSettings() || !arguments.NextInt(index))
        return false;
    GetSettings()->SetSpecialFX(index);
    return true;
}

bool TerrainShadows(ConsoleArguments&)
{
    return ToggleDetail(&Settings::TerrainShadowsOn, false);
}

bool ModelShadows(ConsoleArguments&)
{
    return ToggleDetail(&Settings::ModelShadowsOn, false);
}

bool SaveCampaign(ConsoleArguments&)
{
    TheGame().SaveCampaignProgress();
    return true;
}

bool MipMap(ConsoleArguments&)
{
    return ToggleDetail(&Settings::MipMapOn, false);
}

bool Gamma(ConsoleArguments& arguments)
{
    float value = 0;
    if (!GetSettings() || !arguments.NextFloat(value))
        return false;
    // Stored as typed with no limits applied, and nothing else is called from here to put it into
    // effect.
    GetSettings()->Gamma = value;
    return true;
}

bool MoreSplurt(ConsoleArguments&)
{
    Settings* settings = GetSettings();
    if (!settings)
        return false;
    settings->ExtraGore = settings->ExtraGore ? 0 : 1;
    return true;
}

bool DRDist(ConsoleArguments& arguments)
{
    float distance = 0;
    if (!GetSettings() || !arguments.NextFloat(distance))
        return false;
    // A reference into the table, so the assignment below changes the entry itself. Only the
    // current level's tolerance changes; the other levels keep theirs, and a later DRLevel
    // switches to them.
    float& tolerance = gDeadReckonDistance[DeadReckonLevel(*GetSettings())];
    LogLine("dist tolerance was ", tolerance);
    tolerance = distance;
    LogLine("dist tolerance is now ", tolerance);
    return true;
}

bool DRTurn(ConsoleArguments& arguments)
{
    float radians = 0;
    if (!GetSettings() || !arguments.NextAngle(radians))
        return false;
    float& tolerance = gDeadReckonTurn[DeadReckonLevel(*GetSettings())];
    // The table holds radians and only the log shows degrees: a tolerance of 0.5 is reported as
    // about 28.6.
    LogLine("turn tolerance was ", tolerance * kRadiansToDegrees, " degrees ");
    tolerance = radians;
    LogLine("turn tolerance is now ", tolerance * kRadiansToDegrees, " degrees");
    return true;
}

bool DRLevel(ConsoleArguments& arguments)
{
    int level = 0;
    if (!GetSettings() || !arguments.NextInt(level))
        return false;
    LogLine("dr level was ", GetSettings()->DeadReckon);
    // The old value is logged as stored, while the new one is clamped first, so the second line
    // can differ from what was typed.
    GetSettings()->DeadReckon = std::clamp(level, 0, kDeadReckonLevels - 1);
    LogLine("dr level is ", GetSettings()->DeadReckon);
    return true;
}
bool DumpScreen(ConsoleArguments& arguments)
{
    std::string name;
    if (!arguments.NextWord(name))
        return false;
    // The extension is added here: "shot" is saved as "shot.bmp". The command succeeds only if the
    // save does.
    return TheRenderer().SaveScreenshot(Filename((name + ".bmp").c_str()));
}

bool FPS(ConsoleArguments&)
{
    Renderer& renderer = TheRenderer();
    renderer.mShowFps = !renderer.mShowFps;
    return true;
}

bool NearClip(ConsoleArguments& arguments)
{
    float distance = 0;
    if (!arguments.NextFloat(distance))
        return false;
    Renderer& renderer = TheRenderer();
    // The near clip is changed inside a scene opened just for it. The camera's own fields are not
    // updated here, unlike in FarClip.
    renderer.BeginScene();
    renderer.SetNearClip(distance);
    renderer.EndScene();
    return true;
}

// The view limits the camera commands keep: the far clip within [1.1, 2048] and the field of view it
// implies, 2 acos(far / 1024) / aspect, within [1 degree, 180 degrees].
bool FarClipAllowed(float farClip, float aspect)
{
    // Written as a negated range test so that NaN, which fails every comparison, is refused as
    // well.
    if (!(farClip >= 1.1f && farClip <= 2048.0f))
        return false;
    // A far clip of 512 gives acos(0.5), or 60 degrees, doubled to 120; with aspect 1.5 that makes
    // 80. Above 1024 the arc cosine is NaN, and the test below refuses it.
    const float fieldOfView = 2.0f * std::acos(farClip / 1024.0f) / aspect;
    return fieldOfView >= kPi / 180.0f && fieldOfView <= kPi;
}

bool FarClip(ConsoleArguments& arguments)
{
    float distance = 0;
    if (!arguments.NextFloat(distance))
        return false;
    Renderer& renderer = TheRenderer();
    const float aspect = renderer.mProjection.mAspectRatio;
    // A value outside the limits is ignored without a message, yet the answer is true; false is
    // kept for a missing number.
    if (!FarClipAllowed(distance, aspect))
        return true;
    const float fieldOfView = 2.0f * std::acos(distance / 1024.0f) / aspect;
    // The camera and the renderer each hold these values, so both get the same pair. Without a
    // camera only the renderer is set.
    if (Camera* camera = TheGame().mCamera)
    {
        camera->mFarClip = distance;
        camera->mFieldOfView = fieldOfView;
    }
    renderer.SetFarClip(distance);
    renderer.SetFieldOfView(fieldOfView);
    return true;
}

bool FOV(ConsoleArguments& arguments)
{
    float radians = 0;
    if (!arguments.NextAngle(radians))
        return false;
    // The far clip follows from the angle: 120 degrees gives cos(60) * 1024 = 512. At 180 degrees
    // it comes to about 0, so the far limit refuses that angle although the angle's own limit
    // allows it.
    const float farClip = std::cos(radians / 2.0f) * 1024.0f;
    if (!(radians >= kPi / 180.0f && radians <= kPi) || !(farClip >= 1.1f && farClip <= 2048.0f))
        return true;
    if (Camera* camera = TheGame().mCamera)
    {
        camera->mFieldOfView = radians;
        camera->mFarClip = farClip;
    }
    Renderer& renderer = TheRenderer();
    renderer.SetFieldOfView(radians);
    renderer.SetFarClip(farClip);
    return true;
}

bool Aspect(ConsoleArguments& arguments)
{
    float ratio = 0;
    if (!arguments.NextFloat(ratio))
        return false;
    Renderer& renderer = TheRenderer();
    // Logged before the check, so the current ratio is shown even when the new one is refused.
    LogLine("aspect ratio was ", renderer.mProjection.mAspectRatio);
    // Tests the new ratio against the far clip in use, which stays as it is. With a far clip of
    // 512, ratio 1 implies 120 degrees and passes, while 0.5 implies 240 and is refused. A ratio
    // of 0 or below fails too.
    if (!FarClipAllowed(renderer.mProjection.mFarClip, ratio))
        return true;
    if (Camera* camera = TheGame().mCamera)
        camera->mAspectRatio = ratio;
    renderer.SetAspectRatio(ratio);
    return true;
}

bool ListTextures(ConsoleArguments& arguments)
{
    std::string name;
    if (!arguments.NextWord(name))
        return false;
    // Writes to the given name with ".txt" added, and answers true whatever becomes of the report.
    TheRenderer().WriteTextureReport(Filename((name + ".txt").c_str()));
    return true;
}

bool TextureMemory(ConsoleArguments&)
{
    uint32_t total = 0;
    uint32_t free = 0;
    // A failed query is reported in the log and still answers true. The totals are printed only
    // after a successful one.
    if (!TheRenderer().GetAvailableVideoMemory(0, total, free))
    {
        LogLine("*** error getting texture memory info");
        return true;
    }
    LogLine("total = ", total, ", free = ", free);
    return true;
}

bool Scale(ConsoleArguments& arguments)
{
    float scale = 0;
    if (!arguments.NextFloat(scale))
        return false;
    // Any number is handed to the game as typed; this handler applies no limits.
    TheGame().SetViewScale(scale);
    return true;
}

bool Postal(ConsoleArguments&)
{
    Renderer& renderer = TheRenderer();
    renderer.mShowDebugText = true;
    renderer.SetDebugTextLine("Message posting is active!", 0);
    return true;
}

bool ZBuffer(ConsoleArguments&)
{
    RenderStateCache& states = TheRenderer().mRenderStateCache;
    // Any state other than on is switched to on, so the first use may turn the buffer on from a
    // third state.
    states.SetZBuffer(states.mZBuffer == RenderStateZBufferOn ? RenderStateZBufferOff : RenderStateZBufferOn);
    return true;
}

// The cue the Sound command keeps looping, the thing it sounds on (0: none) and the manager that
// registered it (a new manager after a restart knows nothing of it).
SoundCueId gConsoleLoopCue = 0;
// Stays 0 throughout, and is used for both starting and stopping so that the two calls name the
// same loop.
uint32_t gConsoleLoopEmitter = 0;
const SoundManager* gConsoleLoopOwner = nullptr;

bool LoopSound(ConsoleArguments& arguments)
{
    std::string name;
    SoundManager* sounds = TheGame().mSoundManager;
    if (!arguments.NextWord(name) || !sounds)
        return false;
    // The owner is only compared, never followed, as it may point to a manager that is gone. A cue
    // from another manager is forgotten without being stopped or released.
    if (gConsoleLoopCue != 0 && gConsoleLoopOwner == sounds)
    {
        // The loop is stopped while the cue is still held, and only then is the hold given up.
        sounds->StopLoop(gConsoleLoopCue, gConsoleLoopEmitter);
        sounds->ReleaseCue(gConsoleLoopCue);
    }
    gConsoleLoopCue = sounds->RegisterCue(name.c_str());
    gConsoleLoopEmitter = 0;
    gConsoleLoopOwner = sounds;
    // This hold is kept until the next Sound command on the same manager releases it, so each
    // acquire here is paired with one release there.
    sounds->AcquireCue(gConsoleLoopCue);
    sounds->StartLoop(gConsoleLoopCue, gConsoleLoopEmitter);
    return false;
}
}  // namespace

// Ties each command name to its handler. The handlers are local to this file, so a new one cannot
// be reached from the console until it is added here.
void InstallAppConsoleCommands()
{
    InstallConsoleHandler("DumpScreen", DumpScreen);
    InstallConsoleHandler("Fog", Fog);
    InstallConsoleHandler("FPS", FPS);
    InstallConsoleHandler("HorCul", HorCul);
    InstallConsoleHandler("NoObj", NoObj);
    InstallConsoleHandler("Fow", Fow);
    InstallConsoleHandler("Scale", Scale);
    // Shares one handler with MRot and MPit: all three accept a number and ignore it.
    InstallConsoleHandler("CameraPitchMax", ReadOnly);
    InstallConsoleHandler("CameraPitchMin", CameraPitchMin);
    InstallConsoleHandler("CameraMode", CameraMode);
    InstallConsoleHandler("MRot", ReadOnly);
    InstallConsoleHandler("MPit", ReadOnly);
    InstallConsoleHandler("NearClip", NearClip);
    InstallConsoleHandler("FarClip", FarClip);
    InstallConsoleHandler("FOV", FOV);
    InstallConsoleHandler("Aspect", Aspect);
    InstallConsoleHandler("ListTextures", ListTextures);
    InstallConsoleHandler("TextureMemory", TextureMemory);
    InstallConsoleHandler("Postal", Postal);
    InstallConsoleHandler("Water", Water);
    InstallConsoleHandler("Pause", Pause);
    InstallConsoleHandler("Fatboy", Fatboy);
    InstallConsoleHandler("ZBuffer", ZBuffer);
    InstallConsoleHandler("Clouds", Clouds);
    InstallConsoleHandler("GI", GI);
    InstallConsoleHandler("Detail", Detail);
    InstallConsoleHandler("ResetDetail", ResetDetail);
    InstallConsoleHandler("TerrainLOD", TerrainLOD);
    InstallConsoleHandler("ModelLOD", ModelLOD);
    InstallConsoleHandler("SFXLOD", SFXLOD);
    InstallConsoleHandler("TerrainShadows", TerrainShadows);
    InstallConsoleHandler("ModelShadows", ModelShadows);
    InstallConsoleHandler("SaveCampaign", SaveCampaign);
    InstallConsoleHandler("MipMap", MipMap);
    InstallConsoleHandler("Gamma", Gamma);
    InstallConsoleHandler("ThereYaGo", ThereYaGo);
    InstallConsoleHandler("MoreSplurt", MoreSplurt);
    // The one command whose name differs from its handler's, apart from those that share ReadOnly.
    InstallConsoleHandler("Sound", LoopSound);
    InstallConsoleHandler("DRDist", DRDist);
    InstallConsoleHandler("DRTurn", DRTurn);
    InstallConsoleHandler("DRLevel", DRLevel);
}
