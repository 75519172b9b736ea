// The walk over a data block's descriptors and their gap and data streams,
// written once for any receiver of its reports: the Listener interface for
// most runs, and the disk model itself for a run of the model alone, whose
// calls for every descriptor and element are then direct and inlined (a
// block holds tens of them; see src/driver/model_run.cpp).
#pragma once

#include "decoders/trackdata/stream_element.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace disklens {

// For a call the compiler would keep that measurably costs more than a copy
// of the code: the gap stream, once for each descriptor.
#if defined(__GNUC__) || defined(__clang__)
#define DISKLENS_INLINED __attribute__((always_inline)) inline
#else
#define DISKLENS_INLINED inline
#endif

// Whether the receiver is asked if it halted before each element too, and not
// only before each descriptor: a receiver may say it need not be.
template <typename Receiver>
constexpr bool haltsWithinStreams()
{
    if constexpr (requires { Receiver::haltsWithinStreams; })
        return Receiver::haltsWithinStreams;
    else
        return true;
}

// The forward gap list when bit 0 of Flg is set, then the backward one when
// bit 1 is, from just after the forward list's zero byte.
template <typename Receiver>
DISKLENS_INLINED void walkGapStream(Receiver& receiver, Run& run, StreamBytes block, const BlockDescriptor& descriptor,
                                    std::uint64_t blockStart)
{
    receiver.gapStream({descriptor.GapBits, blockStart + descriptor.GapOfs});
    const bool forwardList = (descriptor.Flg & forwardGapFlag) != 0;
    const bool backwardList = (descriptor.Flg & backwardGapFlag) != 0;
    GapDirection direction = forwardList ? GapDirection::forward : GapDirection::backward;
    std::uint64_t offset = descriptor.GapOfs;
    std::uint64_t listedBits = 0;
    bool stopped = false;  // an element could not be read: no length check
    bool listing = forwardList || backwardList;
    while (listing) {
        if (haltsWithinStreams<Receiver>() && receiver.halted()) {
            stopped = true;
            break;
        }
        const StreamPart part = direction == GapDirection::forward ? StreamPart::forwardGap : StreamPart::backwardGap;
        StreamElement element;
        ElementStatus status = readElement(block, offset, element);
        const bool carriesValue = status == ElementStatus::complete && element.header.type == gapValueType;
        if (carriesValue && !fitsIn(block.size(), element.nextOffset, 1))
            status = ElementStatus::pastBlockEnd;

        switch (status) {
        case ElementStatus::endOfStream:
            offset = element.nextOffset;
            listing = direction == GapDirection::forward && backwardList;
            direction = GapDirection::backward;
            continue;
        case ElementStatus::pastBlockEnd:
            reportStreamPastEnd(run, part, blockStart + element.headerOffset);
            stopped = true;
            listing = false;
            continue;
        case ElementStatus::unsupportedWidth:
            reportInvalidElement(run, part, block, element.headerOffset, blockStart);
            stopped = true;
            listing = false;
            continue;
        case ElementStatus::complete:
            break;
        }

        offset = element.nextOffset;
        std::optional<std::uint8_t> value;
        if (carriesValue)
            value = block[offset++];
        else
            listedBits += element.size;
        receiver.gapElement({direction, element.header, gapElementTypeOf(element.header.type).label, element.size,
                             value, blockStart + element.headerOffset, run.recordTrack});
    }
    // GapBits counts cells, two to each listed bit.
    const std::uint64_t describedBits = 2 * listedBits;
    receiver.gapStreamEnd({describedBits, descriptor.GapBits, !stopped && describedBits != descriptor.GapBits});
}

template <typename Receiver>
void walkDataStream(Receiver& receiver, Run& run, StreamBytes block, const BlockDescriptor& descriptor,
                    std::uint64_t blockStart)
{
    receiver.dataStream({descriptor.BlkBits, blockStart + descriptor.DataOfs});
    const bool sizeInBits = (descriptor.Flg & sizeInBitsFlag) != 0;
    std::uint64_t offset = descriptor.DataOfs;
    while (!(haltsWithinStreams<Receiver>() && receiver.halted())) {
        StreamElement element;
        const ElementStatus status = readElement(block, offset, element);
        if (status == ElementStatus::endOfStream)
            break;
        if (status == ElementStatus::pastBlockEnd) {
            reportStreamPastEnd(run, StreamPart::data, blockStart + element.headerOffset);
            break;
        }
        if (status == ElementStatus::unsupportedWidth) {
            reportInvalidElement(run, StreamPart::data, block, element.headerOffset, blockStart);
            break;
        }

        // The payload always counts bytes, whichever unit labels its size.
        const std::uint64_t payloadOffset = element.nextOffset;
        const std::uint64_t inBlock = std::min<std::uint64_t>(element.size, block.size() - payloadOffset);
        const std::uint64_t position = blockStart + element.headerOffset;
        receiver.dataElement({element.header, dataElementTypeOf(element.header.type).label, element.size, sizeInBits,
                              position,
                              block.subspan(static_cast<std::size_t>(payloadOffset), static_cast<std::size_t>(inBlock)),
                              blockStart + payloadOffset, run.recordTrack});
        if (element.header.type == fuzzyDataType)
            receiver.alarm({AlarmKind::fuzzyBits, StreamPart::data, element.header.value, position});
        if (inBlock < element.size) {
            reportStreamPastEnd(run, StreamPart::data, position);
            break;
        }
        offset = payloadOffset + element.size;
    }
    receiver.dataStreamEnd();
}

// Descriptor `index` with its streams; for a run that needs it
// (RunOptions::descriptorsInPlace), converted in place first.
template <typename Receiver>
void walkDescriptor(Receiver& receiver, Run& run, DataBlock block, std::uint32_t index, std::uint64_t blockStart)
{
    const std::uint64_t offset = std::uint64_t{index} * sizeof(BlockDescriptor);
    std::uint8_t* words = block.data() + offset;
    BlockDescriptor descriptor;
    std::memcpy(&descriptor, words, sizeof descriptor);
    swapWords(reinterpret_cast<std::uint8_t*>(&descriptor), sizeof descriptor);
    // For the listing, converted where it stands too: a stream that points
    // into the descriptor area shows every descriptor listed so far in host order.
    if (run.options.descriptorsInPlace)
        std::memcpy(words, &descriptor, sizeof descriptor);

    const std::uint32_t encoderType = run.state.encoderType;
    receiver.descriptor({index, descriptor, encoderType == zoltEncoder, blockStart + offset,
                         blockStart + offset + sizeof(BlockDescriptor), run.recordTrack});
    run.descriptor = index;
    if (encoderType == hvlEncoder)
        walkGapStream(receiver, run, block, descriptor, blockStart);
    walkDataStream(receiver, run, block, descriptor, blockStart);
    run.descriptor.reset();
}

// Descriptor `index`, or the problem of one that reaches past the block (then false).
template <typename Receiver>
bool walkDescriptorAt(Receiver& receiver, Run& run, DataBlock block, std::uint32_t index, std::uint64_t blockStart)
{
    const std::uint64_t offset = std::uint64_t{index} * sizeof(BlockDescriptor);
    if (!fitsIn(block.size(), offset, sizeof(BlockDescriptor))) {
        Problem problem{ProblemKind::descriptorPastEnd, blockStart + offset};
        problem.index = index;
        problem.end = blockStart + offset + sizeof(BlockDescriptor);
        reportProblem(run, problem);
        return false;
    }
    walkDescriptor(receiver, run, block, index, blockStart);
    return true;
}

// The block's first `count` descriptors, until one reaches past the block or the receiver halts.
template <typename Receiver>
void walkDescriptors(Receiver& receiver, Run& run, DataBlock block, std::uint32_t count, std::uint64_t blockStart)
{
    for (std::uint32_t index = 0; index < count && !receiver.halted(); ++index)
        if (!walkDescriptorAt(receiver, run, block, index, blockStart))
            return;
}

}  // namespace disklens
