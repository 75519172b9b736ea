// The bounded hand-off between threads: slots filled out of order by several
// producers come out in the order they were claimed, no more than the slots
// are ever in use, and closing it ends the claims but not what was filled.
#include "common/hand_off.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace disklens {
namespace {

TEST(HandOff, SlotsFilledOutOfOrderComeOutInOrderAndBounded)
{
    constexpr std::size_t slots = 4;
    constexpr std::uint64_t items = 2000;
    HandOff<std::uint64_t, slots> handOff(items);
    std::atomic<std::uint64_t> inUse{0};
    std::atomic<std::uint64_t> mostInUse{0};
    constexpr int producerCount = 3;
    std::vector<std::thread> producers;
    producers.reserve(producerCount);
    for (int producer = 0; producer < producerCount; ++producer)
        producers.emplace_back([&, producer] {
            while (const auto claim = handOff.claim()) {
                const std::uint64_t now = ++inUse;
                std::uint64_t most = mostInUse.load();
                while (now > most && !mostInUse.compare_exchange_weak(most, now)) {
                }
                // Producers take turns unevenly, so that later claims are often filled first.
                for (int pause = 0; pause < (producer + static_cast<int>(claim->sequence % 5)) * 50; ++pause)
                    std::this_thread::yield();
                *claim->item = claim->sequence * 3;
                handOff.markFilled(claim->sequence);
            }
        });
    std::uint64_t taken = 0;
    while (const std::uint64_t* item = handOff.takeNext()) {
        ASSERT_EQ(*item, taken * 3) << "taken out of order";
        ++taken;
        --inUse;
        handOff.giveBack();
    }
    for (std::thread& producer : producers)
        producer.join();
    EXPECT_EQ(taken, items);
    EXPECT_LE(mostInUse.load(), slots);
}

TEST(HandOff, ClosingEndsTheClaimsButNotWhatWasFilled)
{
    HandOff<int, 2> handOff;
    for (int value : {10, 20}) {
        const auto claim = handOff.claim();
        ASSERT_TRUE(claim);
        *claim->item = value;
        handOff.markFilled(claim->sequence);
    }
    std::thread waiting([&] { EXPECT_FALSE(handOff.claim()) << "a claim on a full ring got a slot once closed"; });
    handOff.close();
    waiting.join();
    const int* first = handOff.takeNext();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, 10);
    handOff.giveBack();
    const int* second = handOff.takeNext();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(*second, 20);
    handOff.giveBack();
    EXPECT_EQ(handOff.takeNext(), nullptr);
    EXPECT_FALSE(handOff.claim());
}

}  // namespace
}  // namespace disklens
