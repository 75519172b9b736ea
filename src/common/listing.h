// What one run of the tool carries from record to record: where the text goes,
// the options, and the state that earlier records leave for later ones.
#pragma once

#include "common/format.h"

#include <array>
#include <cstdint>
#include <span>

namespace disklens {

struct RunOptions {
    bool dumpData = false;    // -d: DATA records and their blocks
    bool dumpImages = false;  // -i: IMGE records
    bool skipNoise = false;   // -n: no detail for noise tracks and empty blocks
};

constexpr std::uint32_t maxDataKey = 255;

struct RunState {
    std::uint32_t encoderType = 0;                            // from the last INFO record
    std::array<std::uint32_t, maxDataKey + 1> blockCounts{};  // descriptors per data key, from IMGE records
};

// A fresh Listing starts a fresh run: nothing is carried over from an earlier one.
struct Listing {
    Output& text;         // the listing stream
    Output& diagnostics;  // usage, start-up errors and stream alarms
    RunOptions options;
    RunState state;
};

// A record body after its whole words were converted to host order.
using BodyWords = std::span<const std::uint8_t>;

// To the listing stream.
template <typename... Args>
[[gnu::always_inline]] inline void print(Listing& listing, Format<Args...> format, Args... arguments)
{
    print(listing.text, format, arguments...);
}

// To the diagnostic stream.
template <typename... Args>
inline void alarm(Listing& listing, Format<Args...> format, Args... arguments)
{
    print(listing.diagnostics, format, arguments...);
}

// True when the body has the size its kind requires; otherwise lists the
// "invalid ... record size" line.
bool hasBodySize(Listing& listing, BodyWords words, const char* kind, std::size_t expected);

}  // namespace disklens
