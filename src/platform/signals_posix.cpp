// The handler only writes the signal's number into a pipe; a thread reads it
// there and calls the watch, where locks and condition variables are safe.
#include "platform/signals.h"
#include "platform/thread_name.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace disklens {
namespace {

constexpr std::array<int, 3> watchedSignals{SIGINT, SIGTERM, SIGHUP};

// The pipe's writing end, for the handler; a byte 0 there ends the watch.
// Atomic, as the handler may run on any thread while the watch is made or
// ended; lock-free, as a handler may take no lock.
std::atomic<int> wakeUpEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onSignal(int number)
{
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(wakeUpEnd.load(std::memory_order_relaxed), &byte, 1);
    errno = saved;
}

sigset_t watchedSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int number : watchedSignals)
        sigaddset(&set, number);
    return set;
}

}  // namespace

struct InterruptWatch::State {
    std::array<int, 2> ends{-1, -1};
    std::array<struct sigaction, watchedSignals.size()> previous{};
    std::array<bool, watchedSignals.size()> handled{};
    std::thread listener;
    std::optional<sigset_t> callersMask;  // the calling thread's, while the signals are kept from it

    void handleSignals()
    {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (std::size_t index = 0; index < watchedSignals.size(); ++index) {
            ::sigaction(watchedSignals[index], nullptr, &previous[index]);
            // nohup and background jobs start a program with some of them ignored, on purpose.
            if (previous[index].sa_handler == SIG_IGN)
                continue;
            handled[index] = ::sigaction(watchedSignals[index], &action, nullptr) == 0;
        }
    }
    void restoreSignals()
    {
        for (std::size_t index = 0; index < watchedSignals.size(); ++index)
            if (handled[index])
                ::sigaction(watchedSignals[index], &previous[index], nullptr);
    }
};

InterruptWatch::InterruptWatch(std::function<void(int status)> interrupted, WatchedWork work)
    : state_(std::make_unique<State>())
{
    State& state = *state_;
    if (::pipe2(state.ends.data(), O_CLOEXEC) != 0) {
        state_.reset();  // no watch: the signals keep their default
        return;
    }
    // A full pipe drops the byte rather than block the handler; one is enough.
    ::fcntl(state.ends[1], F_SETFL, ::fcntl(state.ends[1], F_GETFL) | O_NONBLOCK);
    wakeUpEnd.store(state.ends[1], std::memory_order_relaxed);
    state.listener = namedThread(watchThreadName, [readEnd = state.ends[0], interrupted = std::move(interrupted)] {
        bool told = false;
        for (;;) {
            // Waits in poll, not in read: a sanitizer's runtime runs a
            // signal's handler at once in a thread that polls, but holds it
            // back from one blocked in a read until the read returns.
            pollfd readable{readEnd, POLLIN, 0};
            if (::poll(&readable, 1, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            unsigned char number = 0;
            const ssize_t got = ::read(readEnd, &number, 1);
            if (got < 0 && errno == EINTR)
                continue;
            if (got != 1 || number == 0)
                return;
            if (!told)
                interrupted(128 + number);
            told = true;
        }
    });
    state.handleSignals();
    // After the listener is made, which takes the signals with the mask it inherits.
    if (work == WatchedWork::onThisThread) {
        const sigset_t watched = watchedSet();
        sigset_t previous;
        if (::pthread_sigmask(SIG_BLOCK, &watched, &previous) == 0)
            state.callersMask = previous;
    }
}

InterruptWatch::~InterruptWatch()
{
    if (!state_)
        return;
    State& state = *state_;
    state.restoreSignals();
    const unsigned char end = 0;
    while (::write(state.ends[1], &end, 1) < 0 && errno == EINTR) {
    }
    state.listener.join();
    wakeUpEnd.store(-1, std::memory_order_relaxed);
    ::close(state.ends[0]);
    ::close(state.ends[1]);
    if (state.callersMask)
        ::pthread_sigmask(SIG_SETMASK, &*state.callersMask, nullptr);
}

}  // namespace disklens
