// A resumed world played on a deciding server of its own, as a game start hands it over, so that
// what a saved game gives its things is reached in play: brains think, blows land, shots fly.
#pragma once

class ScenarioScript;
struct SavedGameHeader;
class World;

namespace fuzz
{
// The server over the world with the save's armies and its player tables (relations and set-up
// blocks), then `seconds` of game time in steps of `step` seconds, the scenario's script (when there
// is one) running after each; the server is gone afterwards and the script bound to none.
void PlayResumed(World& world, ScenarioScript* script, const SavedGameHeader& header, float seconds,
                 float step);
}  // namespace fuzz
