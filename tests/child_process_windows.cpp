/*
 * Builds a command line and inheritable stream handles for CreateProcessW, then polls the process
 * until it ends. Starting closes the parent's copies of the child's handles and passes on the
 * process handle with two temporary streams. Waiting reads the streams after the end and closes
 * all three, so a Child can be waited for only once.
 */
#include "child_process.h"

#include "platform/files.h"
#include "platform/windows_text.h"
#include "test_files.h"

#include <algorithm>
#include <stdexcept>

#include <io.h>
#include <windows.h>
// after windows.h
#include <psapi.h>

namespace disklens::testing {
namespace {

// One argument as the C runtime splits a command line: quotes around it
// when needed, a quote escaped, backslashes doubled before a quote.
std::wstring quoted(const std::wstring& argument)
{
    // An empty argument needs its quotes too: without them it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring result = L"\"";
    std::size_t backslashes = 0;
    // Backslashes are counted and held back, since how many to write depends on what follows.
    // Before a quote, one becomes three: two for itself and one to escape the quote. Before
    // another character, one stays one.
    for (const wchar_t character : argument) {
        if (character == L'\\') {
            ++backslashes;
            continue;
        }
        result.append(character == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        result += character;
        backslashes = 0;
    }
    // The closing quote follows these, so they are doubled: an argument ending in one backslash
    // ends in two, and the quote still closes it.
    result.append(2 * backslashes, L'\\');
    return result + L"\"";
}

// The tool is built beside the tests' own executable.
std::wstring executablePath()
{
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path.substr(0, path.find_last_of(L"\\/") + 1) + wideText(DISKLENS_EXECUTABLE);
}

// The copy is the caller's to close; the original keeps its own inheritance setting and stays
// open.
HANDLE inheritable(HANDLE handle)
{
    HANDLE copy = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS) == 0)
        throw std::runtime_error("cannot duplicate a handle for the child");
    return copy;
}

// The handle still belongs to the descriptor and must not be closed by itself.
HANDLE handleOf(int descriptor)
{
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the C runtime hands its handles over as integers
    return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

}  // namespace

Child startExecutable(const std::vector<std::string>& arguments, const ChildSetup& setup)
{
    std::FILE* standardOutput = temporaryStream();
    std::FILE* standardError = temporaryStream();
    const std::wstring executable = executablePath();
    std::wstring commandLine = quoted(executable);
    for (const std::string& argument : arguments)
        commandLine += L" " + quoted(wideText(argument));

    // `>>`: every write goes to the end.
    const auto appendingTo = [](const std::string& path) {
        SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        // The right to append, without the right to write data elsewhere, is what keeps writes at
        // the end. The file must exist already.
        const HANDLE file = CreateFileW(wideText(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            throw std::runtime_error("cannot open " + path);
        return file;
    };
    HANDLE output = nullptr;
    if (setup.standardOutputDescriptor >= 0)
        output = inheritable(handleOf(setup.standardOutputDescriptor));
    else if (!setup.standardOutputPath.empty())
        output = appendingTo(setup.standardOutputPath);
    else
        output = inheritable(handleOf(_fileno(standardOutput)));
    HANDLE error = nullptr;
    // With `standardErrorToOutput` both names hold one and the same handle, which matters when
    // they are closed below.
    if (setup.standardErrorDescriptor >= 0)
        error = inheritable(handleOf(setup.standardErrorDescriptor));
    else if (!setup.standardErrorPath.empty())
        error = appendingTo(setup.standardErrorPath);
    else
        error = setup.standardErrorToOutput ? output : inheritable(handleOf(_fileno(standardError)));

    // Without a path this stays null, and the child gets no standard input from the parent.
    HANDLE input = nullptr;
    if (!setup.standardInputPath.empty()) {
        SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        input = CreateFileW(wideText(setup.standardInputPath).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (input == INVALID_HANDLE_VALUE)
            throw std::runtime_error("cannot open " + setup.standardInputPath);
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it gets a modifiable buffer. Inheritance
    // must be on for the three stream handles to be valid in the child.
    const BOOL started = CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    // The child has its own copies by now. Were these kept open, the reader of a pipe given as
    // output would not see its end when the child exits.
    CloseHandle(output);
    if (input != nullptr)
        CloseHandle(input);
    if (error != output)
        CloseHandle(error);
    if (started == 0)
        throw std::runtime_error("cannot start " + utf8Text(executable));
    // The process handle stays open for waitFor, which needs it for the exit code and the memory
    // counters.
    CloseHandle(process.hThread);
    return {process.hProcess, standardOutput, standardError};
}

CommandResult waitFor(Child child, std::chrono::milliseconds timeLimit)
{
    const HANDLE process = child.process;
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    // Windows keeps a process's counters after it has ended; Wine answers
    // only while it runs, so the peak is also taken every millisecond until then.
    std::size_t peak = 0;
    for (bool ended = false; !ended;) {
        // The wait of 1 ms also sets the pace of the memory samples. TerminateProcess only
        // requests the end, so the loop goes on until the handle is signaled.
        ended = WaitForSingleObject(process, 1) == WAIT_OBJECT_0;
        if (!ended && timeLimit.count() != 0 && std::chrono::steady_clock::now() >= deadline)
            TerminateProcess(process, 0xC0000001);  // an exception's code: status -1
        PROCESS_MEMORY_COUNTERS memory{};
        // A failed query leaves the highest value seen so far. The counter is in bytes and is
        // shifted to KiB below: 5242880 becomes 5120.
        if (GetProcessMemoryInfo(process, &memory, sizeof memory) != 0)
            peak = std::max<std::size_t>(peak, memory.PeakWorkingSetSize);
    }
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    // An exit code of 0xC0000000 or more is an exception's, as of a crash.
    CommandResult result{code >= 0xC0000000 ? -1 : static_cast<int>(code), contentsOf(child.standardOutput),
                         contentsOf(child.standardError), static_cast<long>(peak >> 10)};
    std::fclose(child.standardOutput);
    std::fclose(child.standardError);
    return result;
}

}  // namespace disklens::testing
