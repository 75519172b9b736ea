// Work on many items in parallel, results in order: the runner of --check.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace disklens {

// What one job made of an item, ready to be reported.
struct JobResult {
    std::string report;          // its line or JSON object
    std::size_t verdict;         // an index the caller counts by
    std::string manifestLine{};  // its line of the manifest, when there is one and it has a line
    std::size_t outcome = 0;     // a second index the caller counts by
};

// How a run ended, for the caller to know what it may still touch.
struct RunEnd {
    bool jobsEnded;   // false: a job was still in `work` after a stop, blocked in a read
    bool reportBusy;  // a job was still in `report` after a stop, blocked in a write
};

// Runs `work(index, stop)` for every index below `count` on `jobs` threads,
// and hands each result to `report(index, result)` in index order, one at a
// time: the job that finishes the next item to report reports it, and those
// finished after it. A job takes the items in batches of consecutive ones
// (up to 8 while many are left, one at a time towards the end), so that the
// jobs seldom meet at the lock. It starts no item more than 64 items a job
// past the last one reported, so that memory follows the jobs, and waits
// only then, until it may go on.
class OrderedRunner {
public:
    static constexpr std::size_t lookAheadOfAJob = 64;
    using Work = std::function<JobResult(std::size_t index, const std::atomic<bool>& stop)>;
    using Report = std::function<bool(std::size_t index, JobResult& result)>;

    OrderedRunner();
    ~OrderedRunner();
    OrderedRunner(const OrderedRunner&) = delete;
    OrderedRunner& operator=(const OrderedRunner&) = delete;

    // From any thread, and when `report` returns false: no item is started
    // after it, `stop` is set for those at work, and nothing more is reported.
    void stop();

    // Returns once every job has ended, or a short while after a stop. A job
    // that is still at work then (a read that blocks: a FIFO, a hung mount)
    // goes on in `work` and must find what it uses there: the caller ends the
    // process rather than return.
    RunEnd run(std::size_t count, unsigned jobs, Work work, Report report);

private:
    struct State;
    std::shared_ptr<State> state_;  // shared with the jobs, which may outlive a stop
};

}  // namespace disklens
