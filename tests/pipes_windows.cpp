/*
 * Gives the tests their pipes through the C runtime's descriptors, and the named pipe through a
 * Windows handle. That handle is made by the constructor, so the path can be opened before feed()
 * runs. feed() waits for the reader, copies the stream and closes the handle, which makes a
 * NamedPipe good for one complete feed; the destructor closes only what is left.
 */
#include "pipes.h"

#include "platform/files.h"
#include "platform/windows_text.h"

#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <vector>

#include <io.h>
#include <windows.h>
// after windows.h
#include <process.h>

namespace disklens::testing {

Pipe makePipe()
{
    int ends[2];
    // Binary, so that line ends arrive as the child wrote them, and not inherited, so that no
    // child keeps an end open.
    if (_pipe(ends, 1 << 16, _O_BINARY | _O_NOINHERIT) != 0)
        throw std::runtime_error("no pipe");
    return {ends[0], ends[1]};
}

void closeEnd(int end)
{
    _close(end);
}

std::string readLine(int end)
{
    std::string line;
    for (char character = 0; character != '\n' && _read(end, &character, 1) == 1;)
        line += character;
    return line;
}

std::string readAll(int end)
{
    std::string all;
    char piece[4096];
    for (auto got = _read(end, piece, sizeof piece); got > 0; got = _read(end, piece, sizeof piece))
        all.append(piece, static_cast<std::size_t>(got));
    return all;
}

std::FILE* brokenPipeStream()
{
    const Pipe pipe = makePipe();
    closeEnd(pipe.readEnd);
    return _fdopen(pipe.writeEnd, "wb");
}

// The process id and the object's address keep pipes that exist at the same time apart.
NamedPipe::NamedPipe(const std::string&)
    : path_("\\\\.\\pipe\\disklens-tests-" + std::to_string(_getpid()) + "-" +
            std::to_string(reinterpret_cast<std::uintptr_t>(this)))
{
    const HANDLE server = CreateNamedPipeW(wideText(path_).c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                           1 << 16, 1 << 16, 0, nullptr);
    if (server == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot make " + path_);
    server_ = server;
}

NamedPipe::~NamedPipe()
{
    if (server_ != nullptr)
        CloseHandle(server_);
}

std::uint64_t NamedPipe::feed(const std::string& sourcePath)
{
    std::ifstream from(systemPath(sourcePath), std::ios::binary);
    return feed(from);
}

std::uint64_t NamedPipe::feed(std::istream& from)
{
    const HANDLE server = server_;
    // A reader that opened the pipe before this call makes it fail with ERROR_PIPE_CONNECTED,
    // which is a connection all the same.
    if (ConnectNamedPipe(server, nullptr) == 0 && GetLastError() != ERROR_PIPE_CONNECTED)
        return 0;
    std::vector<char> piece(1 << 16);
    std::uint64_t fed = 0;
    while (from.read(piece.data(), static_cast<std::streamsize>(piece.size())).gcount() > 0) {
        DWORD written = 0;
        if (WriteFile(server, piece.data(), static_cast<DWORD>(from.gcount()), &written, nullptr) == 0 || written == 0)
            break;
        fed += written;
    }
    // Closed, not disconnected: a disconnection throws away what the reader
    // has not taken yet and fails its next read, where a closed end reads as
    // the end of the file.
    FlushFileBuffers(server);
    CloseHandle(server);
    // Keeps the destructor from closing the handle a second time.
    server_ = nullptr;
    return fed;
}

}  // namespace disklens::testing
