#include "content/form_comparison.h"

#include <algorithm>
#include <utility>

namespace disklens {
namespace {

// Buffers of blocks no larger than this are used again; a few suffice.
constexpr std::size_t largestSpare = std::size_t{1} << 16;
constexpr std::size_t mostSpares = 16;

}  // namespace

std::optional<BlockTerms> FormComparison::Side::begin(std::uint64_t trackKey, const BlockReading& block)
{
    std::unique_lock lock(owner_.mutex_);
    key_ = trackKey;
    keeping_ = false;
    // A block of this track the other has not reached gives way to this later one.
    std::unordered_map<std::uint64_t, Kept>& mine = owner_.kept_[index_];
    if (const auto earlier = mine.find(trackKey); earlier != mine.end()) {
        owner_.giveBack(earlier->second);
        mine.erase(earlier);
    }
    std::unordered_map<std::uint64_t, Kept>& others = owner_.kept_[1 - index_];
    for (;;) {
        if (const auto outcome = owner_.outcomes_.find(trackKey); outcome != owner_.outcomes_.end()) {
            outcome->second = Outcome::superseded;
            return std::nullopt;
        }
        if (const auto found = others.find(trackKey); found != others.end()) {
            Kept other = std::move(found->second);
            others.erase(found);
            owner_.outcomes_.emplace(trackKey, Outcome::pending);
            lock.unlock();
            return compareWith(other, block);
        }
        // Waiting, the other image may come to this track meanwhile: then it is looked for again.
        const std::optional<bool> room = owner_.charge(index_, trackKey, block.bytes.size(), lock);
        if (room)
            return keep(*room, block, lock);
    }
}

// The first of the two images at this track's block: a copy of it, or its form's digest past the budget.
std::optional<BlockTerms> FormComparison::Side::keep(bool room, const BlockReading& block,
                                                     std::unique_lock<std::mutex>& lock)
{
    keeping_ = true;
    kept_.descriptors = block.descriptors;
    kept_.encoderType = block.encoderType;
    kept_.digest.reset();
    if (room && !owner_.spare_.empty()) {
        kept_.bytes = std::move(owner_.spare_.back());
        owner_.spare_.pop_back();
    }
    lock.unlock();
    if (room) {
        kept_.bytes.assign(block.bytes.begin(), block.bytes.end());
        kept_.charged = block.bytes.size();
    } else {
        kept_.digest = owner_.digestOf(block);
    }
    return std::nullopt;
}

// The other image's block of the track, kept, against this one as it comes.
std::optional<BlockTerms> FormComparison::Side::compareWith(Kept& other, const BlockReading& block)
{
    std::optional<BlockTerms> terms;
    bool same = false;
    if (other.digest) {
        same = owner_.digestOf(block) == *other.digest;
    } else if (other.descriptors == block.descriptors && other.encoderType == block.encoderType &&
               std::equal(other.bytes.begin(), other.bytes.end(), block.bytes.begin(), block.bytes.end())) {
        same = true;
        terms = other.terms;
    } else {
        same = owner_.formOf({other.bytes, other.descriptors, other.encoderType}) == owner_.formOf(block);
    }
    const std::lock_guard lock(owner_.mutex_);
    owner_.settle(key_, same);
    owner_.giveBack(other);
    return terms;
}

void FormComparison::Side::end(const BlockTerms& terms)
{
    if (!keeping_)
        return;
    keeping_ = false;
    kept_.terms = terms;
    std::unique_lock lock(owner_.mutex_);
    std::unordered_map<std::uint64_t, Kept>& others = owner_.kept_[1 - index_];
    const auto found = others.find(key_);
    if (found == others.end()) {
        // A later block of the track came in the other image while this one was read.
        if (const auto outcome = owner_.outcomes_.find(key_); outcome != owner_.outcomes_.end()) {
            outcome->second = Outcome::superseded;
            owner_.giveBack(kept_);
            return;
        }
        owner_.kept_[index_].emplace(key_, std::move(kept_));
        kept_ = {};
        // The other may be waiting for room at this very track.
        if (owner_.waiting_[1 - index_] && owner_.awaited_[1 - index_] == key_)
            owner_.changed_.notify_all();
        return;
    }
    // The other image read this track's block while this one did.
    Kept other = std::move(found->second);
    others.erase(found);
    owner_.outcomes_.emplace(key_, Outcome::pending);
    lock.unlock();
    const bool same = owner_.sameForms(kept_, other);
    lock.lock();
    owner_.settle(key_, same);
    owner_.giveBack(other);
    owner_.giveBack(kept_);
}

bool FormComparison::sameForms(Kept& first, Kept& second) const
{
    const BlockReading a{first.bytes, first.descriptors, first.encoderType};
    const BlockReading b{second.bytes, second.descriptors, second.encoderType};
    if (first.digest || second.digest)
        return (first.digest ? *first.digest : digestOf(a)) == (second.digest ? *second.digest : digestOf(b));
    if (a.descriptors == b.descriptors && a.encoderType == b.encoderType && first.bytes == second.bytes)
        return true;
    return formOf(a) == formOf(b);
}

Sha256Digest FormComparison::digestOf(const BlockReading& block) const
{
    FormHasher form;
    writer_(block, fuzzyPayloads_, form);
    return form.finish();
}

std::vector<std::uint8_t> FormComparison::formOf(const BlockReading& block) const
{
    std::vector<std::uint8_t> bytes;
    FormHasher form(bytes);
    writer_(block, fuzzyPayloads_, form);
    form.flush();
    return bytes;
}

void FormComparison::settle(std::uint64_t trackKey, bool same)
{
    Outcome& outcome = outcomes_[trackKey];
    if (outcome != Outcome::superseded)
        outcome = same ? Outcome::same : Outcome::differ;
}

std::optional<bool> FormComparison::charge(std::size_t side, std::uint64_t trackKey, std::size_t bytes,
                                           std::unique_lock<std::mutex>& lock)
{
    if (bytes <= budget - used_) {
        used_ += bytes;
        return true;
    }
    // Waiting helps only while the other image reads on and takes what is kept.
    const std::size_t other = 1 - side;
    if (!together_ || spilling_ || finished_[other] || bytes > budget)
        return false;
    // Both waiting, neither could go on: the one waiting goes on once it finds its block kept here.
    if (waiting_[other] && !kept_[side].contains(awaited_[other])) {
        spilling_ = true;
        changed_.notify_all();
        return false;
    }
    // Until a quarter of the budget is free, so that the one ahead does not wake for every block taken.
    waiting_[side] = true;
    awaited_[side] = trackKey;
    changed_.wait(lock, [&] {
        return used_ + bytes <= budget - budget / 4 || spilling_ || finished_[other] || kept_[other].contains(trackKey);
    });
    waiting_[side] = false;
    return std::nullopt;
}

void FormComparison::giveBack(Kept& kept)
{
    used_ -= kept.charged;
    if (kept.charged != 0 && (waiting_[0] || waiting_[1]) && used_ <= budget - budget / 4)
        changed_.notify_all();
    kept.charged = 0;
    if (kept.bytes.capacity() != 0 && kept.bytes.capacity() <= largestSpare && spare_.size() < mostSpares) {
        kept.bytes.clear();
        spare_.push_back(std::move(kept.bytes));
    }
    kept.bytes = {};
}

void FormComparison::readApart()
{
    const std::lock_guard lock(mutex_);
    together_ = false;
}

void FormComparison::Side::finish()
{
    const std::lock_guard lock(owner_.mutex_);
    owner_.finished_[index_] = true;
    owner_.changed_.notify_all();
}

bool FormComparison::sameBlocks(std::uint64_t trackKey) const
{
    const std::lock_guard lock(mutex_);
    const auto outcome = outcomes_.find(trackKey);
    return outcome != outcomes_.end() && outcome->second == Outcome::same;
}

}  // namespace disklens
