// The report of a collection check: one line (or JSON object) per image,
// starting with its verdict, then one closing line (or summary object).
#pragma once

#include "common/output.h"
#include "listeners/model/verdict.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace disklens {

// "VERDICT path (detail)\n"
void writeVerdictLine(Output& out, std::string_view path, const ImageVerdict& verdict);

// {"type":"verdict",...}\n
void writeVerdictJson(Output& out, std::string_view path, const ImageVerdict& verdict);

struct CheckTally {
    std::array<std::uint64_t, 4> verdicts{};  // by Verdict
    std::uint64_t images() const { return verdicts[0] + verdicts[1] + verdicts[2] + verdicts[3]; }
};

void writeClosingLine(Output& out, const CheckTally& tally);
void writeCheckSummaryJson(Output& out, const CheckTally& tally, bool strict, int status);

// "12/1000 images, 34.5 MB: 10 OK, 1 NOTES, 1 DAMAGED, 0 UNREADABLE", for the progress line.
void writeProgress(Output& out, std::uint64_t done, std::uint64_t total, std::uint64_t bytes, const CheckTally& tally);

}  // namespace disklens
