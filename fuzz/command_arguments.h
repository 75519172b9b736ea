// The command targets' arguments: the grammar of tools/checks/fuzz_input.h
// read into an argument list, with the files it names in one folder, and the
// exit statuses the README gives for the mode they choose.
#pragma once

#include "checks/fuzz_input.h"

#include <string>
#include <vector>

namespace fuzzing {

// Where `token`, a file, lies in the folder `scratch` (some name a device or /proc/self/mem).
std::string commandPath(vqdbuild::CommandToken token, const std::string& scratch);

// A raw argument that could name a file, inside `folder`: three levels
// deep, which its seven bytes cannot climb out of ("../../x").
std::string rawPath(const std::string& bytes, const std::string& folder);

// The program name first; without a grammar, the listing of the image with the input's options.
std::vector<std::string> commandArguments(const vqdbuild::FuzzInput& input, const vqdbuild::CommandLine& line,
                                          const std::string& folder);

// 0-2, or 0-4 with --check, 0-5 with --check --against.
bool isStatusOfMode(const std::vector<std::string>& arguments, int status);

}  // namespace fuzzing
