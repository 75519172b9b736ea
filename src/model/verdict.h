// The verdict on one image, as the disk model reaches it, for every mode
// that judges: OK, NOTES (nothing lost, but things a user wants to know),
// DAMAGED (evidence that bytes are missing, changed or inconsistent) or
// UNREADABLE (not a VQD image). It is the listing's problem lines and the
// findings of the rules the records must keep.
#pragma once

#include "common/listener.h"
#include "common/profile_facts.h"
#include "common/sha256.h"
#include "common/verdict_facts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace disklens {

inline constexpr std::size_t keptProblems = 100;

struct Geometry {
    // As INFO declares them; for an image without a range, as the tracks found span them.
    std::uint64_t cylinders = 0;
    std::uint64_t heads = 0;
    std::uint64_t tracks = 0;  // tracks found: IMGE records of distinct cylinders and heads
    std::uint64_t blocks = 0;  // block descriptors read
};

// --check --digest: the content digest (schema/content_digest.md) and the SHA-256 of the file.
struct ImageDigests {
    Sha256Digest content;
    Sha256Digest file;
};

struct ImageVerdict {
    Verdict verdict = Verdict::ok;
    Unreadable unreadable{};  // UNREADABLE: why
    std::optional<std::uint64_t> size;
    Geometry geometry;
    std::uint64_t records = 0;
    std::uint64_t dataBlocks = 0;
    std::uint64_t alarms = 0;
    std::uint64_t problemCount = 0;
    std::vector<Problem> problems;  // the first `keptProblems`
    std::vector<Finding> damage;    // the rules broken
    std::vector<Finding> notes;
    std::optional<ImageDigests> digests;       // asked for, and the image could be read
    std::optional<TrackGrid> trackGrid;        // --check, for an image whose model has tracks to show
    std::optional<ProfileResult> profile;      // --check --profile
    std::optional<ProfileFacts> profileFacts;  // --check --profile --json: what the rules read, for --report
};

// An UNREADABLE verdict for a file that could not be read at all.
ImageVerdict unreadableVerdict(Unreadable why);

}  // namespace disklens
