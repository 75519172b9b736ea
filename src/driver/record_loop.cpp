#include "driver/driver.h"
#include "records/records.h"
#include "trackdata/trackdata.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace disklens {
namespace {

// The id up to its first zero byte; with `printableOnly`, bytes outside
// 0x20..0x7E become dots so that no raw byte of the file reaches the terminal.
RecordName nameOf(std::span<const std::uint8_t, recordHeaderSize> header, bool printableOnly)
{
    RecordName name{};
    for (std::size_t index = 0; index < 4 && header[index] != 0; ++index) {
        const std::uint8_t byte = header[index];
        name[index] = static_cast<char>((printableOnly && (byte < 0x20 || byte > 0x7E)) ? '.' : byte);
    }
    return name;
}

struct RecordKind {
    std::string_view id;
    bool (*listed)(const RunOptions&);
    std::uint32_t bodySize;  // 0: no decoder, the body is only checksummed
    void (*decode)(Run&, ImageInput&, BodyWords);
    bool blockFollows = false;  // a data block follows the record, not counted in its length
};

bool always(const RunOptions&)
{
    return true;
}

// Compared exactly and case-sensitively, in this order.
constexpr std::array<RecordKind, 6> recordKinds = {{
    {"ZOLT", always, 0, nullptr},
    {"INFO", always, sizeof(InfoRecord), [](Run& run, ImageInput&, BodyWords words) { decodeInfo(run, words); }},
    {"IMGE", [](const RunOptions& options) { return options.dumpImages; }, sizeof(ImageRecord),
     [](Run& run, ImageInput&, BodyWords words) { decodeImage(run, words); }},
    {"DATA", [](const RunOptions& options) { return options.dumpData; }, sizeof(DataRecord), decodeData, true},
    {"CTEI", always, sizeof(ExtensionInfoRecord),
     [](Run& run, ImageInput&, BodyWords words) { decodeExtensionInfo(run, words); }},
    {"CTEX", always, sizeof(ExtensionTrackRecord),
     [](Run& run, ImageInput&, BodyWords words) { decodeExtensionTrack(run, words); }},
}};

constexpr std::size_t largestBody = [] {
    std::size_t largest = 0;
    for (const RecordKind& kind : recordKinds)
        largest = std::max<std::size_t>(largest, kind.bodySize);
    return largest;
}();

const RecordKind* kindNamed(const RecordName& name)
{
    for (const RecordKind& kind : recordKinds)
        if (kind.id == name.data())
            return &kind;
    return nullptr;
}

ImageEnd stopped(Run& run, const ImageInput& input, Problem problem)
{
    stopListing(run, problem);
    return {EndReason::damaged, input.position, std::nullopt};
}

ImageEnd recordPastEnd(Run& run, const ImageInput& input, const RecordName& name, std::uint32_t length,
                       std::uint64_t start)
{
    Problem problem{ProblemKind::recordPastEnd, start};
    problem.record = name;
    problem.length = length;
    problem.end = input.position;
    return stopped(run, input, problem);
}

ImageEnd readError(const ImageInput& input)
{
    return {EndReason::readError, input.position, std::nullopt};
}

// Reads records until the image ends, a problem stops the listing or the
// listener can take no more.
ImageEnd readRecords(ImageInput& input, Run& run)
{
    std::array<std::uint8_t, largestBody> body;
    for (;;) {
        if (run.listener.halted())
            return {EndReason::halted, input.position, std::nullopt};
        const std::uint64_t start = input.position;
        std::array<std::uint8_t, recordHeaderSize> header;
        switch (readExactly(input, header)) {
        case ReadOutcome::complete:
            break;
        case ReadOutcome::endOfFile:
            // Cut inside a header, the listing ends where the header starts.
            return {input.position == start ? EndReason::endOfFile : EndReason::partialHeader, start, std::nullopt};
        case ReadOutcome::readError:
            return readError(input);
        }
        if (header[0] == 0) {
            // The listing ends here; what follows tells padding from lost records.
            const auto inHeader =
                std::find_if(header.begin() + 1, header.end(), [](std::uint8_t byte) { return byte != 0; });
            std::optional<std::uint64_t> nonzero;
            if (inHeader != header.end())
                nonzero = start + static_cast<std::uint64_t>(inHeader - header.begin());
            else if (run.options.lookPastTheEnd && input.size)  // never an endless device or pipe
                nonzero = findNonzeroByte(input);
            if (input.failed)
                return readError(input);
            return {EndReason::zeroId, start, nonzero};
        }

        if (start == 0)
            run.firstHeaderKnown = isImageHeader(header);
        const RecordName name = nameOf(header, false);
        const std::uint32_t length = loadBigEndian32(header.data() + 4);
        const std::uint32_t storedCrc = loadBigEndian32(header.data() + 8);
        // The stored checksum was taken with its own field zero.
        std::memset(header.data() + 8, 0, 4);
        std::uint32_t crc = crc32Update(header, 0);
        run.recordStart = start;

        if (length < recordHeaderSize) {
            Problem problem{ProblemKind::invalidLength, start};
            problem.record = nameOf(header, true);
            problem.length = length;
            return stopped(run, input, problem);
        }
        const std::uint32_t bodySize = length - recordHeaderSize;
        const RecordKind* kind = kindNamed(name);
        const bool decoded = kind != nullptr && kind->decode != nullptr && bodySize == kind->bodySize;
        const BodyWords words(body.data(), decoded ? bodySize : 0);

        if (kind == nullptr || !kind->listed(run.options)) {
            // Stepped over in silence, unchecked; the body of a DATA record
            // still tells where the record after its block starts.
            const bool dataBody = decoded && kind->blockFollows;
            const ReadOutcome outcome =
                dataBody ? readExactly(input, {body.data(), bodySize}) : skipBytes(input, bodySize);
            if (outcome == ReadOutcome::endOfFile)
                return recordPastEnd(run, input, nameOf(header, true), length, start);
            if (outcome == ReadOutcome::readError)
                return readError(input);
            if (kind == nullptr)
                run.listener.unknownRecord({nameOf(header, true), length, start});
            if (dataBody) {
                swapWords(body.data(), bodySize);
                skipData(run, input, words);
            }
        } else {
            ReadOutcome outcome = ReadOutcome::complete;
            if (decoded) {
                outcome = readExactly(input, {body.data(), bodySize});
                if (outcome == ReadOutcome::complete)
                    crc = crc32Update(words, crc);
            } else {
                outcome = checksumBytes(input, bodySize, crc);
            }
            if (outcome == ReadOutcome::endOfFile)
                return recordPastEnd(run, input, name, length, start);
            if (outcome == ReadOutcome::readError)
                return readError(input);

            run.listener.record({name, length, crc, storedCrc, start, input.position});
            if (storedCrc != crc) {
                Problem problem{ProblemKind::recordChecksum, start};
                problem.record = name;
                problem.stored = storedCrc;
                problem.computed = crc;
                run.listener.problem(problem);
            }
            if (decoded) {
                swapWords(body.data(), bodySize);
                kind->decode(run, input, words);
            } else if (kind->decode != nullptr) {
                Problem problem{ProblemKind::bodySize, start};
                problem.record = name;
                problem.length = bodySize;
                problem.expected = kind->bodySize;
                run.listener.problem(problem);
            }
        }
        if (run.stopped)
            return {EndReason::damaged, input.position, std::nullopt};
        if (input.failed)
            return readError(input);
    }
}

}  // namespace

bool isKnownRecordKind(std::span<const std::uint8_t, 4> id)
{
    RecordName name{};
    std::copy_n(id.begin(), 4, name.begin());
    return id[0] != 0 && kindNamed(name) != nullptr;
}

bool isImageHeader(std::span<const std::uint8_t, recordHeaderSize> header)
{
    return header[0] != 0 && kindNamed(nameOf(header, false)) != nullptr &&
           loadBigEndian32(header.data() + 4) >= recordHeaderSize;
}

void runListing(ImageInput& input, std::string_view path, Run& run)
{
    run.listener.beginImage({path, input.size, run.options});
    ImageEnd end = readRecords(input, run);
    end.startsLikeImage = run.firstHeaderKnown;
    run.listener.endImage(end);
}

void runListing(ImageInput& input, std::string_view path, Listener& listener)
{
    Run run{listener, listener.needs()};
    runListing(input, path, run);
}

}  // namespace disklens
