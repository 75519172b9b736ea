#include "driver/driver.h"

#include <cstdio>

#ifdef _WIN32
#include "common/system_files.h"

#include <string>
#include <vector>

// Windows hands the arguments over in UTF-16 (built with -municode); the
// narrow ones would be in the ANSI code page, which cannot name most files.
// The tool works in UTF-8, so each argument is converted once, here.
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
#else
int main(int argc, char** argv)
{
    return disklens::runCommand({argv, static_cast<std::size_t>(argc)}, stdout, stderr);
}
#endif
