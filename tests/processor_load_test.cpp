// The idle processors that decide whether one large image is read ahead.
#include "common/image_input.h"
#include "platform/processor_load.h"

#include <gtest/gtest.h>

#include <thread>

namespace disklens {
namespace {

// The caller's own thread is running as it asks, so one processor at least
// is not idle; where the system says nothing, no thread reads ahead.
TEST(ProcessorLoad, IdleProcessorsLeaveOutTheCallersOwn)
{
    const std::optional<unsigned> idle = idleProcessors();
#if defined(__linux__)
    ASSERT_TRUE(idle.has_value()) << "/proc/loadavg was not read";
#endif
    if (idle) {
        EXPECT_LT(*idle, std::thread::hardware_concurrency());
    } else {
        EXPECT_EQ(idleStripeReaders(), 0u);
    }
}

}  // namespace
}  // namespace disklens
