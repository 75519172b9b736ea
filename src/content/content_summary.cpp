/*
 * Lists the track record's words that count as content, and finds a track's content by binary
 * search over a summary's tracks.
 */
#include "content/content_summary.h"

#include <algorithm>

namespace disklens {

const std::array<TrackField, 11> trackFields = {{
    {"density", "density", &ImageRecord::DensType},
    {"signal", "signal", &ImageRecord::SigType},
    {"size", "size", &ImageRecord::Size},
    {"start position", "start_pos", &ImageRecord::StartPos},
    {"start bits", "start_bits", &ImageRecord::StartBits},
    {"data bits", "data_bits", &ImageRecord::DataBits},
    {"gap bits", "gap_bits", &ImageRecord::GapBits},
    {"bits", "bits", &ImageRecord::Bits},
    {"block count", "block_count", &ImageRecord::BlockCnt},
    {"encoder process", "enc_proc", &ImageRecord::EncProc},
    {"flags", "flag", &ImageRecord::Flag},
}};

const TrackContent* ContentSummary::find(const TrackId& id) const
{
    // Needs `tracks` in ascending order of id.key(); out of order, the search could miss a track
    // that is there.
    const auto found =
        std::lower_bound(tracks.begin(), tracks.end(), id.key(),
                         [](const TrackContent& track, std::uint64_t key) { return track.id.key() < key; });
    // For an absent id, lower_bound gives the next larger key or the end, hence both tests.
    return found != tracks.end() && found->id == id ? &*found : nullptr;
}

}  // namespace disklens
