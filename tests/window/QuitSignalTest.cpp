#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/NullWindow.h"

namespace
{
using platform::NullWindow;
using platform::WindowMessage;
using Type = platform::WindowMessageType;

constexpr int kQuitSignals[] = {SIGTERM, SIGINT};

using Handler = void (*)(int);

Handler HandlerOf(int signal)
{
    struct sigaction action = {};
    sigaction(signal, nullptr, &action);
    return action.sa_handler;
}

void SetHandler(int signal, Handler handler)
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

std::vector<Type> DrainTypes(platform::Window& window)
{
    std::vector<Type> out;
    WindowMessage message;
    while (window.PeekMessage(message))
        out.push_back(message.mType);
    return out;
}

// TERM and INT are ignored around each case, so that a signal not caught leaves the tests running; the
// handlers found before are put back after.
class QuitSignalTest : public testing::Test
{
protected:
    QuitSignalTest()
    {
        for (int i = 0; i < 2; ++i)
        {
            sigaction(kQuitSignals[i], nullptr, &mFound[i]);
            SetHandler(kQuitSignals[i], SIG_IGN);
        }
        unsetenv("QUORRIN_JOURNAL");
    }
    ~QuitSignalTest() override
    {
        for (int i = 0; i < 2; ++i)
            sigaction(kQuitSignals[i], &mFound[i], nullptr);
        unsetenv("QUORRIN_VIDEO");
    }

    struct sigaction mFound[2] = {};
};

// The null window the program opens takes TERM and INT as one close message each, as SDL makes them a close of
// a system window. The handler is the default again once it has run, so that a second signal ends a program
// whose quit hangs; the window puts back the handlers it found as it goes. A null window made without asking
// leaves signals alone.
TEST_F(QuitSignalTest, TheProgramsNullWindowTakesTermAndIntAsOneClose)
{
    enum class Made
    {
        ByOpen,
        AskingForSignals,
        Plainly,
    };
    const struct
    {
        const char* what;
        Made made;
        bool caught;
    } windows[] = {
        {"opened with QUORRIN_VIDEO=null", Made::ByOpen, true},
        {"made with its signals a close", Made::AskingForSignals, true},
        {"made plainly", Made::Plainly, false},
    };
    for (const auto& w : windows)
    {
        for (const int signal : kQuitSignals)
        {
            SCOPED_TRACE(std::string(w.what) + (signal == SIGTERM ? ", TERM" : ", INT"));
            const int other = signal == SIGTERM ? SIGINT : SIGTERM;
            std::unique_ptr<platform::Window> window;
            if (w.made == Made::ByOpen)
            {
                setenv("QUORRIN_VIDEO", "null", 1);
                std::string error;
                window = platform::Window::Open({}, error);
                ASSERT_NE(dynamic_cast<NullWindow*>(window.get()), nullptr) << error;
            }
            else
            {
                window = std::make_unique<NullWindow>(platform::WindowDesc{}, w.made == Made::AskingForSignals
                                                                                  ? NullWindow::Signals::Close
                                                                                  : NullWindow::Signals::Ignored);
            }
            EXPECT_EQ(DrainTypes(*window), std::vector<Type>{});

            std::raise(signal);
            EXPECT_EQ(DrainTypes(*window), w.caught ? std::vector<Type>{Type::Close} : std::vector<Type>{});
            EXPECT_EQ(DrainTypes(*window), std::vector<Type>{});  // once
            EXPECT_EQ(HandlerOf(signal), w.caught ? SIG_DFL : SIG_IGN);
            const Handler otherHandler = HandlerOf(other);
            EXPECT_EQ(otherHandler != SIG_IGN && otherHandler != SIG_DFL, w.caught);

            window.reset();
            EXPECT_EQ(HandlerOf(signal), SIG_IGN);
            EXPECT_EQ(HandlerOf(other), SIG_IGN);
        }
    }
}

// Two windows at once, as when one is opened before the last is let go: the handlers stay until the last goes.
TEST_F(QuitSignalTest, CatchesNestAndTheLastPutsTheHandlersBack)
{
    auto first = std::make_unique<NullWindow>(platform::WindowDesc{}, NullWindow::Signals::Close);
    auto second = std::make_unique<NullWindow>(platform::WindowDesc{}, NullWindow::Signals::Close);
    first.reset();
    const Handler caught = HandlerOf(SIGTERM);
    EXPECT_NE(caught, SIG_IGN);
    EXPECT_NE(caught, SIG_DFL);
    std::raise(SIGTERM);
    EXPECT_EQ(DrainTypes(*second), std::vector<Type>{Type::Close});
    second.reset();
    EXPECT_EQ(HandlerOf(SIGTERM), SIG_IGN);
    EXPECT_EQ(HandlerOf(SIGINT), SIG_IGN);
}
}  // namespace
