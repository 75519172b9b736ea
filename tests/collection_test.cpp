// The members of the generated collection, built in memory: damage asked for
// past the last data block still lands on a block, and every index gives an
// image of its own.
#include "test_files.h"

#include "builder/image_builder.h"
#include "common/common.h"
#include "common/verdict_words.h"
#include "common/vocabulary.h"
#include "driver/collection.h"
#include "driver/driver.h"
#include "examples/collection.h"
#include "examples/example_images.h"
#include "model/disk_model.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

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

// What the walk read tells a path that is gone from one it did not see: the
// deepest folder met on the path decides, read whole or not read.
TEST(WalkEvidence, TheDeepestFolderMetOnThePathDecides)
{
    const std::filesystem::path root = scratchDirectory("disklens-evidence");
    std::filesystem::create_directories(root / "disks" / "kept");
    std::filesystem::create_directories(root / "disks" / "unread" / "deeper");
    writeFile(utf8Path(root / "disks" / "kept" / "a.vqd"), vqdbuild::exampleImages().at(0).bytes);
    writeFile(utf8Path(root / "disks" / "unread" / "deeper" / "b.vqd"), vqdbuild::exampleImages().at(0).bytes);
    const std::string disks = utf8Path(root / "disks");
    std::vector<CollectionEntry> entries;
    WalkEvidence evidence;
    collectImages(disks, entries, evidence);
    // A folder whose reading failed, as one without permission does.
    evidence.failed(utf8Path(root / "disks" / "unread"));
    const auto under = [&](const std::filesystem::path& path) { return utf8Path(root / path); };
    struct Case {
        std::string path;
        bool absent;
    };
    const Case cases[] = {
        {under("disks/kept/gone.vqd"), true},          // its folder was read
        {under("disks/deleted/x/gone.vqd"), true},     // a folder deleted: its parent was read
        {under("disks/unread/x.vqd"), false},          // its folder could not be read
        {under("disks/unread/deeper/c.vqd"), true},    // read, though its parent failed
        {under("disks/unread/missing/c.vqd"), false},  // the deepest folder met could not be read
        {under("elsewhere/x.vqd"), false},             // under no path walked
        {"disks/kept/a.vqd", false},                   // another spelling of the path: not walked
    };
    for (const Case& test : cases)
        EXPECT_EQ(evidence.showsAbsent(test.path), test.absent) << test.path;
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace disklens::testing
