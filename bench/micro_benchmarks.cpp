// The two hot paths alone: the CRC-32 over data blocks and the hex dump of payloads.
#include "common/crc32.h"
#include "common/output.h"
#include "trackdata/hex_lines.h"
#include "trackdata/trackdata.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

std::vector<std::uint8_t> pseudoRandomBytes(std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    std::uint32_t seed = 12345;
    for (std::uint8_t& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(seed >> 24);
    }
    return bytes;
}

void crc32(benchmark::State& state)
{
    const auto bytes = pseudoRandomBytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(disklens::crc32Update(bytes, 0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(crc32)->Arg(64 << 10)->Arg(64 << 20);

// A data element's payload as the listing dumps it, into a buffer that is
// emptied into /dev/null like the listing's own.
void hexDump(benchmark::State& state, disklens::HexLineWriter writer)
{
    const auto bytes = pseudoRandomBytes(1088);
    std::FILE* sink = std::fopen("/dev/null", "w");
    disklens::Output out = disklens::fileOutput(sink);
    for (auto _ : state)
        disklens::hexDumpWith(writer, out, bytes, 584);
    disklens::flushOutput(out);
    std::fclose(sink);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK_CAPTURE(hexDump, portable, disklens::HexLineWriter::portable);
BENCHMARK_CAPTURE(hexDump, ssse3, disklens::HexLineWriter::ssse3);

}  // namespace

BENCHMARK_MAIN();
