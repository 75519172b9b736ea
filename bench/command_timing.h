// Times whole commands on the same files, alternating them round after round
// so that they share the machine's state: each round runs every command once,
// in the other order from the round before; the first round warms up and is
// not counted.
#pragma once

#include <string>
#include <vector>

namespace benchtiming {

struct Command {
    std::string name;
    std::vector<std::string> arguments;  // program first, looked up on PATH
    bool anyStatus = false;              // its exit status says something other than failure
    std::string standardOutput{};        // a file to write standard output to; empty: /dev/null
    std::vector<double> seconds{};
    long peakResidentKiB = 0;  // of its largest run: at least residentKiB() of this process, which exec hands on
    std::vector<double> contextSwitches{};  // voluntary and involuntary, of each counted run
    std::vector<double> cpuSeconds{};       // user and system time of each counted run
};

// Runs the command once, standard error to /dev/null, and adds its time,
// context switches and CPU time to it; false when it could not be started or
// failed.
bool runOnce(Command& command);

// Runs every command `rounds` times after a warm-up, standard error to
// /dev/null and standard output there too unless the command names a file,
// which each run truncates; false (with a message) when one fails.
bool timeRounds(std::vector<Command>& commands, int rounds);

double median(std::vector<double> values);
// The median of the rounds' ratios of the two commands' times: each round's
// pair ran one after the other, under the same load.
double medianRatio(const Command& numerator, const Command& denominator);
// What this process holds in memory now.
long residentKiB();
double fileMegabytes(const std::string& path);
const char* verdict(bool met);  // "meets" or "MISSES"

}  // namespace benchtiming
