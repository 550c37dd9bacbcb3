/*
 * Checks that with the null video setting the window message box declines to install and messages
 * still reach the sink.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/sys/MessageBox.h"
#include "platform/window/WindowMessageBox.h"

namespace
{
std::string gShown;

void Note(std::string_view title, std::string_view text, platform::MessageBoxIcon)
{
    gShown = std::string(title) + "|" + std::string(text);
}

TEST(WindowMessageBoxTest, HeadlessRunsKeepTheTextOnlySink)
{
    setenv("QUORRIN_VIDEO", "null", 1);
    // Set before the install is tried, so text reaching Note shows that the refusal left it in
    // place.
    platform::SetMessageBoxSink(&Note);
    EXPECT_FALSE(platform::InstallWindowMessageBox());
    platform::ShowMessageBox("Fatal Error", "text", platform::MessageBoxIcon::Exclamation);
    EXPECT_EQ(gShown, "Fatal Error|text");
    platform::SetMessageBoxSink(nullptr);
}
}  // namespace
