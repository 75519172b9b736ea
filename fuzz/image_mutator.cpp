// The image targets' mutator. Almost every byte of an image is covered by a
// CRC-32, so libFuzzer's own mutations leave nearly every input with a
// checksum error, and the code behind an intact record is rarely reached.
// Most mutations here therefore edit one record or data block of the input
// as its records frame it (a body word, a descriptor word, stream bytes, a
// key, a track, a record inserted, removed, duplicated or moved) and then set
// the lengths and checksums that follow from the edit; the rest are
// libFuzzer's own. DISKLENS_FUZZ_MUTATOR=plain leaves only libFuzzer's, for
// measuring what the editing is worth.
#include "checks/fuzz_input.h"
#include "checks/record_frames.h"
#include "common/crc32.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>
#include <vector>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

using vqdbuild::Bytes;
using Random = std::minstd_rand;

struct EditedRecord {
    std::array<std::uint8_t, vqdbuild::headerSize> header;
    Bytes body;
    Bytes block;
    bool hasBlock = false;
    bool edited = false;  // its length and checksums are set anew

    std::string_view name() const { return {reinterpret_cast<const char*>(header.data()), 4}; }
};

struct EditedImage {
    Bytes prefix;  // the option byte and the path
    std::vector<EditedRecord> records;
    Bytes tail;  // what the framing left: padding, a cut header, or damage
};

void storeWord(std::uint8_t* bytes, std::uint32_t word)
{
    bytes[0] = static_cast<std::uint8_t>(word >> 24);
    bytes[1] = static_cast<std::uint8_t>(word >> 16);
    bytes[2] = static_cast<std::uint8_t>(word >> 8);
    bytes[3] = static_cast<std::uint8_t>(word);
}

std::uint32_t loadWord(const std::uint8_t* bytes)
{
    return vqdbuild::bigEndianWord({bytes, 4}, 0);
}

EditedImage parse(std::span<const std::uint8_t> data)
{
    const vqdbuild::FuzzInput input = vqdbuild::parseFuzzInput(data);
    const std::span<const std::uint8_t> image = input.image;
    EditedImage edited;
    edited.prefix.assign(data.begin(), data.end() - static_cast<std::ptrdiff_t>(image.size()));
    const vqdbuild::RecordFraming framing = vqdbuild::frameRecords(image);
    for (const vqdbuild::RecordFrame& frame : framing.records) {
        EditedRecord record;
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(frame.start), vqdbuild::headerSize,
                    record.header.begin());
        const auto at = [&](std::uint64_t offset) { return image.begin() + static_cast<std::ptrdiff_t>(offset); };
        record.body.assign(at(frame.bodyStart()), at(frame.blockStart()));
        record.block.assign(at(frame.blockStart()), at(frame.end()));
        record.hasBlock = frame.hasBlock;
        edited.records.push_back(std::move(record));
    }
    edited.tail.assign(image.begin() + static_cast<std::ptrdiff_t>(framing.endOffset), image.end());
    return edited;
}

// The length and header checksum of an edited record, and a DATA record's
// BlockSize and block checksum.
void seal(EditedRecord& record)
{
    record.hasBlock = record.name() == "DATA" && record.body.size() == vqdbuild::dataBodySize;
    if (!record.hasBlock)
        record.block.clear();
    if (record.hasBlock) {
        storeWord(record.body.data(), static_cast<std::uint32_t>(record.block.size()));
        storeWord(record.body.data() + 8, disklens::crc32Update(record.block, 0));
    }
    storeWord(record.header.data() + 4, static_cast<std::uint32_t>(vqdbuild::headerSize + record.body.size()));
    storeWord(record.header.data() + 8, 0);
    const std::uint32_t crc = disklens::crc32Update(record.body, disklens::crc32Update(record.header, 0));
    storeWord(record.header.data() + 8, crc);
}

std::size_t serialize(EditedImage& image, std::uint8_t* data, std::size_t maxSize)
{
    std::size_t size = image.prefix.size() + image.tail.size();
    for (EditedRecord& record : image.records) {
        if (record.edited)
            seal(record);
        size += record.header.size() + record.body.size() + record.block.size();
    }
    if (size > maxSize)
        return 0;
    std::uint8_t* out = data;
    const auto put = [&](std::span<const std::uint8_t> bytes) {
        if (!bytes.empty())
            std::memcpy(out, bytes.data(), bytes.size());
        out += bytes.size();
    };
    put(image.prefix);
    for (const EditedRecord& record : image.records) {
        put(record.header);
        put(record.body);
        put(record.block);
    }
    put(image.tail);
    return size;
}

class Editor {
public:
    Editor(EditedImage& image, std::size_t room, unsigned seed) : image_(image), room_(room), random_(seed) {}

    // False when the edit could not be made.
    bool edit()
    {
        if (image_.records.empty())
            return insertFresh();
        switch (below(12)) {
        case 0:
        case 1:
            return bodyWord();
        case 2:
            return key();
        case 3:
            return track();
        case 4:
        case 5:
            return descriptorWord();
        case 6:
            return mutateBytes(pickWithBlock(), true);
        case 7:
            return mutateBytes(&pick(), false);
        case 8:
            return insertCopy();
        case 9:
            return below(2) == 0 ? remove() : insertFresh();
        case 10:
            return move();
        default:
            return endOrMend();
        }
    }

private:
    std::size_t below(std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random_); }

    EditedRecord& pick() { return image_.records[below(image_.records.size())]; }

    EditedRecord* pickNamed(std::string_view name)
    {
        std::vector<EditedRecord*> named;
        for (EditedRecord& record : image_.records)
            if (record.name() == name)
                named.push_back(&record);
        return named.empty() ? nullptr : named[below(named.size())];
    }

    EditedRecord* pickWithBlock()
    {
        std::vector<EditedRecord*> withBlocks;
        for (EditedRecord& record : image_.records)
            if (record.hasBlock && !record.block.empty())
                withBlocks.push_back(&record);
        return withBlocks.empty() ? nullptr : withBlocks[below(withBlocks.size())];
    }

    // A value worth trying in place of `word`; `scale` is what the word counts against.
    std::uint32_t newValue(std::uint32_t word, std::uint32_t scale)
    {
        switch (below(6)) {
        case 0:
            return word + static_cast<std::uint32_t>(below(17)) - 8;
        case 1:
            return static_cast<std::uint32_t>(below(std::size_t{scale} + 2));
        case 2: {
            constexpr std::array<std::uint32_t, 8> edges = {0, 1, 2, 255, 256, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
            return edges[below(edges.size())];
        }
        case 3:
            return word ^ (std::uint32_t{1} << below(32));
        case 4:
            return static_cast<std::uint32_t>(random_()) << 1 ^ static_cast<std::uint32_t>(random_());
        default:
            return static_cast<std::uint32_t>(below(8));
        }
    }

    void setWord(EditedRecord& record, Bytes& bytes, std::size_t offset, std::uint32_t scale)
    {
        storeWord(bytes.data() + offset, newValue(loadWord(bytes.data() + offset), scale));
        record.edited = true;
    }

    bool bodyWord()
    {
        EditedRecord& record = pick();
        if (record.body.size() < 4)
            return false;
        std::size_t word = below(record.body.size() / 4);
        // A DATA record's BlockSize and CRC are sealed anew: its other two words change.
        if (record.hasBlock && (word == 0 || word == 2))
            ++word;
        setWord(record, record.body, word * 4, 256);
        return true;
    }

    std::vector<std::uint32_t> keys()
    {
        std::vector<std::uint32_t> found;
        for (const EditedRecord& record : image_.records) {
            if (record.name() == "IMGE" && record.body.size() == 68)
                found.push_back(loadWord(record.body.data() + 52));
            else if (record.hasBlock)
                found.push_back(loadWord(record.body.data() + 12));
        }
        return found;
    }

    // An IMGE or DATA record takes another record's key, or a nearby one.
    bool key()
    {
        EditedRecord* record = below(2) == 0 ? pickNamed("IMGE") : pickWithBlock();
        if (record == nullptr || record->body.size() < 16)
            return false;
        const std::size_t offset = record->hasBlock ? 12 : 52;
        if (offset + 4 > record->body.size())
            return false;
        const std::vector<std::uint32_t> known = keys();
        const std::uint32_t key =
            below(3) != 0 && !known.empty() ? known[below(known.size())] : static_cast<std::uint32_t>(below(258));
        storeWord(record->body.data() + offset, key);
        record->edited = true;
        return true;
    }

    // An IMGE record moves to another record's track, or next to its own; or INFO's range changes.
    bool track()
    {
        EditedRecord* record = pickNamed(below(4) == 0 ? "INFO" : "IMGE");
        if (record == nullptr)
            return false;
        if (record->name() == "INFO") {
            if (record->body.size() < 40)
                return false;
            setWord(*record, record->body, 24 + 4 * below(4), 100);
            return true;
        }
        if (record->body.size() < 8)
            return false;
        EditedRecord* other = pickNamed("IMGE");
        const std::size_t word = below(2) * 4;
        if (below(2) == 0 && other != nullptr && other->body.size() >= 8)
            std::copy_n(other->body.begin(), 8, record->body.begin());
        else
            storeWord(record->body.data() + word,
                      loadWord(record->body.data() + word) + static_cast<std::uint32_t>(below(3)) - 1);
        record->edited = true;
        return true;
    }

    bool descriptorWord()
    {
        EditedRecord* record = pickWithBlock();
        if (record == nullptr || record->block.size() < 32)
            return false;
        const std::size_t descriptors = record->block.size() / 32;
        const std::size_t offset = 32 * below(std::min<std::size_t>(descriptors, 16)) + 4 * below(8);
        setWord(*record, record->block, offset, static_cast<std::uint32_t>(record->block.size()));
        return true;
    }

    // libFuzzer's own mutation, inside one body or data block, sealed afterwards.
    bool mutateBytes(EditedRecord* record, bool block) const
    {
        if (record == nullptr)
            return false;
        Bytes& bytes = block ? record->block : record->body;
        const std::size_t size = bytes.size();
        const std::size_t capacity = size + std::min<std::size_t>(room_, 64);
        if (capacity == 0)
            return false;
        bytes.resize(capacity);
        bytes.resize(LLVMFuzzerMutate(bytes.data(), size, capacity));
        record->edited = true;
        return true;
    }

    void insert(EditedRecord record)
    {
        const std::size_t at = below(image_.records.size() + 1);
        image_.records.insert(image_.records.begin() + static_cast<std::ptrdiff_t>(at), std::move(record));
    }

    // A copy of a record, right after it (a duplicate) or anywhere.
    bool insertCopy()
    {
        const std::size_t from = below(image_.records.size());
        EditedRecord copy = image_.records[from];
        if (below(2) == 0)
            image_.records.insert(image_.records.begin() + static_cast<std::ptrdiff_t>(from + 1), std::move(copy));
        else
            insert(std::move(copy));
        return true;
    }

    // A record of a kind the tool knows, with a body of its size, all zero but a word or two.
    bool insertFresh()
    {
        constexpr std::array<std::pair<std::string_view, std::size_t>, 6> kinds = {
            {{"INFO", 84}, {"IMGE", 68}, {"DATA", 16}, {"CTEI", 64}, {"CTEX", 32}, {"ZOLT", 0}}};
        const auto& [id, size] = kinds[below(kinds.size())];
        EditedRecord record;
        std::copy_n(id.begin(), 4, record.header.begin());
        record.body.assign(size, 0);
        if (id == "INFO") {
            storeWord(record.body.data() + 4, 2);  // an encoder the tool knows
            storeWord(record.body.data() + 28, static_cast<std::uint32_t>(below(3)));
            storeWord(record.body.data() + 36, static_cast<std::uint32_t>(below(2)));
        } else if (id == "IMGE" || id == "DATA") {
            const std::vector<std::uint32_t> known = keys();
            const auto key = known.empty() ? static_cast<std::uint32_t>(below(4)) : known[below(known.size())];
            storeWord(record.body.data() + (id == "IMGE" ? 52 : 12), key);
            if (id == "IMGE")
                storeWord(record.body.data(), static_cast<std::uint32_t>(below(3)));
        }
        record.edited = true;
        insert(std::move(record));
        return true;
    }

    bool remove()
    {
        image_.records.erase(image_.records.begin() + static_cast<std::ptrdiff_t>(below(image_.records.size())));
        return true;
    }

    bool move()
    {
        if (image_.records.size() < 2)
            return false;
        std::swap(pick(), pick());
        return true;
    }

    // Padding, a cut or nonzero tail, or every record's checksums set right.
    bool endOrMend()
    {
        switch (below(4)) {
        case 0:
            image_.tail.assign(below(std::min<std::size_t>(room_, 40) + 1), 0);
            return true;
        case 1:
            image_.tail.clear();
            return true;
        case 2:
            if (image_.tail.empty())
                image_.tail.push_back(0);
            image_.tail[below(image_.tail.size())] = static_cast<std::uint8_t>(below(255) + 1);
            return true;
        default:
            for (EditedRecord& record : image_.records)
                record.edited = true;
            return true;
        }
    }

    EditedImage& image_;
    std::size_t room_;
    Random random_;
};

bool plainMutationsOnly()
{
    static const bool plain = [] {
        const char* setting = std::getenv("DISKLENS_FUZZ_MUTATOR");
        return setting != nullptr && std::string_view(setting) == "plain";
    }();
    return plain;
}

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned seed)
{
    // One in sixteen mutations, and every one that cannot edit a record, is libFuzzer's: it
    // stacks up to five mutations on an input, and one of its own is likely to break a checksum.
    if (plainMutationsOnly() || size == 0 || seed % 16 == 0)
        return LLVMFuzzerMutate(data, size, maxSize);
    EditedImage image = parse({data, size});
    Editor editor(image, maxSize - std::min(size, maxSize), seed);
    if (!editor.edit())
        return LLVMFuzzerMutate(data, size, maxSize);
    const std::size_t edited = serialize(image, data, maxSize);
    return edited != 0 ? edited : LLVMFuzzerMutate(data, size, maxSize);
}

// The records of one input up to a point, then those of another from a point.
extern "C" std::size_t LLVMFuzzerCustomCrossOver(const std::uint8_t* first, std::size_t firstSize,
                                                 const std::uint8_t* second, std::size_t secondSize, std::uint8_t* out,
                                                 std::size_t maxOutSize, unsigned seed)
{
    EditedImage image = parse({first, firstSize});
    EditedImage other = parse({second, secondSize});
    Random random(seed);
    const auto cut = [&](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count)(random); };
    image.records.resize(cut(image.records.size()));
    const std::size_t from = cut(other.records.size());
    image.records.insert(image.records.end(),
                         std::make_move_iterator(other.records.begin() + static_cast<std::ptrdiff_t>(from)),
                         std::make_move_iterator(other.records.end()));
    image.tail = std::move(other.tail);
    return serialize(image, out, maxOutSize);
}
