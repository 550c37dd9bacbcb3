// The states of play without a menu: a single-player game entered fresh (after the briefing) or
// resumed from the in-game menu.
#pragma once

void EnterPlaySingle(int previous);
void EnterResumeSingle(int previous);

// The day/night cycle's menu flag of the running game's terrain; nothing without one.
void SetDayNightMenuFlag(bool shown);
