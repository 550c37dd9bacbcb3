// The end of the program on an error it cannot go on from. The application installs how it ends (its
// error box, after the renderer is down) at start-up; without that the text goes to a "Fatal Error" box
// (none for a null text) and the process ends with exit code 3.
#pragma once

using FatalErrorHandler = void (*)(const char* text);
// The handler must not return.
void InstallFatalErrorHandler(FatalErrorHandler handler);

[[noreturn]] void FatalError(const char* text);
