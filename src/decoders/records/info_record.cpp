/*
 * Keeps the encoder type for the descriptors that follow, then splits the description into labels
 * and calendar parts for the listener.
 */
#include "decoders/records/records.h"

namespace disklens {

void decodeInfo(Run& run, HostOrderBody hostBody)
{
    InfoBody body{};
    body.fields = bodyAs<InfoRecord>(hostBody);
    const InfoRecord& info = body.fields;

    // Stored before it is tested: descriptors of an unknown encoder still take
    // the GapOfs/CType reading.
    run.state.encoderType = info.Encoder;
    body.encoder = encoderLabelOf(info.Encoder);
    body.encoderKnown = body.encoder != nullptr;
    // With an unknown encoder the listener still gets the raw fields, but no medium, platforms or
    // date.
    if (body.encoderKnown) {
        body.medium = mediumLabelOf(info.Type);
        for (std::size_t slot = 0; slot < body.platforms.size(); ++slot)
            body.platforms[slot] = platformLabelOf(info.Platform[slot]);
        // Decimal digits: Date 20240315 gives 2024, 3, 15; Time 134509250 gives 13, 45, 9 and 250
        // milliseconds.
        body.year = info.Date / 10000;
        body.month = info.Date / 100 % 100;
        body.day = info.Date % 100;
        body.hours = info.Time / 10000000;
        body.minutes = info.Time / 100000 % 100;
        body.seconds = info.Time / 1000 % 100;
        body.milliseconds = info.Time % 1000;
    }
    run.listener.info(body);
}

}  // namespace disklens
