// The system calls a console's handler on a thread of its own. For a closing
// console it ends the process as soon as the handler returns, so there the
// handler waits (up to the few seconds the system grants) until the watch is
// over, and the report has been finished.
#include "platform/signals.h"

#include <condition_variable>
#include <mutex>

#include <windows.h>

namespace disklens {
namespace {

std::mutex watchLock;
std::condition_variable watchEnded;
std::function<void(int status)>* watcher = nullptr;  // under watchLock
bool told = false;

BOOL WINAPI onConsoleEvent(DWORD event)
{
    int status = 0;
    switch (event) {
    case CTRL_C_EVENT:
        status = 130;  // as SIGINT
        break;
    case CTRL_BREAK_EVENT:
        status = 149;  // as the runtime's SIGBREAK, 21
        break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        status = 129;  // as SIGHUP
        break;
    default:
        return FALSE;
    }
    std::unique_lock<std::mutex> guard(watchLock);
    if (watcher == nullptr)
        return FALSE;
    if (!told) {
        told = true;
        const std::function<void(int)> interrupted = *watcher;
        guard.unlock();
        interrupted(status);
        guard.lock();
    }
    if (status == 129)
        watchEnded.wait_for(guard, std::chrono::seconds(4), [] { return watcher == nullptr; });
    return TRUE;
}

}  // namespace

struct InterruptWatch::State {
    std::function<void(int status)> interrupted;
};

// The console's events never come on the thread that makes the watch.
InterruptWatch::InterruptWatch(std::function<void(int status)> interrupted, WatchedWork)
    : state_(std::make_unique<State>())
{
    state_->interrupted = std::move(interrupted);
    {
        const std::lock_guard<std::mutex> guard(watchLock);
        watcher = &state_->interrupted;
        told = false;
    }
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

InterruptWatch::~InterruptWatch()
{
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    const std::lock_guard<std::mutex> guard(watchLock);
    watcher = nullptr;
    watchEnded.notify_all();
}

}  // namespace disklens
