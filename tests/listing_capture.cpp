#include "listing_capture.h"

#include "driver/driver.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace disklens::testing {

ListingCapture::ListingCapture(RunOptions options)
    : textOutput_(memoryOutput(text_, 4096)), diagnosticsOutput_(memoryOutput(diagnostics_, 4096)),
      listing_(textOutput_, diagnosticsOutput_), run_{listing_, options}
{}

std::string ListingCapture::text()
{
    flushOutput(textOutput_);
    return text_;
}

std::string ListingCapture::diagnostics()
{
    flushOutput(diagnosticsOutput_);
    return diagnostics_;
}

ListingResult listImageNamed(const vqdbuild::Bytes& image, RunOptions options, std::string_view path)
{
    ListingCapture capture(options);
    ImageInput input = memoryInput(image);
    runListing(input, path, capture.run());
    return {capture.text(), capture.diagnostics()};
}

ListingResult listImage(const vqdbuild::Bytes& image, RunOptions options)
{
    ListingResult result = listImageNamed(image, options, "");
    result.text.erase(0, result.text.find('\n') + 1);
    return result;
}

RunOptions optionsFrom(const std::string& letters)
{
    RunOptions options;
    for (const char letter : letters) {
        options.dumpData |= letter == 'd';
        options.dumpImages |= letter == 'i';
        options.skipNoise |= letter == 'n';
    }
    return options;
}

namespace {

std::string contentsOf(std::FILE* file)
{
    std::string contents;
    std::rewind(file);
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        contents.append(buffer, got);
    return contents;
}

}  // namespace

CommandResult runTool(const std::vector<std::string>& arguments)
{
    std::vector<std::string> storage{"disklens"};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(storage.size() + 1);
    for (std::string& argument : storage)
        argv.push_back(argument.data());

    std::FILE* standardOutput = std::tmpfile();
    std::FILE* standardError = std::tmpfile();
    if (standardOutput == nullptr || standardError == nullptr)
        throw std::runtime_error("no temporary file");
    CommandResult result{runCommand(argv, standardOutput, standardError), contentsOf(standardOutput),
                         contentsOf(standardError)};
    std::fclose(standardOutput);
    std::fclose(standardError);
    return result;
}

Child startExecutable(const std::vector<std::string>& arguments, const ChildSetup& setup)
{
    std::FILE* standardOutput = std::tmpfile();
    std::FILE* standardError = std::tmpfile();
    if (standardOutput == nullptr || standardError == nullptr)
        throw std::runtime_error("no temporary file");
    std::vector<std::string> storage{DISKLENS_EXECUTABLE};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(storage.size() + 1);
    for (std::string& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (setup.standardOutputDescriptor >= 0)
        posix_spawn_file_actions_adddup2(&actions, setup.standardOutputDescriptor, 1);
    else if (!setup.standardOutputPath.empty())
        posix_spawn_file_actions_addopen(&actions, 1, setup.standardOutputPath.c_str(), O_WRONLY | O_APPEND, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, fileno(standardOutput), 1);
    if (setup.standardErrorDescriptor >= 0)
        posix_spawn_file_actions_adddup2(&actions, setup.standardErrorDescriptor, 2);
    else
        posix_spawn_file_actions_adddup2(&actions, setup.standardErrorToOutput ? 1 : fileno(standardError), 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    if (!setup.ignoreSigpipe)
        sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    // An ignored signal stays ignored across exec unless it is set back to its default.
    struct sigaction previous {};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
    sigaction(SIGPIPE, &previous, nullptr);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + storage[0]);
    return {child, standardOutput, standardError};
}

CommandResult waitFor(Child child)
{
    int raw = 0;
    rusage usage{};
    wait4(child.pid, &raw, 0, &usage);
    CommandResult result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, contentsOf(child.standardOutput),
                         contentsOf(child.standardError), usage.ru_maxrss};
    std::fclose(child.standardOutput);
    std::fclose(child.standardError);
    return result;
}

CommandResult runExecutable(const std::vector<std::string>& arguments, const ChildSetup& setup)
{
    return waitFor(startExecutable(arguments, setup));
}

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const vqdbuild::Bytes& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

}  // namespace disklens::testing
