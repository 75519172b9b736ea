#include "driver/ordered_runner.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace disklens {

void runInOrder(std::size_t count, unsigned jobs,
                const std::function<JobResult(std::size_t index, const std::atomic<bool>& stop)>& work,
                const std::function<bool(std::size_t index, JobResult& result)>& report)
{
    // Each result waits in its slot until those before it have been reported.
    const std::size_t lookAhead = 4 * std::size_t{jobs};
    std::vector<std::optional<JobResult>> slots(count);
    std::mutex lock;
    std::condition_variable changed;
    std::size_t reported = 0;
    std::atomic<std::size_t> nextItem{0};
    std::atomic<bool> stop{false};
    const auto job = [&] {
        for (std::size_t index = nextItem++; index < count; index = nextItem++) {
            {
                std::unique_lock<std::mutex> guard(lock);
                changed.wait(guard, [&] { return stop || index < reported + lookAhead; });
            }
            if (stop)
                return;
            JobResult result = work(index, stop);
            const std::lock_guard<std::mutex> guard(lock);
            slots[index] = std::move(result);
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    for (unsigned worker = 0; worker < jobs; ++worker)
        workers.emplace_back(job);

    for (std::size_t index = 0; index < count; ++index) {
        JobResult result;
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [&] { return slots[index].has_value(); });
            result = std::move(*slots[index]);
            slots[index].reset();
            reported = index + 1;
            changed.notify_all();
        }
        if (!report(index, result))
            break;
    }
    {
        const std::lock_guard<std::mutex> guard(lock);
        stop = true;
        changed.notify_all();
    }
    for (std::thread& worker : workers)
        worker.join();
}

}  // namespace disklens
