// What no command may do, whatever a user types or a file holds: write over
// an image, hold memory a file only claims, go on after its listing can no
// longer be written, wrap positions past 4 GiB, or let a file name drive the
// terminal. Run through the built executable, with real files.
#include "listing_capture.h"
#include "reference_crc.h"

#include "builder/image_builder.h"
#include "examples/benchmark_image.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace disklens::testing {
namespace {

namespace fs = std::filesystem;
using namespace vqdbuild;

const std::string zoltLine = "Record ZOLT length=12 crc=86e1837e (0 - 12)\n";

#if defined(__SANITIZE_ADDRESS__)
constexpr bool builtWithAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool builtWithAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool builtWithAddressSanitizer = false;
#endif

std::string asText(const Bytes& bytes)
{
    return {bytes.begin(), bytes.end()};
}

// A sparse file: `head` at the start, `tail` at `tailAt`, zeros between and up to `size`.
void writeSparse(const std::string& path, const Bytes& head, std::uint64_t tailAt, const Bytes& tail,
                 std::uint64_t size)
{
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::pwrite(file, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    if (!tail.empty()) {
        ASSERT_EQ(::pwrite(file, tail.data(), tail.size(), static_cast<off_t>(tailAt)),
                  static_cast<ssize_t>(tail.size()));
    }
    ASSERT_EQ(::ftruncate(file, static_cast<off_t>(std::max<std::uint64_t>(size, tailAt + tail.size()))), 0);
    ::close(file);
}

class Safety : public ::testing::Test {
protected:
    void SetUp() override
    {
        directory = fs::temp_directory_path() / ("disklens-safety-" + std::to_string(::getpid()));
        fs::create_directories(directory);
    }
    void TearDown() override { fs::remove_all(directory); }
    std::string pathOf(const std::string& name) const { return (directory / name).string(); }

    fs::path directory;
};

TEST_F(Safety, AnotherImageNamedAsTheOutputIsNeverTouched)
{
    const Bytes first = join({record("ZOLT", {}), record("CTEI", extensionInfoBody({1, 2}))});
    const Bytes second = join({record("INFO", infoBody({})), record("ZOLT", {})});
    const std::string a = pathOf("a.vqd");
    const std::string b = pathOf("b.vqd");
    writeFile(a, first);
    writeFile(b, second);
    // `disklens -d *.vqd` in a folder of images, and the two arguments swapped.
    for (const auto& [input, output, kept] : {std::tuple{a, b, second}, std::tuple{pathOf("listing.txt"), a, first}}) {
        SCOPED_TRACE(output);
        if (input == pathOf("listing.txt"))
            writeFile(input, Bytes{'o', 'l', 'd'});
        const CommandResult result = runExecutable({"-d", input, output});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(result.standardError, "Could not open output file '" + output + "': it is a disk image\n");
        EXPECT_EQ(readFile(output), asText(kept));
    }

    // Anything else is written as before: an old listing, an empty file, a
    // file that only begins like a record, no file at all.
    const std::string listing = runExecutable({a}).standardOutput;
    ASSERT_TRUE(listing.starts_with("Quorvane Disklens V0.4 - Working on file " + a + "\n" + zoltLine));
    struct Case {
        const char* name;
        std::optional<Bytes> before;
    };
    const Case cases[] = {
        {"old-listing.txt", text("Quorvane Disklens V0.4 - Working on file x.vqd\n")},
        {"empty.txt", Bytes{}},
        {"short-length.txt", record("ZOLT", {}, {.length = 11})},
        {"unknown-kind.txt", record("ABCD", {})},
        {"missing.txt", std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string output = pathOf(test.name);
        if (test.before)
            writeFile(output, *test.before);
        const CommandResult result = runExecutable({a, output});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.standardError, "");
        EXPECT_EQ(readFile(output), listing);
    }
    // The input named as its own output keeps its own message, checked first.
    const CommandResult itself = runExecutable({a, a});
    EXPECT_EQ(itself.standardError, "Could not open output file '" + a + "': it is the input file\n");
    EXPECT_EQ(readFile(a), asText(first));
}

TEST_F(Safety, StandardOutputThatIsTheImageItself)
{
    const Bytes image = join({record("ZOLT", {}), dataRecord(Bytes(64, 7), 1)});
    const std::string path = pathOf("a.vqd");
    writeFile(path, image);
    // disklens -d -i a.vqd >> a.vqd
    const CommandResult result = runExecutable({"-d", "-i", path}, {.standardOutputPath = path});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.standardError, "Could not write to standard output: it is the input file\n");
    EXPECT_EQ(readFile(path), asText(image));
}

// Bodies and blocks that are only checksummed or stepped over are read in
// pieces: the memory a file claims is never taken.
TEST_F(Safety, ClaimedLengthsInHugeSparseFilesCostNoMemory)
{
    constexpr std::uint64_t fiveGiB = std::uint64_t{5} << 30;
    const std::string path = pathOf("sparse.vqd");
    struct Case {
        const char* name;
        Bytes head;
        std::string options;
        std::string lastLine;
    };
    const Case cases[] = {
        {"an unknown kind of length 2^32 - 1", record("ABCD", {}, {.length = 0xFFFFFFFF, .crc = 0}), "-din", ""},
        {"a ZOLT record of length 2^32 - 1", record("ZOLT", {}, {.length = 0xFFFFFFFF, .crc = 0}), "-din",
         "*** CRC Error on record of data 00000000 != C66ABA38 ***\n"},
        {"a 4 GiB block stepped over without -d", dataRecord({}, 1, {.BlockSize = 0xFFFFFFF0, .CRC = 0}), "-i", ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        writeSparse(path, test.head, 0, {}, fiveGiB);
        const CommandResult result = runExecutable({test.options, path});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.standardError, "");
        EXPECT_TRUE(result.standardOutput.ends_with(test.lastLine)) << result.standardOutput;
        EXPECT_LE(result.peakResidentKiB, 32 * 1024) << "peak resident memory in KiB";
    }
}

TEST_F(Safety, ADecodedBlockCostsItsOwnSizeAndNoMore)
{
    constexpr std::uint32_t blockSize = 256u << 20;
    const std::string small = pathOf("small.vqd");
    const std::string large = pathOf("large.vqd");
    writeFile(small, dataRecord(Bytes(16, 0), 1, {.CRC = 0}));
    writeSparse(large, dataRecord({}, 1, {.BlockSize = blockSize, .CRC = 0}), 0, {}, 28 + std::uint64_t{blockSize});
    const CommandResult base = runExecutable({"-d", small});
    const CommandResult result = runExecutable({"-d", large});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.standardOutput.ends_with("(28 - 268435484)\n")) << result.standardOutput;
    long allowedKiB = (blockSize >> 10) + 16 * 1024;
    if (builtWithAddressSanitizer)
        allowedKiB += blockSize >> 13;  // the sanitizer's shadow of the block
    EXPECT_LE(result.peakResidentKiB - base.peakResidentKiB, allowedKiB) << "peak resident memory in KiB";
}

TEST_F(Safety, ALateListingStopsReadingAtTheFirstFailedWrite)
{
    // The image comes through a pipe, so that what the tool reads can be counted.
    const std::string source = pathOf("big.vqd");
    {
        std::FILE* file = std::fopen(source.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(writeBenchmarkImage(file, 32u << 20));
        std::fclose(file);
    }
    const std::uint64_t imageSize = fs::file_size(source);
    const std::string fifo = pathOf("image.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    int listing[2];
    ASSERT_EQ(::pipe2(listing, O_CLOEXEC), 0);  // the child holds no end of it but its standard output
    // disklens -d -i big.vqd | head -1, with SIGPIPE ignored
    const Child child =
        startExecutable({"-d", "-i", fifo}, {.standardOutputDescriptor = listing[1], .ignoreSigpipe = true});
    ::close(listing[1]);

    std::atomic<std::uint64_t> fed{0};
    std::thread feeder([&] {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, nullptr);
        const int into = ::open(fifo.c_str(), O_WRONLY);
        std::ifstream from(source, std::ios::binary);
        std::vector<char> piece(1 << 16);
        while (into >= 0 && from.read(piece.data(), static_cast<std::streamsize>(piece.size())).gcount() > 0) {
            const ssize_t written = ::write(into, piece.data(), static_cast<std::size_t>(from.gcount()));
            if (written <= 0)
                break;
            fed += static_cast<std::uint64_t>(written);
        }
        if (into >= 0)
            ::close(into);
    });
    std::string firstLine;
    for (char character = 0; character != '\n' && ::read(listing[0], &character, 1) == 1;)
        firstLine += character;
    ::close(listing[0]);
    const CommandResult result = waitFor(child);
    feeder.join();

    EXPECT_EQ(firstLine, "Quorvane Disklens V0.4 - Working on file " + fifo + "\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.standardError, "Could not write to standard output\n");
    EXPECT_LT(fed.load(), imageSize / 8) << "bytes of the " << imageSize << "-byte image the tool took in";
}

// A file larger than 4 GiB whose records lie past 2^32: an unknown record of
// length 2^32 - 1 stepped over, then a track and a block that runs past the end.
TEST_F(Safety, PositionsPast4GiBAreListedInFull)
{
    const Bytes head = join({record("ZOLT", {}), record("ABCD", {}, {.length = 0xFFFFFFFF, .crc = 0})});
    const Bytes block = dataBlock({{.BlkBits = 96, .dataStream = stream({dataElement(1, {0x44, 0x89})})}});
    const Bytes track = record("IMGE", imageBody({.BlockCnt = 1, .DataID = 5}));
    const Bytes data = dataRecord(block, 5);
    const Bytes pastEnd = dataRecord({}, 6, {.BlockSize = 1000});
    const std::string path = pathOf("huge.vqd");
    writeSparse(path, head, 12 + std::uint64_t{0xFFFFFFFF}, join({track, data, pastEnd}), 0);
    const CommandResult result = runExecutable({"-d", "-i", path});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.standardOutput,
              "Quorvane Disklens V0.4 - Working on file " + path + "\n" + zoltLine +
                  "Record IMGE length=80 crc=" + hexCrc(referenceRecordCrc(track)) +
                  " (4294967307 - 4294967387)\n"
                  "   Track=0-0 Size=0 DataID=5 DensType='Auto' SigType=2us-cell EncdProc=0 Flag=0 \n"
                  "Record DATA length=28 crc=" +
                  hexCrc(referenceRecordCrc(Bytes(data.begin(), data.begin() + 28))) +
                  " (4294967387 - 4294967415)\n"
                  "DATA Block BlockSize=37 BitSize=0 CRC=" +
                  hexCrc(referenceCrc(block), true) +
                  " DataID=5 (4294967415 - 4294967452)\n"
                  "  + BDesc=0 BlkBits=96 GapBits=0 GapOfs=32 CType=0 EType=0 Flg=0 GapVal=0 DataOfs=32 "
                  "(4294967415 - 4294967447)\n"
                  "    -- DATA 96 bits (6 bytes) @4294967447 \n"
                  "    Sync (Type=1) size=2 Bytes (@4294967447)\n"
                  "     4294967449  44 89                                            D.\n"
                  "Record DATA length=28 crc=" +
                  hexCrc(referenceRecordCrc(pastEnd)) +
                  " (4294967452 - 4294967480)\n"
                  "*** DATA block at 4294967480 BlockSize=1000 runs past the end of the file at 4294967480, "
                  "listing stopped ***\n");
}

TEST_F(Safety, ControlBytesOfAPathNeverReachTheTerminal)
{
    struct Case {
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        {"title\x1b]0;pwned\x07.vqd", "title?]0;pwned?.vqd"},
        {"two\nlines\r.vqd", "two?lines?.vqd"},
        {"del\x7f.vqd", "del?.vqd"},
        {"c1-csi\xc2\x9b"
         "31m.vqd",
         "c1-csi?31m.vqd"},
        {"caf\xc3\xa9-\xe6\x97\xa5\xe6\x9c\xac.vqd", "caf\xc3\xa9-\xe6\x97\xa5\xe6\x9c\xac.vqd"},
        {"latin1-\xe9\xc2.vqd", "latin1-\xe9\xc2.vqd"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.shown);
        const std::string path = pathOf(test.name);
        const std::string shown = pathOf(test.shown);
        writeFile(path, record("ZOLT", {}));
        const CommandResult listed = runTool({path});
        std::string banner = "Quorvane Disklens V0.4 - Working on file " + shown + "\n";
        EXPECT_EQ(listed.standardOutput, banner.append(zoltLine));
        fs::remove(path);
        const CommandResult missing = runTool({path});
        EXPECT_EQ(missing.standardError, "Could not open input file '" + shown + "'\n");
        writeFile(pathOf("a.vqd"), record("ZOLT", {}));
        const CommandResult unwritable = runTool({pathOf("a.vqd"), pathOf("no-folder/" + test.name)});
        EXPECT_EQ(unwritable.standardError, "Could not open output file '" + pathOf("no-folder/" + test.shown) + "'\n");
    }
}

TEST_F(Safety, AlarmsStandRightAfterTheLineThatCausedThem)
{
    const std::string listing = readFile("examples/hvl-floppy.di.txt");
    const std::string fuzzyLine = "    Fuzzy (Type=5) size=16 Bits (@";
    ASSERT_NE(listing.find(fuzzyLine), std::string::npos);
    const std::size_t lineEnd = listing.find('\n', listing.find(fuzzyLine)) + 1;
    const std::string alarm = "************* FUZZY BITS **************************\n";

    const CommandResult merged =
        runExecutable({"-d", "-i", "examples/hvl-floppy.vqd"}, {.standardErrorToOutput = true});
    EXPECT_EQ(merged.standardOutput, listing.substr(0, lineEnd) + alarm + listing.substr(lineEnd));

    const CommandResult apart = runExecutable({"-d", "-i", "examples/hvl-floppy.vqd"});
    EXPECT_EQ(apart.standardOutput, listing);
    EXPECT_EQ(apart.standardError, alarm);
}

TEST(HelpAndVersion, LongOptions)
{
    const CommandResult help = runTool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.standardError, "");
    EXPECT_TRUE(help.standardOutput.starts_with("Usage: Disklens [-d] [-i] [-n] vqd_file [output_file]\n"));
    for (const char* option : {"\n  -d ", "\n  -i ", "\n  -n ", "\n  --json ", "\n  --help ", "\n  --version "})
        EXPECT_NE(help.standardOutput.find(option), std::string::npos) << option;

    const CommandResult version = runTool({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.standardOutput, "Quorvane Disklens V0.4, version " DISKLENS_VERSION "\n");

    const std::string invalid = "Quorvane Disklens V0.4 - Invalid line option\n"
                                "Usage: Disklens [-d] [-i] [-n] vqd_file [output_file]\n";
    for (const char* option : {"--", "--helpme", "--HELP", "---help", "--version=1"}) {
        SCOPED_TRACE(option);
        const CommandResult result = runTool({option, "a.vqd"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.standardOutput, "");
        EXPECT_EQ(result.standardError, invalid);
    }
}

}  // namespace
}  // namespace disklens::testing
