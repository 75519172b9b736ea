/*
 * Handles the data block that follows a record, by decoding it or stepping over it. Both paths
 * start at the input's current position, tell the pairing state that the block came unless reading
 * failed, and report a block cut short by the end of the file. Decoding then checks the checksum,
 * finds the descriptor count, and calls the listener before the descriptors are listed.
 */
#include "decoders/trackdata/trackdata.h"

namespace disklens {
namespace {

void reportBlockPastEnd(Run& run, std::uint64_t blockStart, std::uint32_t blockSize, std::uint64_t fileEnd)
{
    Problem problem{ProblemKind::blockPastEnd, blockStart};
    problem.length = blockSize;
    problem.end = fileEnd;
    reportProblem(run, problem);
}

}  // namespace

void decodeData(Run& run, ImageInput& input, HostOrderBody hostBody)
{
    const auto record = bodyAs<DataRecord>(hostBody);
    const std::uint64_t blockStart = input.position;
    BlockBytes bytes;
    const ReadOutcome outcome = readBlock(input, record.BlockSize, bytes);
    // A block that could not be read never came; one cut by the end of the file did.
    if (outcome == ReadOutcome::readError)
        return;
    run.state.pairing.blockCame(record.DataID);
    if (outcome == ReadOutcome::endOfFile) {
        reportBlockPastEnd(run, blockStart, record.BlockSize, input.position);
        return;
    }
    const DataBlock block = bytes.bytes();
    const std::uint32_t crc = checksumOfBlock(input, block, blockStart);
    if (crc != record.CRC) {
        Problem problem{ProblemKind::blockChecksum, blockStart};
        problem.stored = record.CRC;
        problem.computed = crc;
        // A mismatch does not end the decoding: the listener still gets the block, with the
        // computed checksum beside the record's own.
        reportProblem(run, problem);
    }
    if (run.options.skipNoise && record.BlockSize == 0)
        return;

    std::uint32_t count = 0;
    // Keys up to maxDataKey index blockCounts directly. A larger key is looked up only when every
    // key is counted; otherwise, or when it has no entry, the count stays 0.
    if (record.DataID <= maxDataKey) {
        count = run.state.blockCounts[record.DataID];
    } else if (run.options.everyKeyCounted) {
        const auto large = run.state.largeKeyCounts.find(record.DataID);
        count = large != run.state.largeKeyCounts.end() ? large->second : 0;
    }
    run.listener.block({record, crc, blockStart, input.position, count, run.recordTrack, run.state.secondBlock});
    if (record.BlockSize != 0)
        listDescriptors(run, block, count, blockStart);
}

void skipData(Run& run, ImageInput& input, HostOrderBody hostBody)
{
    const auto record = bodyAs<DataRecord>(hostBody);
    const std::uint64_t blockStart = input.position;
    const ReadOutcome outcome = skipBytes(input, record.BlockSize);
    if (outcome != ReadOutcome::readError)
        run.state.pairing.blockCame(record.DataID);
    if (outcome == ReadOutcome::endOfFile)
        reportBlockPastEnd(run, blockStart, record.BlockSize, input.position);
}

}  // namespace disklens
