/*
 * Each key's entry keeps its latest track and whether that track still waits. `given` is never
 * cleared, so ownerOf still finds the track after blockCame.
 */
#include "common/key_pairing.h"

namespace disklens {

const KeyPairing::Entry* KeyPairing::find(std::uint32_t key) const
{
    // A small key yields an entry even if never given, so ownerOf tests `given` too.
    if (key <= maxDataKey)
        return &small_[key];
    const auto found = large_.find(key);
    return found != large_.end() ? &found->second : nullptr;
}

std::optional<TrackId> KeyPairing::give(std::uint32_t key, const TrackId& track)
{
    Entry& entry = key <= maxDataKey ? small_[key] : large_[key];
    std::optional<TrackId> left;
    // Giving key 7 to track A, then B, returns A; had blockCame(7) come between, nothing.
    if (entry.waiting && entry.track != track)
        left = entry.track;
    entry = {track, true, true};
    return left;
}

std::optional<KeyPairing::Owner> KeyPairing::ownerOf(std::uint32_t key) const
{
    const Entry* entry = find(key);
    if (entry == nullptr || !entry->given)
        return std::nullopt;
    return Owner{entry->track, entry->waiting};
}

void KeyPairing::blockCame(std::uint32_t key)
{
    if (key <= maxDataKey) {
        // A key never given is left alone, without adding to the map.
        small_[key].waiting = false;
    } else if (const auto found = large_.find(key); found != large_.end()) {
        found->second.waiting = false;
    }
}

std::vector<TrackId> KeyPairing::waiting() const
{
    std::vector<TrackId> tracks;
    // Array first, then the sorted map of larger keys: ascending key order.
    for (const Entry& entry : small_)
        if (entry.waiting)
            tracks.push_back(entry.track);
    for (const auto& [key, entry] : large_)
        if (entry.waiting)
            tracks.push_back(entry.track);
    return tracks;
}

}  // namespace disklens
