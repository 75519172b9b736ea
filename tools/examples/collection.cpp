/*
 * Makes images from an index alone and writes a run of them to disk with a manifest.
 * collectionMember seeds a Random with the index and picks an entry of the members() table, whose
 * function draws its choices and then builds the image through image() and track(). Damage is done
 * afterwards to the finished bytes, at records found by walking the framing again. The order of
 * the draws is part of the result: one draw more or less changes all that follows it in that
 * image. writeCollection holds one image at a time.
 */
#include "examples/collection.h"

#include "builder/image_builder.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vqdbuild {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t blocksPerTrack = 11;
constexpr std::uint32_t sectorBytes = 1088;

// A small generator with 32 bits of state that wraps modulo 2^32, so a seed gives the same
// sequence on every platform.
class Random {
public:
    // The seed's high half is folded into its low half, so that indices past 2^32 give other images.
    explicit Random(std::uint64_t seed) : state_(static_cast<std::uint32_t>(seed ^ (seed >> 32)) * 2654435761u + 1) {}
    // Drops the low 8 bits, which repeat soonest, and leaves a value below 2^24.
    std::uint32_t next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }
    // Gives 0 to bound - 1. The bound must not be zero, and above 2^24 the upper values would
    // never come up.
    std::uint32_t below(std::uint32_t bound) { return next() % bound; }

private:
    std::uint32_t state_;
};

// What makes an image of the collection what it is.
struct Flavour {
    std::uint32_t encoder = 2;
    // UINT32_MAX stands for no track: an image has at most 160 tracks, so no track number equals
    // it.
    std::uint32_t fuzzyTrack = UINT32_MAX;  // a sector of this track is a fuzzy element
    std::uint32_t protectedTrack = UINT32_MAX;
    // Read only for the track that protectedTrack names.
    std::uint32_t protection = 3;  // its density type
    std::uint32_t noiseTrack = UINT32_MAX;
    std::uint32_t loopingTrack = UINT32_MAX;  // a gap whose elements do not fill it
    std::uint32_t unknownElementTrack = UINT32_MAX;
    bool unknownRecord = false;
};

Bytes track(std::uint32_t number, std::uint32_t cylinders, const Flavour& flavour, Random& random)
{
    // The numbers run through head 0 first and then head 1: with 40 cylinders, number 45 is
    // cylinder 5 on head 1.
    const std::uint32_t cylinder = number % cylinders;
    const std::uint32_t head = number / cylinders;
    // With at most 160 tracks the keys are 0 to 159 and do not repeat, which leaves 255 free for
    // the tracks that some damages append.
    const std::uint32_t dataId = number % 256;
    // Returns before a sector is drawn, so the tracks after it get other bytes than they would
    // without the noise track.
    if (number == flavour.noiseTrack)
        return join({record("IMGE", imageBody({.Cyl = cylinder, .Head = head, .DensType = 1, .DataID = dataId})),
                     dataRecord({}, dataId, {.CRC = 0})});
    std::vector<Descriptor> descriptors;
    for (std::uint32_t block = 0; block < blocksPerTrack; ++block) {
        Bytes sector(sectorBytes);
        for (std::uint8_t& byte : sector)
            byte = static_cast<std::uint8_t>(random.next());
        unsigned type = 2;
        if (number == flavour.fuzzyTrack && block == 3)
            type = 5;
        if (number == flavour.unknownElementTrack && block == 5)
            type = 7;
        // The two gap lists account for 2 * (256 + 64) = 640 bits, so a gap of 1000 is left partly
        // unfilled.
        const std::uint32_t gapBits = number == flavour.loopingTrack && block == 0 ? 1000 : 2 * (256 + 64);
        descriptors.push_back(
            {.BlkBits = (4 + sectorBytes) * 16,
             .GapBits = gapBits,
             .EType = 1,
             .Flg = 3,
             .GapVal = 0x4E,
             .gapStream = join({stream({gapElement(1, 256, 2), gapValue(8, 0x4E)}), stream({gapElement(1, 64)})}),
             .dataStream = stream({dataElement(1, {0x44, 0x89, 0x44, 0x89}), dataElement(type, sector, 2)})});
    }
    const Bytes block = dataBlock(descriptors);
    const auto bits = static_cast<std::uint32_t>(block.size() * 8);
    const std::uint32_t density = number == flavour.protectedTrack ? flavour.protection : 2;
    return join({record("IMGE", imageBody({.Cyl = cylinder,
                                           .Head = head,
                                           .DensType = density,
                                           .Size = static_cast<std::uint32_t>(block.size()),
                                           .DataBits = bits,
                                           .Bits = bits,
                                           .BlockCnt = blocksPerTrack,
                                           .Flag = number == flavour.fuzzyTrack ? 1u : 0u,
                                           .DataID = dataId})),
                 dataRecord(block, dataId, {.BitSize = bits})});
}

// A plausible image of one to two MiB: 40 to 80 cylinders, two heads.
Bytes image(const Flavour& flavour, Random& random)
{
    // Gives 40 to 80 cylinders, so there are at least 80 tracks and a track chosen with below(80)
    // is always present.
    const std::uint32_t cylinders = 40 + random.below(41);
    Bytes bytes = join({record("ZOLT", {}), record("INFO", infoBody({.Encoder = flavour.encoder,
                                                                     .EncoderRev = 1,
                                                                     .MaxCyl = cylinders - 1,
                                                                     .MaxHead = 1,
                                                                     .Date = 20261221,
                                                                     .Platform = {1, 0, 0, 0}}))});
    for (std::uint32_t number = 0; number < 2 * cylinders; ++number) {
        append(bytes, track(number, cylinders, flavour, random));
        if (flavour.unknownRecord && number == 7)
            append(bytes, record("XTRA", Bytes(40, 0x5A)));
    }
    append(bytes, record("CTEI", extensionInfoBody({0, 1})));
    return bytes;
}

struct RecordStart {
    std::size_t position;
    bool isData;
};

// Where each record of an intact image starts, walking its framing; the walk
// stops at a length that would not move it on or that runs past the end.
std::vector<RecordStart> recordStarts(const Bytes& bytes)
{
    // Reads big-endian and widens to 64 bits, so that adding lengths to a position cannot wrap at
    // 2^32. The caller makes sure that four bytes are there.
    const auto wordAt = [&](std::size_t at) {
        return std::uint64_t{bytes[at]} << 24 | std::uint64_t{bytes[at + 1]} << 16 | std::uint64_t{bytes[at + 2]} << 8 |
               bytes[at + 3];
    };
    std::vector<RecordStart> starts;
    std::uint64_t start = 0;
    while (start + 12 <= bytes.size()) {
        const auto position = static_cast<std::size_t>(start);
        const std::uint64_t length = wordAt(position + 4);
        // The first letter is enough, as no other id written here begins with D. A length of 28 is
        // the 12-byte header and a 16-byte body. The last test covers the block size read at
        // position + 12, which the loop's own check does not.
        const bool isData = bytes[position] == 'D' && length == 28 && start + 16 <= bytes.size();
        starts.push_back({position, isData});
        // A length of zero would keep the walk at the same place for ever. The record is already
        // listed by then.
        if (length < 12)
            break;
        // A data block follows its record without a header of its own, so its size is added to the
        // step.
        start += length + (isData ? wordAt(position + 12) : 0);
    }
    return starts;
}

enum class Records { any, data };

// The first record of the kind that starts at or after `wanted`; the last
// one when none does, so that a damage always has a record to change.
std::size_t recordAt(const Bytes& bytes, std::size_t wanted, Records kind)
{
    std::size_t found = 0;
    for (const RecordStart& start : recordStarts(bytes)) {
        if (kind == Records::data && !start.isData)
            continue;
        // Set before the comparison, so the last match remains when none lies far enough. With
        // records at 0, 12 and 108, a wanted position of 50 gives 108 and one of 500 also gives
        // 108.
        found = start.position;
        if (found >= wanted)
            break;
    }
    return found;
}

struct Member {
    const char* verdict;
    const char* what;
    // Takes the generator by reference and draws from it, so its result depends on the state it is
    // handed.
    std::function<Bytes(Random&)> make;
};

// The first entry must stay the clean one, because collectionMember takes it by position. Adding,
// removing or moving another entry changes which indices get which kind.
std::vector<Member> members()
{
    const auto clean = [](Random& random) { return image({}, random); };
    const auto with = [](auto change) {
        // The change is captured by value because the returned function outlives this call.
        return [change](Random& random) {
            Flavour flavour;
            // Draws its track before image() draws the cylinder count, which is why below(80)
            // relies on the smallest count.
            change(flavour, random);
            return image(flavour, random);
        };
    };
    // Damage done to a clean image: `damage` changes its bytes.
    const auto damaged = [](auto damage) {
        return [damage](Random& random) {
            Bytes bytes = image({}, random);
            damage(bytes, random);
            return bytes;
        };
    };
    const auto aRecordPast = [](const Bytes& bytes, Random& random, Records kind = Records::any) {
        // Asks for a position from 200 to size - 201, which leaves the first records alone. The
        // image must be longer than 400 bytes, or the bound would be zero or wrap.
        return recordAt(bytes, 200 + random.below(static_cast<std::uint32_t>(bytes.size() - 400)), kind);
    };
    // Offsets in the damages count from a record's header: 4 to 7 hold the length, 8 to 11 the
    // checksum, and 28 is where the block of a DATA record starts. Setting byte 7 to 5 turns a
    // DATA length of 28 into 5. A cut at 20 leaves 8 bytes of body, and a cut at 7 leaves less
    // than a header.
    return {
        {"OK", "clean", clean},
        {"NOTES", "fuzzy elements", with([](Flavour& f, Random& r) { f.fuzzyTrack = r.below(80); })},
        {"NOTES", "a protection density type", with([](Flavour& f, Random& r) {
             f.protectedTrack = r.below(80);
             // Gives the density types 3 to 9.
             f.protection = 3 + r.below(7);
         })},
        {"NOTES", "a noise track", with([](Flavour& f, Random& r) { f.noiseTrack = r.below(80); })},
        {"NOTES", "a looping gap", with([](Flavour& f, Random& r) { f.loopingTrack = r.below(80); })},
        {"NOTES", "a record kind not decoded", with([](Flavour& f, Random&) { f.unknownRecord = true; })},
        {"NOTES", "an element type not decoded",
         with([](Flavour& f, Random& r) { f.unknownElementTrack = r.below(80); })},
        {"NOTES", "an unknown encoder type", with([](Flavour& f, Random&) { f.encoder = 3; })},
        {"DAMAGED", "a record checksum", damaged([=](Bytes& b, Random& r) { b[aRecordPast(b, r) + 9] ^= 0x10; })},
        {"DAMAGED", "a block checksum",
         damaged([=](Bytes& b, Random& r) { b[aRecordPast(b, r, Records::data) + 28 + 500] ^= 0x01; })},
        {"DAMAGED", "a body cut short", damaged([=](Bytes& b, Random& r) { b.resize(aRecordPast(b, r) + 20); })},
        {"DAMAGED", "a block cut short",
         damaged([=](Bytes& b, Random& r) { b.resize(aRecordPast(b, r, Records::data) + 28 + 100); })},
        {"DAMAGED", "a length below 12", damaged([=](Bytes& b, Random& r) { b[aRecordPast(b, r) + 7] = 5; })},
        {"DAMAGED", "a file cut inside a header",
         damaged([=](Bytes& b, Random& r) { b.resize(aRecordPast(b, r) + 7); })},
        {"DAMAGED", "records hidden behind a zero byte", damaged([](Bytes& b, Random&) { b[108] = 0; })},
        {"DAMAGED", "a body of the wrong size",
         damaged([](Bytes& b, Random&) { append(b, record("CTEX", Bytes(20, 1))); })},
        {"DAMAGED", "a key past 255",
         damaged([](Bytes& b, Random&) { append(b, record("IMGE", imageBody({.DataID = 300}))); })},
        {"DAMAGED", "descriptors past the block", damaged([](Bytes& b, Random&) {
             // Cylinder 90 lies above the highest one an image can have, 79, so the added track
             // does not stand for one that is already there.
             append(b, join({record("IMGE", imageBody({.Cyl = 90, .BlockCnt = 4, .DataID = 255})),
                             dataRecord(Bytes(40, 0), 255)}));
         })},
        {"DAMAGED", "a stream past the block", damaged([](Bytes& b, Random&) {
             append(b, join({record("IMGE", imageBody({.Cyl = 90, .BlockCnt = 1, .DataID = 255})),
                             dataRecord(dataBlock({{.DataOfs = 5000}}), 255)}));
         })},
        {"UNREADABLE", "an empty file", [](Random&) { return Bytes{}; }},
        {"UNREADABLE", "not an image", [](Random&) { return text("A listing, not an image.\n"); }},
    };
}

}  // namespace

CollectionMember collectionMember(std::uint64_t index)
{
    // Built once, on the first call, and shared by later ones.
    static const std::vector<Member> kinds = members();
    Random random(index);
    // Most images are clean; the rest go round every way an image can be noted or damaged.
    const bool cleanOne = index % 3 != 0;
    // With 20 kinds after the clean one, index 9 takes kinds[1 + 3], the looping gap, and index 60
    // starts the round again at kinds[1].
    const Member& member = cleanOne ? kinds.front() : kinds[1 + (index / 3) % (kinds.size() - 1)];
    return {member.verdict, member.what, member.make(random)};
}

bool writeCollection(const std::string& directory, std::uint64_t count)
{
    std::error_code error;
    // Does not throw; a folder that could not be made shows when a file in it fails to open.
    fs::create_directories(fs::path(directory) / "more", error);
    // Written as the images are, so that its size does not grow with the count.
    std::FILE* manifest = std::fopen((fs::path(directory) / "manifest.txt").string().c_str(), "wb");
    if (manifest == nullptr)
        return false;
    bool written = true;
    for (std::uint64_t index = 0; index < count && written; ++index) {
        const std::string number = std::to_string(index);
        // Index 34 gives "more/image-00034.VQD", as 34 % 5 is 4 and 34 % 7 is 6. The test on the
        // length keeps the unsigned subtraction from wrapping once a number has more than five
        // digits.
        const std::string name = std::string(index % 5 == 4 ? "more" : ".") + "/image-" +
                                 std::string(number.size() < 5 ? 5 - number.size() : 0, '0') + number +
                                 (index % 7 == 6 ? ".VQD" : ".vqd");
        // Removes the "." step, so the manifest shows "dir/image-00000.vqd" and not
        // "dir/./image-00000.vqd".
        const std::string path = (fs::path(directory) / name).lexically_normal().string();
        const CollectionMember member = collectionMember(index);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            written = false;
            break;
        }
        written = std::fwrite(member.bytes.data(), 1, member.bytes.size(), file) == member.bytes.size();
        // fclose stands first so that the file is closed even after a short write. It also
        // flushes, so a full disk may show only here.
        written = std::fclose(file) == 0 && written;
        const std::string line = member.verdict + " " + path + " (" + member.what + ")\n";
        // An image that was not written in full gets no line.
        written = written && std::fwrite(line.data(), 1, line.size(), manifest) == line.size();
    }
    written = std::fclose(manifest) == 0 && written;
    // Not images, and not to be checked.
    std::FILE* notes = std::fopen((fs::path(directory) / "notes.txt").string().c_str(), "wb");
    if (notes == nullptr)
        return false;
    std::fclose(notes);
    // The target is read from the link's own folder, so ".." leads back to the top one. A failure,
    // as when the link exists from an earlier run, does not change the result.
    fs::create_directory_symlink("..", fs::path(directory) / "more" / "loop", error);
    return written;
}

}  // namespace vqdbuild
