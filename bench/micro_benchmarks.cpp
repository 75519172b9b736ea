// The hot paths alone: the CRC-32 over data blocks, SHA-256 over whole
// images, the hex dump of payloads and the formatted lines around them.
#include "builder/image_builder.h"
#include "common/crc32_methods.h"
#include "common/format.h"
#include "common/sha256.h"
#include "common/sha256_methods.h"
#include "listeners/text/hex_dump.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Callers pass only a size, so every method measured at one size asks for its input with the same
// arguments.
std::vector<std::uint8_t> pseudoRandomBytes(std::size_t count)
{
    return vqdbuild::pseudoRandom(count, 12345);
}

void crc32(benchmark::State& state, disklens::Crc32Method method)
{
    // This comes before any call to the method, which would otherwise run instructions the
    // processor lacks. SkipWithError only marks the run, so the return is needed to leave.
    if (!disklens::canUse(method)) {
        state.SkipWithError("this processor lacks the instructions of this method");
        return;
    }
    // Built before the loop, so that making the input is not timed. The size is the Arg of the
    // registration: 64 << 10 is 65,536 bytes, 64 << 20 is 67,108,864.
    const auto bytes = pseudoRandomBytes(static_cast<std::size_t>(state.range(0)));
    // DoNotOptimize keeps the compiler from dropping a call whose result nobody reads.
    for (auto _ : state)
        benchmark::DoNotOptimize(disklens::crc32UpdateWith(method, bytes, 0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK_CAPTURE(crc32, slicingBy16, disklens::Crc32Method::slicingBy16)->Arg(64 << 10)->Arg(64 << 20);
BENCHMARK_CAPTURE(crc32, carrylessFolding, disklens::Crc32Method::carrylessFolding)->Arg(64 << 10)->Arg(64 << 20);
BENCHMARK_CAPTURE(crc32, wideCarrylessFolding, disklens::Crc32Method::wideCarrylessFolding)
    ->Arg(64 << 10)
    ->Arg(64 << 20);

void sha256(benchmark::State& state, disklens::Sha256Method method)
{
    if (method == disklens::Sha256Method::shaExtensions && !disklens::hasShaExtensions()) {
        state.SkipWithError("this processor has no SHA extensions");
        return;
    }
    const auto bytes = pseudoRandomBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // A fresh hasher each time, so that every digest covers the input once; its set-up and
        // finish are timed too.
        disklens::Sha256 hasher(method);
        hasher.update(bytes);
        benchmark::DoNotOptimize(hasher.finish());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK_CAPTURE(sha256, portable, disklens::Sha256Method::portable)->Arg(64 << 10)->Arg(64 << 20);
BENCHMARK_CAPTURE(sha256, shaExtensions, disklens::Sha256Method::shaExtensions)->Arg(64 << 10)->Arg(64 << 20);

// A data element's payload as the listing dumps it, into a buffer that is
// emptied into /dev/null like the listing's own.
void hexDump(benchmark::State& state, disklens::HexLineWriter writer)
{
    const auto bytes = pseudoRandomBytes(1088);
    std::FILE* sink = std::fopen("/dev/null", "w");
    disklens::Output out = disklens::fileOutput(sink);
    for (auto _ : state)
        disklens::hexDumpWith(writer, out, bytes, 584);
    // Must come before fclose, since what is still buffered goes to the sink.
    disklens::flushOutput(out);
    std::fclose(sink);
    // Counts payload bytes dumped, not the longer text they become.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK_CAPTURE(hexDump, portable, disklens::HexLineWriter::portable);
BENCHMARK_CAPTURE(hexDump, ssse3, disklens::HexLineWriter::ssse3);

// The lines that come with every block of a track: its descriptor, a gap list
// entry and a stream element.
void formattedLines(benchmark::State& state)
{
    std::FILE* sink = std::fopen("/dev/null", "w");
    disklens::Output out = disklens::fileOutput(sink);
    // Moves on by 1108 each iteration, so the numbers formatted vary. The first pass prints
    // GapOfs=352, DataOfs=362 and (216 - 248), and its last line ends in @584, the offset hexDump
    // starts from. Being unsigned, it wraps to small values on a very long run, which is harmless
    // here.
    unsigned position = 216;
    for (auto _ : state) {
        disklens::print<"  + BDesc=%u BlkBits=%u GapBits=%u %s=%u %s=%u EType=%u Flg=%x GapVal=%u DataOfs=%u "
                        "(%u - %u)\n">(out, 3u, 17472u, 640u, "GapOfs", position + 136, "CType", 0u, 1u, 3u, 78u,
                                       position + 146, std::uint64_t{position}, std::uint64_t{position} + 32);
        disklens::print<"    %sType=%d %s %s%d Bits">(out, "Forward  ", 2, "Data", "", 8);
        disklens::print<" value=%02X (@%u)\n">(out, 0x4Eu, std::uint64_t{position} + 352);
        disklens::print<"    %s (Type=%d) size=%d %s (@%u)\n">(out, "Data", 2, 1088, "Bytes",
                                                               std::uint64_t{position} + 368);
        position += 1108;
    }
    disklens::flushOutput(out);
    std::fclose(sink);
    // Three lines an iteration from four prints: the second print has no newline and the third
    // completes its line.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 3);
}
BENCHMARK(formattedLines);

}  // namespace

// Outside the unnamed namespace, because it defines the program's main.
BENCHMARK_MAIN();
