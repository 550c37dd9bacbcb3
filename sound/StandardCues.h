// The standard cues: registered and acquired by the sound manager at start-up. Each id lives in a
// global of its own (0 until then, and without sound), which the rest of the game reads.
#pragma once

#include <cstdint>

using SoundCueId = uint16_t;

// A new cue needs three matching pieces: a declaration here, a definition in the source file and a
// row in kStandardCues. Without the row its id stays 0, and playing it does nothing.
extern SoundCueId gCueCancel;
extern SoundCueId gCueMenuchange;
extern SoundCueId gCueClick;
extern SoundCueId gCueOrder;
extern SoundCueId gCueChat;
extern SoundCueId gCueMinimap;
extern SoundCueId gCueNocando;
extern SoundCueId gCueBackbutton;
// Cues from here on are acquired as positional and suit PlayCueAt, which turns away the interface
// cues above; those go through PlayCue.
extern SoundCueId gCueTeleport;
extern SoundCueId gCueHealingloop;
extern SoundCueId gCueHiveunderattack;
extern SoundCueId gCuePlantseed;
extern SoundCueId gCueRuneacquire;
extern SoundCueId gCueRunebattle1;
extern SoundCueId gCueRunebattle2;
extern SoundCueId gCueRunebattle3;
extern SoundCueId gCueRunetransform1;
extern SoundCueId gCueRunetransform2;
extern SoundCueId gCueRunetransform3;
extern SoundCueId gCueRunewill1;
extern SoundCueId gCueRunewill2;
extern SoundCueId gCueRunewill3;
extern SoundCueId gCueRunetransport1;
extern SoundCueId gCueRunetransport2;
extern SoundCueId gCueRunetransport3;
extern SoundCueId gCueRunemayhem1;
extern SoundCueId gCueRunemayhem2;
extern SoundCueId gCueRunemayhem3;
extern SoundCueId gCueRuneprosper1;
extern SoundCueId gCueRuneprosper2;
extern SoundCueId gCueRuneprosper3;
extern SoundCueId gCueLaserlnch;
extern SoundCueId gCueLaserimpact;
extern SoundCueId gCuePlasmachg;
extern SoundCueId gCuePlasmalnch;
extern SoundCueId gCuePlasmaimpact;
extern SoundCueId gCueWblasterchg;
extern SoundCueId gCueWblasterlnch;
extern SoundCueId gCueWblasterimpact;
extern SoundCueId gCueAsuckraychg;
extern SoundCueId gCueAsuckraylnch;
extern SoundCueId gCueAsuckrayimpact;
extern SoundCueId gCueVulcanstdy;
extern SoundCueId gCueVulcanend;
extern SoundCueId gCueVulcanimpact;
extern SoundCueId gCueMissilelnch;
extern SoundCueId gCueMissileimpact;
extern SoundCueId gCueBeamshotchg;
extern SoundCueId gCueBeamshotlnch;
extern SoundCueId gCueEballshotchg;
extern SoundCueId gCueEballshotlnch;
extern SoundCueId gCueEwaveblastchg;
extern SoundCueId gCueEwaveblastlnch;
extern SoundCueId gCueLightshotchg;
extern SoundCueId gCueLightshotlnch;
extern SoundCueId gCueNapalmshotlnch;
extern SoundCueId gCueNapalmshotchg;
extern SoundCueId gCueAcidshotimpact;
extern SoundCueId gCueBeamshotimpact;
extern SoundCueId gCueEballshotimpact;
extern SoundCueId gCueEwaveblastimpact;
extern SoundCueId gCueLightshotimpact;
extern SoundCueId gCueNapalmshotimpact;
// The numbered variants differ in distances as well as in file, so the choice of number also sets
// how far the hit carries.
extern SoundCueId gCueCreaturehithobj1;
extern SoundCueId gCueCreaturehithobj2;
extern SoundCueId gCueCreaturehithobj3;
extern SoundCueId gCueCreaturehitcreat1;
extern SoundCueId gCueCreaturehitcreat2;
extern SoundCueId gCueCreaturehitcreat3;
extern SoundCueId gCueCreaturehithive1;
extern SoundCueId gCueCreaturehithive2;
extern SoundCueId gCueCreaturehithive3;
extern SoundCueId gCueScary;
extern SoundCueId gCueQuake;
extern SoundCueId gCueAaaeat;

// One row of the start-up table, tying a cue's spec to the global that receives its id.
struct StandardCue
{
    // Either "name.wav", with distances 100 and 1500, or "name$min$max" without a dot.
    const char* spec;
    // Written during start-up without a null check, so each row must point at a real global.
    SoundCueId* id;
    // Chooses AcquireCue when true and AcquirePlainCue when false.
    bool positional;
};

// In registration order: the interface cues (unpositioned) first, then the positional ones.
extern const StandardCue kStandardCues[];
// Needed because the array above is declared without a size, so sizeof cannot be used on it from
// other files.
extern const int kStandardCueCount;
