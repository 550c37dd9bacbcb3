/*
 * Defines the id globals and the table that ties each one to a cue spec. At start-up the sound
 * manager walks the table from top to bottom, registers each spec, writes the resulting id through
 * the row's pointer, and then acquires the cue as positional or plain. The game afterwards plays a
 * cue by reading its global, so the rows and the globals have to stay matched.
 */
#include "sound/StandardCues.h"

// Zero is a constant initializer, so these globals hold it before any run-time initialization, and
// a read ahead of start-up finds the "no cue" value. On a first successful start ids are handed
// out in table order, so this one becomes 1 and the last one 75, provided no registration fails.
SoundCueId gCueCancel = 0;
SoundCueId gCueMenuchange = 0;
SoundCueId gCueClick = 0;
SoundCueId gCueOrder = 0;
SoundCueId gCueChat = 0;
SoundCueId gCueMinimap = 0;
SoundCueId gCueNocando = 0;
SoundCueId gCueBackbutton = 0;
// From here on the cues are positional: their rows carry true, so they are acquired through
// AcquireCue and can be played at a place in the world.
SoundCueId gCueTeleport = 0;
SoundCueId gCueHealingloop = 0;
SoundCueId gCueHiveunderattack = 0;
SoundCueId gCuePlantseed = 0;
// The first cue whose row sets its own distances: "$50$1000" gives a minimum of 50 and a maximum
// of 1000, where a ".wav" row gets 100 and 1500. The smaller maximum also lets it claim a busy
// channel from a sound more than 1000 away from the listener.
SoundCueId gCueRuneacquire = 0;
SoundCueId gCueRunebattle1 = 0;
SoundCueId gCueRunebattle2 = 0;
SoundCueId gCueRunebattle3 = 0;
SoundCueId gCueRunetransform1 = 0;
SoundCueId gCueRunetransform2 = 0;
SoundCueId gCueRunetransform3 = 0;
SoundCueId gCueRunewill1 = 0;
SoundCueId gCueRunewill2 = 0;
SoundCueId gCueRunewill3 = 0;
SoundCueId gCueRunetransport1 = 0;
SoundCueId gCueRunetransport2 = 0;
SoundCueId gCueRunetransport3 = 0;
SoundCueId gCueRunemayhem1 = 0;
SoundCueId gCueRunemayhem2 = 0;
SoundCueId gCueRunemayhem3 = 0;
SoundCueId gCueRuneprosper1 = 0;
SoundCueId gCueRuneprosper2 = 0;
SoundCueId gCueRuneprosper3 = 0;
SoundCueId gCueLaserlnch = 0;
SoundCueId gCueLaserimpact = 0;
SoundCueId gCuePlasmachg = 0;
SoundCueId gCuePlasmalnch = 0;
SoundCueId gCuePlasmaimpact = 0;
SoundCueId gCueWblasterchg = 0;
SoundCueId gCueWblasterlnch = 0;
SoundCueId gCueWblasterimpact = 0;
SoundCueId gCueAsuckraychg = 0;
SoundCueId gCueAsuckraylnch = 0;
SoundCueId gCueAsuckrayimpact = 0;
SoundCueId gCueVulcanstdy = 0;
SoundCueId gCueVulcanend = 0;
SoundCueId gCueVulcanimpact = 0;
SoundCueId gCueMissilelnch = 0;
SoundCueId gCueMissileimpact = 0;
SoundCueId gCueBeamshotchg = 0;
SoundCueId gCueBeamshotlnch = 0;
SoundCueId gCueEballshotchg = 0;
SoundCueId gCueEballshotlnch = 0;
SoundCueId gCueEwaveblastchg = 0;
SoundCueId gCueEwaveblastlnch = 0;
SoundCueId gCueLightshotchg = 0;
SoundCueId gCueLightshotlnch = 0;
SoundCueId gCueNapalmshotlnch = 0;
SoundCueId gCueNapalmshotchg = 0;
SoundCueId gCueAcidshotimpact = 0;
SoundCueId gCueBeamshotimpact = 0;
SoundCueId gCueEballshotimpact = 0;
SoundCueId gCueEwaveblastimpact = 0;
SoundCueId gCueLightshotimpact = 0;
SoundCueId gCueNapalmshotimpact = 0;
// The three creature-hit families grow in reach with their number: 50 and 1000 for 1, 100 and 1500
// for 2, 150 and 2000 for 3. The middle pair equals what a plain ".wav" spec would get.
SoundCueId gCueCreaturehithobj1 = 0;
SoundCueId gCueCreaturehithobj2 = 0;
SoundCueId gCueCreaturehithobj3 = 0;
SoundCueId gCueCreaturehitcreat1 = 0;
SoundCueId gCueCreaturehitcreat2 = 0;
SoundCueId gCueCreaturehitcreat3 = 0;
SoundCueId gCueCreaturehithive1 = 0;
SoundCueId gCueCreaturehithive2 = 0;
SoundCueId gCueCreaturehithive3 = 0;
// These two have the table's extremes of maximum distance: 500 here and 3000 for the next.
SoundCueId gCueScary = 0;
SoundCueId gCueQuake = 0;
SoundCueId gCueAaaeat = 0;

// A const array would normally be private to its source file; the extern declaration in the
// included header is what lets the sound manager see it. Names must differ between rows, ignoring
// case, because a repeated file name yields the same id for both globals and overwrites the first
// row's distances. Specs using '$' leave out ".wav", since a dot makes the parser take the whole
// text as a file name.
const StandardCue kStandardCues[] = {
    {"cancel.wav", &gCueCancel, false},
    {"menuchange.wav", &gCueMenuchange, false},
    {"click.wav", &gCueClick, false},
    {"order.wav", &gCueOrder, false},
    {"chat.wav", &gCueChat, false},
    {"minimap.wav", &gCueMinimap, false},
    {"nocando.wav", &gCueNocando, false},
    {"backbutton.wav", &gCueBackbutton, false},
    {"teleport.wav", &gCueTeleport, true},
    {"healingloop.wav", &gCueHealingloop, true},
    {"hiveunderattack.wav", &gCueHiveunderattack, true},
    {"plantseed.wav", &gCuePlantseed, true},
    {"runeacquire$50$1000", &gCueRuneacquire, true},
    {"runebattle1.wav", &gCueRunebattle1, true},
    {"runebattle2.wav", &gCueRunebattle2, true},
    {"runebattle3.wav", &gCueRunebattle3, true},
    {"runetransform1.wav", &gCueRunetransform1, true},
    {"runetransform2.wav", &gCueRunetransform2, true},
    {"runetransform3.wav", &gCueRunetransform3, true},
    {"runewill1.wav", &gCueRunewill1, true},
    {"runewill2.wav", &gCueRunewill2, true},
    {"runewill3.wav", &gCueRunewill3, true},
    {"runetransport1.wav", &gCueRunetransport1, true},
    {"runetransport2.wav", &gCueRunetransport2, true},
    {"runetransport3.wav", &gCueRunetransport3, true},
    {"runemayhem1.wav", &gCueRunemayhem1, true},
    {"runemayhem2.wav", &gCueRunemayhem2, true},
    {"runemayhem3.wav", &gCueRunemayhem3, true},
    {"runeprosper1.wav", &gCueRuneprosper1, true},
    {"runeprosper2.wav", &gCueRuneprosper2, true},
    {"runeprosper3.wav", &gCueRuneprosper3, true},
    {"laserlnch.wav", &gCueLaserlnch, true},
    {"laserimpact.wav", &gCueLaserimpact, true},
    {"plasmachg.wav", &gCuePlasmachg, true},
    {"plasmalnch.wav", &gCuePlasmalnch, true},
    {"plasmaimpact.wav", &gCuePlasmaimpact, true},
    {"wblasterchg.wav", &gCueWblasterchg, true},
    {"wblasterlnch.wav", &gCueWblasterlnch, true},
    {"wblasterimpact.wav", &gCueWblasterimpact, true},
    {"asuckraychg.wav", &gCueAsuckraychg, true},
    {"asuckraylnch.wav", &gCueAsuckraylnch, true},
    {"asuckrayimpact.wav", &gCueAsuckrayimpact, true},
    {"vulcanstdy.wav", &gCueVulcanstdy, true},
    {"vulcanend.wav", &gCueVulcanend, true},
    {"vulcanimpact.wav", &gCueVulcanimpact, true},
    {"missilelnch.wav", &gCueMissilelnch, true},
    {"missileimpact.wav", &gCueMissileimpact, true},
    {"beamshotchg.wav", &gCueBeamshotchg, true},
    {"beamshotlnch.wav", &gCueBeamshotlnch, true},
    {"eballshotchg.wav", &gCueEballshotchg, true},
    {"eballshotlnch.wav", &gCueEballshotlnch, true},
    {"ewaveblastchg.wav", &gCueEwaveblastchg, true},
    {"ewaveblastlnch.wav", &gCueEwaveblastlnch, true},
    {"lightshotchg.wav", &gCueLightshotchg, true},
    {"lightshotlnch.wav", &gCueLightshotlnch, true},
    {"napalmshotlnch.wav", &gCueNapalmshotlnch, true},
    {"napalmshotchg.wav", &gCueNapalmshotchg, true},
    {"acidshotimpact.wav", &gCueAcidshotimpact, true},
    {"beamshotimpact.wav", &gCueBeamshotimpact, true},
    {"eballshotimpact.wav", &gCueEballshotimpact, true},
    {"ewaveblastimpact.wav", &gCueEwaveblastimpact, true},
    {"lightshotimpact.wav", &gCueLightshotimpact, true},
    {"napalmshotimpact.wav", &gCueNapalmshotimpact, true},
    {"creaturehithobj1$50$1000", &gCueCreaturehithobj1, true},
    {"creaturehithobj2$100$1500", &gCueCreaturehithobj2, true},
    {"creaturehithobj3$150$2000", &gCueCreaturehithobj3, true},
    {"creaturehitcreat1$50$1000", &gCueCreaturehitcreat1, true},
    {"creaturehitcreat2$100$1500", &gCueCreaturehitcreat2, true},
    {"creaturehitcreat3$150$2000", &gCueCreaturehitcreat3, true},
    {"creaturehithive1$50$1000", &gCueCreaturehithive1, true},
    {"creaturehithive2$100$1500", &gCueCreaturehithive2, true},
    {"creaturehithive3$150$2000", &gCueCreaturehithive3, true},
    {"scary$50$500", &gCueScary, true},
    {"quake$250$3000", &gCueQuake, true},
    {"aaaeat.wav", &gCueAaaeat, true},
};

// Computed here because only here is the array's size known; the header declares it without
// bounds. A row added to the table is counted without further change.
const int kStandardCueCount = static_cast<int>(sizeof(kStandardCues) / sizeof(kStandardCues[0]));
