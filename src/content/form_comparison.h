// Whether the data blocks of each track have the same canonical form in two
// images read side by side, each on a thread of its own, without hashing
// what lines up. The image that reaches a track's block first keeps a copy of
// its bytes; the other compares its own block with it as it comes. Blocks of
// the same bytes, read the same way, have the same form and add the same to
// the sums of what is not content, so the second need not look at its
// streams; only blocks of other bytes have their forms written, from both
// blocks, and compared. Blocks the other image has not reached are kept up
// to `budget`: the image ahead waits for room while the other reads on and
// takes them. When both would wait (their tracks come in other orders), or
// the other has ended or is not read beside it, a block's form is hashed
// instead, and its track is compared by the SHA-256 of both forms, never by
// a weaker sum, so that no pair of images made to collide passes for the same.
#pragma once

#include "common/sha256.h"
#include "content/canonical_form.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace disklens {

// A data block as one reading decodes it: its bytes, how many descriptors
// its track record counts, and the encoder type of the image's description.
struct BlockReading {
    std::span<const std::uint8_t> bytes;
    std::uint32_t descriptors;
    std::uint32_t encoderType;
};

// What one data block adds to its image's sums of what is not content.
struct BlockTerms {
    std::uint64_t streamLayout = 0;
    std::uint64_t fuzzyBytes = 0;
};

class FormComparison {
public:
    // How many bytes of blocks both images keep at most, between them.
    static constexpr std::size_t budget = std::size_t{1} << 20;

    // Writes the canonical form of a block, walked again from its bytes: the
    // driver's, which decodes, for the content family, which does not.
    using FormWriter = void (*)(const BlockReading& block, bool fuzzyPayloads, FormHasher& form);

    // `together`: the two images are read at once, on two threads, so that
    // the one ahead may wait for the other.
    FormComparison(FormWriter writer, bool fuzzyPayloads, bool together)
        : writer_(writer), fuzzyPayloads_(fuzzyPayloads), together_(together)
    {}

private:
    // A block the other image has not reached: its bytes, or its form's digest.
    struct Kept {
        std::vector<std::uint8_t> bytes;
        std::uint32_t descriptors = 0;
        std::uint32_t encoderType = 0;
        BlockTerms terms;
        std::size_t charged = 0;  // of the budget
        std::optional<Sha256Digest> digest;
    };

public:
    // The blocks of one image, one at a time.
    class Side {
    public:
        Side(FormComparison& owner, std::size_t index) : owner_(owner), index_(index) {}

        // A block of track `trackKey` came. When the other image's block of
        // the track was the same bytes, read the same way, the terms it added:
        // this one adds the same, and its streams need not be looked at.
        std::optional<BlockTerms> begin(std::uint64_t trackKey, const BlockReading& block);
        // Its streams passed, when begin gave no terms: the terms they added.
        void end(const BlockTerms& terms);
        // The image's last block has passed.
        void finish();

    private:
        std::optional<BlockTerms> compareWith(Kept& other, const BlockReading& block);
        std::optional<BlockTerms> keep(bool room, const BlockReading& block, std::unique_lock<std::mutex>& lock);

        FormComparison& owner_;
        std::size_t index_;
        bool keeping_ = false;
        std::uint64_t key_ = 0;
        Kept kept_;
    };

    Side& side(std::size_t index) { return sides_[index]; }
    // The images are read one after the other after all: neither waits for the other.
    void readApart();

    // Once both images are read: whether the last data blocks of track
    // `trackKey`, which both images hold, have the same form.
    bool sameBlocks(std::uint64_t trackKey) const;

private:
    // Of a track whose blocks were compared; `superseded` when either image
    // had another block of it since, as only a track the model calls damaged has.
    enum class Outcome { pending, same, differ, superseded };

    // Whether two blocks, each kept or being read, have the same form.
    bool sameForms(Kept& first, Kept& second) const;
    Sha256Digest digestOf(const BlockReading& block) const;
    std::vector<std::uint8_t> formOf(const BlockReading& block) const;
    // Settles a compared track, unless a later block superseded it meanwhile.
    void settle(std::uint64_t trackKey, bool same);
    // Under the lock: whether there is room for `bytes` more of the block of
    // `trackKey`; nothing when side `side` waited for it, and what it looked
    // for is to be looked at again.
    std::optional<bool> charge(std::size_t side, std::uint64_t trackKey, std::size_t bytes,
                               std::unique_lock<std::mutex>& lock);
    void giveBack(Kept& kept);

    FormWriter writer_;
    bool fuzzyPayloads_;
    bool together_;
    std::array<Side, 2> sides_ = {Side(*this, 0), Side(*this, 1)};
    std::size_t used_ = 0;  // of the budget
    mutable std::mutex mutex_;
    std::condition_variable changed_;  // room was made, a side waits, or a side finished
    std::array<bool, 2> waiting_{};
    std::array<std::uint64_t, 2> awaited_{};  // the track a waiting side would keep a block of
    std::array<bool, 2> finished_{};
    bool spilling_ = false;  // both would have waited: no side waits again
    std::array<std::unordered_map<std::uint64_t, Kept>, 2> kept_;
    std::unordered_map<std::uint64_t, Outcome> outcomes_;
    std::vector<std::vector<std::uint8_t>> spare_;
};

}  // namespace disklens
