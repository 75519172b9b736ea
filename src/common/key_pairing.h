// Which track each data key belongs to, as the IMGE and DATA records give
// them, worked out once in a decoding and handed to every listener: a key
// waits for its DATA record until another IMGE record takes it, and a second
// DATA record for a key goes to the track that last owned it. The keys the
// listing can count blocks for (up to maxDataKey) sit in an array; larger
// keys, which few images give, in a map beside it.
#pragma once

#include "common/listener.h"
#include "common/record_layouts.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace disklens {

class KeyPairing {
public:
    struct Owner {
        TrackId track;
        bool waiting;  // its DATA record has not come yet
    };

    // An IMGE record gives `key` to `track`, which then waits for its DATA
    // record; returns the track that still waited under the key, when it is
    // another: it gets none.
    std::optional<TrackId> give(std::uint32_t key, const TrackId& track);
    // The track a DATA record with `key` goes to, when an IMGE record gave the key.
    std::optional<Owner> ownerOf(std::uint32_t key) const;
    // That DATA record's block came (whole or cut by the end of the file): the key waits no more.
    void blockCame(std::uint32_t key);
    // The tracks whose key still waits, one for each key, in key order.
    std::vector<TrackId> waiting() const;

private:
    struct Entry {
        TrackId track{};
        bool given = false;
        bool waiting = false;
    };
    const Entry* find(std::uint32_t key) const;

    std::array<Entry, maxDataKey + 1> small_{};
    std::map<std::uint32_t, Entry> large_;
};

}  // namespace disklens
