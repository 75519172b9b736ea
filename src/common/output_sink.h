// Where buffered text goes when an Output empties its buffer: a stream, a
// console, a string, or a thread that writes while the next text is made.
#pragma once

#include <string_view>

namespace disklens {

class OutputSink {
public:
    virtual ~OutputSink() = default;
    // Takes `text` whole; false once any of it could not be written.
    virtual bool write(std::string_view text) = 0;
    // Hands on whatever the sink still holds; false once anything failed.
    virtual bool flush() = 0;
};

}  // namespace disklens
