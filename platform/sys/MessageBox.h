// Message boxes for errors the player must see. The box goes to a sink: by default the text is
// written to stderr; the application installs a sink that also logs, and the window layer one that
// shows a real box.
#pragma once

#include <string_view>

namespace platform
{
enum class MessageBoxIcon
{
    None,
    Information,
    Exclamation,
    Error,
};

using MessageBoxSink = void (*)(std::string_view title, std::string_view text, MessageBoxIcon icon);

// Installs a sink; null restores the default. Gives the sink it replaces, so a new one can chain.
MessageBoxSink SetMessageBoxSink(MessageBoxSink sink);

// Shows a box and returns once it is dismissed (at once for the default sink).
void ShowMessageBox(std::string_view title, std::string_view text, MessageBoxIcon icon);

// The default sink: one line "<title>: <text>" on stderr.
void WriteMessageBoxToStderr(std::string_view title, std::string_view text, MessageBoxIcon icon);
}  // namespace platform
