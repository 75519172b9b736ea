#include "common/output_thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace disklens {
namespace {

// The one being filled, one being written and the rest waiting: enough
// that the writer still has text while the formatting waits to be woken.
constexpr std::size_t buffersInAll = 4;

class WriterThreadSink final : public OutputSink {
public:
    explicit WriterThreadSink(std::unique_ptr<OutputSink> destination)
        : destination_(std::move(destination)), writer_([this] { writeInTurn(); })
    {}

    ~WriterThreadSink() override
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        writerWakes_.notify_one();
        writer_.join();
    }

    WriterThreadSink(const WriterThreadSink&) = delete;
    WriterThreadSink& operator=(const WriterThreadSink&) = delete;

    bool takeBuffer(TextBuffer& buffer, std::size_t used) override
    {
        std::unique_lock lock(mutex_);
        if (failed_)
            return false;
        const std::size_t size = buffer.size();
        queued_.push_back({std::move(buffer), used});
        if (writerWaits_)
            writerWakes_.notify_one();
        if (empty_.empty() && made_ < buffersInAll) {
            ++made_;
            lock.unlock();
            buffer = TextBuffer(size);
            return true;
        }
        while (empty_.empty()) {
            if (!writing_) {
                writeFirst(lock);  // the writer is late: this thread writes rather than wait
                continue;
            }
            formatterWaits_ = true;
            formatterWakes_.wait(lock);
            formatterWaits_ = false;
        }
        buffer = std::move(empty_.back());
        empty_.pop_back();
        if (buffer.size() < size)
            buffer.resize(size);
        return !failed_;
    }

    // Text too long for a buffer goes after everything queued, from this thread.
    bool write(std::string_view text) override
    {
        if (!waitUntilWritten())
            return false;
        return remember(destination_->write(text));
    }

    bool flush() override
    {
        if (!waitUntilWritten())
            return false;
        return remember(destination_->flush());
    }

private:
    struct Filled {
        TextBuffer buffer;
        std::size_t used;
    };

    // Writes the first buffer queued; one thread at a time, so that the text stays in order.
    void writeFirst(std::unique_lock<std::mutex>& lock)
    {
        Filled next = std::move(queued_.front());
        queued_.pop_front();
        writing_ = true;
        const bool skip = failed_;  // after the first failure the rest would only have a hole before it
        lock.unlock();
        const bool written = skip || destination_->write({next.buffer.data(), next.used});
        lock.lock();
        failed_ = failed_ || !written;
        writing_ = false;
        empty_.push_back(std::move(next.buffer));
        if (formatterWaits_)
            formatterWakes_.notify_one();
    }

    void writeInTurn()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (!queued_.empty() && !writing_) {
                writeFirst(lock);
                continue;
            }
            if (stopping_ && queued_.empty() && !writing_)
                return;
            writerWaits_ = true;
            writerWakes_.wait(lock);
            writerWaits_ = false;
        }
    }

    // True when everything queued was written; the destination is this thread's until the next handover.
    bool waitUntilWritten()
    {
        std::unique_lock lock(mutex_);
        while (!queued_.empty() || writing_) {
            if (!writing_) {
                writeFirst(lock);
                continue;
            }
            formatterWaits_ = true;
            formatterWakes_.wait(lock);
            formatterWaits_ = false;
        }
        return !failed_;
    }

    bool remember(bool succeeded)
    {
        const std::lock_guard lock(mutex_);
        failed_ = failed_ || !succeeded;
        return !failed_;
    }

    std::unique_ptr<OutputSink> destination_;
    std::mutex mutex_;
    std::condition_variable writerWakes_;
    std::condition_variable formatterWakes_;
    std::deque<Filled> queued_;
    std::vector<TextBuffer> empty_;
    std::size_t made_ = 1;  // the Output's own buffer
    bool writing_ = false;
    bool writerWaits_ = false;
    bool formatterWaits_ = false;
    bool failed_ = false;
    bool stopping_ = false;
    std::thread writer_;  // last: it starts once everything it uses is there
};

}  // namespace

std::unique_ptr<OutputSink> writerThreadSink(std::unique_ptr<OutputSink> destination)
{
    return std::make_unique<WriterThreadSink>(std::move(destination));
}

}  // namespace disklens
