/*
 * Builds Outputs over stream, string and console sinks, and moves their text on. Text gathers in
 * the buffer up to `used` and goes to the sink when room runs out or on a flush. The first failure
 * sets `failed`, after which text is dropped and flushOutput returns false. An Output does not
 * flush itself when destroyed, so flushOutput must come last.
 */
#include "common/output.h"

#include "common/output_thread.h"
#include "common/utf8.h"
#include "platform/console.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

namespace disklens {
namespace {

constexpr std::size_t minimumCapacity = 1024;

class StreamSink final : public OutputSink {
public:
    // The stream is borrowed: it is never closed here and must stay open while the sink is used.
    explicit StreamSink(std::FILE* file) : file_(file) {}
    bool write(std::string_view text) override
    {
        return std::fwrite(text.data(), 1, text.size(), file_) == text.size();
    }
    bool flush() override { return std::fflush(file_) == 0; }

private:
    std::FILE* file_;
};

class StringSink final : public OutputSink {
public:
    explicit StringSink(std::string& text) : text_(text) {}
    bool write(std::string_view text) override
    {
        text_.append(text);
        return true;
    }
    bool flush() override { return true; }

private:
    std::string& text_;
};

// A console is handed whole characters: a UTF-8 sequence cut at the end of
// a buffer waits for the rest of it.
class ConsoleSink final : public OutputSink {
public:
    explicit ConsoleSink(std::unique_ptr<ConsoleWriter> writer) : writer_(std::move(writer)) {}

    bool write(std::string_view text) override
    {
        // Held bytes go before the new text: if C3 ended the last write and A9 starts this one,
        // both leave together.
        std::string whole = std::move(unfinished_);
        whole += text;
        const std::size_t complete = wholeSequencesLength(whole);
        unfinished_ = whole.substr(complete);
        return writer_->write(std::string_view(whole).substr(0, complete));
    }

    bool flush() override
    {
        // At a flush a cut sequence goes out as it is, and clearing it keeps a second flush from
        // repeating it.
        const std::string rest = std::move(unfinished_);
        unfinished_.clear();
        return (rest.empty() || writer_->write(rest)) && writer_->flush();
    }

private:
    std::unique_ptr<ConsoleWriter> writer_;
    std::string unfinished_;  // the start of a UTF-8 sequence cut at the end of a write
};

void deliver(Output& out, const char* text, std::size_t size)
{
    // After the first failure nothing more is written: the rest would only have a hole before it.
    if (!out.failed && size != 0 && !out.sink->write({text, size}))
        out.failed = true;
}

void emptyBuffer(Output& out)
{
    // The sink may swap in another buffer here, so earlier pointers into it are no longer good.
    if (!out.failed && out.used != 0 && !out.sink->takeBuffer(out.buffer, out.used))
        out.failed = true;
    // Reset even after a failure, so callers can go on formatting.
    out.used = 0;
}

}  // namespace

Output sinkOutput(std::unique_ptr<OutputSink> sink, std::size_t capacity)
{
    Output out;
    out.sink = std::move(sink);
    // Resized, not reserved, because the free room is reckoned from size().
    out.buffer.resize(std::max(capacity, minimumCapacity));
    return out;
}

Output fileOutput(std::FILE* file, std::size_t capacity)
{
    if (std::unique_ptr<ConsoleWriter> console = consoleWriter(file))
        return sinkOutput(std::make_unique<ConsoleSink>(std::move(console)), capacity);
    return sinkOutput(std::make_unique<StreamSink>(file), capacity);
}

Output threadedFileOutput(std::FILE* file, std::size_t capacity)
{
    try {
        // Starting a std::thread can throw system_error.
        return sinkOutput(writerThreadSink(std::make_unique<StreamSink>(file)), capacity);
    } catch (const std::system_error&) {
        return fileOutput(file, capacity);  // no thread to be had: written as it is made
    }
}

Output memoryOutput(std::string& text, std::size_t capacity)
{
    return sinkOutput(std::make_unique<StringSink>(text), capacity);
}

char* makeRoom(Output& out, std::size_t count)
{
    // With 1024 bytes, 1000 used and 100 wanted, only 24 are free, so the buffer is emptied first;
    // a request for 2000 also enlarges it.
    if (out.buffer.size() - out.used < count)
        emptyBuffer(out);
    if (out.buffer.size() < count)
        out.buffer.resize(count);
    return out.buffer.data() + out.used;
}

void writeLongText(Output& out, std::string_view text)
{
    emptyBuffer(out);
    // Emptying first kept the order. Text of exactly the buffer's size is still buffered; one byte
    // more goes straight to the sink.
    if (text.size() > out.buffer.size()) {
        deliver(out, text.data(), text.size());
        return;
    }
    std::memcpy(out.buffer.data(), text.data(), text.size());
    out.used = text.size();
}

bool flushOutput(Output& out)
{
    emptyBuffer(out);
    if (!out.failed && !out.sink->flush())
        out.failed = true;
    return !out.failed;
}

}  // namespace disklens
