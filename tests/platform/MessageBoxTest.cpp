/*
 * Checks that message boxes go to stderr as one line by default, and to a sink function once one
 * is installed. The installed sink stays in force between calls, so the second test restores the
 * default before it ends.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/sys/MessageBox.h"

namespace
{
std::string gShown;

void Record(std::string_view title, std::string_view text, platform::MessageBoxIcon icon)
{
    gShown = std::string(title) + "|" + std::string(text) + "|" + std::to_string(static_cast<int>(icon));
}
}  // namespace

TEST(MessageBox, DefaultWritesOneLineToStderr)
{
    testing::internal::CaptureStderr();
    platform::ShowMessageBox("Fatal Error", "Out of luck", platform::MessageBoxIcon::Exclamation);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Fatal Error: Out of luck\n");
}

TEST(MessageBox, AnInstalledSinkTakesTheBoxUntilRemoved)
{
    const platform::MessageBoxSink before = platform::SetMessageBoxSink(&Record);
    EXPECT_EQ(before, &platform::WriteMessageBoxToStderr);
    platform::ShowMessageBox("Title", "Text", platform::MessageBoxIcon::Error);
    // The 3 is the numeric value of MessageBoxIcon::Error, so renumbering the enum breaks this.
    EXPECT_EQ(gShown, "Title|Text|3");

    // Null brings back the stderr writer, and the call returns the sink it replaces.
    EXPECT_EQ(platform::SetMessageBoxSink(nullptr), &Record);
    gShown.clear();
    testing::internal::CaptureStderr();
    platform::ShowMessageBox("A", "B", platform::MessageBoxIcon::None);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "A: B\n");
    EXPECT_TRUE(gShown.empty());
}
