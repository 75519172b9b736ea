/*
 * Gives the tests their pipes, pseudo-terminal and FIFO as plain descriptors, and throws when the
 * system refuses to make one. The two reading functions run until the data ends, which a pipe
 * reports only after its last writing end is closed, the test's own copy included. A FIFO is made
 * by the constructor, filled by feed() and unlinked by the destructor.
 */
#include "pipes.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace disklens::testing {
namespace {

// Holds for the whole process: writing to a pipe without a reader then returns an error instead of
// killing the test program.
void ignoreSigpipe()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace

PseudoTerminal openPseudoTerminal(unsigned short columns)
{
    const int controller = ::posix_openpt(O_RDWR | O_NOCTTY);
    // The terminal side cannot be opened before it is granted and unlocked.
    if (controller < 0 || ::grantpt(controller) != 0 || ::unlockpt(controller) != 0)
        throw std::runtime_error("no pseudo-terminal");
    const int terminal = ::open(::ptsname(controller), O_RDWR | O_NOCTTY);
    const winsize size{24, columns, 0, 0};
    if (terminal < 0 || ::ioctl(terminal, TIOCSWINSZ, &size) != 0)
        throw std::runtime_error("no pseudo-terminal");
    return {controller, terminal};
}

Pipe makePipe()
{
    int ends[2];
    // The flag is set as the pipe is made, so a child started by another thread in between cannot
    // inherit an end.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    return {ends[0], ends[1]};
}

void closeEnd(int end)
{
    ::close(end);
}

std::string readLine(int end)
{
    std::string line;
    // One byte per read, so whatever follows the newline stays in the pipe for the next call.
    for (char character = 0; character != '\n' && ::read(end, &character, 1) == 1;)
        line += character;
    return line;
}

std::string readAll(int end)
{
    std::string all;
    char piece[4096];
    for (auto got = ::read(end, piece, sizeof piece); got > 0; got = ::read(end, piece, sizeof piece))
        all.append(piece, static_cast<std::size_t>(got));
    return all;
}

std::FILE* brokenPipeStream()
{
    ignoreSigpipe();
    const Pipe pipe = makePipe();
    closeEnd(pipe.readEnd);
    return ::fdopen(pipe.writeEnd, "w");
}

NamedPipe::NamedPipe(const std::string& directory) : path_(directory + "/image.fifo")
{
    // Here, before a feeding thread starts: a child started meanwhile saves and restores the disposition.
    ignoreSigpipe();
    if (::mkfifo(path_.c_str(), 0600) != 0)
        throw std::runtime_error("cannot make " + path_);
}

NamedPipe::~NamedPipe()
{
    ::unlink(path_.c_str());
}

std::uint64_t NamedPipe::feed(const std::string& sourcePath)
{
    std::ifstream from(sourcePath, std::ios::binary);
    return feed(from);
}

std::uint64_t NamedPipe::feed(std::istream& from)
{
    ignoreSigpipe();
    // Blocks until a reader opens the FIFO.
    const int into = ::open(path_.c_str(), O_WRONLY);
    std::vector<char> piece(1 << 16);
    std::uint64_t fed = 0;
    while (into >= 0 && from.read(piece.data(), static_cast<std::streamsize>(piece.size())).gcount() > 0) {
        const ssize_t written = ::write(into, piece.data(), static_cast<std::size_t>(from.gcount()));
        if (written <= 0)
            break;
        fed += static_cast<std::uint64_t>(written);
    }
    if (into >= 0)
        ::close(into);
    return fed;
}

}  // namespace disklens::testing
