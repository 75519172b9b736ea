/*
 * Checks the SHA-256 hasher against known digests, against itself when the input arrives in
 * pieces, and one method against the other. Messages become byte views through bytesOf, and
 * digestOf then hashes a view in a single update to give the digest the tests compare. The
 * published vectors and the piecewise test loop over methodsHere, so on a processor without the
 * extensions they still cover the portable method.
 */
#include "builder/image_builder.h"
#include "common/sha256.h"
#include "common/sha256_methods.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace disklens {
namespace {

// Returns a view without copying, so the text must outlive the span. The length comes from the
// string_view, so zero bytes inside a binary file are kept.
std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The portable method everywhere, and the extensions where this processor has them.
std::vector<Sha256Method> methodsHere()
{
    if (hasShaExtensions())
        return {Sha256Method::portable, Sha256Method::shaExtensions};
    return {Sha256Method::portable};
}

const char* nameOf(Sha256Method method)
{
    // Whatever is not portable gets the second label, so a third method would need a case of its
    // own here.
    return method == Sha256Method::portable ? "portable" : "SHA extensions";
}

Sha256Digest digestOf(Sha256Method method, std::span<const std::uint8_t> bytes)
{
    Sha256 hasher(method);
    hasher.update(bytes);
    return hasher.finish();
}

// FIPS 180-4's examples; the two long messages put the padding in a block of its own.
TEST(Sha256, PublishedTestVectors)
{
    // The shorter messages below are views into this string, which must therefore outlive the
    // table. They are cut from a string_view because std::string::substr would return a temporary
    // and leave the views dangling.
    const std::string millionA(1000000, 'a');
    const struct {
        std::string_view message;
        const char* digest;
    } vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmn"
         "hijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {millionA, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // At the padding's edges, digests from sha256sum: 55 bytes leave room for the length, 63 push it into
        // a block of its own, 64 leave nothing waiting.
        {std::string_view(millionA).substr(0, 55), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string_view(millionA).substr(0, 63), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {std::string_view(millionA).substr(0, 64), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const Sha256Method method : methodsHere())
        for (const auto& vector : vectors)
            EXPECT_EQ(sha256Hex(digestOf(method, bytesOf(vector.message))), vector.digest)
                << nameOf(method) << ", " << vector.message.size() << " bytes";
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole)
{
    // 300 bytes are four whole 64-byte blocks and 44 bytes more, so splits fall inside blocks, on
    // their borders and in the unfinished tail.
    const auto whole = vqdbuild::pseudoRandom(300, 7);
    const std::span<const std::uint8_t> bytes(whole);
    for (const Sha256Method method : methodsHere()) {
        SCOPED_TRACE(nameOf(method));
        const Sha256Digest expected = digestOf(method, bytes);
        // Both ends are included: split 0 makes the first update empty, and split 300 the second.
        for (std::size_t split = 0; split <= bytes.size(); ++split) {
            Sha256 hasher(method);
            hasher.update(bytes.first(split));
            hasher.update(bytes.subspan(split));
            ASSERT_EQ(hasher.finish(), expected) << "split at " << split;
        }
        // Sizes up to 130 go past two blocks, so a single update can top up a partly filled block
        // and still bring more than a whole one. The last piece is cut to what remains: 130, 130,
        // then 40.
        for (std::size_t pieceSize = 1; pieceSize <= 130; ++pieceSize) {
            Sha256 hasher(method);
            for (std::size_t start = 0; start < bytes.size(); start += pieceSize)
                hasher.update(bytes.subspan(start, std::min(pieceSize, bytes.size() - start)));
            ASSERT_EQ(hasher.finish(), expected) << "pieces of " << pieceSize;
        }
    }
}

TEST(Sha256, MethodsAgree)
{
    // GTEST_SKIP returns from the test, so the extension method below is not run where the
    // processor lacks it.
    if (!hasShaExtensions())
        GTEST_SKIP() << "this processor has no SHA extensions";
    // The span built below has no bounds check, so this buffer must be at least as long as the
    // largest length, 1048576 + 17.
    const auto bytes = vqdbuild::pseudoRandom((1 << 20) + 17, 7);
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= 300; ++length)
        lengths.push_back(length);
    for (const std::size_t length : {4095u, 65536u, 1048576u + 17u})
        lengths.push_back(length);
    for (const std::size_t length : lengths) {
        const std::span<const std::uint8_t> piece(bytes.data(), length);
        ASSERT_EQ(digestOf(Sha256Method::shaExtensions, piece), digestOf(Sha256Method::portable, piece)) << length;
    }
}

// The expected digests are sha256sum's of the committed files.
TEST(Sha256, DigestsOfTheExampleImages)
{
    const struct {
        const char* path;
        const char* digest;
    } examples[] = {
        {"examples/damaged-floppy.vqd", "a0a0b48351926cb62abb1fb426da925fb2ccf8c0fc56fff870c819c56a69182e"},
        {"examples/hvl-floppy.vqd", "3b66a4e4652904f7b97fb28320edeabfc53970c9168f1323c6bbf1b076e41350"},
        {"examples/zolt-floppy.vqd", "d1fc8b3d491707075fd10c0b2948560f236043c0f82e8ae292e03fe8a566962d"},
    };
    for (const auto& example : examples) {
        // No method is named here, so this goes through the default constructor, unlike the tests
        // above.
        Sha256 hasher;
        // The file's contents are a temporary that lives until the end of this statement, long
        // enough for update to read the view.
        hasher.update(bytesOf(testing::readFile(example.path)));
        EXPECT_EQ(sha256Hex(hasher.finish()), example.digest) << example.path;
    }
}

}  // namespace
}  // namespace disklens
