// What watches the bytes an image input passes: an observer that sees each
// byte once and in order, whatever the input steps over; a hasher that hashes
// them on a thread of its own, piece by piece; and the comparison of two
// inputs' bytes as two threads pass them.
#include "builder/image_builder.h"
#include "common/byte_comparison.h"
#include "common/hashing_thread.h"
#include "driver/driver.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace disklens::testing {
namespace {

using namespace vqdbuild;

class Gathered final : public InputObserver {
public:
    void passed(std::span<const std::uint8_t> bytes) override { seen.insert(seen.end(), bytes.begin(), bytes.end()); }
    Bytes seen;
};

// A listener that asks for nothing: data blocks and unknown bodies are stepped over.
class ListsNothing final : public Listener {
public:
    RunOptions needs() const override { return {}; }
};

TEST(InputObserver, SeesEveryByteOnceAndInOrder)
{
    const Bytes head = join({record("ZOLT", {}), record("IMGE", imageBody({.BlockCnt = 1, .DataID = 1}))});
    struct Case {
        const char* name;
        Bytes image;
        bool decoded;  // -d -i, or nothing listed
    };
    const Case cases[] = {
        {"a large data block, stepped over", join({head, dataRecord(pseudoRandom(300000, 1), 1), record("ZOLT", {})}),
         false},
        {"a large unknown record, stepped over", join({head, record("ABCD", pseudoRandom(300000, 2))}), true},
        {"a data block that claims more than the file holds",
         join({head, dataRecord(pseudoRandom(200, 3), 1, {.BlockSize = 1u << 30})}), true},
        {"bytes after a record id that begins with a zero byte, never looked at",
         join({head, Bytes(12, 0), pseudoRandom(100000, 4)}), false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ListsNothing nothing;
        for (const bool fromFile : {false, true}) {
            Gathered gathered;
            std::FILE* file = temporaryStream();
            std::fwrite(test.image.data(), 1, test.image.size(), file);
            std::rewind(file);
            ImageInput input = fromFile ? fileInput(file) : memoryInput(test.image);
            input.observer = &gathered;
            disklens::Run run{nothing, test.decoded ? RunOptions{.dumpData = true, .dumpImages = true} : RunOptions{}};
            runListing(input, "", run);
            passTheRest(input);
            EXPECT_FALSE(input.failed);
            EXPECT_EQ(gathered.seen, test.image) << (fromFile ? "from a file" : "from memory");
            std::fclose(file);
        }
    }
}

std::string digestOf(const Bytes& bytes)
{
    Sha256 hasher;
    hasher.update(bytes);
    return sha256Hex(hasher.finish());
}

TEST(HashingThread, GivesEachPieceItsDigestInOrder)
{
    // Pieces across the thread's chunks, one empty, one passed a byte at a time.
    const std::vector<Bytes> pieces = {
        pseudoRandom(3, 1), {}, pseudoRandom(1600000, 2), pseudoRandom(1000, 3), pseudoRandom(2100000, 4)};
    HashingThread hashing;
    for (std::size_t tag = 0; tag < pieces.size(); ++tag) {
        if (tag == 3) {
            for (const std::uint8_t byte : pieces[tag])
                hashing.passed({&byte, 1});
        } else {
            hashing.passed(pieces[tag]);
        }
        hashing.endPiece(10 + tag);
    }
    std::vector<PieceDigest> digests = hashing.takeDigests();
    for (PieceDigest& digest : hashing.finish())
        digests.push_back(digest);
    ASSERT_EQ(digests.size(), pieces.size());
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        EXPECT_EQ(digests[index].tag, 10 + index);
        EXPECT_EQ(sha256Hex(digests[index].digest), digestOf(pieces[index])) << index;
    }
}

// Both sides pass their bytes in pieces of other sizes, on threads of their
// own; far more than the comparison keeps, so that the one ahead must wait.
TEST(ByteComparison, TellsTheSameBytesFromOthers)
{
    constexpr std::size_t size = 10u << 20;
    const Bytes bytes = pseudoRandom(size, 5);
    const auto changedAt = [&](std::size_t at) {
        Bytes changed = bytes;
        changed.at(at) ^= 1;
        return changed;
    };
    const Bytes lastByte = changedAt(size - 1);
    const Bytes firstByte = changedAt(0);
    const Bytes shorter(bytes.begin(), bytes.begin() + size - 1);
    struct Case {
        const char* name;
        Bytes other;
        bool same;
    };
    const Case cases[] = {
        {"the same bytes", bytes, true},
        {"the last byte differs", lastByte, false},
        {"the first byte differs", firstByte, false},
        {"a byte shorter", shorter, false},
        {"nothing", {}, false},
    };
    for (const Case& test : cases) {
        for (const bool otherFirst : {false, true}) {
            SCOPED_TRACE(std::string(test.name) + (otherFirst ? ", passed first" : ""));
            ByteComparison comparison(false);
            const auto pass = [&](std::size_t side, const Bytes& passed, std::size_t piece) {
                for (std::size_t at = 0; at < passed.size(); at += piece)
                    comparison.side(side).passed(std::span(passed).subspan(at, std::min(piece, passed.size() - at)));
                comparison.ended(side);
            };
            std::thread other([&] { pass(otherFirst ? 0 : 1, test.other, 65536); });
            pass(otherFirst ? 1 : 0, bytes, 1000);
            other.join();
            EXPECT_EQ(comparison.same(), test.same);
        }
    }
    ByteComparison sizesDiffer(true);
    EXPECT_FALSE(sizesDiffer.same());
}

}  // namespace
}  // namespace disklens::testing
