/*
 * Moves whole files and streams between disk and memory for the tests, byte for byte, and gives
 * expected text the line ends of the system. Named files go through systemPath before they are
 * opened, and a failed open throws, so a test never goes on with an empty string in place of a
 * file it could not open.
 */
#include "test_files.h"

#include "platform/files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace disklens::testing {

std::string readFile(const std::string& path)
{
    std::ifstream file(systemPath(path), std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const vqdbuild::Bytes& bytes)
{
    std::ofstream file(systemPath(path), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Covers a failed open as well: a stream that did not open stays failed through write.
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

std::string contentsOf(std::FILE* file)
{
    std::string contents;
    // Besides moving to the start, this clears the end-of-file mark and permits reading straight
    // after writing. The stream is left at its end.
    std::rewind(file);
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        contents.append(buffer, got);
    return contents;
}

std::string systemLineEnds(const std::string& text)
{
#ifdef _WIN32
    std::string converted;
    converted.reserve(text.size() + text.size() / 16);
    for (const char character : text) {
        if (character == '\n')
            converted += '\r';
        converted += character;
    }
    return converted;
#else
    return text;
#endif
}

}  // namespace disklens::testing
