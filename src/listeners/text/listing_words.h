// The listing's words for problems and alarms: the exact lines the text
// listing writes, which the other listeners quote.
#pragma once

#include "common/listener.h"
#include "common/output.h"

#include <string>

namespace disklens {

// The "***" line of a problem, with its indentation and line end.
void writeProblemLine(Output& out, const Problem& problem);

// The alarm's text on the diagnostic stream (the forward gap's has no line end).
void writeAlarmText(Output& out, const Alarm& alarm);

// The problem's line without its indentation, its "***" marks and its line
// end; the second form writes it into `scratch`, whose memory is kept.
std::string problemWords(const Problem& problem);
std::string_view problemWords(const Problem& problem, std::string& scratch);

// The damage an image's end shows, which the listing ends on in silence: a
// file that ends inside a record header that is not all zeros, or nonzero
// bytes after a record id that begins with a zero byte. Empty for any other
// end, padding among them.
std::string endWords(const ImageEnd& end);
std::string alarmWords(const Alarm& alarm);

}  // namespace disklens
