#include "listeners/json/json_listing.h"

#include "common/format.h"
#include "common/json_text.h"
#include "common/version.h"
#include "common/vocabulary.h"
#include "listeners/text/listing_words.h"

#include <string>
#include <string_view>

namespace disklens {
namespace {

const char* boolean(bool value)
{
    return value ? "true" : "false";
}

// Starts with a comma, so it can only follow a field already written. Each sum is given twice, as
// a number and as eight hex digits: a stored 255 becomes 255 and "000000ff". Whether the sums
// agree is worked out here, not taken from the caller.
void writeChecksums(Output& out, std::uint32_t stored, std::uint32_t computed)
{
    print<",\"stored_crc\":%u,\"stored_crc_hex\":\"%08x\",\"computed_crc\":%u,\"computed_crc_hex\":\"%08x\","
          "\"crc_ok\":%s">(out, stored, stored, computed, computed, boolean(stored == computed));
}

}  // namespace

const char* jsonNameOf(ProblemKind kind)
{
    return problemKindOf(kind).jsonName;
}

const char* jsonNameOf(StreamPart stream)
{
    switch (stream) {
    case StreamPart::data:
        return "data";
    case StreamPart::forwardGap:
        return "forward_gap";
    case StreamPart::backwardGap:
        return "backward_gap";
    }
    // A value that no case names ends up here, so the output stays valid JSON even then.
    return "unknown";
}

// Whatever is not fuzzyBits is called an unsupported element, so a further kind of alarm would
// need a branch of its own here.
const char* jsonNameOf(AlarmKind kind)
{
    return kind == AlarmKind::fuzzyBits ? "fuzzy_bits" : "unsupported_element";
}

const char* jsonNameOf(EndReason reason)
{
    switch (reason) {
    case EndReason::endOfFile:
        return "end_of_file";
    case EndReason::partialHeader:
        return "partial_header";
    case EndReason::zeroId:
        return "zero_id";
    case EndReason::damaged:
        return "damaged";
    case EndReason::readError:
        return "read_error";
    case EndReason::halted:
        return "halted";
    }
    return "unknown";
}

// The fragment starts with a comma and must follow another field. Cylinder 0 and head 0 are
// written like any others, since only the presence of the track is tested.
void writeJsonTrack(Output& out, const std::optional<TrackId>& track)
{
    if (track)
        print<",\"cyl\":%u,\"head\":%u">(out, track->cylinder, track->head);
}

// Writes fields without the braces, so that a caller can set them inside an object of its own. The
// bits in the kind's jsonFields pick the optional fields. One member of the problem can appear
// under several names: length is written as body_size, length or block_size, expected as
// expected_size or max_id, and index as data_id or index. A new kind therefore needs its mask to
// match the members it fills.
void writeJsonProblemFields(Output& out, const Problem& problem, std::string_view words)
{
    const ProblemKindRow& kind = problemKindOf(problem.kind);
    print<"\"problem\":\"%s\",\"position\":%u,\"message\":">(out, kind.jsonName, problem.position);
    writeJsonBytes(out, words);
    const unsigned fields = kind.jsonFields;
    if ((fields & recordField) != 0) {
        print<",\"record\":">(out);
        // The name is passed as a pointer to characters, so it is read up to its first zero byte.
        writeJsonBytes(out, problem.record.data());
    }
    if ((fields & checksumFields) != 0)
        writeChecksums(out, problem.stored, problem.computed);
    if ((fields & bodySizeFields) != 0)
        print<",\"body_size\":%u,\"expected_size\":%u">(out, problem.length, problem.expected);
    if ((fields & keyFields) != 0)
        print<",\"data_id\":%u,\"max_id\":%u">(out, problem.index, problem.expected);
    if ((fields & lengthField) != 0)
        print<",\"length\":%u">(out, problem.length);
    if ((fields & blockSizeField) != 0)
        print<",\"block_size\":%u">(out, problem.length);
    if ((fields & fileEndField) != 0)
        print<",\"file_end\":%u">(out, problem.end);
    if ((fields & descriptorFields) != 0)
        print<",\"index\":%u,\"end\":%u">(out, problem.index, problem.end);
    if ((fields & streamField) != 0)
        print<",\"stream\":\"%s\"">(out, jsonNameOf(problem.stream));
    if ((fields & elementFields) != 0) {
        print<",\"header\":%u,\"bytes\":">(out, problem.header);
        writeJsonHex(out, problem.bytes.view());
    }
    // Written for every problem, and taken from the kind's row rather than from the problem
    // itself.
    print<",\"stops_listing\":%s">(out, boolean(kind.stopsListing));
    writeJsonTrack(out, problem.track);
    // Tests whether a descriptor is given, not its number, so descriptor 0 is written too.
    if (problem.descriptor)
        print<",\"descriptor\":%u">(out, *problem.descriptor);
}

JsonListing::JsonListing(Output& out, RunOptions listed) : out_(out), listed_(listed) {}

RunOptions JsonListing::needs() const
{
    // Starts from the listing's own options, so that what was asked for stays and the further
    // needs are only added to it.
    RunOptions needs = listed_;
    needs.lookPastTheEnd = true;
    needs.descriptorsInPlace = true;  // it shows what the text listing shows
    return needs;
}

void JsonListing::beginImage(const ImageStart& start)
{
    // Ends in a comma because writeJsonPathFields, unlike the helpers for checksums and tracks,
    // starts without one.
    print<"{\"type\":\"run\",\"schema\":%u,\"tool\":\"disklens\",\"version\":\"%s\",">(out_, jsonSchemaVersion,
                                                                                       toolVersion());
    writeJsonPathFields(out_, start.path);
    // An unknown size is written as null, so the key is there in every run line; most optional
    // fields elsewhere are left out instead.
    if (start.size)
        print<",\"size\":%u">(out_, *start.size);
    else
        print<",\"size\":null">(out_);
    print<",\"options\":{\"dump_data\":%s,\"dump_images\":%s,\"skip_noise\":%s}}\n">(
        out_, boolean(start.options.dumpData), boolean(start.options.dumpImages), boolean(start.options.skipNoise));
}

void JsonListing::record(const RecordSummary& record)
{
    ++records_;
    // The object stays open over four calls; only the last one, with the start and end positions,
    // closes it and ends the line.
    print<"{\"type\":\"record\",\"kind\":">(out_);
    writeJsonBytes(out_, record.name.data());
    print<",\"length\":%u">(out_, record.length);
    writeChecksums(out_, record.storedCrc, record.computedCrc);
    print<",\"start\":%u,\"end\":%u}\n">(out_, record.start, record.end);
}

void JsonListing::info(const InfoBody& info)
{
    const InfoRecord& fields = info.fields;
    // With an unknown encoder the object ends after three fields, so a reader has to look at
    // encoder_known before it expects the others.
    if (!info.encoderKnown) {
        print<"{\"type\":\"info\",\"encoder\":%u,\"encoder_known\":false}\n">(out_, fields.Encoder);
        return;
    }
    print<"{\"type\":\"info\",\"encoder\":%u,\"encoder_known\":true,\"encoder_label\":\"%s\",\"encoder_rev\":%u,"
          "\"medium\":%u,\"medium_label\":\"%s\",\"rel_id\":%u,\"rel_rev\":%u,\"origin\":%u,\"origin_hex\":\"%08x\","
          "\"min_cyl\":%u,\"max_cyl\":%u,\"min_head\":%u,\"max_head\":%u,">(
        out_, fields.Encoder, info.encoder, fields.EncoderRev, fields.Type, info.medium, fields.RelID, fields.RelRev,
        fields.Origin, fields.Origin, fields.MinCyl, fields.MaxCyl, fields.MinHead, fields.MaxHead);
    // Date and time are given as the raw words and again in parts as the stamp. The parts are not
    // padded: 3 February 2001 at 4:05:06 and 7 milliseconds reads "2001/2/3 4:5:6:7", so stamps do
    // not sort as text.
    print<"\"date\":%u,\"time\":%u,\"stamp\":\"%u/%u/%u %u:%u:%u:%u\",\"platforms\":[%u,%u,%u,%u],">(
        out_, fields.Date, fields.Time, info.year, info.month, info.day, info.hours, info.minutes, info.seconds,
        info.milliseconds, fields.Platform[0], fields.Platform[1], fields.Platform[2], fields.Platform[3]);
    // The labels stand in the same order as the four numbers in "platforms", so the two arrays can
    // be read side by side.
    print<"\"platform_labels\":[\"%s\",\"%s\",\"%s\",\"%s\"],\"disk_num\":%u,\"user_id\":%u}\n">(
        out_, info.platforms[0].label, info.platforms[1].label, info.platforms[2].label, info.platforms[3].label,
        fields.DiskNum, fields.UserId);
}

void JsonListing::track(const TrackImage& track)
{
    const ImageRecord& image = track.fields;
    print<"{\"type\":\"track\",\"cyl\":%u,\"head\":%u,\"full_form\":%s,\"size\":%u,\"bits\":%u,\"data_bits\":%u,"
          "\"gap_bits\":%u,\"start_pos\":%u,\"start_bits\":%u,\"data_id\":%u,\"block_count\":%u,">(
        out_, image.Cyl, image.Head, boolean(track.fullForm), image.Size, image.Bits, image.DataBits, image.GapBits,
        image.StartPos, image.StartBits, image.DataID, image.BlockCnt);
    // Labels go in through %s without escaping, here and in the other objects, so a label must not
    // hold a quote, a backslash or a control character.
    print<"\"density\":%u,\"density_label\":\"%s\",\"signal\":%u,\"signal_label\":\"%s\",\"enc_proc\":%u,"
          "\"flag\":%u,\"fuzzy\":%s}\n">(out_, image.DensType, track.density, image.SigType, track.signal,
                                         image.EncProc, image.Flag, boolean(track.fuzzy));
}

void JsonListing::extensionInfo(const ExtensionInfoRecord& extension)
{
    print<"{\"type\":\"extension_info\",\"file_crc\":%u,\"file_crc_hex\":\"%08x\",\"analyzer_rev\":%u}\n">(
        out_, extension.VQD_File_CRC, extension.VQD_File_CRC, extension.Analyzer_rev);
}

void JsonListing::extensionTrack(const ExtensionTrack& extension)
{
    const ExtensionTrackRecord& fields = extension.fields;
    print<"{\"type\":\"extension_track\",\"track\":%u,\"side\":%u,\"density\":%u,\"density_label\":\"%s\","
          "\"format_id\":%u,\"fix\":%u,\"track_size\":%u}\n">(out_, fields.Track, fields.Side, fields.DensType,
                                                              extension.density, fields.FormatId, fields.Fix,
                                                              fields.TrkSize);
}

void JsonListing::block(const BlockSummary& block)
{
    // Counts the blocks that reach this listener as events; the summary's "blocks" is this number,
    // not one read from the image.
    ++blocks_;
    print<"{\"type\":\"block\",\"block_size\":%u,\"bit_size\":%u,\"data_id\":%u">(
        out_, block.fields.BlockSize, block.fields.BitSize, block.fields.DataID);
    writeChecksums(out_, block.fields.CRC, block.computedCrc);
    print<",\"descriptors\":%u,\"start\":%u,\"end\":%u">(out_, block.descriptorCount, block.start, block.end);
    writeJsonTrack(out_, block.track);
    print<"}\n">(out_);
}

void JsonListing::descriptor(const DescriptorSummary& descriptor)
{
    const BlockDescriptor& fields = descriptor.fields;
    // The two words GapOfs and CType have two readings, and sizesForm picks the keys they are
    // written under. A GapOfs of 100 becomes "blk_size":100 in the sizes form and "gap_ofs":100
    // otherwise; the values themselves are passed on unchanged.
    print<"{\"type\":\"descriptor\",\"index\":%u,\"blk_bits\":%u,\"gap_bits\":%u,\"%s\":%u,\"%s\":%u,\"etype\":%u,"
          "\"flg\":%u,\"gap_val\":%u,\"data_ofs\":%u,\"start\":%u,\"end\":%u">(
        out_, descriptor.index, fields.BlkBits, fields.GapBits, descriptor.sizesForm ? "blk_size" : "gap_ofs",
        fields.GapOfs, descriptor.sizesForm ? "gap_size" : "ctype", fields.CType, fields.EType, fields.Flg,
        fields.GapVal, fields.DataOfs, descriptor.start, descriptor.end);
    writeJsonTrack(out_, descriptor.track);
    print<"}\n">(out_);
}

void JsonListing::gapStream(const GapStreamStart& stream)
{
    print<"{\"type\":\"gap\",\"gap_bits\":%u,\"position\":%u}\n">(out_, stream.gapBits, stream.position);
}

void JsonListing::gapElement(const GapElement& element)
{
    print<"{\"type\":\"gap_element\",\"direction\":\"%s\",\"header\":%u,\"element\":%u,\"label\":\"%s\","
          "\"bits\":%u,">(out_, element.direction == GapDirection::forward ? "forward" : "backward",
                          element.header.value, element.header.type, element.label, element.size);
    // The value is optional and sits in the middle of the object, so its fragment carries the
    // trailing comma. With a value of 78 the text runs "bits":8,"value":78,"position":..., and
    // without one "position" follows "bits" directly.
    if (element.value)
        print<"\"value\":%u,">(out_, *element.value);
    print<"\"position\":%u">(out_, element.position);
    writeJsonTrack(out_, element.track);
    print<"}\n">(out_);
}

void JsonListing::gapStreamEnd(const GapStreamEnd& end)
{
    // The end of a gap stream gets a line only when looping is required; otherwise the stream ends
    // without an object.
    if (end.loopingRequired)
        print<"{\"type\":\"looping\",\"described_bits\":%u,\"gap_bits\":%u}\n">(out_, end.describedBits, end.gapBits);
}

void JsonListing::dataStream(const DataStreamStart& stream)
{
    print<"{\"type\":\"data\",\"blk_bits\":%u,\"position\":%u}\n">(out_, stream.blkBits, stream.position);
}

void JsonListing::dataElement(const DataElement& element)
{
    // The size counts bits or bytes depending on the element, so it can only be read together with
    // "unit".
    print<"{\"type\":\"element\",\"header\":%u,\"element\":%u,\"label\":\"%s\",\"size\":%u,\"unit\":\"%s\","
          "\"position\":%u,\"payload_position\":%u">(out_, element.header.value, element.header.type, element.label,
                                                     element.size, element.sizeInBits ? "bits" : "bytes",
                                                     element.position, element.payloadPosition);
    // An element without payload bytes gets no "payload" key at all, rather than an empty string.
    if (!element.payload.empty()) {
        print<",\"payload\":">(out_);
        writeJsonHex(out_, element.payload);
    }
    writeJsonTrack(out_, element.track);
    print<"}\n">(out_);
}

void JsonListing::problem(const Problem& problem)
{
    ++problems_;
    print<"{\"type\":\"problem\",">(out_);
    // The message is the text from problemWords; the fields after it give the same problem in
    // parts, so a reader need not take the sentence apart.
    writeJsonProblemFields(out_, problem, problemWords(problem, scratch_));
    print<"}\n">(out_);
}

void JsonListing::alarm(const Alarm& alarm)
{
    // Alarms have a count of their own and do not add to the problems.
    ++alarms_;
    print<"{\"type\":\"alarm\",\"alarm\":\"%s\",\"stream\":\"%s\",\"header\":%u,\"position\":%u,\"message\":">(
        out_, jsonNameOf(alarm.kind), jsonNameOf(alarm.stream), alarm.header, alarm.position);
    writeJsonBytes(out_, alarmWords(alarm));
    print<"}\n">(out_);
}

// Writes the totals and how the reading ended. An end at a zero id with only zeros behind it gives
// cut_short false; the same end with a nonzero byte further on gives true and also names its
// position. A damaged, unreadable or halted image is cut short in either case.
void JsonListing::endImage(const ImageEnd& end)
{
    // Zeros after the last record are padding; anything else the listing never reached is lost to it.
    const bool cutShort = end.nonzeroAfter || (end.reason != EndReason::endOfFile && end.reason != EndReason::zeroId &&
                                               end.reason != EndReason::partialHeader);
    print<"{\"type\":\"summary\",\"records\":%u,\"blocks\":%u,\"problems\":%u,\"alarms\":%u,\"cut_short\":%s,"
          "\"end\":\"%s\",\"position\":%u">(out_, records_, blocks_, problems_, alarms_, boolean(cutShort),
                                            jsonNameOf(end.reason), end.position);
    if (end.nonzeroAfter)
        print<",\"unread_nonzero_at\":%u">(out_, *end.nonzeroAfter);
    // Left out when not given; a count of 0 that is given is still written.
    if (end.trailingBytes)
        print<",\"trailing_bytes\":%u">(out_, *end.trailingBytes);
    print<"}\n">(out_);
}

}  // namespace disklens
