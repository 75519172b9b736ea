// Where buffered text goes when an Output empties its buffer: a stream, a
// console, a string, or a thread that writes while the next text is made.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace disklens {

class OutputSink {
public:
    virtual ~OutputSink() = default;
    // Takes `text` whole; false once any of it could not be written.
    virtual bool write(std::string_view text) = 0;
    // Hands on whatever the sink still holds; false once anything failed.
    virtual bool flush() = 0;
    // Takes the first `used` bytes of a full buffer. A sink that writes on a
    // thread of its own keeps the buffer itself and puts an empty one of at
    // least its size in its place, so that nothing is copied.
    virtual bool takeBuffer(std::vector<char>& buffer, std::size_t used) { return write({buffer.data(), used}); }
};

}  // namespace disklens
