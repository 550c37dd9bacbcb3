// The two key pages of the options: each bindable action with its key; an entry chosen waits for a new
// key. Changes are made on a working copy of the settings that replaces the live ones on save.
#pragma once

#include <cstdint>
#include <string>

#include "core/KeyNames.h"

class Settings;

// The page's mark-up (page 0: camera, panes and chat; page 1: unit commands).
std::string BuildKeyPageText(const Settings& settings, int page);
// The action of a choice of the page; 0 for the choices that are not bindings.
int KeyPageAction(int page, int choice);

void EnterKeyPage(int previous);
void KeyPageKeyDown(uint32_t keyCode);
// The working copy while a page is shown (for tests).
const Settings* KeyPageWorkingCopy();
