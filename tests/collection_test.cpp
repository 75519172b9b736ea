// The members of the generated collection, built in memory: damage asked for
// past the last data block still lands on a block, and every index gives an
// image of its own.
#include "builder/image_builder.h"
#include "common/common.h"
#include "common/verdict_words.h"
#include "common/vocabulary.h"
#include "driver/driver.h"
#include "examples/collection.h"
#include "model/disk_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace disklens::testing {
namespace {

using vqdbuild::CollectionMember;
using vqdbuild::collectionMember;

ImageVerdict verdictOf(const vqdbuild::Bytes& image)
{
    DiskModel model;
    ImageInput input = memoryInput(image);
    runListing(input, "image.vqd", model);
    return model.disk().verdict;
}

// The damages that look for a data block at a random place found none after
// it on these members (the generator used to walk past the end on 1170 and
// never stop): they damage the last block instead.
TEST(CollectionMembers, DamagePastTheLastBlockLandsOnIt)
{
    struct Case {
        std::uint64_t index;
        const char* what;
        const char* problem;
    };
    for (const Case& wanted :
         {Case{1170, "a block cut short", "DATA block at "}, Case{14730, "a block cut short", "DATA block at "},
          Case{18564, "a block checksum", "invalid CRC in DATA record"},
          Case{20184, "a block checksum", "invalid CRC in DATA record"}}) {
        SCOPED_TRACE(wanted.index);
        const CollectionMember member = collectionMember(wanted.index);
        EXPECT_EQ(member.what, wanted.what);
        const ImageVerdict verdict = verdictOf(member.bytes);
        EXPECT_EQ(wordOf(verdict.verdict), member.verdict);
        ASSERT_EQ(verdict.problemCount, 1u);
        const std::string words = problemWords(verdict.problems[0]);
        EXPECT_TRUE(words.starts_with(wanted.problem)) << words;
        // In the last block, which is shorter than 16 KiB.
        EXPECT_GT(verdict.problems[0].position + 16384, member.bytes.size());
    }
}

TEST(CollectionMembers, IndicesPastTwoToTheThirtySecondGiveImagesOfTheirOwn)
{
    const std::uint64_t past = std::uint64_t{1} << 32;
    for (const std::uint64_t index : {1u, 4u}) {
        SCOPED_TRACE(index);
        const CollectionMember high = collectionMember(past + index);
        EXPECT_NE(high.bytes, collectionMember(index).bytes);
        EXPECT_EQ(wordOf(verdictOf(high.bytes).verdict), high.verdict);
    }
}

}  // namespace
}  // namespace disklens::testing
