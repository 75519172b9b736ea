// --diff and the content digest: an image compared with itself is IDENTICAL;
// an intact image against a copy with its track records and data blocks in
// another order (pairs of a record and its block, runs of records, runs of
// blocks, each turned round, so that every block still finds its record
// waiting; the checksums stay right, each is the record's own) is SAME, or
// IDENTICAL when nothing moved; and the content digest is the same for both,
// read after read, hashed on a thread of its own or on the caller's.
#include "checks/record_frames.h"
#include "target_failure.h"
#include "tool_runs.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

constexpr const char* target = "fuzz_diff";

using Span = std::span<const std::uint8_t>;

std::uint32_t keyOf(Span image, const vqdbuild::RecordFrame& record)
{
    return vqdbuild::bigEndianWord(image, record.bodyStart() + (record.name() == "IMGE" ? 4 * 13 : 4 * 3));
}

bool isTrackRecord(const vqdbuild::RecordFrame& record)
{
    return record.name() == "IMGE" && record.bodySize == 68;
}

bool isDataRecord(const vqdbuild::RecordFrame& record)
{
    return record.name() == "DATA" && record.hasBlock;
}

// The image with its records regrouped: `groupAt(records, index)` gives how
// many records from `index` on move together (0: none, the record stays), and
// every run of such groups is laid out in the other order.
template <typename GroupAt>
vqdbuild::Bytes reversingRuns(Span image, GroupAt groupAt)
{
    const vqdbuild::RecordFraming framing = vqdbuild::frameRecords(image);
    const std::vector<vqdbuild::RecordFrame>& records = framing.records;
    vqdbuild::Bytes copy;
    const auto append = [&](std::uint64_t start, std::uint64_t end) {
        copy.insert(copy.end(), image.begin() + static_cast<std::ptrdiff_t>(start),
                    image.begin() + static_cast<std::ptrdiff_t>(end));
    };
    for (std::size_t index = 0; index < records.size();) {
        std::vector<std::pair<std::size_t, std::size_t>> run;  // first record, count
        std::vector<std::uint32_t> keys;
        for (std::size_t count = groupAt(records, index); count != 0; count = groupAt(records, index)) {
            // Keys stay distinct within a run, so that each block still finds its record waiting.
            if (std::find(keys.begin(), keys.end(), keyOf(image, records[index])) != keys.end())
                break;
            keys.push_back(keyOf(image, records[index]));
            run.emplace_back(index, count);
            index += count;
        }
        if (run.empty()) {
            append(records[index].start, records[index].end());
            ++index;
            continue;
        }
        std::reverse(run.begin(), run.end());
        for (const auto& [first, count] : run)
            append(records[first].start, records[first + count - 1].end());
    }
    append(framing.endOffset, image.size());
    return copy;
}

// Each track record followed by its block, as a pair; runs of track records,
// and runs of blocks, each of their own kind.
vqdbuild::Bytes reordered(Span image)
{
    const vqdbuild::Bytes pairs = reversingRuns(image, [&](const auto& records, std::size_t index) -> std::size_t {
        const bool pair = index + 1 < records.size() && isTrackRecord(records[index]) &&
                          isDataRecord(records[index + 1]) &&
                          keyOf(image, records[index]) == keyOf(image, records[index + 1]);
        return pair ? 2 : 0;
    });
    const vqdbuild::Bytes trackRuns = reversingRuns(pairs, [&](const auto& records, std::size_t index) -> std::size_t {
        return index < records.size() && isTrackRecord(records[index]) ? 1 : 0;
    });
    return reversingRuns(trackRuns, [&](const auto& records, std::size_t index) -> std::size_t {
        return index < records.size() && isDataRecord(records[index]) ? 1 : 0;
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Span image = vqdbuild::parseFuzzInput({data, size}).image;
    const fuzzing::Compared itself = fuzzing::compareImages(image, image);
    if (itself.word != "IDENTICAL" && itself.word != "TROUBLE")
        fuzzing::fail(target, "the image compared with itself is " + itself.word);
    if (itself.firstVerdict != "OK" && itself.firstVerdict != "NOTES")
        return 0;
    // As a check of many images hashes it, and as a check of one.
    const std::string digest = fuzzing::contentDigest(image, fuzzing::Hashing::ownThread);
    if (digest.size() != 64 || fuzzing::contentDigest(image, fuzzing::Hashing::callersThread) != digest)
        fuzzing::fail(target, "the content digest is not stable: " + digest);
    const vqdbuild::Bytes copy = reordered(image);
    const fuzzing::Compared moved = fuzzing::compareImages(image, copy);
    if (moved.word != "SAME" && moved.word != "IDENTICAL")
        fuzzing::fail(target, "the image against its records in another order is " + moved.word + ", the copy " +
                                  moved.secondVerdict);
    if (fuzzing::contentDigest(copy, fuzzing::Hashing::callersThread) != digest)
        fuzzing::fail(target, "the copy with its records in another order has another content digest");
    return 0;
}
