/*
 * Ends the process through the installed handler; with none, or should it return, the box and
 * std::exit follow.
 */
#include "core/FatalError.h"

#include <cstdlib>

#include "platform/sys/MessageBox.h"

namespace
{
FatalErrorHandler gHandler = nullptr;
}  // namespace

void InstallFatalErrorHandler(FatalErrorHandler handler)
{
    gHandler = handler;
}

void FatalError(const char* text)
{
    if (gHandler)
        gHandler(text);
    if (text)
        platform::ShowMessageBox("Fatal Error", text, platform::MessageBoxIcon::Exclamation);
    std::exit(3);
}
