/*
 * Turns reports about a disk image into lines of text as they arrive, so the listing follows the
 * order of the calls. Most methods print at once and keep nothing. The exception is a data
 * element's payload: dataElement stores it, and the next dataElement, problem, alarm or
 * dataStreamEnd writes its hex dump. A data stream therefore has to end with dataStreamEnd, or its
 * last dump can stay unwritten. Alarm texts go to their own output, everything else to the
 * listing.
 */
#include "listeners/text/text_listing.h"

#include "common/format.h"
#include "common/printable.h"
#include "common/version.h"
#include "listeners/text/hex_dump.h"
#include "listeners/text/listing_words.h"

namespace disklens {

// Both outputs are held by reference and must outlive the listing; they may be the same object.
TextListing::TextListing(Output& text, Output& alarms, RunOptions listed)
    : text_(text), alarms_(alarms), listed_(listed)
{}

void TextListing::beginImage(const ImageStart& start)
{
    print<"%s - Working on file %s\n">(text_, bannerText, std::string_view(printablePath(start.path)));
}

// The summary line always shows the computed checksum, never the stored one.
void TextListing::record(const RecordSummary& record)
{
    // The name goes over as a bare pointer without a length, so it has to end in a zero character.
    print<"Record %s length=%u crc=%08x (%u - %u)\n">(text_, record.name.data(), record.length, record.computedCrc,
                                                      record.start, record.end);
}

void TextListing::info(const InfoBody& info)
{
    const InfoRecord& fields = info.fields;
    // An unknown encoder ends the report here: no type, range, stamp or platform text follows.
    if (!info.encoderKnown) {
        // No line end: whatever is listed next continues on the same line.
        print<"Unknown encoder type (%u)">(text_, fields.Encoder);
        return;
    }
    print<"   Type='%s' Encoder='%s (rev %u)' RelID=%u (rev %u) Origin=%08x\n">(
        text_, info.medium, info.encoder, fields.EncoderRev, fields.RelID, fields.RelRev, fields.Origin);
    print<"   Cyl=%u-%u Head=%u-%u Stamp='%u/%u/%u %u:%u:%u:%u'DiskNum=%u UserId=%u\n">(
        text_, fields.MinCyl, fields.MaxCyl, fields.MinHead, fields.MaxHead, info.year, info.month, info.day,
        info.hours, info.minutes, info.seconds, info.milliseconds, fields.DiskNum, fields.UserId);
    print<"   Platform=">(text_);
    // Each label says for itself whether a blank follows, so an empty list leaves "Platform="
    // bare.
    for (const PlatformLabel& platform : info.platforms)
        print<"%s%s">(text_, platform.label, platform.blankFollows ? " " : "");
    print<"\n">(text_);
}

void TextListing::track(const TrackImage& track)
{
    const ImageRecord& image = track.fields;
    // The two forms write the position differently: cylinder 5, head 0 is "05.0" in the full form
    // and "5-0" in the short one.
    if (track.fullForm) {
        print<"   Track=%02u.%u Size=%u Bits=%u (D=%u+G=%u) StartPos=%u StartBits=%u\n">(
            text_, image.Cyl, image.Head, image.Size, image.Bits, image.DataBits, image.GapBits, image.StartPos,
            image.StartBits);
        print<"   DataID=%u BlockCnt=%u DensType='%s' SigType=%s EncProc=%u ">(
            text_, image.DataID, image.BlockCnt, track.density, track.signal, image.EncProc);
    } else {
        print<"   Track=%u-%u Size=%u DataID=%u DensType='%s' SigType=%s EncdProc=%u ">(
            text_, image.Cyl, image.Head, image.Size, image.DataID, track.density, track.signal, image.EncProc);
    }
    // Both forms above stop after a blank without a line end, and this print finishes the line for
    // either.
    print<"Flag=%X %s\n">(text_, image.Flag, track.fuzzy ? "(Fuzzy)" : "");
}

void TextListing::extensionInfo(const ExtensionInfoRecord& extension)
{
    print<"   VQD_File_CRC= %08x Analyzer_rev=%u\n">(text_, extension.VQD_File_CRC, extension.Analyzer_rev);
}

void TextListing::extensionTrack(const ExtensionTrack& extension)
{
    const ExtensionTrackRecord& fields = extension.fields;
    print<"   Track=%02u.%u DensType='%s' FormatId=%u Fix=%u TrkSize=%u\n">(
        text_, fields.Track, fields.Side, extension.density, fields.FormatId, fields.Fix, fields.TrkSize);
}

void TextListing::block(const BlockSummary& block)
{
    print<"DATA Block BlockSize=%u BitSize=%u CRC=%08X DataID=%u (%u - %u)\n">(
        text_, block.fields.BlockSize, block.fields.BitSize, block.fields.CRC, block.fields.DataID, block.start,
        block.end);
}

// Words 2 and 3 are BlkSize and GapSize under encoder type 1, GapOfs and CType
// otherwise. The listing's own text puts two blanks before GapSize, hence " GapSize".
void TextListing::descriptor(const DescriptorSummary& descriptor)
{
    const BlockDescriptor& fields = descriptor.fields;
    // sizesForm changes only the two labels; the numbers come from GapOfs and CType either way.
    print<"  + BDesc=%u BlkBits=%u GapBits=%u %s=%u %s=%u EType=%u Flg=%x GapVal=%u DataOfs=%u (%u - %u)\n">(
        text_, descriptor.index, fields.BlkBits, fields.GapBits, descriptor.sizesForm ? "BlkSize" : "GapOfs",
        fields.GapOfs, descriptor.sizesForm ? " GapSize" : "CType", fields.CType, fields.EType, fields.Flg,
        fields.GapVal, fields.DataOfs, descriptor.start, descriptor.end);
}

// "bytes" counts 16 cells to the byte, as the format always has. The listing
// shows these unsigned fields through signed conversions, as its text always has.
void TextListing::gapStream(const GapStreamStart& stream)
{
    // The shift drops a remainder: 100 bits are listed as 6 bytes, and fewer than 16 bits as 0.
    print<"    -- GAP %d bits (%d bytes) @%u\n">(text_, static_cast<int>(stream.gapBits),
                                                 static_cast<int>(stream.gapBits >> 4), stream.position);
}

void TextListing::gapElement(const GapElement& element)
{
    const bool forward = element.direction == GapDirection::forward;
    // The direction words are padded to nine characters each so that the Type column lines up.
    // This print leaves the line open for one of the two endings below.
    print<"    %sType=%d %s %s%d Bits">(text_, forward ? "Forward  " : "Backward ",
                                        static_cast<int>(element.header.type), element.label,
                                        forward ? "" : "length=", static_cast<int>(element.size));
    // This tests whether a value is present, not whether it is nonzero, so a value of 0 is still
    // listed as "value=00".
    if (element.value)
        print<" value=%02X (@%u)\n">(text_, *element.value, element.position);
    else
        print<" (@%u)\n">(text_, element.position);
}

void TextListing::gapStreamEnd(const GapStreamEnd& end)
{
    // Without the flag the end of a gap stream adds nothing to the listing.
    if (end.loopingRequired)
        print<"    *** %d bits out of %d = Looping required\n">(text_, static_cast<int>(end.describedBits),
                                                                static_cast<int>(end.gapBits));
}

void TextListing::dataStream(const DataStreamStart& stream)
{
    print<"    -- DATA %d bits (%d bytes) @%u \n">(text_, static_cast<int>(stream.blkBits),
                                                   static_cast<int>(stream.blkBits >> 4), stream.position);
}

void TextListing::dataElement(const DataElement& element)
{
    // The previous element's dump must come out before this element's line, and before the two
    // fields below are overwritten, or it would be lost.
    writePendingPayload();
    print<"    %s (Type=%d) size=%d %s (@%u)\n">(text_, element.label, static_cast<int>(element.header.type),
                                                 static_cast<int>(element.size), element.sizeInBits ? "Bits" : "Bytes",
                                                 element.position);
    // Payload and position are set together, because the dump numbers its lines from this
    // position. An empty payload means that no dump follows.
    pendingPayload_ = element.payload;
    pendingPosition_ = element.payloadPosition;
}

void TextListing::dataStreamEnd()
{
    // The last element has no successor to bring out its dump, so the end of the stream does.
    writePendingPayload();
}

void TextListing::problem(const Problem& problem)
{
    // Dumping first keeps the bytes under the element they belong to, with the problem's line
    // after them.
    writePendingPayload();
    writeProblemLine(text_, problem);
}

void TextListing::alarm(const Alarm& alarm)
{
    // Fuzzy bits belong to the element just listed, an unsupported header to what follows.
    if (alarm.kind != AlarmKind::fuzzyBits)
        writePendingPayload();
    // For fuzzy bits the order is element line, alarm, dump; for an unsupported header it is
    // element line, dump, alarm. When both outputs are the same, this order shows directly in the
    // text.
    writeAlarmText(alarms_, alarm);
    // Writes the dump that a fuzzy-bits alarm held back. After any other alarm the payload is
    // already cleared and this does nothing.
    writePendingPayload();
}

void TextListing::writePendingPayload()
{
    // Callers need not know whether a dump is waiting: with none, the call writes nothing.
    if (pendingPayload_.empty())
        return;
    hexDump(text_, pendingPayload_, pendingPosition_);
    // Clearing the payload is what keeps a dump from being written twice; the position may stay,
    // as it is read only together with a payload.
    pendingPayload_ = {};
}

}  // namespace disklens
