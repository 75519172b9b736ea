// --diff: both images read once, on two threads, each into the disk model and
// a content summary while the files' bytes and the forms of their data blocks
// are compared; then the summaries compared, and only the data blocks of the
// differing tracks described are read a second time.
#include "common/byte_comparison.h"
#include "common/format.h"
#include "common/hashing_thread.h"
#include "common/printable.h"
#include "common/verdict_words.h"
#include "content/content.h"
#include "decoders/trackdata/trackdata.h"
#include "driver/block_reader.h"
#include "driver/content_reading.h"
#include "driver/driver.h"
#include "driver/modes.h"
#include "model/disk_model.h"
#include "platform/files.h"
#include "writers/comparison/comparison.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace disklens {
namespace {

struct ImageReading {
    ImageReading(bool fuzzyPayloads, FormComparison::Side& forms)
        : content(fuzzyPayloads ? ContentListener::FuzzyBytes::content : ContentListener::FuzzyBytes::notContent, forms)
    {}

    DiskModel model;
    ContentListener content;
    bool failed = false;
    // A regular file named by its path: a pipe, a device or standard input cannot be opened for its blocks again.
    bool readAgain = false;
};

// One reader and two buffers for each image: the readers take the kernel's
// copy and the checksums off the decoding threads, and more of them measured
// no faster beside two decodings, on a loaded machine slower.
constexpr StripeShare diffStripes{.threads = 1, .buffers = 2};

bool isStandardInput(const char* path)
{
    return std::string_view(path) == "-";
}

// Why an image cannot be compared, in the model's words: it is not an image,
// or what followed the limit of reading on a stream is not known.
std::optional<std::string> whyNotCompared(const ImageReading& reading)
{
    const DiskFacts& disk = reading.model.disk();
    if (!disk.isImage())
        return unreadableWords(disk.verdict.unreadable);
    const std::vector<Finding>& notes = disk.verdict.notes;
    const auto noEnd = std::find_if(notes.begin(), notes.end(),
                                    [](const Finding& note) { return note.kind == FindingKind::noEndFound; });
    if (noEnd != notes.end())
        return findingWords(*noEnd);
    return std::nullopt;
}

void readImage(ImageInput& input, const char* path, ImageReading& reading, InputObserver& observer)
{
    // As one checked alone, with a share of the machine that leaves both in
    // the memory one image alone takes; on its own thread, so that neither
    // image waits for the other's readers to start.
    readInStripes(input, std::uint64_t{24} << 20, diffStripes);
    readContent(input, path, reading.model, reading.content, observer);
    reading.failed = input.failed;
    reading.readAgain = input.size.has_value() && !isStandardInput(path);
}

// Without a second thread: each file hashed as it is read, and the digests compared.
bool readOneAfterTheOther(std::array<ImageInput, 2>& inputs, const std::array<const char*, 2>& paths,
                          std::array<ImageReading, 2>& readings, FormComparison& forms)
{
    forms.readApart();
    std::array<Sha256Digest, 2> digests;
    for (std::size_t side = 0; side < 2; ++side) {
        HashingThread hash;
        readImage(inputs[side], paths[side], readings[side], hash);
        hash.endPiece(0);
        digests[side] = hash.finish().front().digest;
    }
    return digests[0] == digests[1];
}

// The second image on a thread of its own; whether the files are the same bytes.
bool readBoth(const std::array<std::FILE*, 2>& files, const std::array<const char*, 2>& paths,
              std::array<ImageReading, 2>& readings, FormComparison& forms)
{
    std::array<ImageInput, 2> inputs = {fileInput(files[0]), fileInput(files[1])};
    ByteComparison bytes(inputs[0].size && inputs[1].size && *inputs[0].size != *inputs[1].size);
    const auto read = [&](std::size_t side) {
        readImage(inputs[side], paths[side], readings[side], bytes.side(side));
        bytes.ended(side);
    };
    std::thread second;
    try {
        second = std::thread(read, 1);
    } catch (const std::system_error&) {
        return readOneAfterTheOther(inputs, paths, readings, forms);
    }
    read(0);
    second.join();
    return bytes.same();
}

// Where the blocks of one track first differ, from both read again.
std::optional<Difference> firstBlockDifference(std::array<BlockReader, 2>& readers,
                                               const std::array<const TrackContent*, 2>& tracks, bool exact)
{
    std::array<BlockBytes, 2> blocks;
    std::array<BlockViews, 2> views;
    std::array<Run, 2> runs = {Run{views[0], views[0].needs()}, Run{views[1], views[1].needs()}};
    for (std::size_t side = 0; side < 2; ++side) {
        if (!readers[side].read(tracks[side]->location, blocks[side]))
            return std::nullopt;
        runs[side].state.encoderType = tracks[side]->location.encoderType;
    }
    const std::uint64_t count = std::min(tracks[0]->blocksRead, tracks[1]->blocksRead);
    for (std::uint32_t index = 0; index < count; ++index) {
        for (std::size_t side = 0; side < 2; ++side) {
            views[side].clear();
            listDescriptorAt(runs[side], blocks[side].bytes(), index, tracks[side]->location.start);
            if (!views[side].read())
                return std::nullopt;
        }
        if (std::optional<Difference> difference = descriptorDifference(index, views[0], views[1], exact))
            return difference;
        if (views[0].incomplete() || views[1].incomplete())
            return std::nullopt;
    }
    // The blocks both hold are the same: the first block past them is the difference.
    if (tracks[0]->blocksRead != tracks[1]->blocksRead)
        return Difference{.kind = DifferenceKind::blockOnlyIn,
                          .images = tracks[0]->blocksRead > count ? Images::first : Images::second,
                          .block = static_cast<std::uint32_t>(count)};
    return std::nullopt;
}

// Says where the blocks differ for the first `described` differing tracks.
void describeBlocks(Comparison& comparison, const std::array<const char*, 2>& paths,
                    const std::array<ImageReading, 2>& readings, std::size_t described, bool exact)
{
    if (!readings[0].readAgain || !readings[1].readAgain)
        return;
    std::array<BlockReader, 2> readers = {BlockReader(paths[0]), BlockReader(paths[1])};
    std::vector<TrackDifference>& tracks = comparison.trackDifferences;
    for (std::size_t index = 0; index < tracks.size() && index < described; ++index) {
        TrackDifference& track = tracks[index];
        if (!track.blocksToDescribe)
            continue;
        const std::array<const TrackContent*, 2> contents = {readings[0].content.content().find(track.id),
                                                             readings[1].content.content().find(track.id)};
        const std::optional<Difference> detail = firstBlockDifference(readers, contents, exact);
        if (!detail)
            continue;
        const auto blocks =
            std::find_if(track.differences.begin(), track.differences.end(),
                         [](const Difference& difference) { return difference.kind == DifferenceKind::blocks; });
        *blocks = *detail;
    }
}

}  // namespace

int diffImages(const Command& command, const StandardStreams& streams)
{
    Output& diagnostics = streams.diagnostics;
    const std::array<const char*, 2> paths = {command.paths[0], command.paths[1]};
    std::array<FileHandle, 2> files;  // those opened here; standard input stays open
    std::array<std::FILE*, 2> images{};
    bool opened = true;
    for (std::size_t side = 0; side < 2; ++side) {
        if (isStandardInput(paths[side])) {
            images[side] = binaryStandardInput();
            continue;
        }
        files[side] = openImage(paths[side]);
        images[side] = files[side].get();
        if (!files[side]) {
            print<"Could not open input file '%s'\n">(diagnostics, std::string_view(printablePath(paths[side])));
            opened = false;
        }
    }
    if (!opened)
        return statusDiffTrouble;
    RunFiles read;
    for (std::size_t side = 0; side < 2; ++side) {
        if (isStandardInput(paths[side]))
            read.readsStandardInput(images[side], "it is the input file");
        else
            read.reads(images[side], "it is the input file");
    }
    if (!standardStreamsWritable(read, StandardOutputUse::written, streams.output, streams.error, diagnostics))
        return statusDiffTrouble;

    FormComparison forms(writeBlockForm, command.exact, true);
    std::array<ImageReading, 2> readings = {ImageReading(command.exact, forms.side(0)),
                                            ImageReading(command.exact, forms.side(1))};
    const bool identical = readBoth(images, paths, readings, forms);
    int status = statusSameContent;
    for (std::size_t side = 0; side < 2; ++side) {
        const std::string shown = printablePath(paths[side]);
        if (readings[side].failed) {
            print<"Could not read input file '%s': %s\n">(
                diagnostics, std::string_view(shown),
                std::string_view(unreadableWords(readings[side].model.disk().verdict.unreadable)));
            status = statusDiffTrouble;
        } else if (const std::optional<std::string> why = whyNotCompared(readings[side])) {
            print<"Could not compare '%s': %s\n">(diagnostics, std::string_view(shown), std::string_view(*why));
            status = statusDiffTrouble;
        }
    }
    if (status != statusSameContent)
        return status;

    const ImageSide first{paths[0], readings[0].model.disk(), readings[0].content.content()};
    const ImageSide second{paths[1], readings[1].model.disk(), readings[1].content.content()};
    Comparison comparison = compareImages(first, second, identical, &forms);
    describeBlocks(comparison, paths, readings, command.json ? SIZE_MAX : tracksShown, command.exact);

    Output out = fileOutput(streams.output);
    if (command.json)
        writeComparisonJson(out, first, second, comparison, command.exact);
    else
        writeComparison(out, first, second, comparison);
    if (!flushOutput(out)) {
        print<"Could not write to standard output\n">(diagnostics);
        return statusDiffTrouble;
    }
    return comparison.word == ComparisonWord::different ? statusDifferent : statusSameContent;
}

}  // namespace disklens
