// The entry point on Windows. Windows hands the arguments over in UTF-16
// (built with -municode); the narrow ones would be in the ANSI code page,
// which cannot name most files. The tool works in UTF-8, so each argument
// is converted once, here.
#include "driver/driver.h"
#include "platform/windows_text.h"

#include <cstdio>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(argc));
    for (int index = 0; index < argc; ++index)
        arguments.push_back(disklens::utf8Text(argv[index]));
    std::vector<char*> pointers;
    pointers.reserve(arguments.size());
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    return disklens::runCommand(pointers, stdout, stderr);
}
