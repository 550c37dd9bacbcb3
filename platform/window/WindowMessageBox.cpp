/*
 * Shows messages as SDL boxes by setting its own sink in front of the one already there:
 * installing keeps the displaced pointer, and each message goes to that sink before the box opens.
 */
#include "platform/window/WindowMessageBox.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sys/MessageBox.h"
#include "platform/window/SdlWindow.h"

namespace platform
{
namespace
{
std::atomic<MessageBoxSink> gPrevious{nullptr};

Uint32 BoxFlags(MessageBoxIcon icon)
{
    switch (icon)
    {
    case MessageBoxIcon::Error: return SDL_MESSAGEBOX_ERROR;
    case MessageBoxIcon::Exclamation: return SDL_MESSAGEBOX_WARNING;
    default: return SDL_MESSAGEBOX_INFORMATION;
    }
}

void ShowBox(std::string_view title, std::string_view text, MessageBoxIcon icon)
{
    if (const MessageBoxSink previous = gPrevious.load())
        previous(title, text, icon);
    // SDL takes zero-terminated strings, which a string_view does not promise.
    const std::string titleText(title);
    const std::string bodyText(text);
    SDL_ShowSimpleMessageBox(BoxFlags(icon), titleText.c_str(), bodyText.c_str(), nullptr);
}
}  // namespace

bool InstallWindowMessageBox()
{
    const char* video = std::getenv("QUORRIN_VIDEO");
    if ((video && std::strcmp(video, "null") == 0) || !DisplayAvailable())
        return false;
    const MessageBoxSink previous = SetMessageBoxSink(&ShowBox);
    // A second install gets ShowBox itself back; keeping that would make ShowBox call itself
    // without end.
    if (previous != &ShowBox)
        gPrevious = previous;
    return true;
}
}  // namespace platform
