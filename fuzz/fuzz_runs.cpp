// Whole runs of the command line: arguments from a small grammar
// (tools/checks/fuzz_input.h) over known options, files this target wrote in
// a scratch folder of its own and raw bytes, run through runCommand against
// real files, with standard output and error in files of that folder or on
// /dev/full, standard output on the image itself, and standard error on a
// terminal. Never a crash, an exit status the README gives for the mode, and
// no control byte in what reaches a file. This reads images through files
// (windows, read-ahead, a file that cannot be read), writes listings, tables
// and maps to files and to a full device, runs --check with its threads,
// report and progress line, its list, manifest, page and earlier report, and
// --report of the image's check.
#include "checks/fuzz_input.h"
#include "checks/listing_checks.h"
#include "checks/record_frames.h"
#include "command_arguments.h"
#include "common/crc32.h"
#include "target_failure.h"
#include "tool_runs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr const char* target = "fuzz_runs";

void storeWord(std::uint8_t* bytes, std::uint32_t word)
{
    for (int index = 0; index < 4; ++index)
        bytes[index] = static_cast<std::uint8_t>(word >> (24 - 8 * index));
}

// The files a run may name, made afresh for each input.
class Scratch {
public:
    Scratch()
    {
        const char* base = std::getenv("DISKLENS_FUZZ_SCRATCH");
        std::string parent = base != nullptr ? base : std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        folder_ = parent + "/disklens-fuzz-" + std::to_string(getpid());
        std::filesystem::create_directories(folder_ + "/images");
        std::filesystem::create_directories(folder_ + "/raw/1/2");
        std::filesystem::create_symlink("images/image.vqd", folder_ + "/link.vqd");
        // In the scratch folder, not tmpfile(): emptying a file on tmpfs costs far less.
        output_ = std::fopen((folder_ + "/stdout").c_str(), "w+");
        error_ = std::fopen((folder_ + "/stderr").c_str(), "w+");
        full_ = std::fopen("/dev/full", "w");
        if (output_ == nullptr || error_ == nullptr || full_ == nullptr)
            fuzzing::fail(target, "no scratch streams");
        // Where no pseudo-terminal can be had, standard error stays a file.
        terminal_ = openTerminal();
    }
    ~Scratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::string path(vqdbuild::CommandToken token) const { return fuzzing::commandPath(token, folder_); }
    const std::string& folder() const { return folder_; }

    // Writes what `line` names, and clears what an earlier run left.
    void prepare(const vqdbuild::CommandLine& line, std::span<const std::uint8_t> image)
    {
        for (const vqdbuild::CommandToken written :
             {vqdbuild::CommandToken::output, vqdbuild::CommandToken::svg, vqdbuild::CommandToken::page,
              vqdbuild::CommandToken::manifestFile})
            unlink(path(written).c_str());
        const auto names = [&](vqdbuild::CommandToken token) {
            return std::find(line.tokens.begin(), line.tokens.end(), token) != line.tokens.end();
        };
        const bool folder = names(vqdbuild::CommandToken::folder);
        writeFile(path(vqdbuild::CommandToken::image), {image});
        if (imageStream_ == nullptr)
            imageStream_ = std::fopen(path(vqdbuild::CommandToken::image).c_str(), "a");
        if (folder || names(vqdbuild::CommandToken::other)) {
            const vqdbuild::RecordFraming framing = vqdbuild::frameRecords(image);
            const std::size_t first = framing.records.empty() ? 0 : framing.records.front().end();
            writeFile(path(vqdbuild::CommandToken::other), {image.subspan(first)});
        }
        if (names(vqdbuild::CommandToken::shifted))
            writeFile(path(vqdbuild::CommandToken::shifted), {firstRecordBefore(image.size()), image});
        if (names(vqdbuild::CommandToken::list)) {
            const std::string list = path(vqdbuild::CommandToken::image) + "\n" + path(vqdbuild::CommandToken::folder) +
                                     "\n" + path(vqdbuild::CommandToken::missing) + "\n";
            writeFile(path(vqdbuild::CommandToken::list),
                      {std::span(reinterpret_cast<const std::uint8_t*>(list.data()), list.size())});
        }
        if (names(vqdbuild::CommandToken::checkReport))
            writeEarlierReport();
        for (std::FILE* stream : {output_, error_}) {
            std::fflush(stream);
            if (ftruncate(fileno(stream), 0) != 0)
                fuzzing::fail(target, "could not empty a scratch stream");
            std::rewind(stream);
        }
        std::clearerr(full_);
        // What the last run drew on the terminal, so that it never fills.
        char drawn[4096];
        while (terminalSide_ >= 0 && read(terminalSide_, drawn, sizeof drawn) > 0)
            ;
    }

    // The streams a run writes that can be read back.
    std::vector<std::FILE*> readable(const vqdbuild::CommandStreams& streams) const
    {
        std::vector<std::FILE*> streamsRead;
        for (std::FILE* stream : {outputStream(streams), errorStream(streams)})
            if (stream != full_ && stream != terminal_ && stream != imageStream_ &&
                std::find(streamsRead.begin(), streamsRead.end(), stream) == streamsRead.end())
                streamsRead.push_back(stream);
        return streamsRead;
    }

    std::FILE* outputStream(const vqdbuild::CommandStreams& streams) const
    {
        return streams.outputFull ? full_ : streams.outputImage && imageStream_ != nullptr ? imageStream_ : output_;
    }
    std::FILE* errorStream(const vqdbuild::CommandStreams& streams) const
    {
        return streams.errorFull                               ? full_
               : streams.errorTerminal && terminal_ != nullptr ? terminal_
               : streams.sameFile                              ? outputStream(streams)
                                                               : error_;
    }

    static std::string contentOf(std::FILE* stream)
    {
        std::fflush(stream);
        std::string content(static_cast<std::size_t>(lseek(fileno(stream), 0, SEEK_END)), '\0');
        if (pread(fileno(stream), content.data(), content.size(), 0) != static_cast<ssize_t>(content.size()))
            fuzzing::fail(target, "could not read a scratch stream back");
        return content;
    }

private:
    // The image's own check, as --against and --report read it: a run of the tool, made only when named.
    void writeEarlierReport()
    {
        std::FILE* report = std::fopen(path(vqdbuild::CommandToken::checkReport).c_str(), "w");
        if (report == nullptr)
            fuzzing::fail(target, "could not write the earlier report");
        std::vector<std::string> arguments{"disklens", "--check", "--digest", "--json",
                                           path(vqdbuild::CommandToken::image)};
        fuzzing::runTool(arguments, report, error_);
        std::fclose(report);
    }

    // The far side of a pseudo-terminal, read without waiting.
    std::FILE* openTerminal()
    {
        terminalSide_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (terminalSide_ < 0 || grantpt(terminalSide_) != 0 || unlockpt(terminalSide_) != 0)
            return nullptr;
        const int terminal = open(ptsname(terminalSide_), O_RDWR | O_NOCTTY);
        return terminal < 0 ? nullptr : fdopen(terminal, "w");
    }

    static void writeFile(const std::string& path, std::initializer_list<std::span<const std::uint8_t>> pieces)
    {
        const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (file < 0)
            fuzzing::fail(target, "could not write " + path);
        for (const std::span<const std::uint8_t> piece : pieces)
            if (write(file, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size()))
                fuzzing::fail(target, "could not write " + path);
        close(file);
    }

    // A ZOLT record, intact, long enough that the image's records after it
    // straddle the input's first 64 KiB window, at a point that follows the image's size.
    std::span<const std::uint8_t> firstRecordBefore(std::size_t imageSize)
    {
        const std::size_t body = 65536 - 12 - imageSize * 7 % 509;
        std::vector<std::uint8_t>& record = zoltRecords_[body];
        if (record.empty()) {
            record.assign(12 + body, 0);
            std::copy_n("ZOLT", 4, record.begin());
            storeWord(record.data() + 4, static_cast<std::uint32_t>(record.size()));
            const std::uint32_t crc = disklens::crc32Update(record, 0);
            storeWord(record.data() + 8, crc);
        }
        return record;
    }

    std::string folder_;
    std::FILE* output_;
    std::FILE* error_;
    std::FILE* full_;
    std::FILE* terminal_;
    std::FILE* imageStream_ = nullptr;  // the image, open for appending
    int terminalSide_ = -1;
    std::map<std::size_t, std::vector<std::uint8_t>> zoltRecords_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Scratch scratch;
    const vqdbuild::FuzzInput input = vqdbuild::parseFuzzInput({data, size});
    const vqdbuild::CommandLine line = vqdbuild::parseCommandLine(input.path);
    scratch.prepare(line, input.image);
    std::vector<std::string> arguments = fuzzing::commandArguments(input, line, scratch.folder());

    std::FILE* output = scratch.outputStream(line.streams);
    std::FILE* error = scratch.errorStream(line.streams);
    const int status = fuzzing::runTool(arguments, output, error);
    if (!fuzzing::isStatusOfMode(arguments, status))
        fuzzing::fail(target, "exit status " + std::to_string(status));
    for (std::FILE* stream : scratch.readable(line.streams))
        fuzzing::failOn(target, "a stream", vqdbuild::controlByteProblem("stream", Scratch::contentOf(stream)));
    return 0;
}
