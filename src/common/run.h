// What one decoding of an image carries from record to record: the listener
// that gets every report, the options, and the state that earlier records
// leave for later ones.
#pragma once

#include "common/key_pairing.h"
#include "common/listener.h"
#include "common/record_layouts.h"
#include "common/run_options.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <type_traits>

namespace disklens {

struct RunState {
    std::uint32_t encoderType = 0;                            // from the last INFO record
    std::array<std::uint32_t, maxDataKey + 1> blockCounts{};  // descriptors per data key, from IMGE records
    std::map<std::uint32_t, std::uint32_t> largeKeyCounts;    // and past maxDataKey, with everyKeyCounted
    KeyPairing pairing;                                       // the track each key is given to
    bool secondBlock = false;                                 // the DATA record being read is a second for its track
};

// A fresh Run starts a fresh decoding: nothing is carried over from an earlier one.
struct Run {
    Listener& listener;
    RunOptions options;
    RunState state{};
    // The record being decoded: where it starts, its kind, and its track
    // (an IMGE record's own, or the track a DATA record's key was given to).
    std::uint64_t recordStart = 0;
    RecordName recordName{};
    std::optional<TrackId> recordTrack{};
    std::optional<std::uint32_t> descriptor{};  // whose streams are being read
    bool stopped = false;                       // a problem ended the listing
    FirstHeader firstHeader{};                  // what the file's first record header says of it
    // The walk over a data block's descriptors compiled for the run's
    // listener, when it has one (src/decoders/trackdata/block_walk.h); without it the
    // walk goes through the Listener interface.
    void (*descriptorWalk)(Run&, std::span<std::uint8_t> block, std::uint32_t count,
                           std::uint64_t blockStart) = nullptr;
};

// Reports a problem with the scope of the record being decoded; a kind that
// ends the listing stops the run.
void reportProblem(Run& run, Problem problem);

// A record body whose whole 32-bit words were converted to host order.
using HostOrderBody = std::span<const std::uint8_t>;

// Copies a body of exactly the record's size into `Record`, a plain structure
// of 32-bit words.
template <typename Record>
Record bodyAs(HostOrderBody hostBody)
{
    static_assert(std::is_trivially_copyable_v<Record> && sizeof(Record) % 4 == 0);
    Record record{};
    std::memcpy(&record, hostBody.data(), std::min(sizeof record, hostBody.size()));
    return record;
}

}  // namespace disklens
