// What the Windows halves of the platform (and the Windows test helpers)
// share: UTF-16 text for the system, and the handle behind a stream.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace disklens {

// The Windows HANDLE behind an open stream.
void* systemHandle(std::FILE* file);

// Bytes that are not UTF-8 become U+FFFD, and unpaired surrogates too: these never fail.
std::wstring wideText(std::string_view utf8);
std::string utf8Text(std::wstring_view wide);

}  // namespace disklens
