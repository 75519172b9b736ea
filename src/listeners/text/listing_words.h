// The listing's lines of problems and alarms, as the text listing writes them.
#pragma once

#include "common/listener.h"
#include "common/output.h"

#include <string>

namespace disklens {

// The "***" line of a problem, with its indentation and line end.
void writeProblemLine(Output& out, const Problem& problem);

// The alarm's text on the diagnostic stream (the forward gap's has no line end).
void writeAlarmText(Output& out, const Alarm& alarm);

// The alarm's text without its line end.
std::string alarmWords(const Alarm& alarm);

}  // namespace disklens
