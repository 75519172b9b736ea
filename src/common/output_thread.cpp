#include "common/output_thread.h"

#include "common/hand_off.h"

#include <atomic>
#include <thread>
#include <utility>

namespace disklens {
namespace {

// The Output's own buffer, one being written and the rest waiting: enough
// that the writer still has text while the formatting waits to be woken.
constexpr std::size_t buffersHandedOver = 3;

class WriterThreadSink final : public OutputSink {
public:
    explicit WriterThreadSink(std::unique_ptr<OutputSink> destination)
        : destination_(std::move(destination)), writer_([this] { writeInTurn(); })
    {}

    ~WriterThreadSink() override
    {
        filled_.close();
        writer_.join();
    }

    WriterThreadSink(const WriterThreadSink&) = delete;
    WriterThreadSink& operator=(const WriterThreadSink&) = delete;

    bool takeBuffer(TextBuffer& buffer, std::size_t used) override
    {
        if (failed_)
            return false;
        const std::size_t size = buffer.size();
        const std::optional<HandOff<Filled, buffersHandedOver>::Claim> claim = filled_.claim();
        // The slot's buffer was written and given back, or is new and empty.
        std::swap(claim->item->buffer, buffer);
        claim->item->used = used;
        filled_.markFilled(claim->sequence);
        if (buffer.size() < size)
            buffer.resize(size);
        return !failed_;
    }

    // Text too long for a buffer goes after everything queued, from this thread.
    bool write(std::string_view text) override
    {
        filled_.waitUntilDrained();
        return remember(!failed_ && destination_->write(text));
    }

    bool flush() override
    {
        filled_.waitUntilDrained();
        return remember(!failed_ && destination_->flush());
    }

private:
    struct Filled {
        TextBuffer buffer;
        std::size_t used = 0;
    };

    void writeInTurn()
    {
        while (Filled* const next = filled_.takeNext()) {
            // After the first failure the rest would only have a hole before it.
            remember(!failed_ && destination_->write({next->buffer.data(), next->used}));
            filled_.giveBack();
        }
    }

    bool remember(bool succeeded)
    {
        if (!succeeded)
            failed_ = true;
        return succeeded;
    }

    std::unique_ptr<OutputSink> destination_;
    HandOff<Filled, buffersHandedOver> filled_;
    std::atomic<bool> failed_ = false;
    std::thread writer_;  // last: it starts once everything it uses is there
};

}  // namespace

std::unique_ptr<OutputSink> writerThreadSink(std::unique_ptr<OutputSink> destination)
{
    return std::make_unique<WriterThreadSink>(std::move(destination));
}

}  // namespace disklens
