// The handler only writes the signal's number into a pipe; a thread reads it
// there and calls the watch, where locks and condition variables are safe.
// A watch without a thread has the handler store into two lock-free atomics.
#include "platform/signals.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace disklens {
namespace {

constexpr std::array<int, 3> watchedSignals{SIGINT, SIGTERM, SIGHUP};

// The pipe's writing end, for the handler; a byte 0 there ends the watch.
int wakeUpEnd = -1;
// Or, for a watch without a thread, where the handler stores.
std::atomic<int>* statusStored = nullptr;
std::atomic<bool>* stopStored = nullptr;
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

extern "C" void onSignal(int number)
{
    const int saved = errno;
    if (statusStored != nullptr) {
        int none = 0;
        statusStored->compare_exchange_strong(none, 128 + number);
        stopStored->store(true);
    } else {
        const auto byte = static_cast<unsigned char>(number);
        [[maybe_unused]] const ssize_t written = ::write(wakeUpEnd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

struct InterruptWatch::State {
    std::array<int, 2> ends{-1, -1};
    std::array<struct sigaction, watchedSignals.size()> previous{};
    std::array<bool, watchedSignals.size()> handled{};
    std::thread listener;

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

InterruptWatch::InterruptWatch(std::function<void(int status)> interrupted) : state_(std::make_unique<State>())
{
    State& state = *state_;
    if (::pipe2(state.ends.data(), O_CLOEXEC) != 0) {
        state_.reset();  // no watch: the signals keep their default
        return;
    }
    // A full pipe drops the byte rather than block the handler; one is enough.
    ::fcntl(state.ends[1], F_SETFL, ::fcntl(state.ends[1], F_GETFL) | O_NONBLOCK);
    wakeUpEnd = state.ends[1];
    state.listener = std::thread([readEnd = state.ends[0], interrupted = std::move(interrupted)] {
        bool told = false;
        for (;;) {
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
}

InterruptWatch::InterruptWatch(std::atomic<int>& status, std::atomic<bool>& stop) : state_(std::make_unique<State>())
{
    statusStored = &status;
    stopStored = &stop;
    state_->handleSignals();
}

InterruptWatch::~InterruptWatch()
{
    if (!state_)
        return;
    State& state = *state_;
    state.restoreSignals();
    if (!state.listener.joinable()) {
        statusStored = nullptr;
        stopStored = nullptr;
        return;
    }
    const unsigned char end = 0;
    while (::write(state.ends[1], &end, 1) < 0 && errno == EINTR) {
    }
    state.listener.join();
    wakeUpEnd = -1;
    ::close(state.ends[0]);
    ::close(state.ends[1]);
}

}  // namespace disklens
