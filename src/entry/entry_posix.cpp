// The entry point: the arguments are already bytes, UTF-8 where the names are.
#include "driver/driver.h"

#include <cstdio>

int main(int argc, char** argv)
{
    return disklens::runCommand({argv, static_cast<std::size_t>(argc)}, stdout, stderr);
}
