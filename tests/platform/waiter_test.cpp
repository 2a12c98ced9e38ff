#include "platform/waiter.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace grammatikus {
namespace {

using namespace std::chrono_literals;

// A pipe whose ends close with it.
struct Pipe {
    Pipe()
    {
        if (::pipe(fds) != 0) ADD_FAILURE() << "pipe";
    }
    ~Pipe()
    {
        closeWriter();
        ::close(fds[0]);
    }
    void closeWriter()
    {
        if (fds[1] >= 0) ::close(fds[1]);
        fds[1] = -1;
    }
    int reader() const { return fds[0]; }
    int fds[2] = {-1, -1};
};

// Sends the signal to the whole process from a thread of its own, as kill
// and the terminal do, once the wait has begun.
std::thread signalLater(int signal)
{
    return std::thread([signal] {
        std::this_thread::sleep_for(50ms);
        ::kill(::getpid(), signal);
    });
}

TEST(Waiter, ATerminationSignalToTheProcessEndsAWaitForAnything)
{
    const int signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
    for (const int signal : signals) {
        SCOPED_TRACE(::strsignal(signal));
        Waiter waiter;
        Pipe silent;
        std::thread sender = signalLater(signal);
        int caught = 0;
        try {
            waiter.waitFor(silent.reader(), POLLIN, -1);
        } catch (const TerminationRequest& request) {
            caught = request.signal;
        }
        sender.join();
        EXPECT_EQ(caught, signal);
    }
}

TEST(Waiter, ASignalThatCameBeforeTheWaitEndsItAtOnce)
{
    Waiter waiter;
    ::kill(::getpid(), SIGTERM);
    Pipe silent;
    EXPECT_THROW(waiter.waitFor(silent.reader(), POLLIN, -1), TerminationRequest);
    // Asked again, the same answer: the program is on its way out.
    EXPECT_EQ(waiter.pendingTermination(), SIGTERM);
    EXPECT_THROW(waiter.checkTermination(), TerminationRequest);
}

TEST(Waiter, EveryThreadStartedAfterItHasTheSignalsBlocked)
{
    Waiter waiter;
    bool allBlocked = false;
    std::thread([&] {
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        allBlocked = sigismember(&mask, SIGTERM) == 1 && sigismember(&mask, SIGHUP) == 1 &&
                     sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGQUIT) == 1 &&
                     sigismember(&mask, SIGWINCH) == 1;
    }).join();
    EXPECT_TRUE(allBlocked);
}

TEST(Waiter, AResizeIsRedrawnInsideTheWaitAndTheSleepKeepsItsDeadline)
{
    Waiter waiter;
    int redraws = 0;
    {
        const auto subscription = waiter.onResize([&] { ++redraws; });
        std::thread sender = signalLater(SIGWINCH);
        const auto deadline = WaitClock::now() + 200ms;
        waiter.sleepUntil(deadline);
        sender.join();
        EXPECT_GE(WaitClock::now(), deadline) << "the resize cut the sleep short";
        EXPECT_EQ(redraws, 1);
    }
    // The subscription has ended with its scope: nothing is called any more.
    ::kill(::getpid(), SIGWINCH);
    waiter.sleepUntil(WaitClock::now() + 10ms);
    EXPECT_EQ(redraws, 1);
    // And a new one may begin.
    const auto again = waiter.onResize([&] { redraws += 10; });
    ::kill(::getpid(), SIGWINCH);
    waiter.sleepUntil(WaitClock::now() + 10ms);
    EXPECT_EQ(redraws, 11);
}

TEST(Waiter, AHungUpTerminalEndsAWaitForSomethingElse)
{
    Waiter waiter;
    Pipe terminal;
    Pipe other;
    waiter.watchTerminal(terminal.reader());
    // What is waited for comes first while the terminal is there.
    ::write(other.fds[1], "x", 1);
    EXPECT_EQ(waiter.waitFor(other.reader(), POLLIN, -1), WaitResult::Ready);
    EXPECT_EQ(waiter.waitFor(terminal.reader(), POLLIN, 0), WaitResult::TimedOut);
    terminal.closeWriter();
    EXPECT_THROW(waiter.waitFor(other.reader(), POLLIN, -1), TerminalLost);
    EXPECT_THROW(waiter.sleepUntil(WaitClock::now() + 1h), TerminalLost);
    waiter.watchTerminal(-1);
    EXPECT_EQ(waiter.waitFor(-1, 0, 0), WaitResult::TimedOut);
}

}  // namespace
}  // namespace grammatikus
