// The handler only writes the signal's number into a pipe; a thread reads it
// there and calls the watch, where locks and condition variables are safe.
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

extern "C" void onSignal(int number)
{
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(wakeUpEnd, &byte, 1);
    errno = saved;
}

}  // namespace

struct InterruptWatch::State {
    std::array<int, 2> ends{-1, -1};
    std::array<struct sigaction, watchedSignals.size()> previous{};
    std::array<bool, watchedSignals.size()> handled{};
    std::thread listener;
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
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t index = 0; index < watchedSignals.size(); ++index) {
        ::sigaction(watchedSignals[index], nullptr, &state.previous[index]);
        // nohup and background jobs start a program with some of them ignored, on purpose.
        if (state.previous[index].sa_handler == SIG_IGN)
            continue;
        state.handled[index] = ::sigaction(watchedSignals[index], &action, nullptr) == 0;
    }
}

InterruptWatch::~InterruptWatch()
{
    if (!state_)
        return;
    State& state = *state_;
    for (std::size_t index = 0; index < watchedSignals.size(); ++index)
        if (state.handled[index])
            ::sigaction(watchedSignals[index], &state.previous[index], nullptr);
    const unsigned char end = 0;
    while (::write(state.ends[1], &end, 1) < 0 && errno == EINTR) {
    }
    state.listener.join();
    wakeUpEnd = -1;
    ::close(state.ends[0]);
    ::close(state.ends[1]);
}

}  // namespace disklens
