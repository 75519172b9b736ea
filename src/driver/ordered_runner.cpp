#include "driver/ordered_runner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace disklens {
namespace {

// How long a stop waits for the jobs: they stop at the next record, so only
// one blocked in a read takes longer.
constexpr auto stoppingTime = std::chrono::milliseconds(500);
// Items a job takes at once: one lock for each batch, not for each item.
constexpr std::size_t mostInABatch = 8;

// A job past the look-ahead, until the report reaches it.
struct Waiter {
    std::size_t index;
    std::condition_variable mayGo;
};

}  // namespace

struct OrderedRunner::State {
    std::mutex lock;
    std::condition_variable ended;  // the caller waits here for the last job, or a stop
    std::atomic<bool> stop{false};
    std::size_t count = 0;
    unsigned jobs = 1;
    std::size_t lookAhead = 1;
    std::size_t nextItem = 0;
    std::size_t reported = 0;  // every item below it is reported
    bool reporting = false;    // a job is reporting
    unsigned running = 0;
    std::vector<std::optional<JobResult>> slots;  // by index modulo lookAhead
    std::vector<Waiter*> waiting;
    Work work;
    Report report;

    void stopLocked()
    {
        stop = true;
        for (Waiter* waiter : waiting)
            waiter->mayGo.notify_one();
        waiting.clear();
        ended.notify_one();
    }

    // Wakes the jobs that the last reports let go on, once they have room for
    // half the look-ahead: a job that was woken goes on for a while before it
    // waits again, and no report wakes a job for each item.
    void wakeAllowed()
    {
        const auto allowed = [&](const Waiter* waiter) { return waiter->index < reported + lookAhead / 2; };
        for (Waiter* waiter : waiting)
            if (allowed(waiter))
                waiter->mayGo.notify_one();
        waiting.erase(std::remove_if(waiting.begin(), waiting.end(), allowed), waiting.end());
    }

    // Reports the results that are next in order, as long as there are any:
    // each run of them taken at once, and reported with the lock free, so that
    // the jobs storing results meanwhile do not hold the report up.
    void reportInOrder(std::unique_lock<std::mutex>& guard)
    {
        reporting = true;
        std::vector<JobResult> ready;
        for (;;) {
            for (std::optional<JobResult>* slot = &slots[reported % lookAhead]; !stop && slot->has_value();
                 slot = &slots[(reported + ready.size()) % lookAhead]) {
                ready.push_back(std::move(**slot));
                slot->reset();
            }
            if (ready.empty())
                break;
            const std::size_t first = reported;
            guard.unlock();
            std::size_t done = 0;
            bool goOn = true;
            for (; done < ready.size() && goOn && !stop; ++done)
                goOn = report(first + done, ready[done]);
            ready.clear();
            guard.lock();
            reported += done;
            if (!goOn)
                stopLocked();
            else
                wakeAllowed();
        }
        reporting = false;
    }

    // Guided: large batches while much is left, single items towards the end,
    // so that no job is left with a long tail while the others are idle.
    std::size_t batchFrom(std::size_t first) const
    {
        const std::size_t left = count - first;
        return std::clamp<std::size_t>(left / (4 * std::size_t{jobs}), 1, mostInABatch);
    }

    void runJob()
    {
        std::vector<JobResult> done;
        std::unique_lock<std::mutex> guard(lock);
        while (!stop && nextItem < count) {
            const std::size_t first = nextItem;
            const std::size_t end = first + batchFrom(first);
            nextItem = end;
            if (end > reported + lookAhead) {
                Waiter waiter{end - 1, {}};
                waiting.push_back(&waiter);
                // As wakeAllowed lets it go, so that it never leaves while still listed there.
                waiter.mayGo.wait(guard, [&] { return stop || waiter.index < reported + lookAhead / 2; });
            }
            if (stop)
                break;
            guard.unlock();
            for (std::size_t index = first; index < end && !stop; ++index)
                done.push_back(work(index, stop));
            guard.lock();
            for (std::size_t index = first; index < first + done.size(); ++index)
                slots[index % lookAhead] = std::move(done[index - first]);
            done.clear();
            if (!reporting)
                reportInOrder(guard);
        }
        if (--running == 0)
            ended.notify_one();
    }
};

OrderedRunner::OrderedRunner() : state_(std::make_shared<State>()) {}

OrderedRunner::~OrderedRunner() = default;

void OrderedRunner::stop()
{
    const std::lock_guard<std::mutex> guard(state_->lock);
    state_->stopLocked();
}

RunEnd OrderedRunner::run(std::size_t count, unsigned jobs, Work work, Report report)
{
    State& state = *state_;
    jobs = static_cast<unsigned>(std::min<std::size_t>(std::max(jobs, 1u), std::max<std::size_t>(count, 1)));
    {
        const std::lock_guard<std::mutex> guard(state.lock);
        state.count = count;
        // Results are a line or an object each: room for a job to be preempted,
        // or for one large image, without holding up the others. With 16 a
        // job, 5,000 small images on 15 jobs took 1.4 times as long: the
        // jobs waited on one that was preempted on a busy machine.
        state.lookAhead = lookAheadOfAJob * std::size_t{jobs};
        state.slots.resize(state.lookAhead);
        state.work = std::move(work);
        state.report = std::move(report);
        state.running = jobs;
        state.jobs = jobs;
    }
    std::vector<std::thread> threads;
    for (unsigned job = 0; job < jobs; ++job)
        threads.emplace_back([shared = state_] { shared->runJob(); });
    std::unique_lock<std::mutex> guard(state.lock);
    state.ended.wait(guard, [&] { return state.running == 0 || state.stop; });
    if (state.running != 0)
        state.ended.wait_for(guard, stoppingTime, [&] { return state.running == 0; });
    const RunEnd end{state.running == 0, state.reporting};
    guard.unlock();
    for (std::thread& thread : threads) {
        if (end.jobsEnded)
            thread.join();
        else
            thread.detach();
    }
    return end;
}

}  // namespace disklens
