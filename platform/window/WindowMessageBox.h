// Message boxes as real boxes on the screen where a display exists.
#pragma once

namespace platform
{
// Installs a message-box sink that shows an SDL box after handing the text to the sink it replaces
// (so the log and stderr still get it). Nothing is installed without a display or under
// QUORRIN_VIDEO=null; answers whether it was installed.
bool InstallWindowMessageBox();
}  // namespace platform
