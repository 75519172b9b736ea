// The handler only notes the first signal and writes its number into a
// pipe; the hold's thread reads it there and tells the watch, where locks
// and condition variables are safe.
#include "platform/signals.h"
#include "platform/thread_name.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace disklens {
namespace {

constexpr std::array<int, 3> watchedSignals{SIGINT, SIGTERM, SIGHUP};

// Bytes in the pipe besides the signals' numbers.
constexpr unsigned char holdEnds = 0;
constexpr unsigned char watchBegins = 255;

// Read and written by the handler, so lock-free.
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> wakeUpEnd{-1};         // the pipe's writing end
std::atomic<int> firstInterruption{0};  // 128 + the first signal's number

extern "C" void onSignal(int number)
{
    const int saved = errno;
    int none = 0;
    firstInterruption.compare_exchange_strong(none, 128 + number);
    const auto byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(wakeUpEnd.load(), &byte, 1);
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

// pipe2 is not on every POSIX system.
bool openPipe(std::array<int, 2>& ends)
{
    if (::pipe(ends.data()) != 0)
        return false;
    for (const int end : ends)
        ::fcntl(end, F_SETFD, ::fcntl(end, F_GETFD) | FD_CLOEXEC);
    // A full pipe drops the byte rather than block the handler; one is enough.
    ::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    return true;
}

void send(int end, unsigned char byte)
{
    while (::write(end, &byte, 1) < 0 && errno == EINTR) {
    }
}

// What a hold keeps: one at a time, made and ended on the main thread.
struct Hold {
    std::array<int, 2> ends{-1, -1};
    std::array<struct sigaction, watchedSignals.size()> previous{};
    std::array<bool, watchedSignals.size()> handled{};
    pthread_t holder = ::pthread_self();  // the thread that made the hold, whose reads an interruption ends
    std::thread listener;
    std::mutex lock;
    const std::function<void(int)>* watcher = nullptr;  // under lock: the watch's, while one lives
    bool told = false;                                  // under lock: a watch or the run took the interruption

    void listen();
};
std::optional<Hold> hold;

// Reads restart once a watch is there to stop the work; until then an
// interruption ends a blocked read, so that what reads can stop.
void handleSignals(bool restartReads)
{
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = restartReads ? SA_RESTART : 0;
    for (std::size_t index = 0; index < watchedSignals.size(); ++index)
        if (hold->handled[index])
            ::sigaction(watchedSignals[index], &action, nullptr);
}

// A signal that came just before the holder began a blocking read ends no
// read: until a watch or the run takes it, it is sent to the holder again
// every 50 ms.
void Hold::listen()
{
    for (;;) {
        const int status = firstInterruption.load();
        bool untold = false;
        {
            const std::lock_guard<std::mutex> guard(lock);
            if (status != 0 && !told && watcher != nullptr) {
                told = true;
                (*watcher)(status);  // under the lock: the watch cannot end meanwhile
            }
            untold = status != 0 && !told;
        }
        pollfd ready{ends[0], POLLIN, 0};
        if (::poll(&ready, 1, untold ? 50 : -1) == 0) {
            ::pthread_kill(holder, status - 128);
            continue;
        }
        unsigned char byte = holdEnds;
        const ssize_t got = ::read(ends[0], &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != 1 || byte == holdEnds)
            return;
    }
}

}  // namespace

InterruptionsHeld::InterruptionsHeld()
{
    Hold& held = hold.emplace();
    firstInterruption = 0;
    if (!openPipe(held.ends)) {
        hold.reset();  // nothing held: the signals keep their default
        return;
    }
    wakeUpEnd = held.ends[1];
    for (std::size_t index = 0; index < watchedSignals.size(); ++index) {
        ::sigaction(watchedSignals[index], nullptr, &held.previous[index]);
        // nohup and background jobs start a program with some of them ignored, on purpose.
        held.handled[index] = held.previous[index].sa_handler != SIG_IGN;
    }
    held.listener = namedThread(InterruptWatch::watchThreadName, [&held] { held.listen(); });
    // After the listener is made, which takes the signals with the mask it inherits.
    handleSignals(false);
}

InterruptionsHeld::~InterruptionsHeld()
{
    if (!hold)
        return;
    for (std::size_t index = 0; index < watchedSignals.size(); ++index)
        if (hold->handled[index])
            ::sigaction(watchedSignals[index], &hold->previous[index], nullptr);
    send(hold->ends[1], holdEnds);
    hold->listener.join();
    wakeUpEnd = -1;
    ::close(hold->ends[0]);
    ::close(hold->ends[1]);
    const bool told = hold->told;
    hold.reset();
    if (const int status = firstInterruption.load(); status != 0 && !told)
        ::raise(status - 128);
}

int interruptionSoFar()
{
    return hold ? firstInterruption.load() : 0;
}

int takeInterruption()
{
    const int status = interruptionSoFar();
    if (status == 0)
        return 0;
    const std::lock_guard<std::mutex> guard(hold->lock);
    return std::exchange(hold->told, true) ? 0 : status;
}

struct InterruptWatch::State {
    std::function<void(int status)> interrupted;
    std::optional<InterruptionsHeld> ownHold;  // when the run holds none
    std::optional<sigset_t> callersMask;       // the calling thread's, while the signals are kept from it
};

InterruptWatch::InterruptWatch(std::function<void(int status)> interrupted, WatchedWork work)
    : state_(std::make_unique<State>())
{
    State& state = *state_;
    state.interrupted = std::move(interrupted);
    if (!hold)
        state.ownHold.emplace();
    if (!hold) {
        state_.reset();  // no watch: the signals keep their default
        return;
    }
    {
        const std::lock_guard<std::mutex> guard(hold->lock);
        hold->watcher = &state.interrupted;
    }
    handleSignals(true);
    // A signal that came while held is told at once.
    send(hold->ends[1], watchBegins);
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
    {
        const std::lock_guard<std::mutex> guard(hold->lock);
        hold->watcher = nullptr;
    }
    if (state.callersMask)
        ::pthread_sigmask(SIG_SETMASK, &*state.callersMask, nullptr);
}

}  // namespace disklens
