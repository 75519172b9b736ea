// The ordered runner of checks: results reported in order, one at a time,
// by the jobs themselves, no job further ahead than its look-ahead, and a
// stop that ends the run even while a job is blocked.
#include "driver/ordered_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace disklens::testing {
namespace {

using namespace std::chrono_literals;

TEST(OrderedRunner, ReportsInOrderOneAtATimeWithinTheLookAhead)
{
    for (const unsigned jobs : {1u, 3u, 16u}) {
        SCOPED_TRACE(jobs);
        constexpr std::size_t count = 300;
        std::mutex lock;
        std::size_t reported = 0;
        std::size_t furthestAhead = 0;
        std::atomic<int> reporting{0};
        bool overlapped = false;
        bool onTheCaller = false;
        std::vector<std::size_t> order;
        const std::thread::id caller = std::this_thread::get_id();
        OrderedRunner runner;
        const RunEnd end = runner.run(
            count, jobs,
            [&](std::size_t index, const std::atomic<bool>&) {
                {
                    const std::lock_guard<std::mutex> guard(lock);
                    furthestAhead = std::max(furthestAhead, index - reported);
                }
                // Uneven work, so that later items often finish first.
                std::this_thread::sleep_for(std::chrono::microseconds(index * 7919 % 13 * 50));
                return JobResult{std::to_string(index), index % 4};
            },
            [&](std::size_t index, JobResult& result) {
                overlapped = overlapped || ++reporting > 1;
                onTheCaller = onTheCaller || std::this_thread::get_id() == caller;
                EXPECT_EQ(result.report, std::to_string(index));
                order.push_back(index);
                {
                    const std::lock_guard<std::mutex> guard(lock);
                    reported = index + 1;
                }
                --reporting;
                return true;
            });
        EXPECT_TRUE(end.jobsEnded);
        EXPECT_FALSE(end.reportBusy);
        ASSERT_EQ(order.size(), count);
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
        EXPECT_FALSE(overlapped);
        EXPECT_FALSE(onTheCaller);
        EXPECT_LT(furthestAhead, OrderedRunner::lookAheadOfAJob * jobs);
    }
}

// While the first item is not done, the other jobs go on up to the
// look-ahead and no further: they reach its last item, start none past it,
// and go on once the first is reported.
TEST(OrderedRunner, JobsWaitAtTheLookAheadWhileTheFirstItemIsNotDone)
{
    constexpr unsigned jobs = 2;
    constexpr std::size_t bound = OrderedRunner::lookAheadOfAJob * jobs;
    std::mutex lock;
    std::condition_variable started;
    std::size_t furthest = 0;           // the furthest item started
    std::size_t furthestWhileHeld = 0;  // the same, before the first item was let go
    bool firstHeld = true;
    std::atomic<std::size_t> reported{0};
    OrderedRunner runner;
    const RunEnd end = runner.run(
        4 * bound, jobs,
        [&](std::size_t index, const std::atomic<bool>&) {
            std::unique_lock<std::mutex> guard(lock);
            furthest = std::max(furthest, index);
            if (firstHeld)
                furthestWhileHeld = furthest;
            started.notify_all();
            if (index == 0) {
                EXPECT_TRUE(started.wait_for(guard, 20s, [&] { return furthest >= bound - 1; }))
                    << "the other job stopped at item " << furthest << ", short of the look-ahead";
                // Time for a job that would pass the bound to start past it.
                started.wait_for(guard, 100ms, [&] { return furthest >= bound; });
                firstHeld = false;
            }
            return JobResult{{}, 0};
        },
        [&](std::size_t, JobResult&) {
            ++reported;
            return true;
        });
    EXPECT_TRUE(end.jobsEnded);
    EXPECT_EQ(reported, 4 * bound);
    EXPECT_EQ(furthestWhileHeld, bound - 1) << "items started while the first was not done";
}

TEST(OrderedRunner, AReportThatFailsStopsTheRun)
{
    std::atomic<std::size_t> started{0};
    std::vector<std::size_t> order;
    OrderedRunner runner;
    const RunEnd end = runner.run(
        1000, 4,
        [&](std::size_t index, const std::atomic<bool>&) {
            ++started;
            return JobResult{{}, index};
        },
        [&](std::size_t index, JobResult&) {
            order.push_back(index);
            return index < 5;
        });
    EXPECT_TRUE(end.jobsEnded);
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_LE(started, 6u + OrderedRunner::lookAheadOfAJob * 4);
}

// A job blocked in a read cannot be stopped: the run ends without it, and
// reports nothing after the stop.
TEST(OrderedRunner, AStopEndsTheRunWhileAJobIsBlocked)
{
    std::atomic<bool> release{false};
    std::atomic<int> reports{0};
    std::atomic<bool> stopSeen{false};
    // Set once the runner's state, which holds the report, is gone: then no
    // job, the one let go included, can report any more.
    std::atomic<bool> stateGone{false};
    std::shared_ptr<void> stateHolds(nullptr, [&](void*) { stateGone = true; });
    auto runner = std::make_unique<OrderedRunner>();
    std::thread stopper([&] {
        std::this_thread::sleep_for(50ms);
        runner->stop();
    });
    const auto begun = std::chrono::steady_clock::now();
    const RunEnd end = runner->run(
        100, 2,
        [&](std::size_t index, const std::atomic<bool>& stop) {
            if (index == 0) {
                while (!release)
                    std::this_thread::sleep_for(1ms);
            } else {
                while (!stop)
                    std::this_thread::sleep_for(1ms);
                stopSeen = true;
            }
            return JobResult{{}, 0};
        },
        [&, stateHolds](std::size_t, JobResult&) {
            ++reports;
            return true;
        });
    const auto took = std::chrono::steady_clock::now() - begun;
    stopper.join();
    EXPECT_FALSE(end.jobsEnded);
    EXPECT_FALSE(end.reportBusy);
    EXPECT_TRUE(stopSeen);
    EXPECT_LT(took, 5s);
    stateHolds.reset();
    runner.reset();
    release = true;
    for (int tries = 0; tries < 5000 && !stateGone; ++tries)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(stateGone) << "the job let go never ended";
    EXPECT_EQ(reports, 0);
}

}  // namespace
}  // namespace disklens::testing
