// Interruptions: SIGINT, SIGTERM and SIGHUP on POSIX; the console's Ctrl-C,
// Ctrl-Break and close events on Windows. While a watch lives they do not
// end the process: each is handed to the watch on a thread of its own, so
// that a check can stop between whole lines and say how far it came.
#pragma once

#include <functional>
#include <memory>

namespace disklens {

// Where the work that an interruption stops is done.
enum class WatchedWork {
    onOtherThreads,
    // On the thread that makes the watch, which a read may hold in the
    // kernel (a hung mount), where no signal's handler runs: the signals are
    // kept from that thread while the watch lives, so that they reach the
    // watch's own.
    onThisThread,
};

// Interruptions held for a run that ends with its own words at any of them
// (a check, a report), from its first instruction: while one lives, an
// interruption does not end the process but is kept, for the next watch to
// be told of at once, or for the run to take. A blocked read of a pipe or a
// terminal ends with EINTR then, so that reading a list or a report can stop
// (on POSIX; a watch restarts reads again). One at a time, on the main thread.
class InterruptionsHeld {
public:
    InterruptionsHeld();
    // Back to what was there before: an interruption that no watch was told
    // of and no run took then ends the process, as it would have.
    ~InterruptionsHeld();
    InterruptionsHeld(const InterruptionsHeld&) = delete;
    InterruptionsHeld& operator=(const InterruptionsHeld&) = delete;
};

// While interruptions are held: the status the first one asks for (see
// InterruptWatch), or 0 when none came.
int interruptionSoFar();
// The same, and once it is not 0 the caller reports it: no watch is told of it.
int takeInterruption();

class InterruptWatch {
public:
    // The name of the watch's thread, where the system keeps names.
    static constexpr const char* watchThreadName = "interrupt-watch";

    // `interrupted(status)` is called once, at the first interruption, on a
    // thread of the watch's own, with the exit status it asks for: 128 plus
    // the signal's number (Windows: 130 for Ctrl-C, 149 for Ctrl-Break, 129
    // when the console closes), at once for one that came while held. A
    // signal that was ignored when the watch (or the hold) began stays
    // ignored. Without a hold, the watch holds them while it lives.
    explicit InterruptWatch(std::function<void(int status)> interrupted,
                            WatchedWork work = WatchedWork::onOtherThreads);
    // Back to what was there before; on Windows, a console that is closing
    // may end the process from here on.
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace disklens
