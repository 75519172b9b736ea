// SHA-256 beside the reading. Bytes are hashed in pieces, each ended with a
// tag, and the digests come back in order: a file's digest is one piece, a
// content summary's data blocks are a piece each. On a thread of its own the
// bytes are copied in and hashed there, and the thread that reads pays only
// for the copy; on the caller's thread they are hashed as they pass.
#pragma once

#include "common/hand_off.h"
#include "common/image_input.h"
#include "common/sha256.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <vector>

namespace disklens {

// Where the hashing is done: on a thread of its own beside the reading, or
// on the reading thread, where it is one of many that keep the processors busy.
enum class HashOn { ownThread, callersThread };

struct PieceDigest {
    std::size_t tag;
    Sha256Digest digest;
};

class HashingThread final : public InputObserver {
public:
    // Hashes on the caller's thread when asked to, or when no thread can be had.
    explicit HashingThread(HashOn hashOn = HashOn::ownThread);
    HashingThread(const HashingThread&) = delete;
    HashingThread& operator=(const HashingThread&) = delete;
    ~HashingThread();

    // Adds to the piece being hashed; an input's observer passes the file so.
    void passed(std::span<const std::uint8_t> bytes) override;
    void endPiece(std::size_t tag);
    // The digests of the pieces hashed so far, and not taken yet.
    std::vector<PieceDigest> takeDigests();
    // Waits for every piece; the hasher is spent after it.
    std::vector<PieceDigest> finish();

private:
    // Few and small: the reading thread is seldom far ahead, and memory stays flat.
    static constexpr std::size_t chunkSize = std::size_t{1} << 18;
    static constexpr std::size_t chunksQueued = 8;

    struct Chunk {
        std::vector<std::uint8_t> bytes;
        std::vector<std::pair<std::size_t, std::size_t>> ends;  // where a piece ends in `bytes`, and its tag
    };
    Chunk& filling();
    void handOn();
    void hash(const Chunk& chunk, std::vector<PieceDigest>& digests);
    void work();

    Sha256 hasher_;
    HandOff<Chunk, chunksQueued> chunks_;
    std::optional<HandOff<Chunk, chunksQueued>::Claim> filling_;  // the chunk the reading thread fills
    std::mutex doneMutex_;
    std::vector<PieceDigest> done_;
    std::thread worker_;
};

}  // namespace disklens
