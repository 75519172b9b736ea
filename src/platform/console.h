// Terminals and consoles: whether a stream is one, and how text reaches it.
#pragma once

#include <cstdio>
#include <memory>
#include <string_view>

namespace disklens {

// A terminal or console, not a file, pipe or device.
bool isTerminal(std::FILE* stream);

// How many columns the terminal or console behind `stream` shows, or 0 when unknown.
unsigned terminalWidth(std::FILE* stream);

// UTF-8 text written to a console in the form it shows.
class ConsoleWriter {
public:
    virtual ~ConsoleWriter() = default;
    // Whole UTF-8 sequences (or the rest of the text, at its end); false once
    // any of it could not be written.
    virtual bool write(std::string_view text) = 0;
    virtual bool flush() = 0;
};

// The writer for a stream on a console, or nothing when the stream's own
// bytes are right. A Windows console shows UTF-16 and reads bytes in its code
// page, so there UTF-8 text goes over as UTF-16; every other system takes the bytes.
std::unique_ptr<ConsoleWriter> consoleWriter(std::FILE* stream);

}  // namespace disklens
