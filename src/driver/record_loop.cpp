#include "driver/driver.h"
#include "records/records.h"
#include "trackdata/trackdata.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <tuple>
#include <utility>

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
    // The track a decoded body concerns, which every problem of the record is reported on.
    std::optional<TrackId> (*trackOf)(const Run&, BodyWords) = nullptr;
};

bool always(const RunOptions&)
{
    return true;
}

std::optional<TrackId> imageTrack(const Run&, BodyWords words)
{
    const auto image = wordsAs<ImageRecord>(words);
    return TrackId{image.Cyl, image.Head};
}

// The track of the last IMGE record that gave the block's key.
std::optional<TrackId> dataTrack(const Run& run, BodyWords words)
{
    const auto record = wordsAs<DataRecord>(words);
    return record.DataID <= maxDataKey ? run.state.trackOfKey[record.DataID] : std::nullopt;
}

// Compared exactly and case-sensitively, in this order.
constexpr std::array<RecordKind, 6> recordKinds = {{
    {"ZOLT", always, 0, nullptr},
    {"INFO", always, sizeof(InfoRecord), [](Run& run, ImageInput&, BodyWords words) { decodeInfo(run, words); }},
    {"IMGE", [](const RunOptions& options) { return options.dumpImages; }, sizeof(ImageRecord),
     [](Run& run, ImageInput&, BodyWords words) { decodeImage(run, words); }, false, imageTrack},
    {"DATA", [](const RunOptions& options) { return options.dumpData; }, sizeof(DataRecord), decodeData, true,
     dataTrack},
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

// The id and length that the stored checksum covers, when one changed bit
// of the header's id or length explains why it is not the header of an
// image: a CRC-32 locates a single flipped bit. The body it then covers must
// lie in the bytes read ahead.
std::optional<std::pair<RecordName, std::uint32_t>>
repairedHeader(std::span<const std::uint8_t, recordHeaderSize> header, ImageInput& input)
{
    constexpr std::size_t largestRepairedBody = std::size_t{1} << 16;
    const std::uint32_t storedCrc = loadBigEndian32(header.data() + 8);
    for (std::size_t bit = 0; bit < 64; ++bit) {
        std::array<std::uint8_t, recordHeaderSize> candidate{};
        std::copy(header.begin(), header.end(), candidate.begin());
        candidate[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        if (!isImageHeader(candidate))
            continue;
        const std::uint32_t length = loadBigEndian32(candidate.data() + 4);
        const std::uint64_t bodySize = length - std::uint64_t{recordHeaderSize};
        if (bodySize > largestRepairedBody)
            continue;
        const std::span<const std::uint8_t> body = peekBytes(input, static_cast<std::size_t>(bodySize));
        if (body.size() != bodySize)
            continue;
        std::memset(candidate.data() + 8, 0, 4);
        if (crc32Update(body, crc32Update(candidate, 0)) == storedCrc)
            return std::pair(nameOf(candidate, true), length);
    }
    return std::nullopt;
}

FirstHeader firstHeaderOf(std::span<const std::uint8_t, recordHeaderSize> header, ImageInput& input)
{
    FirstHeader first{FirstHeaderKind::known, nameOf(header, true), loadBigEndian32(header.data() + 4)};
    if (isImageHeader(header))
        return first;
    if (const auto repaired = repairedHeader(header, input)) {
        first.kind = FirstHeaderKind::repaired;
        std::tie(first.repairedName, first.repairedLength) = *repaired;
    } else {
        // A length below 12 frames no record; any other length may lead to the next header.
        first.kind = kindNamed(nameOf(header, false)) != nullptr ? FirstHeaderKind::broken : FirstHeaderKind::unknown;
    }
    return first;
}

ImageEnd stopped(Run& run, const ImageInput& input, const Problem& problem)
{
    reportProblem(run, problem);
    return {EndReason::damaged, input.position};
}

ImageEnd recordPastEnd(Run& run, const ImageInput& input, std::uint32_t length, std::uint64_t start)
{
    Problem problem{ProblemKind::recordPastEnd, start};
    problem.length = length;
    problem.end = input.position;
    return stopped(run, input, problem);
}

ImageEnd readError(const ImageInput& input)
{
    return {EndReason::readError, input.position};
}

// The bytes after the last record: how many, when the end is known, and the first that is not zero.
ImageEnd trailingEnd(EndReason reason, std::uint64_t start, std::span<const std::uint8_t> read,
                     std::optional<std::uint64_t> nonzeroAfter, std::optional<std::uint64_t> fileEnd)
{
    ImageEnd end{reason, start};
    const auto nonzero = std::find_if(read.begin(), read.end(), [](std::uint8_t byte) { return byte != 0; });
    end.nonzeroAfter =
        nonzero != read.end() ? start + static_cast<std::uint64_t>(nonzero - read.begin()) : nonzeroAfter;
    if (fileEnd)
        end.trailingBytes = *fileEnd - start;
    return end;
}

// Reads records until the image ends, a problem stops the listing or the
// listener can take no more.
ImageEnd readRecords(ImageInput& input, Run& run)
{
    std::array<std::uint8_t, largestBody> body;
    for (;;) {
        if (run.listener.halted())
            return {EndReason::halted, input.position};
        const std::uint64_t start = input.position;
        std::array<std::uint8_t, recordHeaderSize> header{};
        switch (readExactly(input, header)) {
        case ReadOutcome::complete:
            break;
        case ReadOutcome::endOfFile:
            // Cut inside a header, the listing ends where the header starts.
            if (input.position == start)
                return {EndReason::endOfFile, start};
            return trailingEnd(EndReason::partialHeader, start,
                               std::span(header).first(static_cast<std::size_t>(input.position - start)), std::nullopt,
                               input.position);
        case ReadOutcome::readError:
            return readError(input);
        }
        if (header[0] == 0) {
            // The listing ends here; what follows tells padding from lost records.
            std::optional<std::uint64_t> nonzero;
            const bool headerZero =
                std::all_of(header.begin(), header.end(), [](std::uint8_t byte) { return byte == 0; });
            // Never an endless device or pipe, unless an observer reads it to its end anyway.
            const bool lookPast = headerZero && run.options.lookPastTheEnd && (input.size || input.observer != nullptr);
            if (lookPast)
                nonzero = findNonzeroByte(input);
            if (input.failed)
                return readError(input);
            // Looked past to the end, the position is the file's size.
            const std::optional<std::uint64_t> fileEnd =
                input.size || !lookPast || nonzero ? input.size : std::optional(input.position);
            return trailingEnd(EndReason::zeroId, start, header, nonzero, fileEnd);
        }

        if (start == 0)
            run.firstHeader = firstHeaderOf(header, input);
        else if (run.firstHeader.kind == FirstHeaderKind::unknown && start == run.firstHeader.length &&
                 isImageHeader(header))
            run.firstHeader.kind = FirstHeaderKind::leadsToKnown;
        const RecordName name = nameOf(header, false);
        const std::uint32_t length = loadBigEndian32(header.data() + 4);
        const std::uint32_t storedCrc = loadBigEndian32(header.data() + 8);
        // The stored checksum was taken with its own field zero.
        std::memset(header.data() + 8, 0, 4);
        std::uint32_t crc = crc32Update(header, 0);
        run.recordStart = start;
        run.recordName = nameOf(header, true);
        run.recordTrack.reset();

        if (length < recordHeaderSize) {
            Problem problem{ProblemKind::invalidLength, start};
            problem.length = length;
            return stopped(run, input, problem);
        }
        const std::uint32_t bodySize = length - recordHeaderSize;
        const RecordKind* kind = kindNamed(name);
        const bool decoded = kind != nullptr && kind->decode != nullptr && bodySize == kind->bodySize;
        const BodyWords words(body.data(), decoded ? bodySize : 0);

        if (kind == nullptr || !kind->listed(run.options)) {
            // Stepped over in silence, checksummed only when asked; the body
            // of a DATA record still tells where the record after its block starts.
            const bool dataBody = decoded && kind->blockFollows;
            const bool checksummed = kind == nullptr && run.options.checksumEveryRecord;
            const ReadOutcome outcome = dataBody      ? readExactly(input, {body.data(), bodySize})
                                        : checksummed ? checksumBytes(input, bodySize, crc)
                                                      : skipBytes(input, bodySize);
            if (outcome == ReadOutcome::endOfFile)
                return recordPastEnd(run, input, length, start);
            if (outcome == ReadOutcome::readError)
                return readError(input);
            if (kind == nullptr)
                run.listener.unknownRecord(
                    {run.recordName, length, start, storedCrc, checksummed ? std::optional(crc) : std::nullopt});
            if (dataBody) {
                swapWords(body.data(), bodySize);
                run.recordTrack = kind->trackOf(run, words);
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
                return recordPastEnd(run, input, length, start);
            if (outcome == ReadOutcome::readError)
                return readError(input);

            if (decoded) {
                swapWords(body.data(), bodySize);
                if (kind->trackOf != nullptr)
                    run.recordTrack = kind->trackOf(run, words);
            }
            run.listener.record({name, length, crc, storedCrc, start, input.position});
            if (storedCrc != crc) {
                Problem problem{ProblemKind::recordChecksum, start};
                problem.stored = storedCrc;
                problem.computed = crc;
                reportProblem(run, problem);
            }
            if (decoded) {
                kind->decode(run, input, words);
            } else if (kind->decode != nullptr) {
                Problem problem{ProblemKind::bodySize, start};
                problem.length = bodySize;
                problem.expected = kind->bodySize;
                reportProblem(run, problem);
            }
        }
        if (run.stopped)
            return {EndReason::damaged, input.position};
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
    end.firstHeader = run.firstHeader;
    run.listener.endImage(end);
}

void runListing(ImageInput& input, std::string_view path, Listener& listener)
{
    Run run{listener, listener.needs()};
    runListing(input, path, run);
}

}  // namespace disklens
