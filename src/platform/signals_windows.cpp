// The system calls a console's handler on a thread of its own. For a closing
// console it ends the process as soon as the handler returns, so there the
// handler waits (up to the few seconds the system grants) until the watch is
// over, and the report has been finished.
#include "platform/signals.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <windows.h>

namespace disklens {
namespace {

std::mutex watchLock;
std::condition_variable watchEnded;
std::function<void(int status)>* watcher = nullptr;  // under watchLock
bool held = false;                                   // under watchLock
int firstInterruption = 0;                           // under watchLock
bool told = false;                                   // under watchLock: a watch or the run took it

int statusOf(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
        return 130;  // as SIGINT
    case CTRL_BREAK_EVENT:
        return 149;  // as the runtime's SIGBREAK, 21
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        return 129;  // as SIGHUP
    default:
        return 0;
    }
}

BOOL WINAPI onConsoleEvent(DWORD event)
{
    const int status = statusOf(event);
    if (status == 0)
        return FALSE;
    std::unique_lock<std::mutex> guard(watchLock);
    if (watcher == nullptr && !held)
        return FALSE;
    if (firstInterruption == 0)
        firstInterruption = status;
    if (watcher != nullptr && !told) {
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

InterruptionsHeld::InterruptionsHeld()
{
    {
        const std::lock_guard<std::mutex> guard(watchLock);
        held = true;
        firstInterruption = 0;
        told = false;
    }
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

InterruptionsHeld::~InterruptionsHeld()
{
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    int untold = 0;
    {
        const std::lock_guard<std::mutex> guard(watchLock);
        held = false;
        if (!told)
            untold = firstInterruption;
    }
    if (untold != 0)
        std::_Exit(untold);
}

int interruptionSoFar()
{
    const std::lock_guard<std::mutex> guard(watchLock);
    return held ? firstInterruption : 0;
}

int takeInterruption()
{
    const std::lock_guard<std::mutex> guard(watchLock);
    if (!held || firstInterruption == 0 || told)
        return 0;
    told = true;
    return firstInterruption;
}

struct InterruptWatch::State {
    std::function<void(int status)> interrupted;
    std::thread early;  // tells the watch of an interruption that came while held
};

// The console's events never come on the thread that makes the watch.
InterruptWatch::InterruptWatch(std::function<void(int status)> interrupted, WatchedWork)
    : state_(std::make_unique<State>())
{
    state_->interrupted = std::move(interrupted);
    int early = 0;
    {
        const std::lock_guard<std::mutex> guard(watchLock);
        watcher = &state_->interrupted;
        if (!held) {
            firstInterruption = 0;
            told = false;
        } else if (firstInterruption != 0 && !told) {
            told = true;
            early = firstInterruption;
        }
    }
    if (early != 0)
        state_->early = std::thread([this, early] { state_->interrupted(early); });
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

InterruptWatch::~InterruptWatch()
{
    if (state_->early.joinable())
        state_->early.join();
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    const std::lock_guard<std::mutex> guard(watchLock);
    watcher = nullptr;
    watchEnded.notify_all();
}

}  // namespace disklens
