// The memory of a check's jobs: one budget for the data blocks they hold at
// once, which a block alone may pass, and which two growing blocks never
// wait on each other for.
#include "listing_capture.h"

#include "builder/image_builder.h"
#include "common/block_budget.h"
#include "common/sanitizers.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace disklens::testing {
namespace {

using namespace std::chrono_literals;
using namespace vqdbuild;

// Until `done()` holds, or five seconds have passed: a wait that should end ends the test in time.
template <typename Condition>
bool becomesTrue(Condition done)
{
    for (int tries = 0; tries < 5000 && !done(); ++tries)
        std::this_thread::sleep_for(1ms);
    return done();
}

TEST(BlockBudget, ABlockWaitsForTheOthersButMayTakeItsOwnSizeAlone)
{
    BlockBudget budget(100);
    budget.acquire(1000, 0);  // alone: past the budget, at once
    budget.release(1000);
    budget.acquire(60, 0);
    std::atomic<bool> got{false};
    std::thread second([&] {
        budget.acquire(50, 0);
        got = true;
    });
    // Until it waits, or goes on where it should have waited.
    EXPECT_TRUE(becomesTrue([&] { return budget.waiting() == 1 || got; }));
    EXPECT_FALSE(got) << "both blocks would pass the budget";
    budget.release(60);
    EXPECT_TRUE(becomesTrue([&] { return got.load(); }));
    second.join();
    budget.release(50);
}

// Blocks read from pipes grow as they arrive, each holding what it has.
TEST(BlockBudget, TwoGrowingBlocksDoNotWaitForEachOther)
{
    BlockBudget budget(100);
    budget.acquire(60, 0);
    budget.acquire(30, 0);
    std::atomic<bool> firstGrew{false};
    std::atomic<bool> secondGrew{false};
    std::thread first([&] {
        budget.acquire(20, 60);  // waits: the other's 30 leave no room
        firstGrew = true;
    });
    EXPECT_TRUE(becomesTrue([&] { return budget.waiting() == 1 || firstGrew; }));
    EXPECT_FALSE(firstGrew);
    std::thread second([&] {
        budget.acquire(20, 30);  // the other holder waits: this one goes on
        secondGrew = true;
    });
    EXPECT_TRUE(becomesTrue([&] { return secondGrew.load(); }));
    if (!secondGrew)
        budget.release(90);  // let both go, so that the test ends
    else
        budget.release(50);
    EXPECT_TRUE(becomesTrue([&] { return firstGrew.load(); }));
    first.join();
    second.join();
}

TEST(BlockBudget, AtMostAGibibyte)
{
    EXPECT_GT(checkBlockBudget(), 0u);
    EXPECT_LE(checkBlockBudget(), std::uint64_t{1} << 30);
}

// Four jobs each on an image whose one block is 600 MiB of a sparse file:
// together they would hold 2.4 GB; under the budget of at most 1 GiB they
// take turns.
TEST(CheckMemory, TheJobsShareOneBudgetForTheirBlocks)
{
    constexpr std::uint32_t blockSize = 600u << 20;
    const std::filesystem::path folder = scratchDirectory("disklens-check-memory");
    std::vector<std::string> arguments{"--check", "--jobs", "4"};
    for (const char* name : {"a.vqd", "b.vqd", "c.vqd", "d.vqd"}) {
        const std::string path = utf8Path(folder / name);
        writeSparse(path, dataRecord({}, 1, {.BlockSize = blockSize, .CRC = 0}), 0, {}, 28 + std::uint64_t{blockSize});
        arguments.push_back(path);
    }
    const CommandResult result = runExecutable(arguments);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(result.status, 3) << result.standardOutput;  // each block's checksum differs
    EXPECT_NE(result.standardOutput.find("4 images checked: 0 OK, 0 NOTES, 4 DAMAGED, 0 UNREADABLE"), std::string::npos)
        << result.standardOutput;
    long allowedKiB = (blockSize >> 10) + 64 * 1024;
#ifdef DISKLENS_ADDRESS_SANITIZER
    allowedKiB += blockSize >> 13;  // the sanitizer's shadow of the block
#endif
    EXPECT_LE(result.peakResidentKiB, allowedKiB) << "peak resident memory in KiB";
    EXPECT_GE(result.peakResidentKiB, blockSize >> 11) << "peak resident memory in KiB";
}

}  // namespace
}  // namespace disklens::testing
