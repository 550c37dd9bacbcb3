/*
 * Passes message boxes to one process-wide sink, an atomic function pointer that can be exchanged
 * while other threads show boxes.
 */
#include "platform/sys/MessageBox.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace platform
{
namespace
{
std::atomic<MessageBoxSink>& Sink()
{
    // Set up on first use, so a box shown during static initialisation already finds the default
    // sink.
    static std::atomic<MessageBoxSink> sSink{&WriteMessageBoxToStderr};
    return sSink;
}
}  // namespace

MessageBoxSink SetMessageBoxSink(MessageBoxSink sink)
{
    return Sink().exchange(sink ? sink : &WriteMessageBoxToStderr);
}

void ShowMessageBox(std::string_view title, std::string_view text, MessageBoxIcon icon)
{
    Sink().load()(title, text, icon);
}

void WriteMessageBoxToStderr(std::string_view title, std::string_view text, MessageBoxIcon)
{
    std::string line;
    // The 3 covers the colon, the space and the newline.
    line.reserve(title.size() + text.size() + 3);
    line.append(title).append(": ").append(text).append("\n");
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}
}  // namespace platform
