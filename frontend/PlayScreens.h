// The states of play without a menu: a single-player game entered fresh (after the briefing) or
// resumed from the in-game menu.
#pragma once

void EnterPlaySingle(int previous);
void EnterResumeSingle(int previous);

// Logs the running game's saved things (their count and a digest of their kinds and states, in the
// order of their ids) after `what`, so that a saved game and the same game resumed can be compared.
void LogWorldState(const char* what);

// The day/night cycle's menu flag of the running game's terrain; nothing without one.
void SetDayNightMenuFlag(bool shown);
