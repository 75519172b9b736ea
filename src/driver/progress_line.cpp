/*
 * Draws one line of progress on a terminal from a thread of its own. The callers only change the
 * facts under the lock and mark them dirty; the thread wakes, draws and then rests, so that many
 * changes cost one drawing. Whatever else goes to the terminal is written through whileCleared,
 * and end() stops the thread before it wipes the line.
 */
#include "driver/progress_line.h"

#include "common/format.h"
#include "platform/console.h"

namespace disklens {
namespace {

constexpr auto pause = std::chrono::milliseconds(100);
constexpr auto firstEstimate = std::chrono::seconds(1);  // sooner, a time left would be a guess
constexpr unsigned usualWidth = 80;

}  // namespace

ProgressLine::ProgressLine(std::FILE* terminal, std::uint64_t images, std::uint64_t bytes)
    : out_(fileOutput(terminal, 1024)), terminal_(terminal)
{
    facts_.total = images;
    facts_.bytesTotal = bytes;
    drawer_ = std::thread([this] {
        std::unique_lock<std::mutex> guard(lock_);
        for (;;) {
            changed_.wait(guard, [&] { return dirty_ || ended_; });
            if (ended_)
                return;
            drawLocked();
            // Limits drawing to about ten times a second, yet end() cuts the rest short.
            ending_.wait_for(guard, pause, [&] { return ended_; });
        }
    });
}

ProgressLine::~ProgressLine()
{
    end();
}

// Keeps the address of `path`, not a copy: the string must live until finished() is called with
// the same index.
void ProgressLine::started(std::size_t index, const std::string& path)
{
    const std::lock_guard<std::mutex> guard(lock_);
    reading_.emplace(index, &path);
    dirty_ = true;
    changed_.notify_one();
}

void ProgressLine::finished(std::size_t index)
{
    const std::lock_guard<std::mutex> guard(lock_);
    reading_.erase(index);
    dirty_ = true;
    changed_.notify_one();
}

void ProgressLine::reported(std::uint64_t bytes, const CheckTally& tally)
{
    const std::lock_guard<std::mutex> guard(lock_);
    ++facts_.done;
    facts_.bytesDone += bytes;
    facts_.tally = tally;
    dirty_ = true;
    changed_.notify_one();
}

void ProgressLine::whileCleared(const std::function<void()>& write)
{
    // Held while `write` runs, so that no drawing falls in between; `write` must therefore not
    // call back into this object, whose lock is not recursive.
    const std::lock_guard<std::mutex> guard(lock_);
    clearLocked();
    write();
    dirty_ = true;
    changed_.notify_one();
}

void ProgressLine::end()
{
    {
        const std::lock_guard<std::mutex> guard(lock_);
        // A second call, such as the destructor's after an explicit end(), must not join the
        // thread again.
        if (ended_)
            return;
        ended_ = true;
        changed_.notify_one();
        ending_.notify_one();
    }
    drawer_.join();
    clearLocked();
}

void ProgressLine::drawLocked()
{
    dirty_ = false;
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    // Progress goes by bytes when their total is known, otherwise by images.
    const std::uint64_t done = facts_.bytesTotal != 0 ? facts_.bytesDone : facts_.done;
    const std::uint64_t total = facts_.bytesTotal != 0 ? facts_.bytesTotal : facts_.total;
    facts_.secondsLeft.reset();
    if (done != 0 && elapsed >= firstEstimate) {
        const auto seconds =
            static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()) / 1e3;
        // Assumes the pace so far will hold: 30 of 120 done in 3 seconds leaves 3 * 90 / 30 = 9
        // seconds.
        facts_.secondsLeft =
            static_cast<std::uint64_t>(seconds * static_cast<double>(total - done) / static_cast<double>(done));
    }
    facts_.reading = reading_.empty() ? std::string_view() : std::string_view(*reading_.begin()->second);
    const unsigned width = terminalWidth(terminal_);
    facts_.width = width != 0 ? width : usualWidth;
    // Built in memory first, because the padding depends on its width: after 40 columns, a line of
    // 34 gets 6 blanks.
    std::string line;
    Output text = memoryOutput(line, 256);
    const std::size_t columns = writeProgress(text, facts_);
    flushOutput(text);
    // What is left of a longer line before is blanked out.
    print<"\r%s%s">(out_, std::string_view(line),
                    std::string_view(std::string(drawn_ > columns ? drawn_ - columns : 0, ' ')));
    drawn_ = columns;
    flushOutput(out_);
}

void ProgressLine::clearLocked()
{
    if (drawn_ == 0)
        return;
    print<"\r%s\r">(out_, std::string_view(std::string(drawn_, ' ')));
    flushOutput(out_);
    drawn_ = 0;
}

}  // namespace disklens
