// Pipes for tests that feed the tool or drain it: an anonymous pipe whose
// writing end becomes a child's standard output, and a pipe with a name that
// the tool opens as its image (a FIFO on POSIX, a named pipe on Windows).
#pragma once

#include <cstdint>
#include <cstdio>
#include <istream>
#include <string>

namespace disklens::testing {

// Neither end is inherited by children unless handed over in ChildSetup.
struct Pipe {
    int readEnd;
    int writeEnd;
};
Pipe makePipe();
void closeEnd(int end);
// Up to and including the first '\n', or what came before the writers closed.
std::string readLine(int end);
// Everything until the writers have closed.
std::string readAll(int end);

#ifndef _WIN32
// A pseudo-terminal `columns` wide: the tool is handed `terminal` as a
// standard stream, and the test reads what it showed from `controller`.
struct PseudoTerminal {
    int controller;
    int terminal;
};
PseudoTerminal openPseudoTerminal(unsigned short columns);
#endif

// A stream whose every write fails: a pipe whose reader has gone, with
// SIGPIPE ignored on POSIX.
std::FILE* brokenPipeStream();

class NamedPipe {
public:
    // Made in `directory` on POSIX; Windows keeps its named pipes elsewhere.
    explicit NamedPipe(const std::string& directory);
    ~NamedPipe();
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;

    const std::string& path() const { return path_; }
    // Waits for the reader, then writes the file at `sourcePath` until it
    // ends or the reader goes; returns the bytes the reader took.
    std::uint64_t feed(const std::string& sourcePath);
    // The same from a stream, which may make its bytes as they are taken.
    std::uint64_t feed(std::istream& from);

private:
    std::string path_;
#ifdef _WIN32
    void* server_ = nullptr;  // the pipe's handle, made before the reader opens it
#endif
};

}  // namespace disklens::testing
