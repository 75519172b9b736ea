// Work on many items in parallel, results in order: the runner of --check.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

namespace disklens {

// What one job made of an item, ready to be reported.
struct JobResult {
    std::string report;   // its line or JSON object
    std::size_t verdict;  // an index the caller counts by
    std::uint64_t bytes;  // of the item, for the progress line
};

// Runs `work(index, stop)` for every index below `count` on `jobs` threads,
// and hands each result to `report(index, result)` in index order, from the
// calling thread. A job looks no further ahead than a few items a job, so
// that memory follows the jobs. `report` returns false to stop: no item is
// started after that, and `stop` is set for those at work.
void runInOrder(std::size_t count, unsigned jobs,
                const std::function<JobResult(std::size_t index, const std::atomic<bool>& stop)>& work,
                const std::function<bool(std::size_t index, JobResult& result)>& report);

}  // namespace disklens
