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

class InterruptWatch {
public:
    // The name of the watch's thread, where the system keeps names.
    static constexpr const char* watchThreadName = "interrupt-watch";

    // `interrupted(status)` is called once, at the first interruption, on a
    // thread of the watch's own, with the exit status it asks for: 128 plus
    // the signal's number (Windows: 130 for Ctrl-C, 149 for Ctrl-Break, 129
    // when the console closes). A signal that was ignored when the watch
    // began stays ignored.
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
