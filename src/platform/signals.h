// Interruptions: SIGINT, SIGTERM and SIGHUP on POSIX; the console's Ctrl-C,
// Ctrl-Break and close events on Windows. While a watch lives they do not
// end the process: each is handed to the watch on a thread of its own, so
// that a check can stop between whole lines and say how far it came.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace disklens {

class InterruptWatch {
public:
    // `interrupted(status)` is called once, at the first interruption, with
    // the exit status it asks for: 128 plus the signal's number (Windows:
    // 130 for Ctrl-C, 149 for Ctrl-Break, 129 when the console closes). A
    // signal that was ignored when the watch began stays ignored.
    explicit InterruptWatch(std::function<void(int status)> interrupted);
    // For work on the watching thread itself, which looks at `stop`: no
    // thread is started, and the first interruption stores its status in
    // `status` and sets `stop`, straight from the signal's handler.
    InterruptWatch(std::atomic<int>& status, std::atomic<bool>& stop);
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
