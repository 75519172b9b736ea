#include "decoders/records/records.h"
#include "decoders/trackdata/trackdata.h"
#include "driver/driver.h"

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
    void (*decode)(Run&, ImageInput&, HostOrderBody);
    bool blockFollows = false;  // a data block follows the record, not counted in its length
    // The track a decoded body concerns, which every problem of the record is reported on.
    std::optional<TrackId> (*trackOf)(Run&, HostOrderBody) = nullptr;
};

bool always(const RunOptions&)
{
    return true;
}

std::optional<TrackId> imageTrack(Run&, HostOrderBody hostBody)
{
    const auto image = bodyAs<ImageRecord>(hostBody);
    return TrackId{image.Cyl, image.Head};
}

// The track of the last IMGE record that gave the block's key, and whether it still waits for it.
std::optional<TrackId> dataTrack(Run& run, HostOrderBody hostBody)
{
    const auto owner = run.state.pairing.ownerOf(bodyAs<DataRecord>(hostBody).DataID);
    run.state.secondBlock = owner && !owner->waiting;
    return owner ? std::optional(owner->track) : std::nullopt;
}

// Compared exactly and case-sensitively, in this order.
constexpr std::array<RecordKind, 6> recordKinds = {{
    {"ZOLT", always, 0, nullptr},
    {"INFO", always, sizeof(InfoRecord),
     [](Run& run, ImageInput&, HostOrderBody hostBody) { decodeInfo(run, hostBody); }},
    {"IMGE", [](const RunOptions& options) { return options.dumpImages; }, sizeof(ImageRecord),
     [](Run& run, ImageInput&, HostOrderBody hostBody) { decodeImage(run, hostBody); }, false, imageTrack},
    {"DATA", [](const RunOptions& options) { return options.dumpData; }, sizeof(DataRecord), decodeData, true,
     dataTrack},
    {"CTEI", always, sizeof(ExtensionInfoRecord),
     [](Run& run, ImageInput&, HostOrderBody hostBody) { decodeExtensionInfo(run, hostBody); }},
    {"CTEX", always, sizeof(ExtensionTrackRecord),
     [](Run& run, ImageInput&, HostOrderBody hostBody) { decodeExtensionTrack(run, hostBody); }},
}};

constexpr std::size_t largestBody = [] {
    std::size_t largest = 0;
    for (const RecordKind& kind : recordKinds)
        largest = std::max<std::size_t>(largest, kind.bodySize);
    return largest;
}();

// Every id is four characters, and a name shorter than four ends in zeros.
static_assert(std::all_of(recordKinds.begin(), recordKinds.end(),
                          [](const RecordKind& kind) { return kind.id.size() == 4; }));

const RecordKind* kindNamed(const RecordName& name)
{
    for (const RecordKind& kind : recordKinds)
        if (std::memcmp(kind.id.data(), name.data(), 4) == 0)
            return &kind;
    return nullptr;
}

// A damaged first header is looked at only as far as one window reads
// ahead: the body a repair would cover, or the header its length leads to.
constexpr std::uint64_t largestFirstBody = std::uint64_t{1} << 16;

// A first header of no known kind may be followed by one that is, when its
// length frames a record no larger than what is looked at.
bool mayLeadToKnown(std::uint32_t length)
{
    return length >= recordHeaderSize && length - recordHeaderSize <= largestFirstBody;
}

// The id and length that the stored checksum covers, when one changed bit
// of the header's id or length explains why it is not the header of an
// image: a CRC-32 locates a single flipped bit. The body it then covers must
// lie in the bytes read ahead.
std::optional<std::pair<RecordName, std::uint32_t>>
repairedHeader(std::span<const std::uint8_t, recordHeaderSize> header, ImageInput& input)
{
    const std::uint32_t storedCrc = loadBigEndian32(header.data() + 8);
    for (std::size_t bit = 0; bit < 64; ++bit) {
        std::array<std::uint8_t, recordHeaderSize> candidate{};
        std::copy(header.begin(), header.end(), candidate.begin());
        candidate[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        if (!isImageHeader(candidate))
            continue;
        const std::uint32_t length = loadBigEndian32(candidate.data() + 4);
        const std::uint64_t bodySize = length - std::uint64_t{recordHeaderSize};
        if (bodySize > largestFirstBody)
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
    ImageEnd end{EndReason::readError, input.position};
    end.error = input.error;
    return end;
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

// A record header as the loop reads it: where it starts, its kind and
// length, and the checksum carried from the header over what of the body
// has been read.
struct Frame {
    std::uint64_t start;
    RecordName name;  // raw, up to the first zero byte
    std::uint32_t length;
    std::uint32_t storedCrc;
    std::uint32_t crc;
    const RecordKind* kind;  // null: a kind this version does not decode

    std::uint32_t bodySize() const { return length - recordHeaderSize; }
    bool decoded() const { return kind != nullptr && kind->decode != nullptr && bodySize() == kind->bodySize; }
};

using Body = std::array<std::uint8_t, largestBody>;

// What a read that fell short means for the record it was reading.
std::optional<ImageEnd> shortfall(Run& run, const ImageInput& input, const Frame& frame, ReadOutcome outcome)
{
    switch (outcome) {
    case ReadOutcome::complete:
        return std::nullopt;
    case ReadOutcome::endOfFile:
        return recordPastEnd(run, input, frame.length, frame.start);
    case ReadOutcome::readError:
        break;
    }
    return readError(input);
}

// A record id that begins with a zero byte ends the listing; what follows
// tells padding from lost records.
ImageEnd endAtZeroId(Run& run, ImageInput& input, std::uint64_t start,
                     std::span<const std::uint8_t, recordHeaderSize> header)
{
    std::optional<std::uint64_t> nonzero;
    const bool headerZero = std::all_of(header.begin(), header.end(), [](std::uint8_t byte) { return byte == 0; });
    // A device or pipe only when an observer reads an image's to its end anyway; a file that is
    // no image (a file of zeros, a preallocated one) not at all, when only images are read.
    const bool lookPast = headerZero && run.options.lookPastTheEnd &&
                          (run.firstHeader.ofAnImage() || !run.options.onlyImages) &&
                          (input.size || (input.observer != nullptr && run.firstHeader.ofAnImage()));
    if (lookPast)
        nonzero = findNonzeroByte(input);
    if (input.failed)
        return readError(input);
    // Looked past to the end, the position is the file's size.
    const std::optional<std::uint64_t> fileEnd =
        input.size || !lookPast || nonzero || input.endNotFound ? input.size : std::optional(input.position);
    return trailingEnd(EndReason::zeroId, start, header, nonzero, fileEnd);
}

// Reads the next header into `header`, or says how the records end.
std::optional<ImageEnd> readHeader(Run& run, ImageInput& input, std::array<std::uint8_t, recordHeaderSize>& header)
{
    const std::uint64_t start = input.position;
    switch (readExactly(input, header)) {
    case ReadOutcome::complete:
        break;
    case ReadOutcome::endOfFile:
        // Cut inside a header, the listing ends where the header starts.
        if (input.position == start)
            return ImageEnd{EndReason::endOfFile, start};
        return trailingEnd(EndReason::partialHeader, start,
                           std::span(header).first(static_cast<std::size_t>(input.position - start)), std::nullopt,
                           input.position);
    case ReadOutcome::readError:
        return readError(input);
    }
    if (header[0] == 0)
        return endAtZeroId(run, input, start, header);
    return std::nullopt;
}

// What the first header says of the file, and whether a header of an
// unknown kind there is followed by one of a known kind.
void judgeFirstHeader(Run& run, ImageInput& input, std::uint64_t start,
                      std::span<const std::uint8_t, recordHeaderSize> header)
{
    if (start == 0)
        run.firstHeader = firstHeaderOf(header, input);
    else if (run.firstHeader.kind == FirstHeaderKind::unknown && start == run.firstHeader.length &&
             mayLeadToKnown(run.firstHeader.length) && isImageHeader(header))
        run.firstHeader.kind = FirstHeaderKind::leadsToKnown;
}

// Nothing that follows can make the file an image: its first header is of
// none, and leads to no header of a known kind.
bool knownToBeNoImage(const Run& run, std::uint64_t start)
{
    const FirstHeader& first = run.firstHeader;
    if (first.kind == FirstHeaderKind::broken)
        return true;
    return first.kind == FirstHeaderKind::unknown && (start != 0 || !mayLeadToKnown(first.length));
}

// A record that is not listed is stepped over in silence, checksummed only
// when asked; the body of a DATA record still tells where the record after
// its block starts.
std::optional<ImageEnd> stepOver(Run& run, ImageInput& input, Frame& frame, Body& body)
{
    const bool dataBody = frame.decoded() && frame.kind->blockFollows;
    const bool checksummed = frame.kind == nullptr && run.options.checksumEveryRecord;
    const ReadOutcome outcome = dataBody      ? readExactly(input, {body.data(), frame.bodySize()})
                                : checksummed ? checksumBytes(input, frame.bodySize(), frame.crc)
                                              : skipBytes(input, frame.bodySize());
    if (auto end = shortfall(run, input, frame, outcome))
        return end;
    if (frame.kind == nullptr)
        run.listener.unknownRecord({run.recordName, frame.length, frame.start, frame.storedCrc,
                                    checksummed ? std::optional(frame.crc) : std::nullopt});
    if (dataBody) {
        const HostOrderBody hostBody(body.data(), frame.bodySize());
        swapWords(body.data(), frame.bodySize());
        run.recordTrack = frame.kind->trackOf(run, hostBody);
        skipData(run, input, hostBody);
    }
    return std::nullopt;
}

// A listed record: its body read and checksummed, its summary, its checksum
// problem, then its decoder, or the problem of a body of the wrong size.
std::optional<ImageEnd> readListed(Run& run, ImageInput& input, Frame& frame, Body& body)
{
    const bool decoded = frame.decoded();
    const HostOrderBody hostBody(body.data(), decoded ? frame.bodySize() : 0);
    ReadOutcome outcome = ReadOutcome::complete;
    if (decoded) {
        outcome = readExactly(input, {body.data(), frame.bodySize()});
        if (outcome == ReadOutcome::complete)
            frame.crc = crc32Update(std::span<const std::uint8_t>(body.data(), frame.bodySize()), frame.crc);
    } else {
        outcome = checksumBytes(input, frame.bodySize(), frame.crc);
    }
    if (auto end = shortfall(run, input, frame, outcome))
        return end;
    if (decoded) {
        swapWords(body.data(), frame.bodySize());
        if (frame.kind->trackOf != nullptr)
            run.recordTrack = frame.kind->trackOf(run, hostBody);
    }
    run.listener.record({frame.name, frame.length, frame.crc, frame.storedCrc, frame.start, input.position});
    if (frame.storedCrc != frame.crc) {
        Problem problem{ProblemKind::recordChecksum, frame.start};
        problem.stored = frame.storedCrc;
        problem.computed = frame.crc;
        reportProblem(run, problem);
    }
    if (decoded) {
        frame.kind->decode(run, input, hostBody);
    } else if (frame.kind->decode != nullptr) {
        Problem problem{ProblemKind::bodySize, frame.start};
        problem.length = frame.bodySize();
        problem.expected = frame.kind->bodySize;
        reportProblem(run, problem);
    }
    return std::nullopt;
}

// Of a stream of unknown size, a run that takes every record's checksum reads
// at most mostReadOn past the end of the last record whose checksum fits:
// endless bytes after an image are framed as records of unknown kinds, each
// stepped over, and a stream is never read for ever.
bool boundedReadOn(const Run& run, const ImageInput& input)
{
    return run.options.checksumEveryRecord && !input.size;
}

void noteSoundRecord(const Run& run, ImageInput& input, const Frame& frame)
{
    if (boundedReadOn(run, input) && frame.crc == frame.storedCrc)
        input.readOnLimit = input.position + mostReadOn;
}

// A record that would end past the limit: its bytes up to the limit, and
// whether the stream goes on there (its end was not found) or ends inside it.
std::optional<ImageEnd> pastTheReadOnLimit(Run& run, ImageInput& input, const Frame& frame)
{
    if (!boundedReadOn(run, input) || frame.start + std::uint64_t{frame.length} <= *input.readOnLimit)
        return std::nullopt;
    const std::uint64_t left = *input.readOnLimit - std::min(input.position, *input.readOnLimit);
    const ReadOutcome outcome = skipBytes(input, left);
    if (outcome == ReadOutcome::complete && !peekBytes(input, 1).empty()) {
        input.endNotFound = true;
        ImageEnd end{EndReason::halted, frame.start};
        end.unendedRecord = frame.start;
        return end;
    }
    if (input.failed)
        return readError(input);
    return recordPastEnd(run, input, frame.length, frame.start);
}

// The header's fields, its checksum begun, and the run told which record it is in.
Frame frameOf(Run& run, std::uint64_t start, std::array<std::uint8_t, recordHeaderSize>& header)
{
    Frame frame{
        start,  nameOf(header, false), loadBigEndian32(header.data() + 4), loadBigEndian32(header.data() + 8), 0,
        nullptr};
    frame.kind = kindNamed(frame.name);
    // The stored checksum was taken with its own field zero.
    std::memset(header.data() + 8, 0, 4);
    frame.crc = crc32Update(header, 0);
    run.recordStart = start;
    run.recordName = nameOf(header, true);
    run.recordTrack.reset();
    return frame;
}

// Reads records until the image ends, a problem stops the listing or the
// listener can take no more.
ImageEnd readRecords(ImageInput& input, Run& run)
{
    Body body;
    if (boundedReadOn(run, input) && !input.readOnLimit)
        input.readOnLimit = input.position + mostReadOn;
    for (;;) {
        if (run.listener.halted())
            return {EndReason::halted, input.position};
        const std::uint64_t start = input.position;
        std::array<std::uint8_t, recordHeaderSize> header{};
        if (auto end = readHeader(run, input, header))
            return *end;
        judgeFirstHeader(run, input, start, header);
        // A file that is no image is read no further than it takes to say so.
        if (run.options.onlyImages && knownToBeNoImage(run, start))
            return {EndReason::halted, start};
        Frame frame = frameOf(run, start, header);
        if (frame.length < recordHeaderSize) {
            Problem problem{ProblemKind::invalidLength, start};
            problem.length = frame.length;
            return stopped(run, input, problem);
        }
        if (auto end = pastTheReadOnLimit(run, input, frame))
            return *end;
        const bool listed = frame.kind != nullptr && frame.kind->listed(run.options);
        if (auto end = listed ? readListed(run, input, frame, body) : stepOver(run, input, frame, body))
            return *end;
        noteSoundRecord(run, input, frame);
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
    // An observer sees the rest of an image's file too; of a file that is not an image, nothing more.
    if (input.observer != nullptr && end.firstHeader.ofAnImage() && !run.listener.halted() && !input.failed &&
        passTheRest(input) == ReadOutcome::readError) {
        end.reason = EndReason::readError;
        end.position = input.position;
        end.error = input.error;
    }
    end.endNotFound = input.endNotFound;
    end.waitingTracks = run.state.pairing.waiting();
    run.listener.endImage(end);
}

void runListing(ImageInput& input, std::string_view path, Listener& listener)
{
    Run run{listener, listener.needs()};
    runListing(input, path, run);
}

}  // namespace disklens
