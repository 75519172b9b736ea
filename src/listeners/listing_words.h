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

// The problem's line without its indentation, its "***" marks and its line end.
std::string problemWords(const Problem& problem);
std::string alarmWords(const Alarm& alarm);

// Up to 16 bytes as "%02X " each, as an invalid element shows them.
void writeRawBytes(Output& out, StreamBytes bytes);

}  // namespace disklens
