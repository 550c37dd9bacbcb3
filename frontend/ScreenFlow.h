// What choosing an entry of a menu screen does: the next state, with or without a history push,
// and what is applied on the way.
#pragma once

// `choice` is the position of the chosen entry among the selectable entries of the screen.
void ActivateMenuItem(int choice);
